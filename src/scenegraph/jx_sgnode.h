// The scene-graph node: the base of every element kind that script creates
// on a form.
//
// A node lives from its construction by the script bindings, over its
// registration under an element handle (jx_elementhandlemanager.h), its
// linking under a parent and its parking in the graph's holding container,
// to its destruction by its owning container (`Destroy`) or by the teardown
// of its scene graph. Containers own their children.
//
// Threads: the pre-render thread changes nodes under the scene graph's lock
// (jx_scenegraph.h). The script thread constructs nodes and calls `Linked`,
// `UnLinked` (both take the graph's lock themselves), `SetRtlDirection` and
// `OnDestroy` (the caller holds the graph's lock, except for wrapper nodes,
// which take their own). Every reader of a real rectangle holds the lock.
//
// The virtual operations keep the slot order of the node interface (the
// number after each is its slot). The bodies here are those of a plain
// node; the kinds that paint, lay out, hold style, show tooltips or
// pre-translate messages override them.
#ifndef JX_SGNODE_H
#define JX_SGNODE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_sgcssnodeinfo.h"
#include "scenegraph/jx_sgforward.h"

// Node kinds. Every container kind carries bit 0x1000; 1 marks a control,
// 0x10 a scrollable container.
enum _enumNodeType : int32_t {
  JX_NODETYPE_NODE = 0,
  JX_NODETYPE_IMAGE = 2,
  JX_NODETYPE_INPUT = 4,
  JX_NODETYPE_TEXT = 8,
  JX_NODETYPE_CANVAS = 32,
  JX_NODETYPE_WRAPPER = 64,
  JX_NODETYPE_ICONTEXT = 128,
  JX_NODETYPE_CONTAINER = 0x1000,
  JX_NODETYPE_CONTROL = 0x1001,
  JX_NODETYPE_SCROLLABLE = 0x1010,
};

// The z-index that marks a top layer.
constexpr int32_t JX_SG_TOPLAYER_ZINDEX = 2000000;

// The child array of a container.
using Jx_SGNodeArray = Jx_ArrayT<Jx_SGNode*>;

class Jx_VGFontInfo;
class Jx_SGJsonWriter;
struct Jx_PortMsg;
class Jx_SGStyle;
struct JX_CSS_DECL;

// What a text kind caches of the values its styled ancestors hand down
// (null: not looked up yet).
struct Jx_SGInheritedRefs {
  const Jx_VGFontInfo* pFont = nullptr;
  const Jx_Colorref* pColor = nullptr;
  const int32_t* pLineHeight = nullptr;
  const int32_t* pLetterSpacing = nullptr;
  const int32_t* pWordSpacing = nullptr;
  const int32_t* pWordWrap = nullptr;
};

class Jx_SGNode {
 public:
  explicit Jx_SGNode(int32_t type = JX_NODETYPE_NODE);
  Jx_SGNode(const Jx_SGNode&) = delete;
  Jx_SGNode& operator=(const Jx_SGNode&) = delete;

  // Nodes come from the library's allocator (null when memory ran out; the
  // node is then not constructed). They may also live as automatic objects
  // for off-screen renders, never linked into a scene graph.
  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // True for the kinds with bit 0x1000 (the ones that hold children).
  static bool IsContainerType(int32_t type) { return (type & JX_NODETYPE_CONTAINER) != 0; }
  // False for values that name no node kind.
  static bool IsKnownType(int32_t type);

  // ---- slots 0-10: life cycle
  virtual void ResetSkPicture() {}                // 0
  virtual ~Jx_SGNode();                           // 1
  // Ends the node's life: removes its handle, lets go of its accessible
  // object and kind records, deletes the node (containers: the subtree).
  virtual int Destroy();                          // 2
  // On the script thread when script destroys the element: sets the
  // destroyed flag and disposes the script element (containers: the whole
  // subtree unless selfOnly is non-zero). 0.
  virtual int OnDestroy(int selfOnly);            // 3
  // Set / clear the unlinked flag (containers first on every child), under
  // the graph's lock of the node's window.
  virtual void UnLinked();                        // 4
  virtual void Linked();                          // 5
  virtual int IsUnLinked() { return m_bUnLinked; }  // 6
  // Removes the element handle unless script unlinked the node
  // (containers: every child first).
  virtual void DeleteElementHandle();             // 7
  // Stores the owning window and records handle -> window.
  virtual void SetWindow(Jx_SGWindowLink* window);  // 8
  virtual Jx_XString GetAttachedControlUniqueID() { return Jx_XString(); }  // 9
  virtual int SetAttachedControlUniqueID(const Jx_XString&) { return 0; }   // 10

  // ---- slots 19, 21: no behaviour
  virtual int GetElementStat() { return 0; }      // 19
  virtual int GetElementStatus() { return 0; }    // 21

  // ---- slot 22: lookup by script object
  // The first node in pre-order whose script element is the object, or
  // that has none when the object is empty; null when none matches.
  virtual Jx_SGNode* FindFromKeyElement(v8::Local<v8::Object> object);  // 22

  // ---- slot 23: the child under a window point (leaves: none)
  virtual Jx_SGNode* HitTestChild(const Jx_Point&, int) { return nullptr; }  // 23

  // ---- slots 24-36: child management; leaves answer -1, 0 or null
  virtual int AddChildNode(Jx_SGNode*) { return -1; }                    // 24
  virtual int InsertChildNode(Jx_SGNode*, Jx_SGNode*) { return -1; }     // 25
  virtual int UnlinkChildNode(Jx_SGNode*) { return -1; }                 // 26
  virtual int DelChildNode(Jx_SGNode*) { return -1; }                    // 27
  virtual int BringToFront(Jx_SGNode*) { return 0; }                     // 28
  virtual int BringToPrev(Jx_SGNode*) { return 0; }                      // 29
  virtual int SendToBack(Jx_SGNode*) { return 0; }                       // 30
  virtual int SendToNext(Jx_SGNode*) { return 0; }                       // 31
  virtual int MoveToPrev(Jx_SGNode*, Jx_SGNode*) { return 0; }           // 32
  virtual int MoveToNext(Jx_SGNode*, Jx_SGNode*) { return 0; }           // 33
  virtual int SetChildZIndex(Jx_SGNode*, int32_t) { return 0; }          // 34
  virtual int IsChild(Jx_SGNode*) { return 0; }                          // 35
  virtual Jx_SGNodeArray* GetChildren() { return nullptr; }              // 36
  // Containers clamp a negative percent to 0; 1 when the scale changed.
  virtual int SetScale(int32_t) { return 0; }                            // 37

  // ---- slots 39, 40
  // The design-mode flag of the window's platform object, or the process
  // default without one.
  virtual int IsDesignMode();                                            // 39
  // The parent's cache (a scrollable container answers its own).
  virtual ScaledImageCache* GetScaledImageCache();                    // 40

  // ---- slots 41-51: geometry. The bound rectangle is in the parent's
  // child space (before the parent's scroll offset and scale apply); the
  // real rectangle is in window space, cached and recomputed on demand, so
  // every reader holds the graph's lock.
  // The client area in node-local space, normalised.
  virtual void GetClientRect(Jx_Rect& out);                              // 41
  virtual void GetClientOffset(Jx_Point& out) { out = Jx_Point{}; }      // 42
  virtual void GetScrollOffset(Jx_Point& out) { out = Jx_Point{}; }      // 43
  // The client area in the parent's child space.
  virtual void GetClientRectForParent(Jx_Rect& out) { out = m_rcBound; }  // 44
  // Marks the real rectangle for recomputation; containers OR `children`
  // into their children-invalid flag and pass it to every child when set.
  virtual void UpdateRealBoundRect(int children);                        // 45
  // Recomputes the real rectangle from the update rectangle and the
  // ancestors' conversions.
  virtual void _UpdateRealBoundRect(int);                                // 46
  // The real rectangle (recomputed when invalid); a control answers its
  // shadow-widened one with effects.
  virtual void GetRealBoundRect(Jx_Rect& out, int withEffects);          // 47
  // The area the node (and overflowing children) may paint, in the
  // parent's child space.
  virtual void GetUpdateBoundRect(Jx_Rect& out, int, int) { out = m_rcBound; }  // 48
  // Carries a rectangle from this node's child space into its parent's,
  // clipped unless overflow is allowed. 1, or 0 when clipped away (the
  // rectangle is then empty).
  virtual int ConvFromChildBoundRect(Jx_Rect& r);                        // 49
  // Stores the bound rectangle (text kinds drop their cached picture).
  virtual void SetBoundRect(const Jx_Rect& rect);                        // 50
  virtual void SetScrollOffset(const Jx_Point&) {}                       // 51

  // ---- slots 52-54: tooltips (only controls keep one)
  virtual Jx_XString GetTooltipText() { return Jx_XString(); }           // 52
  virtual int GetTooltipType() { return 0; }                             // 53
  virtual int SetTooltip(const Jx_XString&, int) { return 0; }           // 54

  // ---- slots 55-63: values handed down from the nearest control. A
  // control answers its own converted value (null when never converted);
  // other nodes ask their ancestors and answer the default at the top.
  virtual const Jx_VGFontInfo* GetInheritFontInfo();                     // 55
  virtual const Jx_Colorref* GetInheritColor();                          // 56
  virtual const int32_t* GetInheritLineHeight();                         // 57
  virtual const int32_t* GetInheritLetterSpacing();                      // 58
  virtual const int32_t* GetInheritWordSpacing();                        // 59
  virtual const int32_t* GetInheritWordWrap();                           // 60
  virtual int32_t GetWordWrap() { return -1; }                           // 61
  // The nearest control's cursor type (-1 at the top).
  virtual int32_t GetInheritCursorType();                                // 62
  virtual const JX_CSS_DECL* GetInheritCursorTypeValue();                // 63

  // ---- slots 64-70: visibility and state flags
  virtual int IsVisible() { return m_bVisible; }                         // 64
  // The node and every ancestor visible.
  virtual int IsVisibleInTree();                                         // 65
  virtual int Slot66() { return 0; }                                     // 66
  // Flag setters: 1 only when the stored value changed.
  virtual int SetVisible(int visible);                                   // 67
  virtual int SetEnable(int enable);                                     // 68
  virtual int SetFocus(int focus);                                       // 69
  virtual int SetOverflowClip(int overflow);                             // 70

  // ---- slots 71, 72: the JSON dump (jx_sgjsondump.cpp), under the graph's
  // lock. The node's object: its kind, the keys every node has, its
  // children when `children` is non-zero (container kinds, walked without
  // recursion), then its kind's own keys.
  virtual Jx_XString ToJSONString(int children);                         // 71
  // The kind's own keys (after the children).
  virtual void WriteJSONKeys(Jx_SGJsonWriter&) {}                        // 72

  // ---- slots 73-75: painting and message pre-translation
  virtual int MakeRenderRequest(Jx_RenderCanvas*) { return 0; }          // 73
  // Non-zero when the node consumed a queued message before dispatch (the
  // focused input and hosted plug-ins override it).
  virtual int PreTranslateMessage(const Jx_PortMsg&) { return 0; }       // 74
  virtual void PrepareMakeImage() {}                                     // 75

  // ---- slots 76-79: direction and mirroring
  // On the script thread: passes the direction to every child that script
  // did not give one, stores it (and, unless inherited, as the script-given
  // one). 0 without a window, else 1.
  virtual int SetRtlDirection(int direction, int inherited);             // 76
  virtual int GetRtlDirection() { return m_nRtlDirection; }              // 77
  virtual int GetRtlDirectionOrg() { return m_nRtlDirectionOrg; }        // 78
  // Answers 1; only controls and images keep the flag.
  virtual int SetImageMirror(int) { return 1; }                          // 79

  // ---- slots 113-139: style links
  // Links the CSS node info under `parent`'s, or detaches it when parent is
  // null; with refetch the style is searched and fetched again.
  // 0 when the text is the string block held already; else the names are
  // parsed again and the answer is 1 when attached.
  virtual int SetCssNodeInfoClass(const Jx_XString& text);               // 113
  virtual int SetCssNodeInfoStatus(const Jx_XString& text);              // 114
  virtual int SetCssNodeControlType(uint32_t type);                      // 115
  virtual void AttachCssParent(Jx_SGNode* parent, int refetch);          // 116
  virtual int InitStyleSets() { return 0; }                              // 117
  virtual Jx_SGCssNodeInfo* GetCssNodeInfo() { return &m_CssNodeInfo; } // 118
  // The effective style set; nodes without style have none.
  virtual void* GetStyleSet();                                           // 119
  // Pseudo states: 1 only for a change of an attached node.
  virtual int SetNodePseudo(const Jx_XString& text);                     // 120
  virtual int SetNodeSysPseudo(const Jx_XString& text);                  // 121
  virtual int SetNodeUserPseudo(const Jx_XString& text);                 // 122
  virtual int SetContentsNodeSysPseudo(const Jx_XString&) { return 0; }  // 123
  virtual int SetContentsNodeUserPseudo(const Jx_XString&) { return 0; } // 124
  // The style sheets' matches for the node: 1 some, 0 none, -1 no platform
  // object (nodes without style: 0).
  virtual int FindCss();                                                 // 125
  virtual int ResetCssAll();                                             // 126
  virtual int ClearCss();                                                // 127
  // Collects and merges the layers, converts, refreshes the values below:
  // 1 when a value in force changed.
  virtual int FetchStyle();                                              // 128
  virtual int FetchInherit() { return 0; }                               // 129
  virtual int ResetInherit();                                            // 130
  // Applies (value non-null) or removes one script value; copies the
  // record. 1 for every property id; nodes without style 0.
  virtual int AlterStyle(int32_t property, const JX_CSS_DECL* value);    // 131
  virtual int AlterStyle();                                              // 132
  // Containers pass it to every child and answer the child count.
  virtual int UpdateInheritStyle(int32_t property);                      // 133
  // The CSS text of a property; 1 when the node knows it. A node without
  // style asks its parent for the inherited properties and answers 0.
  virtual int TakeStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform);  // 134
  virtual int TakeSubStyle(int32_t, Jx_XString*, Jx_XString*, int32_t, Jx_PlatformGlobal*) { return 0; }  // 135
  // Passes colour, font, word wrap and spacing requests to the parent.
  int TakeInheritStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform);  // 136
  // Converts the values in force of one property (0xffff all, 0xff00 the
  // inherited ones) into the node's drawing fields.
  virtual int TransStyle(int32_t) { return 0; }                          // 137
  virtual void ResetPictureSlot() {}                                     // 138
  virtual void ResetChildSkPicture() {}                                  // 139

  // ---- accessibility (jx_sgaccessibility.cpp). The element and control
  // texts, stats and the control type read the node's script objects, so
  // they run on the window thread that owns the script isolate; without a
  // script element texts are empty and stats 0. Masks and state bits are
  // those of the accessible-object interface.
  virtual Jx_XString GetElementType();                                   // 11
  virtual Jx_XString GetElementName();                                   // 12
  virtual Jx_XString GetElementText(int mask);                           // 13
  virtual Jx_XString GetElementValue(int mask);                          // 14
  virtual Jx_XString GetControlText(int mask);                           // 15
  virtual Jx_XString GetControlValue(int mask);                          // 16
  // Calls the linked control's "set_value" and answers its "value".
  virtual Jx_XString SetControlValue(const Jx_XString& value);          // 17
  virtual int GetControlStat(int stateBit);                              // 18
  virtual int GetControlStatus(int mask);                                // 20

  // Answers from script-set properties while the switch is on, composed
  // ones while it is off.
  virtual int GetAccessibleRole(int child);                              // 80
  virtual int GetAccessibleEnable() { return m_bAccessibleEnable; }      // 81
  virtual Jx_XString GetAccessibleLabel(int) { return Jx_XString(); }    // 82
  virtual Jx_XString GetAccessibleDescription(int) { return m_strAccessibleDescription; }  // 83
  // Focused, unavailable and invisible from the flags, with the script's bits.
  virtual int GetAccessibleState(int child);                             // 84
  virtual Jx_XString GetAccessibleValue(int) { return m_strAccessibleValue; }    // 85
  virtual Jx_XString GetAccessibleHotKey(int) { return m_strAccessibleHotKey; }  // 86
  virtual Jx_XString GetAccessibleText(int) { return Jx_XString(); }     // 87
  virtual Jx_XString GetAccessibleName(int) { return m_strAccessibleLabel; }     // 88
  // kind 1 value, 2 description, 3 name, 6 keyboard shortcut; others empty.
  virtual int GetAccessibleInfo(int kind, int child, Jx_XString& out);   // 89
  // -2: the accessible object uses its role table (a control whose role
  // promises a press); 0 with an empty text: no action.
  virtual int GetAccessibleDefaultAction(int child, Jx_XString& out);    // 90
  virtual int GetAccessibleSelection(Jx_ArrayT<long>&) { return -2; }    // 91
  // -1 with description level 1; else the number of children.
  virtual int GetAccessibleChildCount();                                 // 92
  // The accessible object of the child at a 0-based index (made on first
  // use; the node keeps its reference), or null.
  virtual Jx_Accessible* GetAccessibleChild(int index);                  // 93
  virtual Jx_SGNode* GetAccessibleParent();                              // 94
  // index + 1 of the child, or -1.
  virtual int FindAccessibleChild(Jx_SGNode* child);                     // 95
  virtual int AccessibleHitTest(int, int) { return 0; }                  // 96
  virtual int AccessibleSelect(long, int) { return -2; }                 // 97
  virtual int AccessibleFocus(int) { return -2; }                        // 98
  // Presses a control whose role promises a press (a click at its middle,
  // which script hears as the user's); -2 for any other node, -1 when the
  // click cannot be posted. REQUIRES: the graph's lock.
  virtual int AccessibleDoDefaultAction(int child);                      // 99
  // The real (window) rectangle. REQUIRES: the graph's lock.
  virtual int AccessibleLocation(int child, Jx_Rect& out);               // 100
  // Raises an accessibility event while the window's platform object has
  // accessibility on: at once with immediate 1 (window thread), else by
  // message 1795 to the window thread (any thread). 0.
  virtual int NotifyEvent(unsigned long event, int child, int immediate);  // 101
  virtual int ProcessNotifyEvent(unsigned long event, int child);        // 102
  virtual Jx_XString GetAccessibleNameEx(int) { return GetControlText(7); }  // 103
  virtual Jx_XString GetAccessibleValueEx(int child);                    // 104
  // The stat of a state bit by kind; -1 for kinds without stats.
  virtual int GetAccessibleStateEx(int child, int stateBit);             // 105
  virtual int GetAccessibleStatusEx(int child);                          // 106
  // The role that belongs to the node's control type.
  virtual int GetAccessibleRoleEx(int child);                            // 107
  virtual int GetAccessibleType();                                       // 108
  virtual int IsAccessibleStandard() { return GetAccessibleType() == 0 ? 1 : 0; }  // 109
  virtual int IsAccessibleEnable();                                      // 110
  virtual int IsAccessibleDisable();                                     // 111
  // The control type id by kind (controls: computed once from script).
  virtual long GetNodeUIAType();                                         // 112

  // The script's accessibility properties; no lock, no repaint. 0.
  int SetAccessibileRole(int role) { return m_nAccessibleRole = role, 0; }
  int SetAccessibileEnable(int enable) { return m_bAccessibleEnable = enable, 0; }
  int SetAccessibileLabel(const Jx_XString& text) { return m_strAccessibleLabel = text, 0; }
  int SetAccessibileDescription(const Jx_XString& text) { return m_strAccessibleDescription = text, 0; }
  int SetAccessibileDescLevel(int level) { return m_nAccessibleDescLevel = level, 0; }
  int SetAccessibileValue(const Jx_XString& text) { return m_strAccessibleValue = text, 0; }
  int SetAccessibileHotKey(const Jx_XString& text) { return m_strAccessibleHotKey = text, 0; }
  // on 1 sets the bits, any other value clears them.
  int SetAccessibileState(int bits, int on);
  // The node's accessible object, made on first use (the node holds one
  // reference until it dies).
  Jx_Accessible* GetAccessible();
  // The script element as a local handle in the current handle scope;
  // empty without one or without a current isolate.
  v8::Local<v8::Object> GetScriptElementLocal() const;

  // ---- non-virtual members
  // Geometry helpers; the caller holds the graph's lock. A point in node
  // space to window space and back, through the scale percents of the node
  // and its ancestors. With a scale of 0 on the chain a window point has no
  // node point: the answer is (0, 0).
  void SGNode2Window(const Jx_Point& p, Jx_Point& out);
  void Window2SGNode(const Jx_Point& p, Jx_Point& out);
  // The real rectangle cut by every control and scrollable ancestor. 1.
  int GetClipRect(Jx_Rect& out);
  // The real rectangles of later-painted visible siblings (of the node's
  // nearest control and of its ancestors) that overlap the node. 0 when
  // the node has no control ancestor.
  int GetSiblingCoverRects(Jx_ArrayT<Jx_Rect>& out);
  // The pointer-event type in force: 3 (inherit) takes the parent's.
  int GetAppliedPointerEvnetType();
  // The scale percents of the node and its ancestors, multiplied.
  double GetChainScale();
  // The same product as a percent, truncated (painting picks cached image
  // sizes by it).
  int GetEffectiveScale();
  int32_t GetNodeType() const { return m_nNodeType; }
  bool IsContainer() const { return IsContainerType(m_nNodeType); }
  Jx_SGNode* GetParent() const { return m_pParent; }
  // Every change of the parent comes here: an input node's caret thread
  // reads its parent, and its override writes it under the caret's lock.
  virtual void SetParent(Jx_SGNode* parent) { m_pParent = parent; }
  Jx_SGWindowLink* GetWindow() const { return m_pWindow; }
  // The scene graph of the owning window, or null.
  Jx_SceneGraph* GetSceneGraph() const;
  uint32_t GetElementHandle() const { return m_hElement; }
  void SetElementHandle(uint32_t handle) { m_hElement = handle; }
  const Jx_Rect& GetBoundRect() const { return m_rcBound; }
  int32_t GetZIndex() const { return m_nZIndex; }
  void SetZIndex(int32_t z) { m_nZIndex = z; }
  int IsDestroyed() const { return m_bDestroyed; }

  // The script element: a persistent handle to the element's script
  // object. Setting replaces (and disposes) the one held; an empty object
  // clears it.
  void SetScriptElement(v8::Isolate* isolate, v8::Local<v8::Object> object);
  bool HasScriptElement() const { return m_pScriptElement != nullptr; }
  // True when the held element and `object` are the same script object, or
  // when both are empty.
  bool IsKeyElement(v8::Local<v8::Object> object) const;
  // Disposes the script element.
  void DisposeScriptElement();

  // ---- fields, in order
  int32_t m_nNodeType;
  Jx_Rect m_rcBound;
  Jx_Rect m_rcReal;
  int32_t m_bRealRectInvalid = 1;
  int32_t m_bChildrenInvalid = 1;
  Jx_SGNode* m_pParent = nullptr;
  v8::Global<v8::Object>* m_pScriptElement = nullptr;
  int32_t m_bVisible = 1;
  int32_t m_bEnable = 1;
  int32_t m_bFocus = 0;
  int32_t m_nScale = 100;
  int32_t m_bCulled = 0;
  int32_t m_bOverflow = 0;
  Jx_SGWindowLink* m_pWindow = nullptr;
  uint32_t m_hElement = 0;
  int32_t m_nNCHitTestType = 0;
  int32_t m_nPointerEventType = 0;
  int32_t m_nZIndex = 0;
  int32_t m_bUnLinked = 0;
  int32_t m_nAccessibleRole = 10;
  int32_t m_bAccessibleEnable = 1;
  Jx_XString m_strAccessibleLabel;
  Jx_XString m_strAccessibleDescription;
  int32_t m_nAccessibleDescLevel = 3;
  Jx_XString m_strAccessibleValue;
  Jx_XString m_strAccessibleHotKey;
  uint32_t m_nAccessibleState = 0;
  Jx_Accessible* m_pAccessible = nullptr;
  int32_t m_nRtlDirection = 0;
  int32_t m_nRtlDirectionOrg = -1;
  int32_t m_bDestroyed = 0;
  Jx_SGCssNodeInfo m_CssNodeInfo;
  // The stamp of the image request last applied to an image or icon-text
  // node: an older answer never overwrites a newer one.
  int64_t m_nImageStamp = 0;
  // Where the node was last placed or found in its parent's child array.
  // Only a starting point: an insert or removal before it shifts it by a
  // place, which the search from there finds after a step or two.
  int32_t m_nChildIndexHint = 0;

 protected:
  // The type word a node of this kind takes when its CSS info is attached.
  virtual uint32_t CssAttachTypeWord() { return 0; }
  // The style block of a styled kind, else null.
  virtual Jx_SGStyle* GetStyleBlock() { return nullptr; }
  // What a kind does after the style layers changed (property id, or 0xffff
  // for all): convert, then refresh the values below.
  virtual void StyleChanged(int32_t property);
  // Clears the CSS info when it is detached; nodes without style keep it.
  virtual void CssDetach() {}
  // The detach of the contents kinds (text, icon-text, image, input).
  void CssDetachContents() {
    m_CssNodeInfo.kind = 0;
    m_CssNodeInfo.parent = nullptr;
    m_CssNodeInfo.m_pEffectiveSet = nullptr;
  }
  // The common tail of every Destroy: handle, accessible object, delete.
  void DestroySelf();
  // Clears the accessible object's node and drops the node's reference.
  // REQUIRES: the graph's lock when the node has a window.
  void ReleaseAccessibleObject();
  // Carries a rectangle up through every ancestor's conversion; false when
  // one of them clipped it away.
  bool ConvToWindow(Jx_Rect& r);
};

// A count that moves on with every change that can move or resize a node's
// box, change how far a node paints past it, or change which children a
// container holds, in any window: what is worked out from the children's
// boxes (the child order a repaint searches) is kept until it moves.
uint64_t JxSGLayoutSerial();
void JxSGLayoutChanged();

// Holds the scene-graph lock of a node's window for a scope (nothing when
// the node has no window).
class Jx_SGNodeLock {
 public:
  explicit Jx_SGNodeLock(const Jx_SGNode* node);
  ~Jx_SGNodeLock();
  Jx_SGNodeLock(const Jx_SGNodeLock&) = delete;
  Jx_SGNodeLock& operator=(const Jx_SGNodeLock&) = delete;

 private:
  Jx_SceneGraph* m_pGraph;
};

// GetRealBoundRect as a value.
inline Jx_Rect JxRealBoundRect(Jx_SGNode* node, int withEffects = 1) {
  Jx_Rect r;
  node->GetRealBoundRect(r, withEffects);
  return r;
}

// The node and its ancestors up to `stop` (left out) or the root, nearest
// first.
inline std::vector<Jx_SGNode*> JxAncestorChain(Jx_SGNode* from, Jx_SGNode* stop) {
  std::vector<Jx_SGNode*> chain;
  for (Jx_SGNode* n = from; n && n != stop; n = n->GetParent()) chain.push_back(n);
  return chain;
}

#endif  // JX_SGNODE_H
