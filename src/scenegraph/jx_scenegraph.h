// The retained node tree of one framework window.
//
// The graph owns the root (a scrollable container, under which everything
// shown hangs) and the holding container (where nodes that script unlinked
// wait to be added again or deleted; never painted, hit or culled), the
// graph's lock, the pending dirty rectangle that every change widens, the
// two delay counters through which the pre-render queue merges repaint
// requests, and the repaint road.
//
// Locks and threads:
// - The graph's lock is recursive: an operation may call another that
//   takes it again. The pre-render thread holds it while it changes the
//   tree and while it walks the tree to paint; the script thread holds it
//   around OnDestroy, Linked / UnLinked, node lookups and hit tests; the
//   window thread around hit tests. The pending and direct rectangles are
//   read and written only under it.
// - The delay counters are guarded by the pre-render queue's lock, which
//   callers pass in.
// - Lock order: the graph's lock before the window's own locks (the repaint
//   road brings the window's wrapper list up to date under the graph's
//   lock); the queue lock is never held while the graph's lock is taken.
//   The graph's lock, then the accessible objects' node lock, then an input
//   engine's edit lock (jx_inputcontext.h): a style change lays the engine
//   out under the graph's lock, an assistive tool reads it under the
//   accessible guard, so the engine tells its changes with its lock left.
#ifndef JX_SCENEGRAPH_H
#define JX_SCENEGRAPH_H

#include <cstdint>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_lock.h"
#include "basic/jx_threadrole.h"
#include "render/jx_rect.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgforward.h"

namespace v8 {
class Value;
}
class Jx_Gradient;
class Jx_HatchPattern;
class Jx_VGFontInfo;
class Jx_XString;

class Jx_SceneGraph {
 public:
  Jx_SceneGraph();
  // The same, then SetSceneSize(width, height).
  Jx_SceneGraph(int width, int height);
  virtual ~Jx_SceneGraph();
  Jx_SceneGraph(const Jx_SceneGraph&) = delete;
  Jx_SceneGraph& operator=(const Jx_SceneGraph&) = delete;

  // Removes the element handles of both trees and deletes every node. 0.
  virtual int Destroy();

  Jx_ThreadMutex& GetLock() JX_RETURN_CAPABILITY(m_Lock) { return m_Lock; }
  Jx_SGScrollableContainerNode* GetRootNode() const { return m_pRoot; }
  Jx_SGContainerNode* GetHoldingNode() const { return m_pHolding; }
  Jx_SGWindowLink* GetOwnerWindow() const { return m_pWindow; }
  // Set by the window that contains the graph; the root and the holding
  // container belong to the same window.
  void SetOwnerWindow(Jx_SGWindowLink* window);

  // ---- delay counters (kind 1 refreshes, kind 2 back-buffer resizes)
  // Under `mutex` when given. The counter's new value; any other kind
  // changes nothing and answers 0.
  int IncDelayCnt(int kind, Jx_ThreadMutex* mutex);
  int DecDelayCnt(int kind, Jx_ThreadMutex* mutex);
  int GetDelayCnt(int kind, Jx_ThreadMutex* mutex);
  void ResetDelayCnt(int kind, Jx_ThreadMutex* mutex);

  int GetRenderingType() const { return m_nRenderingType; }
  void SetRenderingType(int type) { m_nRenderingType = type; }

  // ---- dirty rectangles
  // Widens the pending rectangle by the rectangle grown by 1 on every side,
  // cut to the window's area. 0, or -1 for a rectangle with neither width
  // nor height (ignored).
  int ExpendDirtyRect(const Jx_Rect& rect);
  // The same without the cut (off-screen renders, saves, PDF output).
  int ExpendDirtyRectNotClippingWindow(const Jx_Rect& rect);
  // ExpendDirtyRect for an area that a larger window uncovered: nothing of
  // the last frame lies there, so nothing moved from there either.
  int ExpendUncoveredRect(const Jx_Rect& rect);
  // Adds the node's real rectangle with effects. 0; -1 for a null node.
  int RefreshNode(Jx_SGNode* node);

  // ---- class text and states (no lock; jx_sgstyleops.cpp)
  // A new class text searches the node's styles again and dirties the
  // rectangles before and after. 0; -1 for a null node.
  int SetCSSClassName(Jx_SGNode* node, const Jx_XString& text);
  // System and user states: a real change of an attached node fetches its
  // style, passes the states to its contents and dirties the rectangles
  // before and after. 0; -1 for a null node.
  int SetStatus(Jx_SGNode* node, const Jx_XString& status);
  int SetUserStatus(Jx_SGNode* node, const Jx_XString& status);
  Jx_Rect GetDirtyRect();
  // The rectangle a caller fills before asking for a repaint of exactly
  // that area (direct != 0 below).
  void SetDirectRepaintRect(const Jx_Rect& rect);
  Jx_Rect GetDirectRepaintRect();
  // Repaints the direct rectangle (direct != 0: answers 0 whatever the
  // repaint did), or takes and clears the pending one and repaints it.
  // 0 when there is nothing to repaint.
  int PreRenderDirtyRect(int unused, bool present, int direct) JX_REQUIRES(g_PreRenderThread);

  // ---- the repaint road
  // Repaints a window rectangle into the window's back buffer and presents
  // it. 0; -1 when the window has no back buffer or canvas.
  int RenderRect(const Jx_Rect& rect, bool present) JX_REQUIRES(g_PreRenderThread);
  // The node below which nothing needs clearing for the rectangle: the
  // deepest node that alone contains it, climbed up to the first opaque
  // control (the root when there is none).
  Jx_SGNode* FindDrawRootNode(const Jx_Rect& rect);
  // 1 when the node is a control that paints every pixel of its box.
  int CheckOpaqueNode(Jx_SGNode* node);
  // Marks the nodes that miss the rectangle (and skips their subtrees).
  void CullNodes(Jx_SGNode* node, const Jx_Rect& rect);
  // The children [first, last) of the node that can meet the rectangle:
  // all of them unless their boxes follow their order along an axis.
  void MeetingChildren(Jx_SGNode* node, const Jx_Rect& rect, int& first, int& last);
  // Culls against the node's own rectangle (null: the root).
  void ResetCulling(Jx_SGNode* node);
  // Widens the rectangle to cover the step clones of every control below.
  void ExpandRectForSteps(Jx_SGNode* node, Jx_Rect& rect);
  // Paints the node unless culled or hidden. 0.
  int MakeRenderRequest(Jx_RenderCanvas* canvas, Jx_SGNode* node);
  // Whether the node paints nothing at all (a container without
  // children, a plain node): its moves and sizes dirty nothing.
  static bool PaintsNothing(Jx_SGNode* node);
  // Whether the node is a control whose own pixels are one colour over its
  // whole box (no border, shadow, image, gradient, edge, grid or effect):
  // a new size changes them only where the box grew or shrank.
  static bool IsPlainBox(Jx_SGNode* node);

  // ---- canvas operations (jx_sgcanvasops.cpp), run by the canvas render
  // commands on the pre-render thread. Each takes the graph's lock and
  // answers 0, or -1 (nothing done) for a null node or one without the
  // canvas bit 0x20. Gradients and patterns are passed by address: the
  // operation takes them (and nulls the pointer) only when it answers 0.
  int ResizeCanvas(Jx_SGNode* node, int32_t width, int32_t height);
  int CanvasMoveTo(Jx_SGNode* node, int32_t x, int32_t y);
  int CanvasLineTo(Jx_SGNode* node, int32_t x, int32_t y);
  int CanvasQuadraticCurveTo(Jx_SGNode* node, int32_t cx, int32_t cy, int32_t x, int32_t y);
  int CanvasBezierCurveTo(Jx_SGNode* node, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y);
  int CanvasArcTo(Jx_SGNode* node, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius);
  int CanvasArc(Jx_SGNode* node, int32_t x, int32_t y, int32_t radius, int32_t start, int32_t end,
                int32_t anticlockwise);
  int CanvasRect(Jx_SGNode* node, int32_t x, int32_t y, int32_t width, int32_t height);
  int CloseCanvasPath(Jx_SGNode* node);
  int ClearCanvasPaths(Jx_SGNode* node);
  int FillCanvasPath(Jx_SGNode* node);
  int FillCanvasRect(Jx_SGNode* node, const Jx_Rect& rect);
  int StrokeCanvasPath(Jx_SGNode* node);
  int StrokeCanvasRect(Jx_SGNode* node, const Jx_Rect& rect);
  int ClearCanvasRect(Jx_SGNode* node, const Jx_Rect& rect);
  // Line feeds, carriage returns and tabs become spaces first.
  int FillCanvasText(Jx_SGNode* node, const Jx_XString& text, int32_t x, int32_t y);
  int DrawCanvasImage(Jx_SGNode* node, const Jx_ImageObject* image, int32_t x, int32_t y, int32_t width,
                      int32_t height);
  int ClipCanvas(Jx_SGNode* node);
  int SaveCanvas(Jx_SGNode* node);
  int RestoreCanvas(Jx_SGNode* node);
  int TranslateCanvas(Jx_SGNode* node, int32_t x, int32_t y);
  int ScaleCanvas(Jx_SGNode* node, double sx, double sy);
  int RotateCanvas(Jx_SGNode* node, double degrees);
  int SetCanvasTransform(Jx_SGNode* node, double a, double b, double c, double d, double e, double f);
  int TransformCanvas(Jx_SGNode* node, double a, double b, double c, double d, double e, double f);
  int SetCanvasFillColor(Jx_SGNode* node, Jx_Colorref colour);
  int SetCanvasFillGradation(Jx_SGNode* node, Jx_Gradient** gradient);
  int SetCanvasFillPattern(Jx_SGNode* node, Jx_HatchPattern** pattern, Jx_ImageObject* image);
  int SetCanvasStrokeColor(Jx_SGNode* node, Jx_Colorref colour);
  int SetCanvasLineWidth(Jx_SGNode* node, int32_t width);
  int SetCanvasLineCap(Jx_SGNode* node, int32_t cap);
  int SetCanvasLineJoin(Jx_SGNode* node, int32_t join);
  int SetCanvasLineStyle(Jx_SGNode* node, int32_t style);
  int SetCanvasMiterLimit(Jx_SGNode* node, int32_t limit);
  int SetCanvasFont(Jx_SGNode* node, const Jx_VGFontInfo& font);
  int SetCanvasGlobalAlpha(Jx_SGNode* node, double alpha);
  int SetCanvasGlobalCompositeOperation(Jx_SGNode* node, int32_t operation);
  int SetCanvasShadowColor(Jx_SGNode* node, Jx_Colorref colour);
  int SetCanvasShadowOffsetX(Jx_SGNode* node, int32_t dx);
  int SetCanvasShadowOffsetY(Jx_SGNode* node, int32_t dy);
  int SetCanvasShadowBlur(Jx_SGNode* node, uint32_t blur);
  int SetCanvasTextAlign(Jx_SGNode* node, uint32_t align);
  int SetCanvasTextBaseline(Jx_SGNode* node, uint32_t baseline);
  // Dirties the rectangle, or the node's real rectangle with effects when
  // the rectangle is empty.
  int UpdateCanvas(Jx_SGNode* node, const Jx_Rect& rect);

  // ---- size and zoom of the root (no lock: the caller holds it)
  void SetSceneSize(int width, int height);
  // Gives back the memory kept for moved pixels (the window's size rests).
  void DropKeptStore() JX_REQUIRES(g_PreRenderThread) { m_KeptStore = Jx_RenderSurface(); }
  size_t KeptStoreBytes() const JX_REQUIRES(g_PreRenderThread) {
    return m_KeptStore.IsEmpty() ? 0 : size_t(m_KeptStore.Stride()) * size_t(m_KeptStore.Height());
  }
  void SetSceneZoom(int percent);

  // ---- the JSON dump (jx_sgjsondump.cpp)
  // The node (null: the root) with every descendant, under the lock.
  Jx_XString ToJSONString(Jx_SGNode* node);

  // ---- locked queries
  Jx_SGNode* GetNodeFromElement(v8::Local<v8::Object> object);
  int GetClientRect(Jx_SGNode* node, Jx_Rect& out);
  int GetClientRectForParent(Jx_SGNode* node, Jx_Rect& out);
  // The update rectangle without effects of every node.
  int GetElementBoundRect(Jx_SGNode* node, Jx_Rect& out);
  // The real rectangle without effects.
  int GetElementRect(Jx_SGNode* node, Jx_Rect& out);

  // ---- hit tests (window points; the lock is taken for the whole walk)
  // The node under the point from `start`, or null (also for the root).
  Jx_SGNode* HitTest2(Jx_SGNode* start, const Jx_Point& p);
  // The same answered as the node's script element, or undefined.
  v8::Local<v8::Value> HitTest(Jx_SGNode* start, const Jx_Point& p);
  // A container kind answers its parent, any other node itself.
  Jx_SGNode* HitTestByControl2(Jx_SGNode* start, const Jx_Point& p);
  // The element of a control itself, of another container's parent, of a
  // leaf itself; undefined when nothing is hit.
  v8::Local<v8::Value> HitTestByControl(Jx_SGNode* start, const Jx_Point& p);
  // The elements of the controls in the rectangle (wholly inside unless
  // partial), in tree order, as a new array; undefined without a start.
  v8::Local<v8::Value> HitTest(Jx_SGNode* start, const Jx_Rect& q, int partial);
  // The nearest node up from the deepest one hit with a non-client type.
  Jx_SGNode* NCHitTest(const Jx_Point& p) JX_REQUIRES(g_UiThread);
  // The nearest control up from the deepest node hit that shows a tooltip.
  Jx_SGNode* TooltipHitTest(const Jx_Point& p) JX_REQUIRES(g_UiThread);
  // The nearest node that both chains share; null when none (no lock).
  static Jx_SGNode* FindCommonParent(Jx_SGNode* a, Jx_SGNode* b);

  // ---- operations run by render commands (jx_sgoperations.cpp)
  // On the pre-render thread, one command at a time. Each answers -1 at
  // once for a null node (and, where named, a null child or reference),
  // -1 for a node kind it refuses, else 0, also when nothing changed. What
  // changed visibly widens the pending dirty rectangle; the repaint comes
  // with the next refresh. A null parent means the root.
  // Structure.
  int AddNode(Jx_SGNode* parent, Jx_SGNode* node);
  // A null sibling is refused (-1).
  int InsertNode(Jx_SGNode* parent, Jx_SGNode* node, Jx_SGNode* before);
  // Takes the node out of its parent and parks it in the holding container.
  int UnlinkNode(Jx_SGNode* parent, Jx_SGNode* node);
  // Deletes the node from the parent, or from the holding container.
  int DelNode(Jx_SGNode* parent, Jx_SGNode* node);
  // Z-order: a parent that holds no children changes nothing and answers 0.
  int BringToFront(Jx_SGNode* parent, Jx_SGNode* child);
  int BringToPrev(Jx_SGNode* parent, Jx_SGNode* child);
  int SendToBack(Jx_SGNode* parent, Jx_SGNode* child);
  int SendToNext(Jx_SGNode* parent, Jx_SGNode* child);
  int MoveToNext(Jx_SGNode* parent, Jx_SGNode* child, Jx_SGNode* ref);
  int MoveToPrev(Jx_SGNode* parent, Jx_SGNode* child, Jx_SGNode* ref);
  int SetZIndex(Jx_SGNode* parent, Jx_SGNode* child, int32_t z);
  // Geometry.
  int SetPosition(Jx_SGNode* node, int32_t x, int32_t y);
  int ClearPosition(Jx_SGNode* node);
  int SetSize(Jx_SGNode* node, int32_t width, int32_t height);
  // The parent's client size; -1 without a parent.
  int ClearSize(Jx_SGNode* node);
  // State flags.
  int SetVisible(Jx_SGNode* node, int32_t visible);
  int SetEnable(Jx_SGNode* node, int32_t enable);
  int SetFocus(Jx_SGNode* node, int32_t focus);
  int SetOverflowClip(Jx_SGNode* node, int32_t overflow);  // container kinds
  int SetScale(Jx_SGNode* node, int32_t percent);          // container kinds
  int SetOpacity(Jx_SGNode* node, int32_t percent);        // controls
  int SetReadOnly(Jx_SGNode* node, int32_t readOnly);      // input nodes
  // Copies an editing engine's record into an input node and dirties it.
  int SetInputDrawInfo(Jx_SGNode* node, const Jx_InputDrawInfo& record);
  int SetImageMirror(Jx_SGNode* node, int32_t mirror);
  int SetRtlDirection(Jx_SGNode* node, int32_t direction);  // text nodes
  // Scrolling (scrollable containers).
  int SetHScrollPos(Jx_SGNode* node, int32_t x);
  int SetVScrollPos(Jx_SGNode* node, int32_t y);
  int SetScrollableOffset(Jx_SGNode* node, int32_t x, int32_t y);
  // Content.
  int SetText(Jx_SGNode* node, const Jx_XString& text, int32_t decorate);  // text, icon-text
  // The text fields alone, for a node that no window shows yet or under
  // the caller's hold of the graph lock: 1 changed, 0 the same block and
  // flag, -1 a node that holds no text.
  static int StoreText(Jx_SGNode* node, const Jx_XString& text, int32_t decorate);
  int SetAlign(Jx_SGNode* node, uint32_t align);  // text, image, icon-text; others 0
  // Icon-text nodes (others 0); `value` is an icon-position declaration
  // (or null), which the operation neither keeps nor frees.
  int SetIconPos(Jx_SGNode* node, uint32_t position, const JX_CSS_DECL* value);
  int SetTextWidth(Jx_SGNode* node, int32_t width);  // icon-text
  // Image nodes take the image; icon-text nodes the icon declaration
  // `value` (kept as a copy, not freed) and the image.
  int SetImage(Jx_SGNode* node, Jx_ImageObject* image, const JX_CSS_DECL* value);
  int SetCurrentImageFrameIdx(Jx_SGNode* node, int32_t index);  // image nodes
  int SetBackGroundColor(Jx_SGNode* node, Jx_Colorref color);   // controls
  int SetToolTip(Jx_SGNode* node, const Jx_XString& text, int32_t type);  // controls
  // Design mode (jx_sgdesignops.cpp), controls only: step clones repeat a
  // control (step count - 1) step widths to its right as children of its
  // parent; step mode is refused (-1) for a control without a parent.
  int SetFixedStepNode(Jx_SGNode* node, int32_t on);
  int SetStepCount(Jx_SGNode* node, int32_t count);
  int SetStepWidth(Jx_SGNode* node, int32_t width);
  int SetDotMatrixPosition(Jx_SGNode* node, Jx_Rect rect);
  int SetDotSize(Jx_SGNode* node, int32_t x, int32_t y);
  int SetDotStyle(Jx_SGNode* node, int32_t style);
  int SetDotVisible(Jx_SGNode* node, int32_t visible);
  // Wrapper nodes only.
  int CreateWrapperDeactivateBitmap(Jx_SGNode* node);
  int UpdateWrapper(Jx_SGNode* node, Jx_Rect rect);
  int UpdateWrapperPosition(Jx_SGNode* node);
  int UpdateWrapperVisible(Jx_SGNode* node);
  int UpdateWrapperWindow(Jx_SGNode* node);
  // From the node up, the first control whose tooltip type is set (its
  // text may be empty); null when there is none. No lock.
  static Jx_SGNode* FindTooltipNode(Jx_SGNode* node);
  // Removes a control's step clones from its parent and destroys them.
  void DeleteStepClones(Jx_SGControlNode* control);
  // Type (class text and states are with the style operations above).
  int SetControlType(Jx_SGNode* node, uint32_t type);  // controls
  int UpdateTransitionEffect(Jx_SGNode* node);         // controls
  // Transitions of a control (jx_sgtransitioneffector.cpp): -1 for a
  // missing node or one that is not a control, else 0.
  int BeginTransitionEffect(Jx_SGNode* node, int32_t kind, int32_t duration, int32_t easing, int32_t direction);
  int ApplyTransitionEffect(Jx_SGNode* node);
  int EndTransitionEffect(Jx_SGNode* node);
  // One script style value (`value` null removes it). The operation owns
  // the record (made with _JxMemAlloc in the property's declaration
  // layout) and frees it whatever the outcome.
  int SetStyle(Jx_SGNode* node, int32_t property, JX_CSS_DECL* value);
  // The node kinds whose style script may set and read.
  static bool IsStyleKind(const Jx_SGNode* node);
  // Frees a script style record of the property as SetStyle does (null is
  // ignored): commands that are dropped unrun give their records back here.
  static void FreeStyleRecord(int32_t property, JX_CSS_DECL* record);

  // Style read-back: the CSS text of a property of the node (output
  // replaced; left as it was for a node kind that keeps no style), of a
  // named part of a control's background, or of a comma-separated list of
  // names appended to `out` as "name":"value" pairs joined by commas. -1
  // for a null node (list form: also null names or output), else 0.
  int GetStyle(Jx_SGNode* node, const Jx_XString& name, Jx_XString* out, int32_t arg);
  int GetSubStyle(Jx_SGNode* node, const Jx_XString& name, Jx_XString* subName, Jx_XString* out, int32_t arg);
  // The list form locks the graph only when `lock` is set (the caller
  // holds it otherwise).
  int GetStyle(Jx_PlatformGlobal* platform, Jx_SGNode* node, const Jx_XString* names, Jx_XString* out, int32_t arg,
               int lock);

  // Pixels of the last frame that a moved node takes to its new place
  // (device pixels of its new top-left), while a frame is painted.
  struct KeptMove {
    Jx_SGNode* node;
    Jx_RenderSurface pixels;
    int32_t x, y;
  };

  // The opacity stack that painting pushes and pops.
  Jx_ArrayT<uint8_t>& GetOpacityStack() { return m_OpacityStack; }

 private:
  // A change of geometry that the next frame may draw for less than its
  // rectangles: a node that moved (`moved`; its rectangles with effects
  // before and after, and the scene's rectangle before), a plain box that
  // changed size, or (no node) an area a larger window uncovered.
  struct Geometry {
    Jx_SGNode* node = nullptr;
    Jx_Rect before, after, scene;
    bool moved = false;
    int32_t dx = 0, dy = 0;  // how far a move took the node's box
  };
  // What a frame takes from the pending state besides its rectangle: the
  // other widenings one by one, the changes of geometry, and whether
  // either list overflowed (or a node went) so that neither tells all.
  struct Pending {
    std::vector<Jx_Rect> damage;
    std::vector<Geometry> geometry;
    bool lost = false;
  };
  // Past this many widenings or changes of geometry in one frame, the
  // frame paints all it meets.
  static constexpr size_t kKeptChanges = 64;

  // Widens the pending rectangle over both rectangles and keeps the change
  // for the next frame (jx_sgmovedpixels.cpp).
  // `moved`: how far a move took the node's box; null for a new size.
  void NoteGeometry(Jx_SGNode* node, const Jx_Rect& before, const Jx_Rect& after, const Jx_Point* moved)
      JX_REQUIRES(m_Lock);
  // The repaint road with what the pending state told (null: nothing).
  int Render(const Jx_Rect& rect, bool present, const Pending* pending) JX_REQUIRES(g_PreRenderThread);
  // Copies of the last frame's pixels of every moved node that can take
  // them to its new place, taken before anything is painted over them.
  std::vector<KeptMove> KeepMovedPixels(const Pending& pending, Jx_RenderCanvas* canvas, double ratio)
      JX_REQUIRES(m_Lock, g_PreRenderThread);
  // Whether the move can take its pixels along; `to` gets its rectangle
  // with effects now.
  bool CanKeepPixels(const Pending& pending, const Geometry& move, Jx_Rect& to) JX_REQUIRES(m_Lock);

  // The point walk shared by the point hit tests; null when it ends at
  // the root.
  Jx_SGNode* WalkPoint(Jx_SGNode* start, const Jx_Point& p);
  // Descends from the root to the deepest node hit (skip 0).
  Jx_SGNode* DeepestFromRoot(const Jx_Point& p);
  // `kind`: 0 a change of content, 1 an uncovered area, 2 the rectangles
  // of a change of geometry kept apart.
  int Widen(const Jx_Rect& rect, bool clip, int kind = 0);
  int* DelayCounter(int kind);

  Jx_ThreadMutex m_Lock;  // first of the lock order above
  int32_t m_nDelayCnt1 = 0;
  int32_t m_nDelayCnt2 = 0;
  int32_t m_nRenderingType = 0;
  Jx_SGWindowLink* m_pWindow = nullptr;
  Jx_SGScrollableContainerNode* m_pRoot;
  Jx_SGContainerNode* m_pHolding;
  Jx_Rect m_rcDirty JX_GUARDED_BY(m_Lock);
  Jx_Rect m_rcDirect JX_GUARDED_BY(m_Lock);
  Pending m_Pending JX_GUARDED_BY(m_Lock);
  // Where the moved nodes' pixels wait while a frame is painted, kept from
  // frame to frame: the frames of a resize each take them again, and fresh
  // memory costs more to touch than the copy itself.
  Jx_RenderSurface m_KeptStore JX_GUARDED_BY(g_PreRenderThread);
  Jx_ArrayT<uint8_t> m_OpacityStack;
};

// While it lives, JxSGPutKeptPixels (jx_sgpaint.h) puts these pixels on
// this thread (null: none).
class Jx_SGKeptMovesScope {
 public:
  explicit Jx_SGKeptMovesScope(const std::vector<Jx_SceneGraph::KeptMove>* kept);
  ~Jx_SGKeptMovesScope();
  Jx_SGKeptMovesScope(const Jx_SGKeptMovesScope&) = delete;
  Jx_SGKeptMovesScope& operator=(const Jx_SGKeptMovesScope&) = delete;

 private:
  const std::vector<Jx_SceneGraph::KeptMove>* m_pOuter;
};

#endif  // JX_SCENEGRAPH_H
