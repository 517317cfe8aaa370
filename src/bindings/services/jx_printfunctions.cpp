#include "bindings/services/jx_printfunctions.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <cstring>
#include <vector>

#include "basic/jx_asidefile.h"
#include "bindings/elements/jx_elementsetter.h"
#include "css/jx_cssnumber.h"
#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "render/jx_imageobject.h"
#include "render/jx_pdfinfo.h"
#include "render/jx_rawimage.h"
#include "render/jx_skiautil.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgimageexport.h"
#include "scenegraph/jx_sgnode.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_print.h"
#include "window/jx_window.h"

namespace {

bool IsPrintable(const Jx_SGNode* node) {
  const int32_t type = node->GetNodeType();
  return type == JX_NODETYPE_CONTROL || type == JX_NODETYPE_SCROLLABLE;
}

// An optional argument: given and not undefined.
bool Given(const Jx_NativeCall& info, int index) { return info.Length() > index && !info[index]->IsUndefined(); }

// Flags that count as true unless they are `false` itself.
bool NotFalse(const Jx_NativeCall& info, int index) { return !(info[index]->IsBoolean() && !JxArgBool(info, index)); }

// The placement words: `first` 1, `second` 2, anything else 0.
int Placement(const Jx_NativeCall& info, int index, const char16_t* first, const char16_t* second) {
  Jx_XString text;
  if (!Given(info, index) || !JxArgText(info, index, text)) return 0;
  if (text.CompareNoCase(first) == 0) return 1;
  if (text.CompareNoCase(second) == 0) return 2;
  return 0;
}

// Property `name` of the object as text; false when it is missing, reads
// as "undefined" or threw.
bool PropertyText(const Jx_NativeCall& info, v8::Local<v8::Object> object, const char* name, Jx_XString& out) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Value> value;
  if (!object->Get(isolate->GetCurrentContext(), v8::String::NewFromUtf8(isolate, name).ToLocalChecked())
           .ToLocal(&value))
    return false;
  Jx_XString text;
  if (text.Set(value) == 0 || text == u"undefined") return false;
  out = text;
  return true;
}

int IndexOfWord(const Jx_XString& text, const char16_t* const* words, int count, int otherwise) {
  for (int i = 0; i < count; ++i)
    if (text == words[i]) return i;
  return otherwise;
}

// The options of arguments 2 to 8.
void ReadPDFOptions(const Jx_NativeCall& info, Jx_PDFInfo& pdf) {
  int32_t number = 0;
  if (Given(info, 2) && JxArgInt32(info, 2, number)) pdf.pageWidth = static_cast<float>(number);
  if (Given(info, 3) && JxArgInt32(info, 3, number)) pdf.pageHeight = static_cast<float>(number);
  if (Given(info, 4) && JxArgInt32(info, 4, number)) pdf.unit = number;
  if (Given(info, 5) && info[5]->IsObject()) {
    v8::Local<v8::Object> document = info[5].As<v8::Object>();
    PropertyText(info, document, "title", pdf.title);
    PropertyText(info, document, "author", pdf.author);
    PropertyText(info, document, "subject", pdf.subject);
    PropertyText(info, document, "keywords", pdf.keywords);
  }
  if (Given(info, 6)) JxArgText(info, 6, pdf.watermarkText);
  if (Given(info, 7)) JxArgText(info, 7, pdf.watermarkImage);
  if (Given(info, 8) && info[8]->IsObject()) {
    v8::Local<v8::Object> style = info[8].As<v8::Object>();
    static const char16_t* const kHorizontal[] = {u"left", u"center", u"right"};
    static const char16_t* const kVertical[] = {u"top", u"middle", u"bottom"};
    Jx_XString text;
    if (PropertyText(info, style, "textalign", text)) pdf.watermarkHAlign = IndexOfWord(text, kHorizontal, 3, 1);
    if (PropertyText(info, style, "verticalalign", text)) pdf.watermarkVAlign = IndexOfWord(text, kVertical, 3, 1);
    v8::Local<v8::Value> repeat;
    if (style->Get(info.GetIsolate()->GetCurrentContext(), v8::String::NewFromUtf8Literal(info.GetIsolate(), "repeat"))
            .ToLocal(&repeat))
      pdf.watermarkRepeat = repeat->BooleanValue(info.GetIsolate()) ? 1 : 0;
    pdf.watermarkOpacity = 76;
    JX_CSS_OPACITY_INFO opacity{};
    if (PropertyText(info, style, "opacity", text) &&
        _ParseCSSValueOpacity(opacity, text, nullptr, -9, 0, 0) == 1) {
      const double v = opacity.type == JX_CSS_NUMTYPE_INT    ? opacity.value
                       : opacity.type == JX_CSS_NUMTYPE_REAL ? opacity.GetReal()
                                                              : -1;
      // Beyond the alpha byte's range nothing is drawn as asked: keep the
      // value inside it.
      if (v >= 0) pdf.watermarkOpacity = static_cast<int32_t>(std::min(v, 1.0) * 255);
    }
  }
}

// The watermark image of the address: in the image cache or a data
// address, else loaded now.
Jx_ObjectPtrT<Jx_ImageObject> WatermarkImage(Jx_PlatformGlobal* platform, const Jx_XString& url) {
  if (url.IsEmpty() || !platform) return nullptr;
  auto* loads = dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink());
  if (!loads) return Jx_ObjectPtrT<Jx_ImageObject>(platform->GetImageObject(url, 0, 0, Jx_XString(), 0));
  Jx_ObjectPtrT<Jx_ImageObject> image = loads->GetImageObject(url, 0, 0, Jx_XString(), 0);
  if (image) return image;
  loads->LoadImageData(url, 4, 0, Jx_XString(), v8::Local<v8::Value>(), v8::Local<v8::Value>(), nullptr);
  return loads->GetImageObject(url, 0, 0, Jx_XString(), 0);
}

// A new empty file beside `target`, hidden, made with the permissions a new
// file gets; its name in `out`. False when none could be made. The name
// carries the process id, so that what a killed export leaves is known as
// abandoned and removed by the next export to the folder.
bool MakeFileBeside(const std::string& target, std::string& out) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  JxRemoveDeadAsideFiles(dir);
  std::string name;
  const int fd = JxOpenAsideFile(dir, target.substr(folder.size()), 0666, name);
  close(dir);
  if (fd < 0) return false;
  close(fd);
  out = folder + name;
  return true;
}

}  // namespace

bool JxIsPDFFileName(const Jx_XString& path) {
  const int n = path.GetLength();
  if (n < 4) return false;
  const Jx_XString tail(path.GetData() + n - 4, 4);
  return tail.CompareNoCase(u".pdf") == 0;
}

void JxPrint(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(false);
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t) || !IsPrintable(t.node)) return;
  FlushRenderCommands(t.window);
  // A control prints its own box; a scrollable container its whole
  // content, scrolled away or not.
  const int whole = t.node->GetNodeType() == JX_NODETYPE_SCROLLABLE ? 1 : 0;
  Jx_RawImage picture;
  if (!JxSGRenderNodeImage(t.node, whole, -1, picture) || !picture.GetPixels()) return;
  const int w = picture.GetWidth(), h = picture.GetHeight();
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&pixels[static_cast<size_t>(y) * w], picture.GetPixels() + int64_t{y} * picture.GetStride(),
                static_cast<size_t>(w) * 4);
  // The dialog belongs to the window of the element that argument 1 names,
  // else to the window the user is in.
  uint32_t owner = 0;
  if (Given(info, 1) && !JxArgUint32(info, 1, owner)) return;
  JX_HWND ownerWindow = nullptr;
  if (Jx_SGNode* n = owner ? Jx_ElementHandleManager::FromHandle(owner) : nullptr)
    if (auto* w = dynamic_cast<Jx_Window*>(n->GetWindow())) ownerWindow = w->m_hWnd;
  const int useDefault = Given(info, 2) ? NotFalse(info, 2) : 1;
  const int valign = Placement(info, 3, u"top", u"bottom");
  const int halign = Placement(info, 4, u"left", u"right");
  const int fit = Given(info, 5) ? NotFalse(info, 5) : 1;
  Jx_XString orientation;
  if (Given(info, 6)) JxArgText(info, 6, orientation);
  const int portrait = orientation.CompareNoCase(u"landscape") == 0 ? 0 : 1;
  const int printed =
      Jx_SystemUtil::DoPrintImage(ownerWindow, pixels.data(), w, h, useDefault, valign, halign, fit, portrait);
  info.GetReturnValue().Set(printed != 0);
}

void JxExportPDF(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(false);
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t) || !IsPrintable(t.node)) return;
  Jx_XString path;
  if (!JxArgText(info, 1, path) || path == u"undefined" || !JxIsPDFFileName(path)) return;
  Jx_XString resolved;
  if (!Jx_SystemUtil::GetPersonalPathForPlatform(path, t.platform, resolved)) return;
  Jx_PDFInfo pdf;
  ReadPDFOptions(info, pdf);
  // Loaded before the export takes the graph's lock.
  Jx_ObjectPtrT<Jx_ImageObject> watermark = WatermarkImage(t.platform, pdf.watermarkImage);

  // The document goes to a new file beside the target, which replaces the
  // target only when complete: a failed export leaves the old file.
  std::string temp;
  if (!MakeFileBeside(resolved.ToUtf8(), temp)) return;
  FlushRenderCommands(t.window);
  const int made = Jx_SkiaUtil::makePDF(t.node, Jx_XString::FromUtf8(temp), pdf, watermark.Get());
  if (!made || rename(temp.c_str(), resolved.ToUtf8().c_str()) != 0) {
    unlink(temp.c_str());
    return;
  }
  info.GetReturnValue().Set(true);
}
