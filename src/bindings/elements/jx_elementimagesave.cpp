/*
 * Turns what an element shows into an image file, a data URL or a new image element, and tests
 * whether Base64 text holds an image. The saving functions first resolve an element handle and
 * check the node's kind, then read format and options text, where they take it, over their own
 * defaults, and only then render. The file functions leave rendering and encoding to a scene graph
 * command, while the data URL functions render into a raw image here and pass it to ReturnDataUrl.
 * A save that stops early mostly leaves the return value unset, which script sees as undefined.
 */
#include "bindings/elements/jx_elementimagesave.h"

#include "basic/jx_base64.h"
#include "bindings/elements/jx_elementhandles.h"
#include "bindings/elements/jx_elementsetter.h"
#include "host/jx_platformglobal.h"
#include "render/jx_imagedataurl.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageobject.h"
#include "render/jx_imagesaveoptions.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimageexport.h"
#include "scenegraph/jx_sgimagenode.h"

namespace {

bool IsControlOrScrollable(const Jx_SGNode* node) {
  const int32_t type = node->GetNodeType();
  return type == JX_NODETYPE_CONTROL || type == JX_NODETYPE_SCROLLABLE;
}

// A length of -1 lets V8 measure zero-terminated text. When V8 cannot make the string, the result
// is the empty string, so callers never handle an empty Local.
v8::Local<v8::String> Utf8(v8::Isolate* isolate, const char* text, int length) {
  return v8::String::NewFromUtf8(isolate, text, v8::NewStringType::kNormal, length).FromMaybe(v8::String::Empty(isolate));
}

// The options text of argument `index` read into `options`, which holds
// the function's defaults. False when the conversion threw or the text
// holds no accepted item: the function then saves nothing.
bool ReadOptions(const Jx_NativeCall& info, int index, Jx_ImageSaveOptions& options) {
  // An omitted argument reads as undefined, so the caller's defaults stand and the save goes on.
  if (info[index]->IsNullOrUndefined()) return true;
  Jx_XString text;
  if (!JxArgText(info, index, text)) return false;
  return JxParseImageSaveOptions(text, options) != 0;
}

// A missing format and an unknown name both give `otherwise` and count as success; false means
// only that the text conversion failed. With `otherwise` 0, "png" gives 1 and "webp" gives 0.
bool ReadFormat(const Jx_NativeCall& info, int index, int otherwise, int& type) {
  type = otherwise;
  if (info[index]->IsNullOrUndefined()) return true;
  Jx_XString name;
  if (!JxArgText(info, index, name)) return false;
  type = JxImageTypeFromFormatName(name, otherwise);
  return true;
}

// The data URL of a rendered image: the prefix, then the Base64 text of
// its encoding (the prefix alone when encoding produced nothing).
void ReturnDataUrl(const Jx_NativeCall& info, const Jx_RawImage& image, int type, const Jx_ImageSaveOptions& options,
                   const char* prefix) {
  Jx_Buffer bytes;
  Jx_AString text;
  // Zero means the encoder succeeded. After a failure the text stays empty and script gets an
  // empty string.
  if (JxSGEncodeRawImage(image, type, options, bytes) == 0) {
    Jx_AString encoded = Jx_AString::Adopt(Jx_AStrHeap::_EncodeBase64(bytes.GetData(), bytes.GetLength()));
    // Without any Base64 text the function returns before the value is set, so script gets
    // undefined here.
    if (encoded.IsEmpty()) return;
    text = Jx_AString(prefix);
    text.Append(encoded.GetData(), encoded.GetLength());
  }
  info.GetReturnValue().Set(Utf8(info.GetIsolate(), text.GetData(), text.GetLength()));
}

// The capture of the "2" and "M2" variants: flushed first, on opaque
// white; false for a wrong kind or when nothing was rendered.
bool Capture(const Jx_NativeCall& info, const Jx_ElementTarget& t, Jx_RawImage& image) {
  if (!IsControlOrScrollable(t.node)) return false;
  const int whole = JxArgBool(info, 1) ? 1 : 0;
  // Queued commands are carried out before the rendering, so that changes script made just before
  // the call are in the picture.
  FlushRenderCommands(t.window);
  return JxSGRenderNodeImage(t.node, whole, -1, image) != 0 && image.GetPixels();
}

}  // namespace

// Whole names are compared, so "tif_24" gives 6 and is not taken for "TIF", and the order of the
// table does not matter.
int JxImageTypeFromFormatName(const Jx_XString& name, int otherwise) {
  static const struct {
    const char16_t* name;
    int type;
  } kFormats[] = {{u"JPG", 2},    {u"JPEG", 2}, {u"PNG", 1}, {u"TIF", 4},      {u"TIF_24", 6},
                  {u"TIF_MONO", 7}, {u"GIF", 3},  {u"BMP_MONO", 5}, {u"BMP", 0}};
  for (const auto& f : kFormats)
    if (name.CompareNoCase(f.name) == 0) return f.type;
  return otherwise;
}

namespace {

// The two file functions: (handle, file name, format, options, [full
// flag,] data-URL flag).
void SaveFile(const Jx_NativeCall& info, bool canvas) {
  v8::Isolate* isolate = info.GetIsolate();
  Jx_ElementTarget t;
  // The kind is read only after JxElementTarget succeeded, because the node is null otherwise. Its
  // default also demands a window, which the flush and the commands below use.
  const bool kindOk = JxElementTarget(info, t) &&
                      (canvas ? t.node->GetNodeType() == JX_NODETYPE_CANVAS : IsControlOrScrollable(t.node));
  if (!kindOk) {
    info.GetReturnValue().Set(false);
    return;
  }
  Jx_XString path;
  int type = 0;
  Jx_ImageSaveOptions options;
  options.quality = 50;
  // These failures answer undefined, unlike the false for a wrong element above. The options start
  // at quality 50 and the parser changes them in place.
  if (!JxArgText(info, 1, path) || !ReadFormat(info, 2, 0, type) || !ReadOptions(info, 3, options)) return;
  // For a canvas, argument 4 is already the data-URL flag, so it must not be read as the full
  // flag. A control call has the full flag at 4 and the data-URL flag at 5.
  const int whole = !canvas && JxArgBool(info, 4) ? 1 : 0;
  const bool wantUrl = JxArgBool(info, canvas ? 4 : 5);
  FlushRenderCommands(t.window);
  Jx_AString url;
  const int32_t handle = static_cast<int32_t>(t.handle);
  const int result =
      canvas ? Jx_SGCMD_CanvasSaveToImageFile::ExecuteCommand(t.window, handle, path, type, options.compression,
                                                              options.resolutionX, options.resolutionY,
                                                              options.quality, wantUrl ? &url : nullptr)
             : Jx_SGCMD_SaveToImageFile::ExecuteCommand(t.window, handle, path, type, options.compression,
                                                        options.resolutionX, options.resolutionY, options.quality,
                                                        whole, wantUrl ? &url : nullptr);
  // Both commands answer 0 for success. Script then gets the data URL if it asked for one, else
  // true.
  if (result != 0) {
    info.GetReturnValue().Set(false);
  } else if (wantUrl) {
    info.GetReturnValue().Set(Utf8(isolate, url.GetData(), url.GetLength()));
  } else {
    info.GetReturnValue().Set(true);
  }
}

}  // namespace

void JxSaveToImageFile(const Jx_NativeCall& info) { SaveFile(info, false); }

void JxSaveCanvasToImageFile(const Jx_NativeCall& info) { SaveFile(info, true); }

void JxSaveToImageObject(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t) || t.node->GetNodeType() != JX_NODETYPE_CONTROL) return;
  // The new element has no script object (argument 0 is the control's
  // handle): script reaches it by the handle this call answers.
  auto* image = new Jx_SGImageNode;
  const uint32_t handle = CreateElementNode(image, info);
  // Handle 0 means that no element was made, so nothing is captured and script gets undefined.
  if (!handle) return;
  Jx_SGCMD_SaveToImageObject::ExecuteCommand(t.window, static_cast<int32_t>(t.handle), image);
  info.GetReturnValue().Set(handle);
}

void JxSaveToImageBase64String(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t) || t.node->GetNodeType() != JX_NODETYPE_CONTROL) return;
  Jx_RawImage image;
  // Declared outside the block so that the lock is released before the slower encoding starts.
  int rendered;
  {
    // No flush here: the element renders where it is, under the lock.
    Jx_SGNodeLock lock(t.node);
    rendered = static_cast<Jx_SGControlNode*>(t.node)->MakeImage(&image);
  }
  if (!rendered || !image.GetPixels()) return;
  // Type 1 is PNG in the table of JxImageTypeFromFormatName; it has to agree with the prefix
  // written out here.
  ReturnDataUrl(info, image, 1, {100, 0, -1, -1}, "data:image/png;base64,");
}

// Takes the handle and the full flag only; the format is fixed to type 2, JPG, at quality 100.
void JxSaveToImageBase64String2(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_RawImage image;
  if (!JxElementTarget(info, t) || !Capture(info, t, image)) return;
  ReturnDataUrl(info, image, 2, {100, 0, 0, 0}, "data:image/jpg;base64,");
}

void JxSaveToImageBase64StringM2(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  // The kind is tested before the arguments are converted, and Capture tests it again for the
  // callers that do not.
  if (!JxElementTarget(info, t) || !IsControlOrScrollable(t.node)) return;
  int type = 2;
  Jx_ImageSaveOptions options;
  options.quality = 50;
  // Format and options are read before the capture, so unusable text costs no rendering. An absent
  // or unknown format means JPG here, whereas SaveFile falls back to 0, BMP.
  if (!ReadFormat(info, 2, 2, type) || !ReadOptions(info, 3, options)) return;
  Jx_RawImage image;
  if (!Capture(info, t, image)) return;
  ReturnDataUrl(info, image, type, options, JxImageDataUrlPrefix(type));
}

void JxLoadImageBase64(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  Jx_XString text;
  JxArgText(info, 0, text);
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (text.IsEmpty()) {
    isolate->ThrowException(v8::Exception::Error(Utf8(isolate, "Invalid argument", -1)));
    return;
  }
  if (!platform) return;
  // Text that is no Base64 decodes to nothing, and nothing is no image.
  Jx_Buffer bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(text.GetData(), text.GetLength()));
  uint32_t answer = 0;
  if (bytes.GetLength() > 0) {
    // The image loader is started just for this one decoding; each Startup needs its Shutdown, so
    // no return may come between them.
    Jx_ImageLoader::Startup();
    Jx_ObjectPtrT<Jx_ImageObject> image = platform->GetImageObject(bytes);
    Jx_ImageLoader::Shutdown();
    // An image object without an image list counts as no image. Script gets 1 for a usable image
    // and 0 for anything else that was decoded.
    if (image && image->GetImageList()) answer = 1;
  }
  info.GetReturnValue().Set(answer);
}
