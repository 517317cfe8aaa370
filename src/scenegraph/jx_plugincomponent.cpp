// The parts of the component base that need nothing above the scene graph:
// the posts to the host window through the node's window link, and the
// factories of the backends. The rest of the base is plug-in hosting's
// (plugins/jx_plugincomponent.cpp).
#include "scenegraph/jx_plugincomponent.h"

#include "scenegraph/jx_sgwindowlink.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_wrapperobject.h"

namespace {

Jx_PluginComponentFactory* g_factories[2] = {nullptr, nullptr};

}  // namespace

void JxSetPluginComponentFactory(int kind, Jx_PluginComponentFactory* factory) {
  if (kind == JX_PLUGIN_ACTIVEX || kind == JX_PLUGIN_NPAPI) g_factories[kind] = factory;
}

Jx_PluginComponentFactory* JxGetPluginComponentFactory(int kind) {
  return kind == JX_PLUGIN_ACTIVEX || kind == JX_PLUGIN_NPAPI ? g_factories[kind] : nullptr;
}

int Jx_PluginComponent::PostToHost(uint32_t id, int64_t p1, int64_t p2) {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  Jx_SGWindowLink* window = node ? node->GetWindow() : nullptr;
  if (!window) return -1;
  Jx_WndMsgParam a, b;
  a.SetValue(p1);
  b.SetValue(p2);
  return window->PostWindowMessage(id, a, b) == 0 ? 0 : -1;
}

void Jx_PluginComponent::PostEnable(int enable) { PostToHost(3337, reinterpret_cast<intptr_t>(this), enable); }

void Jx_PluginComponent::PostShow(int show) { PostToHost(3338, reinterpret_cast<intptr_t>(this), show); }

void Jx_PluginComponent::RepaintHostWindow() {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  Jx_SGWindowLink* window = node ? node->GetWindow() : nullptr;
  if (!m_hComponentWnd || !window) return;
  const Jx_Rect r = window->GetWindowRect();
  window->InvalidateRect(Jx_Rect{0, 0, r.right - r.left, r.bottom - r.top});
}
