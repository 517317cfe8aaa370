/*
 * Turns script calls on a canvas element into commands for the render thread. The usual path reads
 * the element from argument 0, converts the other arguments, and only then posts a command through
 * JxPostCanvasCommand, so a conversion that throws leaves nothing queued. Drawing calls post a
 * second command that updates the canvas, while path and state calls do not. The hit test and the
 * export need an answer at once: they flush the window's queue, look the node up again and read it
 * under its lock. Shared state is a per-thread count of queued commands, which forces a flush at a
 * bound, and a locked store of decoded data pictures.
 */
#include "bindings/elements/jx_canvasfunctions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <string_view>
#include <tuple>
#include <utility>

#include "basic/jx_astring.h"
#include "basic/jx_lock.h"
#include "basic/jx_saturate.h"
#include "basic/jx_vgfontinfo.h"
#include "bindings/elements/jx_elementsetter.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"
#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "render/jx_gradient.h"
#include "render/jx_hatchpattern.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_imageobject.h"
#include "render/jx_imagesaveoptions.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgstyle.h"

namespace {

// Canvas commands this thread queued since its last flush.
thread_local int t_nQueuedCanvasCommands = 0;

// NumberValue may run the script's own conversion, such as valueOf, and that may throw. False
// means an exception is pending, so the caller must return without further work. A value that is
// merely no number succeeds with NaN.
bool ArgDouble(const Jx_NativeCall& info, int index, double& out) {
  v8::Maybe<double> value = info[index]->NumberValue(info.GetIsolate()->GetCurrentContext());
  out = value.FromMaybe(0);
  return value.IsJust();
}

// A script colour number 0xRRGGBBAA as 0xAARRGGBB.
Jx_Colorref FromScriptColour(uint32_t v) { return (v << 24) | (v >> 8); }

// The element of argument 0; its window may be missing (the queue then
// refuses the command).
bool Target(const Jx_NativeCall& info, Jx_ElementTarget& t) { return JxElementTarget(info, t, false); }

// left, top, width, height from arguments 1-4 as a rectangle that a
// negative width or height extends leftward or upward.
bool NormalRect(const Jx_NativeCall& info, Jx_Rect& out) {
  // Slot i holds argument i + 1, because argument 0 is the element.
  int32_t v[4];
  for (int i = 0; i < 4; ++i)
    if (!JxArgInt32(info, i + 1, v[i])) return false;
  int32_t left = v[0], top = v[1];
  // The sums are taken in 64 bits and clamped, so a left of 2147483640 with a width of 100 ends at
  // 2147483647 instead of wrapping round to a negative edge.
  int32_t right = JxClampToInt32(int64_t(v[0]) + v[2]), bottom = JxClampToInt32(int64_t(v[1]) + v[3]);
  // Left 10, top 20, width -4 and height 5 give a right edge of 6; after the swap the rectangle is
  // {6, 20, 10, 25}.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  out = {left, top, right, bottom};
  return true;
}

template <class Command>
void Plain(const Jx_NativeCall& info, bool repaint = false) {
  // For commands that carry nothing but their target. With repaint the update is posted second, so
  // it stands behind the drawing in the queue.
  Jx_ElementTarget t;
  if (!Target(info, t)) return;
  JxPostCanvasCommand(new Command(t.window, t.SignedHandle()));
  if (repaint) PostUpdateCanvas(t.window, t.handle);
}

template <class Command, int Count>
void Ints(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!Target(info, t)) return;
  // Every number is converted before the command is built; a throw at the third one leaves the
  // queue as it was.
  int32_t v[Count];
  for (int i = 0; i < Count; ++i)
    if (!JxArgInt32(info, i + 1, v[i])) return;
  // The inner lambda packs v[0] to v[Count - 1] into a tuple and std::apply spreads it over the
  // constructor's parameters. Ints<Jx_SGCMD_CanvasMoveTo, 2> thus ends in new
  // Jx_SGCMD_CanvasMoveTo(window, handle, v[0], v[1]). A Count that does not fit the constructor
  // fails to compile.
  std::apply([&](auto... a) { JxPostCanvasCommand(new Command(t.window, t.SignedHandle(), a...)); },
             [&]<size_t... I>(std::index_sequence<I...>) { return std::make_tuple(v[I]...); }(
                 std::make_index_sequence<Count>()));
}

template <class Command, int Count>
void Doubles(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!Target(info, t)) return;
  // Works as Ints does, but keeps fractions. NaN and infinities pass ArgDouble and reach the
  // command unchanged.
  double v[Count];
  for (int i = 0; i < Count; ++i)
    if (!ArgDouble(info, i + 1, v[i])) return;
  std::apply([&](auto... a) { JxPostCanvasCommand(new Command(t.window, t.SignedHandle(), a...)); },
             [&]<size_t... I>(std::index_sequence<I...>) { return std::make_tuple(v[I]...); }(
                 std::make_index_sequence<Count>()));
}

// A setter of one int32 argument, adjusted.
template <class Command, class Value = int32_t, class Adjust>
void IntSetter(const Jx_NativeCall& info, Adjust adjust) {
  Jx_ElementTarget t;
  int32_t v = 0;
  if (!Target(info, t) || !JxArgInt32(info, 1, v)) return;
  // The cast to Value comes after adjust, so adjust sees the signed number and can still correct a
  // negative one before it becomes unsigned.
  JxPostCanvasCommand(new Command(t.window, t.SignedHandle(), static_cast<Value>(adjust(v))));
}

// A setter of one keyword argument.
template <class Command, class Code>
void KeywordSetter(const Jx_NativeCall& info, Code code) {
  Jx_ElementTarget t;
  Jx_XString name;
  if (!Target(info, t) || !JxArgText(info, 1, name)) return;
  // An unknown keyword still posts a command: the code functions answer it with their default
  // instead of failing.
  JxPostCanvasCommand(new Command(t.window, t.SignedHandle(), code(name)));
}

struct Keyword {
  const char16_t* name;
  int32_t code;
};

template <size_t N>
int32_t Lookup(const Jx_XString& name, const Keyword (&table)[N], int32_t otherwise) {
  // Names compare without regard to ASCII case, and a name that is not in the table gives the
  // caller's default.
  for (const Keyword& k : table)
    if (jx_stricmpX(name.GetData(), k.name) == 0) return k.code;
  return otherwise;
}

// The text of an object's property; false when the read threw.
bool PropertyValue(const Jx_NativeCall& info, v8::Local<v8::Object> object, const char16_t* name,
                   v8::Local<v8::Value>& out) {
  v8::Isolate* isolate = info.GetIsolate();
  // A property that does not exist is no failure: the read succeeds with undefined. A getter may
  // run script here.
  return object->Get(isolate->GetCurrentContext(), Jx_XString(name).ToV8String(isolate)).ToLocal(&out);
}

bool PropertyUint32(const Jx_NativeCall& info, v8::Local<v8::Object> object, const char16_t* name, uint32_t& out) {
  v8::Local<v8::Value> value;
  if (!PropertyValue(info, object, name, value)) return false;
  // The conversion wraps modulo 2^32, so -5 arrives as 4294967291; a caller that wants signed
  // numbers casts back. A missing property gives 0.
  v8::Maybe<uint32_t> v = value->Uint32Value(info.GetIsolate()->GetCurrentContext());
  out = v.FromMaybe(0);
  return v.IsJust();
}

bool PropertyDouble(const Jx_NativeCall& info, v8::Local<v8::Object> object, const char16_t* name, double& out) {
  v8::Local<v8::Value> value;
  if (!PropertyValue(info, object, name, value)) return false;
  // Unlike the integer reader, a missing property gives NaN here, which the caller has to handle.
  v8::Maybe<double> v = value->NumberValue(info.GetIsolate()->GetCurrentContext());
  out = v.FromMaybe(0);
  return v.IsJust();
}

// Pictures of data addresses that canvases drew lately, decoded once: a
// frame loop draws the same address again and again, and decoding it each
// time cost more than the drawing. Only canvas draws share these pictures,
// which they only read; everyone else gets a picture of their own from a
// data address. Bounded by count and by bytes (pixels and address texts),
// the least recently used going first.
class DataPictures {
 public:
  static DataPictures& Get() {
    // Built on first use; the language runs this initialisation once even when several threads
    // arrive together.
    static DataPictures pictures;
    return pictures;
  }

  Jx_ObjectPtrT<Jx_ImageObject> Find(const Jx_XString& url, size_t hash) {
    Jx_AutoLock lock(m_Lock);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
      // The hash is compared first, so long address texts are compared only when the hashes agree.
      // The text comparison is still needed, as different texts can share a hash.
      if (it->hash != hash || !(it->url == url)) continue;
      // Splicing relinks the node at the front without copying the entry, which keeps the list
      // ordered from most to least recently used.
      m_Entries.splice(m_Entries.begin(), m_Entries, it);
      return m_Entries.front().image;
    }
    return nullptr;
  }

  void Keep(const Jx_XString& url, size_t hash, const Jx_ObjectPtrT<Jx_ImageObject>& image) {
    const size_t bytes = BytesOf(url, image.Get());
    // One picture may take at most a quarter of the budget, 16 MiB. A picture of 2048 x 2048 needs
    // exactly that for its pixels, so with its address text it is just over and is not kept. The
    // limit also means the loop below stops before it reaches the entry just added.
    if (bytes > kMaxBytes / 4) return;
    Jx_AutoLock lock(m_Lock);
    m_Entries.push_front(Entry{url, hash, image, bytes});
    m_Bytes += bytes;
    while (m_Entries.size() > kMaxEntries || m_Bytes > kMaxBytes) {
      // The total must be reduced while the entry still exists, hence before pop_back.
      m_Bytes -= m_Entries.back().bytes;
      m_Entries.pop_back();
    }
  }

 private:
  static constexpr size_t kMaxEntries = 32;
  static constexpr size_t kMaxBytes = size_t{64} << 20;

  struct Entry {
    Jx_XString url;
    size_t hash;
    Jx_ObjectPtrT<Jx_ImageObject> image;
    // The size as it was added to m_Bytes, kept so that eviction subtracts the same amount.
    size_t bytes;
  };

  static size_t BytesOf(const Jx_XString& url, Jx_ImageObject* image) {
    // An estimate of two bytes for each unit of the address and four for each pixel of every
    // frame. An address of 1000 units with two frames of 100 x 50 counts 2000 + 2 * 20000 = 42000
    // bytes.
    size_t bytes = sizeof(char16_t) * static_cast<size_t>(url.GetLength());
    // A picture without an image list counts as a single frame.
    const int frames = image->GetImageList() ? image->GetImageList()->Count() : 1;
    for (int i = 0; i < frames; ++i)
      bytes += 4 * static_cast<size_t>(std::max(image->GetWidth(i), 0)) *
               static_cast<size_t>(std::max(image->GetHeight(i), 0));
    return bytes;
  }

  // Guards the list and the byte total together: they must change under one hold, or the total
  // would no longer match the entries.
  Jx_ThreadMutex m_Lock;
  std::list<Entry> m_Entries JX_GUARDED_BY(m_Lock);
  size_t m_Bytes JX_GUARDED_BY(m_Lock) = 0;
};

bool IsDataImageUrl(const Jx_XString& url) {
  // Both prefixes are 11 units long, and substr simply returns less for a shorter address. The
  // comparison heeds case, so "DATA:image/png" is not taken for a data address.
  const std::u16string_view head = url.View().substr(0, 11);
  return head == u"data:image/" || head == u"data:image;";
}

// The picture of an address: a data address decoded at once (or taken from
// the pictures canvases drew lately), any other only when the image cache
// holds it (through the platform's loads where it has them).
Jx_ObjectPtrT<Jx_ImageObject> ImageOf(Jx_PlatformGlobal* platform, const Jx_XString& url) {
  if (!platform) return nullptr;
  const bool data = IsDataImageUrl(url);
  // Only data addresses are looked up in the store, so the hash of any other address is not worth
  // computing.
  const size_t hash = data ? std::hash<std::u16string_view>()(url.View()) : 0;
  if (data) {
    if (Jx_ObjectPtrT<Jx_ImageObject> kept = DataPictures::Get().Find(url, hash)) return kept;
  }
  Jx_ObjectPtrT<Jx_ImageObject> image;
  // The cast gives null when there is no load link or it is of another kind; the platform itself
  // is asked then.
  if (auto* loads = dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink()))
    image = loads->GetImageObject(url, 0, 0, Jx_XString(), 0);
  else
    image = platform->GetImageObject(url, 0, 0, Jx_XString(), 0);
  // Only a decoded picture is kept. An address that gave none is tried again at the next draw.
  if (data && image) DataPictures::Get().Keep(url, hash, image);
  return image;
}

// The colour of a colour object's "value" text: opaque black when it does
// not parse.
Jx_Colorref ParseColour(const Jx_XString& text, Jx_PlatformGlobal* platform) {
  JX_CSS_COLOR_INFO record{};
  Jx_Colorref colour = 0xFF000000u;
  // Both steps must succeed. The failure branch returns the black literal, not colour, which the
  // conversion may already have written to.
  if (_ParseCSSValueColor(record, text, JxInlineSheet(platform), JX_CSS_SHEETREF_INLINE0, 0, 0) != 1 ||
      !JxSGConvertColorInfo(record, colour))
    return 0xFF000000u;
  return colour;
}

template <class Command>
void ColourObjectSetter(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  // Only an object is accepted; a colour passed as plain text leaves the canvas as it was.
  if (!Target(info, t) || !info[1]->IsObject()) return;
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  Jx_XString text;
  if (!JxPropertyText(info, info[1].As<v8::Object>(), u"value", text)) return;
  JxPostCanvasCommand(new Command(t.window, t.SignedHandle(), ParseColour(text, platform)));
}

// The node of a handle after a flush of its window: the flush runs queued
// commands, which may have deleted it.
Jx_SGNode* FlushedNode(uint32_t handle) {
  // The handle is resolved twice because the first pointer may be dangling after the flush; only
  // the second result may be used. A node without a window has no queue to flush.
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  if (!node) return nullptr;
  if (Jx_SGWindowLink* window = node->GetWindow()) FlushRenderCommands(window);
  return Jx_ElementHandleManager::FromHandle(handle);
}

}  // namespace

int JxPostCanvasCommand(Jx_SGCommand* command) {
  // The window is read before posting: the post takes the command over, so the pointer must not be
  // used afterwards.
  Jx_SGWindowLink* window = command ? command->GetReceiver() : nullptr;
  const int result = JxPostElementCommand(command);
  // Only accepted commands (result 0) are counted, as && skips the increment otherwise. The bound
  // keeps a script that draws in a tight loop from growing the queue without limit.
  if (result == 0 && ++t_nQueuedCanvasCommands >= kCanvasCommandBound) {
    // Waits (where flushes wait) until the render thread has caught up.
    t_nQueuedCanvasCommands = 0;
    FlushRenderCommands(window);
  }
  return result;
}

void PostUpdateCanvas(Jx_SGWindowLink* window, uint32_t handle) {
  // Goes through JxPostCanvasCommand, so the update counts towards the bound too: one filled
  // rectangle adds two commands.
  JxPostCanvasCommand(new Jx_SGCMD_UpdateCanvas(window, static_cast<int32_t>(handle), Jx_Rect{}));
}

v8::Local<v8::String> MakeScriptStringFromUtf8(v8::Isolate* isolate, const char* text, int length) {
  // Null text and lengths of 0 or less give the empty script string; the cast to size_t below
  // would make a negative length huge.
  if (!text || length <= 0) return v8::String::Empty(isolate);
  return Jx_XString::FromUtf8(std::string_view(text, static_cast<size_t>(length))).ToV8String(isolate);
}

int32_t JxCanvasCompositeCode(const Jx_XString& name) {
  static const Keyword kTable[] = {
      {u"source-in", JX_CANVAS_SOURCE_IN},
      {u"source-out", JX_CANVAS_SOURCE_OUT},
      {u"source-atop", JX_CANVAS_SOURCE_ATOP},
      {u"destination-over", JX_CANVAS_DESTINATION_OVER},
      {u"destination-in", JX_CANVAS_DESTINATION_IN},
      {u"destination-out", JX_CANVAS_DESTINATION_OUT},
      {u"destination-atop", JX_CANVAS_DESTINATION_ATOP},
      {u"lighter", JX_CANVAS_LIGHTER},
      {u"darker", JX_CANVAS_DARKER},
      {u"copy", JX_CANVAS_COPY},
      {u"xor", JX_CANVAS_XOR},
  };
  // "source-over" is not in the table: it gets its code by the same default as an unknown name.
  return Lookup(name, kTable, JX_CANVAS_SOURCE_OVER);
}

int32_t JxCanvasLineCapCode(const Jx_XString& name) {
  static const Keyword kTable[] = {
      {u"butt", Jx_Pen::kCapButt}, {u"round", Jx_Pen::kCapRound}, {u"square", Jx_Pen::kCapSquare}};
  return Lookup(name, kTable, Jx_Pen::kCapButt);
}

// An unknown name gives a bevel join.
int32_t JxCanvasLineJoinCode(const Jx_XString& name) {
  static const Keyword kTable[] = {
      {u"round", Jx_Pen::kJoinRound}, {u"bevel", Jx_Pen::kJoinBevel}, {u"miter", Jx_Pen::kJoinMiter}};
  return Lookup(name, kTable, Jx_Pen::kJoinBevel);
}

int32_t JxCanvasLineStyleCode(const Jx_XString& name) {
  static const Keyword kTable[] = {{u"none", JX_PS_NONE},
                                   {u"dotted", JX_PS_DOT},
                                   {u"dashed", JX_PS_DASH},
                                   {u"dashdot", JX_PS_DASHDOT},
                                   {u"dashdotdot", JX_PS_DASHDOTDOT}};
  // "solid" and unknown names both arrive here.
  return Lookup(name, kTable, JX_PS_SOLID);
}

uint32_t JxCanvasTextAlignCode(const Jx_XString& name) {
  static const Keyword kTable[] = {{u"left", JX_CANVAS_ALIGN_LEFT},
                                   {u"center", JX_CANVAS_ALIGN_CENTER},
                                   {u"right", JX_CANVAS_ALIGN_RIGHT},
                                   {u"start", JX_CANVAS_ALIGN_START},
                                   {u"end", JX_CANVAS_ALIGN_END}};
  // An unknown name aligns to the left.
  return static_cast<uint32_t>(Lookup(name, kTable, JX_CANVAS_ALIGN_LEFT));
}

uint32_t JxCanvasTextBaselineCode(const Jx_XString& name) {
  static const Keyword kTable[] = {{u"top", JX_CANVAS_BASELINE_TOP},
                                   {u"middle", JX_CANVAS_BASELINE_MIDDLE},
                                   {u"bottom", JX_CANVAS_BASELINE_BOTTOM},
                                   {u"hanging", JX_CANVAS_BASELINE_HANGING},
                                   {u"alphabetic", JX_CANVAS_BASELINE_ALPHABETIC}};
  // An unknown name selects the top line, not the alphabetic one.
  return static_cast<uint32_t>(Lookup(name, kTable, JX_CANVAS_BASELINE_TOP));
}

int JxCanvasImageTypeCode(const Jx_XString& name) {
  static const Keyword kTable[] = {
      {u"IMAGE/JPG", 2},     {u"IMAGE/JPEG", 2},      {u"IMAGE/BMP", 0},       {u"IMAGE/GIF", 3},
      {u"IMAGE/TIFF", 4},    {u"IMAGE/TIFF_24", 6},   {u"IMAGE/TIFF_MONO", 7}, {u"IMAGE/BMP_MONO", 5},
  };
  // Names outside the table, "image/png" among them, give 1, the type JxToDataURLCanvas also
  // starts from. Case does not matter: "image/jpeg" gives 2.
  return Lookup(name, kTable, 1);
}

// ---- paths

void JxPlotCanvasBeginPath(const Jx_NativeCall& info) { Plain<Jx_SGCMD_ClearCanvasPaths>(info); }
// Path calls post no update of the canvas; that comes with the later fill or stroke.
void JxPlotCanvasClosePath(const Jx_NativeCall& info) { Plain<Jx_SGCMD_CloseCanvasPath>(info); }
void JxPlotCanvasMoveTo(const Jx_NativeCall& info) { Ints<Jx_SGCMD_CanvasMoveTo, 2>(info); }
void JxPlotCanvasLineTo(const Jx_NativeCall& info) { Ints<Jx_SGCMD_CanvasLineTo, 2>(info); }
void JxPlotCanvasQuadraticCurveTo(const Jx_NativeCall& info) { Ints<Jx_SGCMD_CanvasQuadraticCurveTo, 4>(info); }
void JxPlotCanvasBezierCurveTo(const Jx_NativeCall& info) { Ints<Jx_SGCMD_CanvasBezierCurveTo, 6>(info); }
void JxPlotCanvasArcTo(const Jx_NativeCall& info) { Ints<Jx_SGCMD_CanvasArcTo, 5>(info); }
void JxPlotCanvasRect(const Jx_NativeCall& info) { Ints<Jx_SGCMD_CanvasRect, 4>(info); }

void JxPlotCanvasArc(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  int32_t x = 0, y = 0, radius = 0;
  double start = 0, end = 0;
  // Arguments convert from left to right and stop at the first that throws, before a command
  // exists.
  if (!Target(info, t) || !JxArgInt32(info, 1, x) || !JxArgInt32(info, 2, y) || !JxArgInt32(info, 3, radius) ||
      !ArgDouble(info, 4, start) || !ArgDouble(info, 5, end))
    return;
  // Whole degrees from the y axis turned to the x axis.
  const int32_t s = JxClampToInt32(int64_t(JxClampDoubleToInt32(start * 57.29577952383886)) + 90);
  // A start of 0 gives s = 0 + 90 = 90. An end of half pi gives a product of about -90, so e = 90
  // + 90 = 180. The 90 is added in 64 bits because the clamped degrees may already sit at the edge
  // of int32.
  const int32_t e = JxClampToInt32(90 - int64_t(JxClampDoubleToInt32(end * -57.29577952383886)));
  JxPostCanvasCommand(new Jx_SGCMD_CanvasArc(t.window, t.SignedHandle(), x, y, radius, s, e, JxArgBool(info, 6) ? 1 : 0));
}

void JxIsPointInCanvasPath(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  int32_t x = 0, y = 0;
  // Set first, so that every early return below answers false.
  info.GetReturnValue().Set(false);
  if (!JxArgUint32(info, 0, handle) || !JxArgInt32(info, 1, x) || !JxArgInt32(info, 2, y)) return;
  // The flush runs the path commands still in the queue; without it the test would miss segments
  // the script has just added.
  Jx_SGNode* node = FlushedNode(handle);
  if (!node || !(node->GetNodeType() & JX_NODETYPE_CANVAS)) return;
  // Held while the path is read, because the node is shared with the render thread.
  Jx_SGNodeLock lock(node);
  info.GetReturnValue().Set(static_cast<Jx_SGCanvasNode*>(node)->IsPointInPath(x, y) != 0);
}

// ---- drawing

void JxFillCanvasPath(const Jx_NativeCall& info) { Plain<Jx_SGCMD_FillCanvasPath>(info, true); }
void JxStrokeCanvasPath(const Jx_NativeCall& info) { Plain<Jx_SGCMD_StrokeCanvasPath>(info, true); }
void JxClipCanvas(const Jx_NativeCall& info) { Plain<Jx_SGCMD_ClipCanvas>(info); }
void JxSaveCanvas(const Jx_NativeCall& info) { Plain<Jx_SGCMD_SaveCanvas>(info); }
void JxRestoreCanvas(const Jx_NativeCall& info) { Plain<Jx_SGCMD_RestoreCanvas>(info); }

namespace {
template <class Command>
void RectCommand(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_Rect r;
  // The rectangle is already normalised here, so the command gets edges in ascending order even
  // for negative sizes.
  if (!Target(info, t) || !NormalRect(info, r)) return;
  JxPostCanvasCommand(new Command(t.window, t.SignedHandle(), r));
  PostUpdateCanvas(t.window, t.handle);
}
}  // namespace

void JxFillCanvasRect(const Jx_NativeCall& info) { RectCommand<Jx_SGCMD_FillCanvasRect>(info); }
void JxClearCanvasRect(const Jx_NativeCall& info) { RectCommand<Jx_SGCMD_ClearCanvasRect>(info); }
void JxStrokeCanvasRect(const Jx_NativeCall& info) { RectCommand<Jx_SGCMD_StrokeCanvasRect>(info); }

void JxFillCanvasText(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString text;
  int32_t x = 0, y = 0;
  // Converting the text or a number may run script, so it is finished before anything is posted.
  if (!Target(info, t) || !JxArgText(info, 1, text) || !JxArgInt32(info, 2, x) || !JxArgInt32(info, 3, y)) return;
  JxPostCanvasCommand(new Jx_SGCMD_FillCanvasText(t.window, t.SignedHandle(), text, x, y));
  PostUpdateCanvas(t.window, t.handle);
}

void JxDrawCanvasImage(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!Target(info, t)) return;
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  Jx_XString url;
  // A size of -1 goes into the command when the call names none.
  int32_t x = 0, y = 0, width = -1, height = -1;
  if (!platform || !JxArgText(info, 1, url) || !JxArgInt32(info, 2, x) || !JxArgInt32(info, 3, y)) return;
  // Width and height are read only as a pair: with five arguments the width is ignored and both
  // stay -1.
  if (info.Length() >= 6 && (!JxArgInt32(info, 4, width) || !JxArgInt32(info, 5, height))) return;
  // Data addresses decode at once; others only when the cache holds them.
  Jx_ObjectPtrT<Jx_ImageObject> image = ImageOf(platform, url);
  // Without a picture nothing is queued, not even an update, and nothing here repeats the draw
  // later; the script has to call again.
  if (!image) return;
  JxPostCanvasCommand(new Jx_SGCMD_DrawCanvasImage(t.window, t.SignedHandle(), image, x, y, width, height));
  PostUpdateCanvas(t.window, t.handle);
}

void JxCreateCanvasPattern(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  uint32_t number = 0;
  // Posts no command: it hands the number of argument 1 back to the script, and with fewer than
  // three arguments returns undefined.
  if (info.Length() < 3 || !Target(info, t) || !JxArgUint32(info, 1, number)) return;
  info.GetReturnValue().Set(number);
}

// ---- state

void JxRotateCanvas(const Jx_NativeCall& info) { Doubles<Jx_SGCMD_RotateCanvas, 1>(info); }
void JxScaleCanvas(const Jx_NativeCall& info) { Doubles<Jx_SGCMD_ScaleCanvas, 2>(info); }
// Translation takes int32 offsets, while scaling, rotation and the matrices keep fractions.
void JxTranslateCanvas(const Jx_NativeCall& info) { Ints<Jx_SGCMD_TranslateCanvas, 2>(info); }
void JxTransformCanvas(const Jx_NativeCall& info) { Doubles<Jx_SGCMD_TransformCanvas, 6>(info); }
void JxSetCanvasTransform(const Jx_NativeCall& info) { Doubles<Jx_SGCMD_SetCanvasTransform, 6>(info); }
void JxSetCanvasGlobalAlpha(const Jx_NativeCall& info) { Doubles<Jx_SGCMD_SetCanvasGlobalAlpha, 1>(info); }

void JxSetCanvasFillColor(const Jx_NativeCall& info) { ColourObjectSetter<Jx_SGCMD_SetCanvasFillColor>(info); }
void JxSetCanvasStrokeColor(const Jx_NativeCall& info) { ColourObjectSetter<Jx_SGCMD_SetCanvasStrokeColor>(info); }

void JxSetCanvasShadowColor(const Jx_NativeCall& info) {
  // The number is read as int32, so colours with a red of 0x80 or more arrive negative. The cast
  // to unsigned lets the shift in FromScriptColour bring in zeros: 0xFF000080 becomes 0x80FF0000.
  IntSetter<Jx_SGCMD_SetCanvasShadowColor, Jx_Colorref>(
      info, [](int32_t v) { return FromScriptColour(static_cast<uint32_t>(v)); });
}

void JxSetCanvasLineWidth(const Jx_NativeCall& info) {
  // A width of 0 or less becomes 1, so the command gets a positive width.
  IntSetter<Jx_SGCMD_SetCanvasLineWidth>(info, [](int32_t v) { return v <= 0 ? 1 : v; });
}
void JxSetCanvasMiterLimit(const Jx_NativeCall& info) {
  IntSetter<Jx_SGCMD_SetCanvasMiterLimit>(info, [](int32_t v) { return v; });
}
void JxSetCanvasShadowBlur(const Jx_NativeCall& info) {
  // Negative values are raised to 0 before the cast to uint32_t, which would turn -1 into
  // 4294967295.
  IntSetter<Jx_SGCMD_SetCanvasShadowBlur, uint32_t>(info, [](int32_t v) { return v < 0 ? 0 : v; });
}
void JxSetCanvasShadowOffsetX(const Jx_NativeCall& info) {
  IntSetter<Jx_SGCMD_SetCanvasShadowOffsetX>(info, [](int32_t v) { return v; });
}
void JxSetCanvasShadowOffsetY(const Jx_NativeCall& info) {
  IntSetter<Jx_SGCMD_SetCanvasShadowOffsetY>(info, [](int32_t v) { return v; });
}

void JxSetCanvasGlobalCompositeOperation(const Jx_NativeCall& info) {
  KeywordSetter<Jx_SGCMD_SetCanvasGlobalCompositeOperation>(info, JxCanvasCompositeCode);
}
void JxSetCanvasLineCap(const Jx_NativeCall& info) { KeywordSetter<Jx_SGCMD_SetCanvasLineCap>(info, JxCanvasLineCapCode); }
void JxSetCanvasLineJoin(const Jx_NativeCall& info) {
  KeywordSetter<Jx_SGCMD_SetCanvasLineJoin>(info, JxCanvasLineJoinCode);
}
void JxSetCanvasLineStyle(const Jx_NativeCall& info) {
  KeywordSetter<Jx_SGCMD_SetCanvasLineStyle>(info, JxCanvasLineStyleCode);
}
void JxSetCanvasTextAlign(const Jx_NativeCall& info) {
  KeywordSetter<Jx_SGCMD_SetCanvasTextAlign>(info, JxCanvasTextAlignCode);
}
void JxSetCanvasTextBaseline(const Jx_NativeCall& info) {
  KeywordSetter<Jx_SGCMD_SetCanvasTextBaseline>(info, JxCanvasTextBaselineCode);
}

void JxSetCanvasFontObject(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!Target(info, t) || !info[1]->IsObject()) return;
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  Jx_XString text;
  // The font comes as CSS text in the object's "_sysvalue" property; reading it may run script and
  // throw.
  if (!platform || !JxPropertyText(info, info[1].As<v8::Object>(), u"_sysvalue", text)) return;
  JX_CSS_FONT_INFO record{};
  // A text that does not parse leaves the canvas its font.
  if (_ParseCSSValueFont(record, text, JxInlineSheet(platform), JX_CSS_SHEETREF_INLINE0, 0, 0) != 1) return;
  Jx_VGFontInfo font;
  if (!JxSGConvertFont(&record, font, platform, nullptr)) return;
  // The printed size's whole part: a point size becomes the character
  // height of its points, a pixel size stays as it is.
  Jx_XString size;
  // The size is printed as CSS text and read back as a number. StrToLongEx stops at the first
  // character that is no digit, so "12.5px" gives 12.
  _ToStrCSSValueLength(record.size, size, nullptr, JX_CSS_SHEETREF_NONE, 0, 0);
  const int64_t whole = Jx_XStrHeap::StrToLongEx(size.GetData());
  const int32_t n = JxClampToInt32(whole);
  // Replaces the height that JxSGConvertFont set. Only a positive point size is converted; other
  // units, and point sizes of 0 or less, pass their number as it stands.
  font.m_nHeight = record.size.unit == JX_CSS_UNIT_PT && n > 0 ? Jx_VGFontInfo::GetFontHeight(n) : n;
  JxPostCanvasCommand(new Jx_SGCMD_SetCanvasFont(t.window, t.SignedHandle(), Jx_SGFontArg(font)));
}

void JxSetCanvasFillGradation(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!Target(info, t) || !info[1]->IsObject()) return;
  v8::Local<v8::Object> object = info[1].As<v8::Object>();
  Jx_XString type;
  if (!JxPropertyText(info, object, u"type", type)) return;
  // 0 marks a type that is neither linear nor radial, so both constants must stay nonzero.
  const int kind = jx_stricmpX(type.GetData(), u"linear") == 0   ? Jx_Gradient::kLinear
                   : jx_stricmpX(type.GetData(), u"radial") == 0 ? Jx_Gradient::kRadial
                                                                 : 0;
  if (!kind) {
    // Any other kind leaves the canvas without a fill.
    JxPostCanvasCommand(new Jx_SGCMD_SetCanvasFillGradation(t.window, t.SignedHandle(), Jx_SGOwnedArg<Jx_Gradient>()));
    return;
  }
  Jx_SGOwnedArg<Jx_Gradient> gradient(new Jx_Gradient());
  // g is only a short name for the object that gradient holds; it must not be used once gradient
  // has been moved into the command.
  Jx_Gradient* g = gradient.pointer;
  if (!g) return;
  g->m_nKind = kind;
  uint32_t ux0 = 0, ux1 = 0, uy0 = 0, uy1 = 0;
  if (!PropertyUint32(info, object, u"x0", ux0) || !PropertyUint32(info, object, u"x1", ux1) ||
      !PropertyUint32(info, object, u"y0", uy0) || !PropertyUint32(info, object, u"y1", uy1))
    return;
  // The reader wraps modulo 2^32 and this cast undoes it: -20 is read as 4294967276 and becomes
  // -20 again.
  const int32_t x0 = int32_t(ux0), x1 = int32_t(ux1), y0 = int32_t(uy0), y1 = int32_t(uy1);
  g->m_ptStart = {x0, y0};
  g->m_ptEnd = {x1, y1};
  if (kind == Jx_Gradient::kLinear) {
    // Records only the direction along one axis. From x 0 to 200 the percentages are 0 and 100,
    // from 200 to 0 they are 100 and 0, and equal ends give 50 and 50. The distance itself lies in
    // m_ptStart and m_ptEnd.
    auto place = [](int32_t a, int32_t b, double& start, double& end) {
      start = a > b ? 100 : a < b ? 0 : 50;
      end = a > b ? 0 : a < b ? 100 : 50;
    };
    place(x0, x1, g->m_dStartXPercent, g->m_dEndXPercent);
    place(y0, y1, g->m_dStartYPercent, g->m_dEndYPercent);
  }
  v8::Local<v8::Value> colours;
  if (!PropertyValue(info, object, u"colors", colours)) return;
  // A "colors" value that is no array gives no stops.
  if (colours->IsArray()) {
    v8::Local<v8::Array> array = colours.As<v8::Array>();
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    const uint32_t length = array->Length();
    for (uint32_t i = 0; i < length; ++i) {
      v8::Local<v8::Value> element;
      v8::Local<v8::Object> stop;
      // An undefined or null element cannot become an object: the conversion throws and the whole
      // gradient is dropped.
      if (!array->Get(context, i).ToLocal(&element) || !element->ToObject(context).ToLocal(&stop)) return;
      uint32_t number = 0;
      if (!PropertyUint32(info, stop, u"color", number)) return;
      const Jx_Colorref colour = FromScriptColour(number);
      // The first stop is the start colour and the last the end colour, and their offsets are not
      // read. Of four stops, 1 and 2 become pegs. A single stop sets only the start, since i == 0
      // is tested first.
      if (i == 0) {
        g->m_clrStart = colour;
      } else if (i == length - 1) {
        g->m_clrEnd = colour;
      } else {
        double offset = 0;
        if (!PropertyDouble(info, stop, u"offset", offset)) return;
        double position = offset / 100;
        // Offsets are percentages: 25 gives 0.25 and 150 is held at 1. NaN, as from a missing
        // offset, needs its own test because clamp compares and would let it through.
        position = std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0);
        if (g->AddPeg(position, colour) < 0) return;
      }
    }
  }
  // Posted only once every property has been read, so a throw halfway leaves the canvas its
  // previous fill.
  JxPostCanvasCommand(new Jx_SGCMD_SetCanvasFillGradation(t.window, t.SignedHandle(), std::move(gradient)));
}

void JxSetCanvasFillPattern(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!Target(info, t) || !info[1]->IsObject()) return;
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  v8::Local<v8::Object> object = info[1].As<v8::Object>();
  v8::Local<v8::Value> source;
  if (!PropertyValue(info, object, u"imageobject", source)) return;
  Jx_ObjectPtrT<Jx_ImageObject> image;
  // Any other value leaves image null, and the function then ends at the picture test below.
  if (source->IsObject()) {
    v8::Local<v8::Object> imageObject = source.As<v8::Object>();
    uint32_t handle = 0;
    if (!PropertyUint32(info, imageObject, u"handle", handle)) return;
    if (handle) {
      // A handle names an image element, whose picture is used; anything
      // else gives no picture.
      Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
      // The type must equal the image type here, unlike the canvas checks, which test a bit.
      if (node && node->GetNodeType() == JX_NODETYPE_IMAGE) {
        Jx_SGNodeLock lock(node);
        // Takes a reference under the lock, so the picture stays alive after the lock is gone,
        // even if the element then gets another.
        image = static_cast<Jx_SGImageNode*>(node)->m_pImage;
      }
    } else {
      Jx_XString src;
      if (!JxPropertyText(info, imageObject, u"src", src)) return;
      // Follows the same rule as drawing: a data address is decoded, any other must already be in
      // the cache.
      image = ImageOf(platform, src);
    }
  }
  Jx_XString repeat;
  if (!JxPropertyText(info, object, u"repeattype", repeat)) return;
  // Without a picture no command is posted and the canvas keeps its present fill.
  if (!image || !image->GetImageList()) return;
  Jx_SGOwnedArg<Jx_HatchPattern> pattern(new Jx_HatchPattern());
  if (!pattern.pointer) return;
  pattern.pointer->m_clrColor = 0xFF000000u;
  pattern.pointer->m_nKind = Jx_HatchPattern::kImagePattern;
  pattern.pointer->m_nRepeat = Jx_HatchPattern::RepeatFromWord(repeat.GetData(), repeat.GetLength());
  pattern.pointer->m_pImageList = image->GetImageList();
  // The picture travels with the pattern because the pattern's image list was taken from it.
  JxPostCanvasCommand(new Jx_SGCMD_SetCanvasFillPattern(t.window, t.SignedHandle(), std::move(pattern), image));
}

void JxToDataURLCanvas(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  // A first check that turns away wrong handles before any option is parsed. The script gets
  // undefined then.
  if (!node || !(node->GetNodeType() & JX_NODETYPE_CANVAS)) return;
  int type = 1;
  Jx_ImageSaveOptions options;  // quality 100, compression 0, resolutions -1
  if (info.Length() >= 2) {
    Jx_XString name;
    if (!JxArgText(info, 1, name)) return;
    type = JxCanvasImageTypeCode(name);
  }
  // Missing or null options mean the defaults.
  if (info.Length() >= 3 && !info[2]->IsNullOrUndefined()) {
    Jx_XString text;
    // Options that do not parse end the call without an export, and the result is undefined.
    if (!JxArgText(info, 2, text) || !JxParseImageSaveOptions(text, options)) return;
  }
  // Flushed after the arguments are converted, so drawing queued by script that ran in a
  // conversion is part of the picture as well.
  node = FlushedNode(handle);
  // Checked again because the flush may have deleted the node, and the cast below relies on its
  // type.
  if (!node || !(node->GetNodeType() & JX_NODETYPE_CANVAS)) return;
  Jx_AString url;
  {
    // The export moves the canvas under temporary holders and back: the
    // render thread must not paint the window meanwhile.
    Jx_SGNodeLock lock(node);
    static_cast<Jx_SGCanvasNode*>(node)->ToDataUrl(url, type, options.quality, options.compression,
                                                   options.resolutionX, options.resolutionY);
  }
  // The script string is made after the lock's block has closed, so the render thread does not
  // wait for it. An empty address gives an empty string.
  info.GetReturnValue().Set(MakeScriptStringFromUtf8(info.GetIsolate(), url.GetData(), url.GetLength()));
}
