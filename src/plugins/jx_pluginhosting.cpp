#include "plugins/jx_pluginhosting.h"

#include "plugins/jx_activexcomponent.h"

#include "plugins/jx_pluginmessages.h"
#include "plugins/jx_pluginobjectwrapper.h"
#include "plugins/jx_webviewcomponent.h"
#include "scenegraph/jx_wrapperobject.h"

namespace {

// A web-view component for the wrapper, attached to the control; the
// component stays with the wrapper even when the control fails to start.
int MakeWebViewComponent(Jx_WrapperObject* owner, Jx_WinRTControl* control) {
  auto* component = new Jx_WebViewComponent();
  if (owner->AttachComponent(component) != 0) {
    delete component;
    return -1;
  }
  return component->AttachWebViewControl(control);
}

}  // namespace

void Jx_PluginHosting::Install() {
  JxInstallPluginMessages();
  JxInstallPluginConfirmCaller();
  JxSetWebViewComponentMaker(MakeWebViewComponent);
  JxInstallActiveXHosting();
}
