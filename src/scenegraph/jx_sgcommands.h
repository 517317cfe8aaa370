// The render command catalogue: the classes of jx_sgcommandtable.h, made
// from three templates, and the commands whose arguments need more than a
// row (style values, images). The refresh, flush and destroy commands are
// in jx_sgcommand.h.
#ifndef JX_SGCOMMANDS_H
#define JX_SGCOMMANDS_H

#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>

#include "basic/jx_object.h"
#include "basic/jx_vgfontinfo.h"
#include "render/jx_gradient.h"
#include "render/jx_hatchpattern.h"
#include "css/jx_cssdata.h"
#include "render/jx_imageobject.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgcommandtable.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgstyle.h"
#include "scenegraph/jx_sgwindowlink.h"

// The node registered under an element handle when the command runs; null
// for 0 and for a handle that names no node any more.
inline Jx_SGNode* JxSGNodeOf(int32_t handle) {
  return handle ? Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(handle)) : nullptr;
}

// A further element handle among a command's values.
struct Jx_SGHandleArg {
  Jx_SGHandleArg(int32_t h = 0) : handle(h) {}  // NOLINT: rows pass plain handles
  int32_t handle;
};

// A style record of property P that the command owns until the operation
// has run (the operations copy what they keep); freed with the command
// when it is dropped unrun.
template <int32_t P>
struct Jx_SGRecordArg {
  Jx_SGRecordArg(JX_CSS_DECL* r = nullptr) : record(r) {}  // NOLINT: rows pass plain records
  Jx_SGRecordArg(Jx_SGRecordArg&& other) noexcept : record(std::exchange(other.record, nullptr)) {}
  Jx_SGRecordArg(const Jx_SGRecordArg&) = delete;
  Jx_SGRecordArg& operator=(const Jx_SGRecordArg&) = delete;
  ~Jx_SGRecordArg() { Jx_SceneGraph::FreeStyleRecord(P, record); }
  JX_CSS_DECL* record;
};

// A heap object (gradient, pattern) that the command owns until the
// operation takes it; the operation receives its address and nulls it when
// it takes it. Deleted with the command otherwise (a refused or dropped
// command).
template <class T>
struct Jx_SGOwnedArg {
  Jx_SGOwnedArg(T* p = nullptr) : pointer(p) {}  // NOLINT: rows pass plain pointers
  Jx_SGOwnedArg(Jx_SGOwnedArg&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
  Jx_SGOwnedArg(const Jx_SGOwnedArg&) = delete;
  Jx_SGOwnedArg& operator=(const Jx_SGOwnedArg&) = delete;
  ~Jx_SGOwnedArg() { delete pointer; }
  mutable T* pointer;
};

// A font carried as it is: a font record's copy constructor would take a
// positive height for points and convert it again.
struct Jx_SGFontArg {
  Jx_SGFontArg(const Jx_VGFontInfo& f) { font = f; }  // NOLINT: rows pass plain fonts
  Jx_SGFontArg(const Jx_SGFontArg& other) { font = other.font; }
  Jx_SGFontArg& operator=(const Jx_SGFontArg& other) {
    font = other.font;
    return *this;
  }
  Jx_VGFontInfo font;
};

namespace jx_sgcmd {
template <class T>
const T& Resolve(const T& value) {
  return value;
}
inline Jx_SGNode* Resolve(const Jx_SGHandleArg& h) { return JxSGNodeOf(h.handle); }
template <int32_t P>
const JX_CSS_DECL* Resolve(const Jx_SGRecordArg<P>& r) {
  return r.record;
}
template <class T>
T** Resolve(const Jx_SGOwnedArg<T>& o) {
  return &o.pointer;
}
inline const Jx_VGFontInfo& Resolve(const Jx_SGFontArg& f) { return f.font; }
inline Jx_ImageObject* Resolve(const Jx_ObjectPtrT<Jx_ImageObject>& image) { return image.Get(); }
inline Jx_SceneGraph* GraphOf(Jx_SGWindowLink* window) { return window ? window->GetSceneGraph() : nullptr; }

// The parent a z-order command without one means: the child's own, when
// it is registered; none (the root) otherwise.
inline Jx_SGNode* OwnParent(Jx_SGNode* child) {
  Jx_SGNode* parent = child ? child->GetParent() : nullptr;
  return parent && JxSGNodeOf(static_cast<int32_t>(parent->GetElementHandle())) == parent ? parent : nullptr;
}
}  // namespace jx_sgcmd

// A command on one node: the node handle, then the values.
template <auto Op, class... Args>
class Jx_SGNodeCommandT : public Jx_SGCommand {
 public:
  Jx_SGNodeCommandT(Jx_SGWindowLink* receiver, int32_t node, Args... args)
      : Jx_SGCommand(receiver, node), m_Args(std::move(args)...) {}
  int Execute() override {
    const int result =
        std::apply([this](const auto&... a) { return Run(m_pReceiver, m_nNodeHandle, a...); }, m_Args);
    delete this;
    return result;
  }
  template <class... A>
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, A&&... args) {
    return Run(window, node, Args(std::forward<A>(args))...);
  }

 private:
  static int Run(Jx_SGWindowLink* window, int32_t node, const Args&... args) {
    Jx_SceneGraph* graph = jx_sgcmd::GraphOf(window);
    if (!graph) return -1;
    return std::invoke(Op, graph, JxSGNodeOf(node), jx_sgcmd::Resolve(args)...);
  }

  std::tuple<Args...> m_Args;
};

// A command on a child of a parent: the parent handle (in the node-handle
// field), the child handle, then the values. With OwnParent a parent
// handle of 0 means the child's own parent, else the root. A parent
// handle that names no node any more makes the command answer -1, so the
// child never lands under the root by mistake.
template <auto Op, bool OwnParent, class... Args>
class Jx_SGChildCommandT : public Jx_SGCommand {
 public:
  Jx_SGChildCommandT(Jx_SGWindowLink* receiver, int32_t parent, int32_t child, Args... args)
      : Jx_SGCommand(receiver, parent), m_nChildHandle(child), m_Args(std::move(args)...) {}
  int Execute() override {
    const int result = std::apply(
        [this](const auto&... a) { return Run(m_pReceiver, m_nNodeHandle, m_nChildHandle, a...); }, m_Args);
    delete this;
    return result;
  }
  template <class... A>
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t parent, int32_t child, A&&... args) {
    return Run(window, parent, child, Args(std::forward<A>(args))...);
  }
  int32_t GetChildHandle() const { return m_nChildHandle; }

 private:
  static int Run(Jx_SGWindowLink* window, int32_t parentHandle, int32_t childHandle, const Args&... args) {
    Jx_SceneGraph* graph = jx_sgcmd::GraphOf(window);
    if (!graph) return -1;
    Jx_SGNode* child = JxSGNodeOf(childHandle);
    Jx_SGNode* parent = nullptr;
    if (parentHandle) {
      parent = JxSGNodeOf(parentHandle);
      if (!parent) return -1;
    } else if (OwnParent) {
      parent = jx_sgcmd::OwnParent(child);
    }
    return std::invoke(Op, graph, parent, child, jx_sgcmd::Resolve(args)...);
  }

  int32_t m_nChildHandle;
  std::tuple<Args...> m_Args;
};

// Operations a row names that do a little more than the graph's own.
// Removes the child's element handle, then deletes it.
int JxSGDeleteNodeAndHandle(Jx_SceneGraph* graph, Jx_SGNode* parent, Jx_SGNode* node);
// The node's window takes the percent as its input scale, then the node.
int JxSGScaleNodeAndInput(Jx_SceneGraph* graph, Jx_SGNode* node, int32_t percent);
// The first surface of a new canvas: the resize operation, under a row of
// its own.
int JxSGInitCanvas(Jx_SceneGraph* graph, Jx_SGNode* node, int32_t width, int32_t height);
// Style read-back of one property, or of one part of a control's
// background, into `out` (the caller's text, read at once).
int JxSGGetStyle(Jx_SceneGraph* graph, Jx_SGNode* node, const Jx_XString& name, Jx_XString* out);
int JxSGGetSubStyle(Jx_SceneGraph* graph, Jx_SGNode* node, const Jx_XString& name, const Jx_XString& subName,
                    Jx_XString* out);

#define JX_SGCMD_NODE_CLASS(Name, ...)                                    \
  class Jx_SGCMD_##Name final : public Jx_SGNodeCommandT<__VA_ARGS__> { \
   public:                                                                \
    using Jx_SGNodeCommandT::Jx_SGNodeCommandT;                           \
  };
#define JX_SGCMD_TREE_CLASS(Name, Op, ...)                                                 \
  class Jx_SGCMD_##Name final : public Jx_SGChildCommandT<Op, false __VA_OPT__(, ) __VA_ARGS__> { \
   public:                                                                                 \
    using Jx_SGChildCommandT::Jx_SGChildCommandT;                                          \
  };
#define JX_SGCMD_ORDER_CLASS(Name, Op, ...)                                               \
  class Jx_SGCMD_##Name final : public Jx_SGChildCommandT<Op, true __VA_OPT__(, ) __VA_ARGS__> { \
   public:                                                                                \
    using Jx_SGChildCommandT::Jx_SGChildCommandT;                                         \
  };
JX_SGCMD_TABLE(JX_SGCMD_NODE_CLASS, JX_SGCMD_TREE_CLASS, JX_SGCMD_ORDER_CLASS)
#undef JX_SGCMD_NODE_CLASS
#undef JX_SGCMD_TREE_CLASS
#undef JX_SGCMD_ORDER_CLASS

// Cancelling a transition ends it as the end command does.
class Jx_SGCMD_CancelTransitionEffect final : public Jx_SGNodeCommandT<&Jx_SceneGraph::EndTransitionEffect> {
 public:
  using Jx_SGNodeCommandT::Jx_SGNodeCommandT;
};

// One script style value. The record (made with _JxMemAlloc in the
// property's declaration layout, or null to remove the value) passes to the
// operation, which frees it; a command dropped unrun frees it itself.
class Jx_SGCMD_SetStyle final : public Jx_SGCommand {
 public:
  Jx_SGCMD_SetStyle(Jx_SGWindowLink* receiver, int32_t node, int32_t property, JX_CSS_DECL* value)
      : Jx_SGCommand(receiver, node), m_nProperty(property), m_pValue(value) {}
  ~Jx_SGCMD_SetStyle() override;
  int Execute() override;
  // Takes the record in every case.
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, int32_t property, JX_CSS_DECL* value);

 private:
  int32_t m_nProperty;
  JX_CSS_DECL* m_pValue;
};

// Reads a comma-separated list of style properties of a node as
// "name":"value" pairs. Queued, it answers its answer window with message
// JX_WM_STYLE_VALUE (the text, then the callback number). The command holds
// a reference to that window, so the window outlives it, and a window that
// is being destroyed when the read has run gets nothing. ExecuteCommand
// answers into the caller's text at once.
class Jx_SGCMD_GetStyleWithCallback final : public Jx_SGCommand {
 public:
  Jx_SGCMD_GetStyleWithCallback(Jx_SGWindowLink* receiver, int32_t node, Jx_SGWindowLink* answer, uint32_t callback,
                                const Jx_XString& names);
  ~Jx_SGCMD_GetStyleWithCallback() override;
  int Execute() override;
  // Both forms take the graph's lock: script-thread writers hold it.
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, const Jx_XString& names, Jx_XString* out);

 private:
  Jx_SGWindowLink* m_pAnswer;
  uint32_t m_nCallback;
  Jx_XString m_strNames;
};

// Sets the picture of an image node or the icon of an icon-text node. The
// stamp orders the requests: a command stamped before the image the node
// shows is dropped with -1, so a late answer never covers a later request.
// When the picture is not loaded yet the creator hands the command to the
// image loader, which delivers the image (SetImageCallback) and queues it.
class Jx_SGCMD_SetImage final : public Jx_SGCommand {
 public:
  Jx_SGCMD_SetImage(Jx_SGWindowLink* receiver, int32_t node, Jx_ImageObject* image, JX_CSS_DECL* iconValue,
                    int64_t stamp)
      : Jx_SGCommand(receiver, node), m_pImage(image), m_Value(iconValue), m_nStamp(stamp) {}
  int Execute() override;
  void SetImageCallback(const Jx_ImageObject* image) override;
  // Takes the record in every case.
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, Jx_ImageObject* image, JX_CSS_DECL* iconValue,
                            int64_t stamp);
  // The stamp of a new request: process-wide, every one greater than the
  // one before, whatever the time of day does meanwhile (a clock set back
  // must not make a new request look older than the picture shown).
  static int64_t MakeStamp();
  int64_t GetStamp() const { return m_nStamp; }

 private:
  Jx_ObjectPtrT<Jx_ImageObject> m_pImage;
  Jx_SGRecordArg<JX_SG_PROP_ICON> m_Value;
  int64_t m_nStamp;
};

// Completes an image load bound to a node's image holder: the loaded image
// moves into the holder, the node drops its recorded pictures and its area
// is dirtied. The holder belongs to the node and is only touched while the
// node is registered.
class Jx_SGCMD_GetImage final : public Jx_SGCommand {
 public:
  Jx_SGCMD_GetImage(Jx_SGWindowLink* receiver, int32_t node, Jx_ObjectPtrT<Jx_ImageObject>* slot)
      : Jx_SGCommand(receiver, node), m_pSlot(slot) {}
  int Execute() override;
  // Keeps the image only while the node exists and its holder waits for a
  // picture (holds an image object with nothing loaded).
  void SetImageCallback(const Jx_ImageObject* image) override;
  // Drops the node's pictures and dirties its area.
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node);

 private:
  Jx_ObjectPtrT<Jx_ImageObject>* m_pSlot;
  Jx_ObjectPtrT<Jx_ImageObject> m_pReceived;
};

// Window-level: every node takes its style sheets again, then the whole
// scene is repainted.
class Jx_SGCMD_RefreshCssAll final : public Jx_SGCommand {
 public:
  explicit Jx_SGCMD_RefreshCssAll(Jx_SGWindowLink* receiver) : Jx_SGCommand(receiver, 0) {}
  int Execute() JX_REQUIRES(g_PreRenderThread) override;
  static int ExecuteCommand(Jx_SGWindowLink* window) JX_REQUIRES(g_PreRenderThread);
};

// The side widths (top, right, bottom, left) and corner radii of a
// control's rounded border, handed to its window (message 1800), which
// cuts its region by them.
class Jx_SGBorderRoundRecord : public Jx_Object {
 public:
  uint32_t widths[4] = {};
  uint32_t kind = 1;
  JX_SG_BORDER_ROUND_INFO round;
};

// The rounded border of a control node: false for another node, no
// border or a border that is not rounded. REQUIRES: the graph lock.
bool JxSGRoundBorderOf(Jx_SGNode* node, uint32_t widths[4], JX_SG_BORDER_ROUND_INFO* round);

// Window-level: message 1800 with the rounded border of the control the
// handle names, to the window that owns it; nothing for other nodes.
class Jx_SGCMD_RefreshWindowRegion final : public Jx_SGCommand {
 public:
  Jx_SGCMD_RefreshWindowRegion(Jx_SGWindowLink* receiver, int32_t node) : Jx_SGCommand(receiver, node) {}
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node);
};

// Window-level: how the graph's repaints reach the window (0: presented
// from the back buffer; otherwise the window is invalidated).
class Jx_SGCMD_SetRenderingType final : public Jx_SGCommand {
 public:
  Jx_SGCMD_SetRenderingType(Jx_SGWindowLink* receiver, uint32_t type) : Jx_SGCommand(receiver, 0), m_nType(type) {}
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, uint32_t type);

 private:
  uint32_t m_nType;
};

// Delivers a loaded image to a command that waited for it (SetImage,
// GetImage), queues the command and then a refresh of its window (the
// design-image refresh in design mode). 0; -1 when the command could not
// be queued (it is then deleted).
int JxSGDeliverImage(Jx_SGCommand* command, const Jx_ImageObject* image);

#endif  // JX_SGCOMMANDS_H
