#include "window/jx_windowimagesource.h"

#include <v8.h>

#include "host/jx_platformglobal.h"
#include "net/jx_cachemanager.h"
#include "net/jx_platformloads.h"
#include "net/jx_typedresource.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"

namespace {

// Waits for a style image of one node. The node is found again through its
// element handle when the command runs; the holder is only compared with
// the node's own holders there, never followed before that.
class Jx_SGCMD_StyleImage final : public Jx_SGCommand {
 public:
  Jx_SGCMD_StyleImage(Jx_SGWindowLink* receiver, int32_t node, Jx_ObjectPtrT<Jx_ImageObject>* holder,
                      const Jx_XString& url)
      : Jx_SGCommand(receiver, node), m_pHolder(holder), m_strUrl(url) {}
  void SetImageCallback(const Jx_ImageObject* image) override { m_pImage = const_cast<Jx_ImageObject*>(image); }
  int Execute() override {
    int result = -1;
    Jx_SceneGraph* graph = m_pReceiver ? m_pReceiver->GetSceneGraph() : nullptr;
    Jx_SGNode* node = JxSGNodeOf(m_nNodeHandle);
    // A failed load leaves the holder waiting with its empty image.
    if (graph && node && m_pImage) {
      Jx_AutoLock lock(graph->GetLock());
      if (JxSGImageArrived(node, m_pHolder, m_strUrl, m_pImage.Get())) result = graph->RefreshNode(node);
    }
    delete this;
    return result;
  }

 private:
  Jx_ObjectPtrT<Jx_ImageObject>* m_pHolder;
  Jx_XString m_strUrl;
  Jx_ObjectPtrT<Jx_ImageObject> m_pImage;
};

class WindowImageSource final : public Jx_SGImageSource {
 public:
  // The pre-render thread asks: the lookup takes a counted image under the
  // image manager's lock.
  Jx_ObjectPtrT<Jx_ImageObject> GetImageObject(Jx_PlatformGlobal* platform, const Jx_XString& url) override {
    Jx_PlatformLoads* loads = Jx_PlatformLoads::Of(platform);
    return loads ? loads->GetImageObject(url, 0, 0, Jx_XString(), 0) : nullptr;
  }
  void LoadImageDataAsync(Jx_PlatformGlobal* platform, const Jx_XString& url, Jx_SGNode* node,
                          Jx_ObjectPtrT<Jx_ImageObject>* holder) override {
    Jx_PlatformLoads* loads = Jx_PlatformLoads::Of(platform);
    const auto handle = static_cast<int32_t>(node ? node->GetElementHandle() : 0);
    if (!loads || !handle || !node->GetWindow()) return;
    // The load itself runs on the UI thread, which owns the load tables.
    auto* command = new Jx_SGCMD_StyleImage(node->GetWindow(), handle, holder, url);
    if (command) loads->LoadImageDataAsyncCallback(url, command);
  }
};

WindowImageSource g_Source;

// The platform loads hand every render command that waited for an image
// here, on the thread that handles their load messages.
void DeliverToCommand(void* command, Jx_ImageObject* image, int) {
  JxSGDeliverImage(static_cast<Jx_SGCommand*>(command), image);
}

void DropCommand(void* command) { delete static_cast<Jx_SGCommand*>(command); }

// The window layer starts with the library that holds it.
const bool g_Installed = (JxWindowInstallImageSource(), true);

}  // namespace

void JxWindowInstallImageSource() {
  JxSGSetImageSource(&g_Source);
  Jx_PlatformLoads::SetRenderCommandHook(DeliverToCommand);
  Jx_PlatformLoads::SetRenderCommandDropHook(DropCommand);
}
