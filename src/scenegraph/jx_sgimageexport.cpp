/*
 * Turns a node handle into rendered pixels and delivers them as an encoded file, a data URL, a
 * memory buffer or the picture of an image node. The file commands share one path: look up the
 * node, render it to a raw image, encode that to bytes, then resolve the path and save, stopping
 * at the first failure. The image node route skips encoding and loads the pixels directly. Each
 * Execute runs the static ExecuteCommand with the stored arguments and then deletes its command,
 * so a command must live on the heap and runs once.
 */
#include "scenegraph/jx_sgimageexport.h"

#include <ctime>

#include "render/jx_imagedataurl.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_imageobject.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcapture.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// Handle 0 means no node and is not looked up.
Jx_SGNode* NodeOf(int32_t handle) {
  return handle ? Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(handle)) : nullptr;
}

// The type check is what makes the downcast valid; any other kind of node comes back as null.
Jx_SGControlNode* ControlOfHandle(int32_t handle) {
  Jx_SGNode* node = NodeOf(handle);
  return node && node->GetNodeType() == JX_NODETYPE_CONTROL ? static_cast<Jx_SGControlNode*>(node) : nullptr;
}

// A one-frame list over the rendered pixels (premultiplied); null for an
// image without pixels.
Jx_ImageLoadInfoList* ListOf(const Jx_RawImage& image) {
  // Pixels in a layout other than packed ARGB are refused as well.
  if (!image.GetPixels() || !image.IsPackedArgb()) return nullptr;
  return Jx_ImageLoader::LoadRawBitmapData(image.GetPixels(), image.GetWidth(), image.GetHeight(), 1);
}

Jx_XString LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, so no static buffer is shared with other threads.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return Jx_XString::FromUtf8(text);
}

}  // namespace

int JxSGEncodeRawImage(const Jx_RawImage& image, int32_t type, const Jx_ImageSaveOptions& options, Jx_Buffer& out) {
  // Cleared first and filled only on success, so old bytes cannot be mistaken for a result.
  out = Jx_Buffer();
  Jx_ImageLoadInfoList* list = ListOf(image);
  if (!list) return -1;
  Jx_Buffer bytes;
  Jx_ImageLoader::Startup();
  const int result = Jx_ImageLoader::ConvertImageToBuffer(bytes, list, type, options.compression, options.resolutionX,
                                                          options.resolutionY, static_cast<unsigned>(options.quality));
  Jx_ImageLoader::Shutdown();
  // The list is released before the result is judged, so failed encodings free it too.
  Jx_ImageLoader::UnLoadImage(list);
  // An encoding that produced nothing is a failure: nothing is written.
  if (result != 0 || bytes.GetLength() == 0) return -1;
  out = bytes;
  return 0;
}

int JxSGRenderNodeImage(Jx_SGNode* node, int wholeContent, int backgroundType, Jx_RawImage& out) {
  if (!node) return 0;
  const int32_t type = node->GetNodeType();
  if (type != JX_NODETYPE_CONTROL && type != JX_NODETYPE_SCROLLABLE) return 0;
  Jx_SGCaptureOptions options;
  options.wholeContent = wholeContent != 0;
  return JxSGCaptureNode(node, options, [&](Jx_SGControlNode* holder) {
    // The callback is given a control, which lets a scrollable container be rendered through
    // MakeImage as well.
    return backgroundType < 0 ? holder->MakeImage(&out) : holder->MakeImage(&out, backgroundType, 0);
  });
}

int JxSGSaveEncodedImage(Jx_SGWindowLink* window, const Jx_XString& path, const Jx_Buffer& bytes, int32_t type,
                         Jx_AString* dataUrl) {
  // Resolving the path comes first, so a refused path leaves `dataUrl` untouched.
  Jx_XString resolved;
  if (!Jx_SystemUtil::GetPersonalPathForPlatform(path, window ? window->GetPlatformGlobal() : nullptr, resolved))
    return -1;
  if (dataUrl && bytes.GetLength() > 0) {
    // Built in a local string and assigned last, so a failed base64 encoding does not leave a bare
    // prefix in `dataUrl`.
    Jx_AString text(JxImageDataUrlPrefix(type));
    Jx_AString encoded = Jx_AString::Adopt(Jx_AStrHeap::_EncodeBase64(bytes.GetData(), bytes.GetLength()));
    if (encoded.IsEmpty()) return -1;
    text.Append(encoded.GetData(), encoded.GetLength());
    *dataUrl = text;
  }
  if (bytes.GetLength() == 0) return -1;
  // A data URL made above remains set even if this write fails.
  return Jx_SystemUtil::SaveFileFromBuffer(resolved, bytes);
}

// ------------------------------------------------------------ to a file

int Jx_SGCMD_SaveToImageFile::ExecuteCommand(Jx_SGWindowLink*, int32_t handle, const Jx_XString& path, int32_t type,
                                             int32_t compression, int32_t resolutionX, int32_t resolutionY,
                                             int32_t quality, int32_t wholeContent, Jx_AString* dataUrl) {
  Jx_SGNode* node = NodeOf(handle);
  if (!node) return -1;
  Jx_RawImage image;
  // The image type also selects the background: type 2 renders on opaque white, type 1 on
  // transparent white.
  if (!JxSGRenderNodeImage(node, wholeContent, type, image)) return -1;
  Jx_Buffer bytes;
  // The braces match by position, with quality first, although the parameters list it after the
  // resolutions.
  if (JxSGEncodeRawImage(image, type, {quality, compression, resolutionX, resolutionY}, bytes) != 0) return -1;
  return JxSGSaveEncodedImage(node->GetWindow(), path, bytes, type, dataUrl);
}

int Jx_SGCMD_SaveToImageFile::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_strPath, m_nType, m_Options.compression,
                                    m_Options.resolutionX, m_Options.resolutionY, m_Options.quality, m_bWholeContent,
                                    nullptr);
  // The result is already in a local, and no member may be touched after this.
  delete this;
  return result;
}

// ------------------------------------------------------------ a canvas

int Jx_SGCMD_CanvasSaveToImageFile::ExecuteCommand(Jx_SGWindowLink*, int32_t handle, const Jx_XString& path,
                                                   int32_t type, int32_t compression, int32_t resolutionX,
                                                   int32_t resolutionY, int32_t quality, Jx_AString* dataUrl) {
  Jx_SGNode* canvas = NodeOf(handle);
  if (!canvas || canvas->GetNodeType() != JX_NODETYPE_CANVAS) return -1;
  Jx_RawImage image;
  // Held until the function returns, so encoding and the file write also happen under the lock.
  Jx_SGNodeLock lock(canvas);
  Jx_SGNode* parent = canvas->GetParent();
  if (parent && parent->GetNodeType() == JX_NODETYPE_CONTROL) {
    // The picture takes the parent control's size and includes the canvas's siblings.
    static_cast<Jx_SGControlNode*>(parent)->MakeImage(&image);
  } else {
    Jx_SGCaptureOptions options;
    options.rootId = u"toDataUrlRootNode";
    options.borrowBackground = false;
    // MakeRealImage counts a zero side as one pixel, so an empty canvas can still produce an
    // image.
    JxSGCaptureNode(canvas, options, [&image](Jx_SGControlNode* holder) { return holder->MakeRealImage(&image); });
  }
  // Neither branch keeps its return value; the presence of pixels decides whether rendering
  // worked.
  if (!image.GetPixels()) return -1;
  Jx_Buffer bytes;
  if (JxSGEncodeRawImage(image, type, {quality, compression, resolutionX, resolutionY}, bytes) != 0) return -1;
  return JxSGSaveEncodedImage(canvas->GetWindow(), path, bytes, type, dataUrl);
}

int Jx_SGCMD_CanvasSaveToImageFile::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_strPath, m_nType, m_Options.compression,
                                    m_Options.resolutionX, m_Options.resolutionY, m_Options.quality, nullptr);
  delete this;
  return result;
}

// ------------------------------------------------------------ to an image node

int Jx_SGCMD_SaveToImageObject::ExecuteCommand(Jx_SGWindowLink*, int32_t handle, Jx_SGImageNode* target) {
  Jx_SGControlNode* control = ControlOfHandle(handle);
  if (!control || !target) return 0;
  Jx_SGWindowLink* window = control->GetWindow();
  Jx_SceneGraph* graph = control->GetSceneGraph();
  Jx_ObjectPtrT<Jx_ImageObject> image;
  {
    // This block ends the node lock before the graph's lock is taken further down.
    Jx_SGNodeLock lock(control);
    Jx_RawImage raw;
    if (control->MakeImage(&raw) && raw.IsPackedArgb()) {
      image = new Jx_ImageObject;
      // A nonzero result means the pixels were not loaded, and dropping the image leads to the
      // early return below.
      if (image && image->LoadRawBitmap(raw.GetPixels(), raw.GetWidth(), raw.GetHeight(), 1) != 0) image = nullptr;
    }
  }
  if (!image) return 0;
  Jx_XString name(u"imageObject::");
  name.Append(control->GetAttachedControlUniqueID());
  name.Append(u"[", 1);
  name.Append(LocalTimeText());
  name.Append(u"]", 1);
  image->SetName(name);
  // A negative side spans from the negative value to 0.
  const int w = image->GetWidth(0), h = image->GetHeight(0);
  // A width of -40 gives left -40 and right 0, while 40 gives 0 and 40, so left never exceeds
  // right.
  target->SetBoundRect({w < 0 ? w : 0, h < 0 ? h : 0, w < 0 ? 0 : w, h < 0 ? 0 : h});
  target->m_bStretch = 1;
  target->SetWindow(window);
  // Picture and node enter the graph under one lock, so other holders of it never see the node
  // added without its image. Without a graph the node just receives the picture and is added
  // nowhere.
  if (graph) {
    Jx_AutoLock lock(graph->GetLock());
    graph->SetImage(target, image, nullptr);
    graph->AddNode(graph->GetHoldingNode(), target);
  } else {
    target->m_pImage = image;
  }
  return 0;
}

int Jx_SGCMD_SaveToImageObject::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_pTarget);
  delete this;
  return result;
}

// ------------------------------------------------------------ design buffer

int Jx_Design_SaveToImageBuf::ExecuteCommand(Jx_Buffer& out, Jx_SGWindowLink*, int32_t handle, int32_t type,
                                             int32_t compression, int32_t resolutionX, int32_t resolutionY,
                                             int32_t quality) {
  out = Jx_Buffer();
  Jx_SGControlNode* control = ControlOfHandle(handle);
  if (!control) return 0;
  Jx_RawImage raw;
  int rendered;
  {
    // Only rendering needs the lock; encoding then works on the local raw image.
    Jx_SGNodeLock lock(control);
    rendered = control->MakeRealImage(&raw);
  }
  // The encoder's result is dropped because it leaves `out` empty on failure, which is how a
  // caller can tell.
  if (rendered) JxSGEncodeRawImage(raw, type, {quality, compression, resolutionX, resolutionY}, out);
  return 0;
}
