/*
 * Carries content from script to an element's node: text, input values, tooltips, images and
 * icons. Most setters post a scene graph command, while the set-up functions for text, text
 * padding and icon position write into the node directly. Input values and tab sizes go straight
 * to the input engine. Image and icon requests meet in RequestImage, which posts its command at
 * once when the image is at hand and otherwise gives it to the loader. A style record travels
 * inside its command, so a path that makes no command has to free it.
 */
#include "bindings/elements/jx_elementtext.h"

#include "bindings/elements/jx_elementkeywords.h"
#include "bindings/elements/jx_elementsetter.h"
#include "text/jx_inputcontext.h"
#include "basic/jx_lock.h"
#include "bindings/elements/jx_elementhandles.h"
#include "css/jx_cssalign.h"
#include "css/jx_cssimage.h"
#include "css/jx_cssvalue.h"
#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "render/jx_imageloadinfolist.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"
#include "window/jx_window.h"

namespace {

using namespace jx_keywords;

// ---- images

Jx_SGCMD_SetImage* NewSetImage(const Jx_ElementTarget& t, Jx_ImageObject* image, JX_CSS_DECL* record, int mark) {
  // The flag is written for each image passed in, so a mark of 0 also switches it off. The image
  // may be null, and the command is then made without one.
  if (image) image->SetNoCache(mark != 0);
  // The stamp is taken now, when the request is made, even if the command then waits for a load.
  auto* command =
      new Jx_SGCMD_SetImage(t.window, t.SignedHandle(), image, record, Jx_SGCMD_SetImage::MakeStamp());
  // No command can carry the record now, so it is freed here and a caller that gets null has
  // nothing left to clean up.
  if (!command) JxFreeStyleRecord(JX_SG_PROP_ICON, record);
  return command;
}

// What the cache lookup is asked for. Icons and plain addresses use the defaults: size 0 by 0, no
// stretch text, not scaled.
struct ImageLookup {
  int width = 0, height = 0;
  Jx_XString stretch;
  bool scaled = false;
};

// The road of every image request: at once from the cache, else through
// the platform object's image load, which queues the command when the
// image is there (at once in design mode, later otherwise).
void RequestImage(const Jx_ElementTarget& t, const Jx_XString& url, JX_CSS_DECL* record, int mark,
                  const ImageLookup& lookup) {
  // From here on the record is this function's to place: it is freed, or NewSetImage takes it
  // over.
  Jx_PlatformLoads* loads = Jx_PlatformLoads::Of(t.platform);
  if (!loads) {
    JxFreeStyleRecord(JX_SG_PROP_ICON, record);
    return;
  }
  // A data address decodes into a new image, any other is looked up in
  // the image cache.
  Jx_ObjectPtrT<Jx_ImageObject> image =
      loads->GetImageObject(url, lookup.width, lookup.height, lookup.stretch, lookup.scaled ? 1 : 0);
  Jx_SGCMD_SetImage* command = NewSetImage(t, image.Get(), record, mark);
  if (!command) return;
  // With an image in hand the command is complete and can be posted. Otherwise the loader receives
  // the command, and it must not be posted here as well.
  if (image) {
    JxPostElementCommand(command);
    return;
  }
  if (Jx_PlatformGlobal::GetDesignMode()) {
    loads->LoadImageData(url, 4, 0, Jx_XString(), v8::Local<v8::Value>(), v8::Local<v8::Value>(), command);
    return;
  }
  // Later, on the platform window: from the cache when the image is there
  // by then, else loaded for the command.
  loads->LoadImageDataAsyncCallback(url, command);
}

// A command with neither image nor record takes the picture away. An empty image address and an
// icon value that is no object both end here.
void PostNoImage(const Jx_ElementTarget& t) {
  if (Jx_SGCMD_SetImage* command = NewSetImage(t, nullptr, nullptr, 0)) JxPostElementCommand(command);
}

// An icon from its CSS image text and address. The optional size argument
// picks the frame of an icon file that holds several sizes.
void RequestIcon(const Jx_NativeCall& info, const Jx_ElementTarget& t, const Jx_XString& value,
                 const Jx_XString& url, int sizeArgument) {
  // An empty address requests nothing and leaves the icon as it is; it does not clear it.
  if (url.IsEmpty() || !t.platform) return;
  // sizeArgument is the position of the size in the caller's own argument list: 2 for the setter,
  // which gets one object, and 3 for the set-up call, which gets value and address separately.
  if (t.node->GetNodeType() == JX_NODETYPE_ICONTEXT && info.Length() > sizeArgument) {
    uint32_t size = 0;
    if (!JxArgUint32(info, sizeArgument, size)) return;
    // The size is stored in the node at once, ahead of the image command. Only its low 16 bits
    // count: 32 stays 32, 65537 becomes 1.
    static_cast<Jx_SGIconTextNode*>(t.node)->m_nIconSize = static_cast<int16_t>(size & 0xFFFF);
  }
  JX_CSS_DECL* record = JxNewStyleRecord(JX_SG_PROP_ICON);
  if (!record) return;
  // The CSS text fills only the record; the picture itself is requested by the separate address.
  _ParseCSSValueImage(*JxStyleValue<JX_CSS_IMAGE_INFO>(record, JX_SG_PROP_ICON), value, JxInlineSheet(t.platform),
                      JX_CSS_SHEETREF_INLINE0, 0, 0);
  RequestImage(t, url, record, 0, ImageLookup());
}

// One line: every line break becomes one space.
void JoinLines(Jx_XString& text) {
  // The pair must go first. If the single characters were replaced before it, "a\r\nb" would end
  // up with two spaces instead of one.
  text.Replace(u"\r\n", u" ");
  text.Replace(u"\r", u" ");
  text.Replace(u"\n", u" ");
}

// 0 left, 1 top, 2 right, 4 bottom; -1 for any other text, which leaves
// the side to the writing direction.
int32_t IconPositionCode(const Jx_XString& text) {
  if (text.CompareNoCase(kwTop) == 0) return 1;
  if (text.CompareNoCase(kwRight) == 0) return 2;
  if (text.CompareNoCase(kwBottom) == 0) return 4;
  // Left needs its own test because 0 fixes the side, while -1 follows the writing direction: on a
  // right-to-left icon-text node the first stays 0 and the second becomes 2.
  if (text.CompareNoCase(kwLeft) == 0) return 0;
  return -1;
}

// Stores the code and the side it gives; the side an icon-text node
// lays out with, or 0 for other kinds.
int32_t StoreIconPosition(Jx_SGNode* node, int32_t code) {
  // Another kind of node stores nothing. Its code comes back unchanged, except that -1 becomes 0.
  if (node->GetNodeType() != JX_NODETYPE_ICONTEXT) return code == -1 ? 0 : code;
  auto* icon = static_cast<Jx_SGIconTextNode*>(node);
  // The code is kept even when it is -1, so the node can still tell a side taken from the
  // direction from one that was asked for.
  icon->m_nResolvedIconPosition = code;
  const int32_t side = code != -1 ? code : node->GetRtlDirection() == 1 ? 2 : 0;
  // Only a changed side invalidates the layout; setting the same side again costs no new one.
  if (icon->m_nIconPosition != side) {
    icon->m_nIconPosition = side;
    icon->m_bLayoutValid = 0;
  }
  return side;
}

// The caller owns the result and must pass it to a command or free it. The parser's answer is not
// checked, so a text that is no position still yields a record.
JX_CSS_DECL* NewIconAlignRecord(const Jx_ElementTarget& t, const Jx_XString& text) {
  JX_CSS_DECL* record = JxNewStyleRecord(JX_CSS_PROP_ICON_POSITION);
  if (record)
    _ParseCSSValueIconAlign(*JxStyleValue<JX_CSS_ICONALIGN_INFO>(record, JX_CSS_PROP_ICON_POSITION), text,
                            JxInlineSheet(t.platform), JX_CSS_SHEETREF_INLINE0, 0, 0);
  return record;
}

// Text of a text or icon-text node, written at once: under the graph lock
// of a shown node, directly into one that no window shows yet.
void InitText(const Jx_NativeCall& info, int32_t kind) {
  Jx_ElementTarget t;
  Jx_XString text;
  // The node must be of the kind its entry point serves; a handle to any other node is ignored.
  if (!JxElementTarget(info, t, false) || t.node->GetNodeType() != kind || !JxArgText(info, 1, text)) return;
  if (!JxArgBool(info, 2)) JoinLines(text);
  const int32_t decorate = JxArgBool(info, 3) ? 1 : 0;
  // A window that has no scene graph takes the direct path too, just like a node without a window.
  if (Jx_SceneGraph* graph = t.window ? t.window->GetSceneGraph() : nullptr)
    graph->SetText(t.node, text, decorate);
  else
    Jx_SceneGraph::StoreText(t.node, text, decorate);
}

}  // namespace

void JxSetElementHandleText(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString text;
  if (!JxElementTarget(info, t) || !JxArgText(info, 1, text)) return;
  // Lines are joined only when the third argument is present and false. A call with two arguments
  // keeps its line breaks.
  if (info.Length() > 2 && !JxArgBool(info, 2)) JoinLines(text);
  JxPostElementCommand(new Jx_SGCMD_SetText(t.window, t.SignedHandle(), text, 0));
}

void JxSetElementHandleDecorateText(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString text;
  if (!JxElementTarget(info, t) || !JxArgText(info, 1, text)) return;
  // The same command as for plain text, but with the decorate flag 1 and the line breaks kept.
  JxPostElementCommand(new Jx_SGCMD_SetText(t.window, t.SignedHandle(), text, 1));
}

void JxSetElementHandleValue(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t) || t.node->GetNodeType() != JX_NODETYPE_INPUT) return;
  Jx_XString value;
  // Null and undefined leave the text empty, so they clear the input; other values must convert to
  // text or the call ends.
  if (!info[1]->IsNullOrUndefined() && !JxArgText(info, 1, value)) return;
  // The engine takes its lock itself, and leaves it before assistive tools
  // hear of the change.
  JxInputEngine(t.node)->SetValue(value, info[2]->IsTrue() ? 1 : 0);
}

void JxSetElementHandleTextWidth(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  int32_t width = 0;
  if (!JxElementTarget(info, t) || !JxArgInt32(info, 1, width)) return;
  JxPostElementCommand(new Jx_SGCMD_SetTextWidth(t.window, t.SignedHandle(), width));
}

void JxSetElementHandleTabIndentSize(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  int32_t size = 0;
  // A size below 1 is ignored and the old tab size stays.
  if (!JxElementTarget(info, t) || t.node->GetNodeType() != JX_NODETYPE_INPUT || !JxArgInt32(info, 1, size) || size < 1)
    return;
  Jx_InputContext* engine = JxInputEngine(t.node);
  // Unlike SetValue, which locks for itself, SetTabSize is called with the engine's lock held
  // here.
  Jx_AutoLock lock(engine->m_Lock);
  engine->SetTabSize(size);
}

void JxSetElementHandleToolTip(const Jx_NativeCall& info) {
  // The words are compared without regard to case. A missing word and one that is not in the table
  // both leave type 0, which is distinct from the -1 of "none".
  static const struct {
    const Jx_XString* word;
    int32_t type;
  } kTypes[] = {
      {&kwNone, -1},           {&kwInplace, 1}, {&kwHover, 2}, {&kwDefaultMouseleave, 3}, {&kwInplaceMouseleave, 4},
      {&kwHoverMouseleave, 5},
  };
  Jx_ElementTarget t;
  Jx_XString text;
  if (!JxElementTarget(info, t, false) || !JxArgText(info, 1, text)) return;
  int32_t type = 0;
  if (info.Length() >= 3) {
    Jx_XString word;
    if (!JxArgText(info, 2, word)) return;
    for (const auto& row : kTypes)
      if (word.CompareNoCase(*row.word) == 0) type = row.type;
  }
  // A shown tooltip of the window goes first; without a window the queue
  // refuses the command.
  if (auto* window = dynamic_cast<Jx_Window*>(t.window)) window->HideTooltipWnd(window->m_hWnd);
  JxPostElementCommand(new Jx_SGCMD_SetToolTip(t.window, t.SignedHandle(), text, type));
}

void JxShowElementHandleTooltip(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  int32_t x = 0, y = 0;
  if (!JxElementTarget(info, t) || !JxArgInt32(info, 1, x) || !JxArgInt32(info, 2, y)) return;
  auto* window = dynamic_cast<Jx_Window*>(t.window);
  if (!window) return;
  // This acts directly instead of through a command, because script needs the answer now. The
  // earlier returns set no result, so script sees undefined there.
  info.GetReturnValue().Set(window->ShowTooltipWnd(t.node, x, y) != 0);
}

void JxHideElementHandleTooltip(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  // The first argument is a window handle, not an element handle, so it is looked up in the window
  // map; an unknown one does nothing.
  if (!JxArgUint32(info, 0, handle)) return;
  if (Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(handle)) window->HideTooltipWnd(window->m_hWnd);
}

void JxSetElementHandleImageUrl(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString url;
  if (!JxElementTarget(info, t, true, true) || !JxArgText(info, 1, url)) return;
  if (url.IsEmpty()) {
    PostNoImage(t);
    return;
  }
  RequestImage(t, JxLocalCopyUrl(t.platform, url), nullptr, 0, ImageLookup());
}

void JxSetElementHandleImageUrlObject(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t, true, true) || !info[1]->IsObject()) return;
  Jx_XString url;
  if (!JxPropertyText(info, info[1].As<v8::Object>(), u"_sysurl", url)) return;
  ImageLookup lookup;
  // Width, height, stretch and scaling count only as a full set: with fewer than six arguments the
  // defaults stay.
  if (info.Length() >= 6) {
    if (!JxArgInt32(info, 2, lookup.width) || !JxArgInt32(info, 3, lookup.height) ||
        !JxArgText(info, 4, lookup.stretch))
      return;
    lookup.scaled = JxArgBool(info, 5);
  }
  // The scaled flag serves twice: it is part of the cache lookup and, as the mark, it sets the
  // no-cache flag on the image found.
  RequestImage(t, JxLocalCopyUrl(t.platform, url), nullptr, lookup.scaled ? 1 : 0, lookup);
}

void JxSetElementHandleIconObject(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  if (!info[1]->IsObject()) {
    PostNoImage(t);
    return;
  }
  v8::Local<v8::Object> object = info[1].As<v8::Object>();
  Jx_XString value, url;
  if (!JxPropertyText(info, object, u"value", value) || !JxPropertyText(info, object, u"_sysurl", url)) return;
  RequestIcon(info, t, value, url, 2);
}

void JxSetImageElementHandleImageIndex(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  int32_t index = 0;
  if (info.Length() >= 2 && !JxArgInt32(info, 1, index)) return;
  // Only an image node has its index limited; for other kinds the number goes on as given.
  if (t.node->GetNodeType() == JX_NODETYPE_IMAGE) {
    auto* image = static_cast<Jx_SGImageNode*>(t.node);
    const Jx_ImageLoadInfoList* frames = image->m_pImage ? image->m_pImage->GetImageList() : nullptr;
    const int count = frames ? frames->Count() : 0;
    // The upper limit must be applied before the lower one. With 5 frames, 9 becomes 4 and -3
    // becomes 0; with no frames, 0 first becomes -1 and the next line brings it back to 0.
    if (index >= count) index = count - 1;
    if (index < 0) index = 0;
  }
  Jx_SGCMD_SetCurrentImageFrameIdx::ExecuteCommand(t.window, t.SignedHandle(), index);
}

void JxSetElementHandleIconPos(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString text;
  if (!JxElementTarget(info, t, true, true) || !JxArgText(info, 1, text)) return;
  // The record comes first, so that a failure here leaves the node's stored side untouched.
  JX_CSS_DECL* record = NewIconAlignRecord(t, text);
  if (!record) return;
  const int32_t side = StoreIconPosition(t.node, IconPositionCode(text));
  // The record leaves with the command and is not freed here, unlike in
  // JxInitIconTextElementIconPos.
  JxPostElementCommand(new Jx_SGCMD_SetIconPos(t.window, t.SignedHandle(), static_cast<uint32_t>(side),
                                               Jx_SGRecordArg<JX_CSS_PROP_ICON_POSITION>(record)));
}

void JxInitElementIcon(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString value, url;
  if (!JxElementTarget(info, t) || !JxArgText(info, 1, value) || !JxArgText(info, 2, url)) return;
  // Without a platform object RequestIcon would return at once, so the one of the current script
  // context is used.
  if (!t.platform) t.platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  RequestIcon(info, t, value, url, 3);
}

void JxInitIconTextElementIconPos(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString text;
  if (!JxElementTarget(info, t, true, true) || !JxArgText(info, 1, text)) return;
  JX_CSS_DECL* record = NewIconAlignRecord(t, text);
  if (!record) return;
  {
    // Style and side change under one hold of the lock, so another holder of it cannot see the one
    // without the other.
    Jx_AutoLock lock(JxGraphLock(t));
    t.node->AlterStyle(JX_CSS_PROP_ICON_POSITION, record);
    StoreIconPosition(t.node, IconPositionCode(text));
  }
  // AlterStyle leaves the record with this function, so it is freed here, after the lock is
  // released.
  JxFreeStyleRecord(JX_CSS_PROP_ICON_POSITION, record);
}

void JxInitIconTextElementText(const Jx_NativeCall& info) { InitText(info, JX_NODETYPE_ICONTEXT); }

void JxInitTextElementText(const Jx_NativeCall& info) { InitText(info, JX_NODETYPE_TEXT); }

void JxInitIconTextElementTextPadding(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  int32_t top = 0, right = 0, bottom = 0, left = 0;
  if (!JxElementTarget(info, t, false) || !JxArgInt32(info, 1, top) || !JxArgInt32(info, 2, right) ||
      !JxArgInt32(info, 3, bottom) || !JxArgInt32(info, 4, left))
    return;
  JX_CSS_DECL* record = JxNewStyleRecord(JX_SG_PROP_TEXT_PADDING);
  if (!record) return;
  // The arguments arrive in the order this call expects, so they pass straight through.
  MakePaddingInfo(*JxStyleValue<JX_CSS_PADDING_INFO>(record, JX_SG_PROP_TEXT_PADDING), top, right, bottom, left);
  {
    Jx_AutoLock lock(JxGraphLock(t));
    t.node->AlterStyle(JX_SG_PROP_TEXT_PADDING, record);
  }
  JxFreeStyleRecord(JX_SG_PROP_TEXT_PADDING, record);
}
