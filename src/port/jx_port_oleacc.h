// The accessibility interfaces of the object model (jx_port_com.h): the
// accessible-object interface with its child enumeration and service
// door, the extension that leads to element providers, the element
// provider and the four control-pattern providers, with their published
// identifiers and constants; and the two calls that carry accessibility
// to the outside: raising an event and handing an object to a client.
//
// Linux has no client that calls these interfaces across processes: they
// serve in-process callers (tests, the desktop accessibility bridge of the
// window layer), on the window's thread.
#ifndef JX_PORT_OLEACC_H
#define JX_PORT_OLEACC_H

#include <cstdint>

#include "port/jx_port_com.h"

struct Jx_PortWnd;
struct SAFEARRAY;

extern const IID IID_IAccessible;
extern const IID IID_IEnumVARIANT;
extern const IID IID_IServiceProvider;
extern const IID IID_IAccessibleEx;
extern const IID IID_IRawElementProviderSimple;
extern const IID IID_IValueProvider;
extern const IID IID_IWindowProvider;
extern const IID IID_ISelectionItemProvider;
extern const IID IID_IToggleProvider;
extern const IID IID_IJxAccessibleText;

// Object ids of a window's accessible parts and event ids.
enum : int32_t { OBJID_WINDOW = 0, OBJID_CURSOR = -9, OBJID_CLIENT = -4, CHILDID_SELF = 0 };
enum : uint32_t {
  EVENT_OBJECT_CREATE = 0x8000,
  EVENT_OBJECT_DESTROY = 0x8001,
  EVENT_OBJECT_REORDER = 0x8004,
  EVENT_OBJECT_FOCUS = 0x8005,
  EVENT_OBJECT_STATECHANGE = 0x800A,
  EVENT_OBJECT_NAMECHANGE = 0x800C,
  EVENT_OBJECT_DESCRIPTIONCHANGE = 0x800D,
  EVENT_OBJECT_VALUECHANGE = 0x800E,
  EVENT_OBJECT_TEXTSELECTIONCHANGED = 0x8014,
};
enum : int32_t {
  NAVDIR_UP = 1,
  NAVDIR_DOWN = 2,
  NAVDIR_LEFT = 3,
  NAVDIR_RIGHT = 4,
  NAVDIR_NEXT = 5,
  NAVDIR_PREVIOUS = 6,
  NAVDIR_FIRSTCHILD = 7,
  NAVDIR_LASTCHILD = 8,
};
enum : int32_t { SELFLAG_NONE = 0, SELFLAG_TAKEFOCUS = 1 };
enum : uint32_t {
  STATE_SYSTEM_UNAVAILABLE = 0x1,
  STATE_SYSTEM_SELECTED = 0x2,
  STATE_SYSTEM_FOCUSED = 0x4,
  STATE_SYSTEM_PRESSED = 0x8,
  STATE_SYSTEM_CHECKED = 0x10,
  STATE_SYSTEM_READONLY = 0x40,
  STATE_SYSTEM_DEFAULT = 0x100,
  STATE_SYSTEM_EXPANDED = 0x200,
  STATE_SYSTEM_COLLAPSED = 0x400,
  STATE_SYSTEM_INVISIBLE = 0x8000,
  STATE_SYSTEM_OFFSCREEN = 0x10000,
  STATE_SYSTEM_FOCUSABLE = 0x100000,
  STATE_SYSTEM_SELECTABLE = 0x200000,
  STATE_SYSTEM_MULTISELECTABLE = 0x1000000,
  STATE_SYSTEM_PROTECTED = 0x20000000,
  STATE_SYSTEM_HASPOPUP = 0x40000000,
};

struct IAccessible : IDispatch {
  virtual HRESULT get_accParent(IDispatch** parent) = 0;
  virtual HRESULT get_accChildCount(int32_t* count) = 0;
  virtual HRESULT get_accChild(VARIANT child, IDispatch** out) = 0;
  virtual HRESULT get_accName(VARIANT child, BSTR* out) = 0;
  virtual HRESULT get_accValue(VARIANT child, BSTR* out) = 0;
  virtual HRESULT get_accDescription(VARIANT child, BSTR* out) = 0;
  virtual HRESULT get_accRole(VARIANT child, VARIANT* out) = 0;
  virtual HRESULT get_accState(VARIANT child, VARIANT* out) = 0;
  virtual HRESULT get_accHelp(VARIANT child, BSTR* out) = 0;
  virtual HRESULT get_accHelpTopic(BSTR* helpFile, VARIANT child, int32_t* topic) = 0;
  virtual HRESULT get_accKeyboardShortcut(VARIANT child, BSTR* out) = 0;
  virtual HRESULT get_accFocus(VARIANT* out) = 0;
  virtual HRESULT get_accSelection(VARIANT* out) = 0;
  virtual HRESULT get_accDefaultAction(VARIANT child, BSTR* out) = 0;
  virtual HRESULT accSelect(int32_t flags, VARIANT child) = 0;
  virtual HRESULT accLocation(int32_t* left, int32_t* top, int32_t* width, int32_t* height, VARIANT child) = 0;
  virtual HRESULT accNavigate(int32_t direction, VARIANT start, VARIANT* out) = 0;
  virtual HRESULT accHitTest(int32_t x, int32_t y, VARIANT* out) = 0;
  virtual HRESULT accDoDefaultAction(VARIANT child) = 0;
  virtual HRESULT put_accName(VARIANT child, BSTR name) = 0;
  virtual HRESULT put_accValue(VARIANT child, BSTR value) = 0;

 protected:
  ~IAccessible() = default;
};

struct IEnumVARIANT : IUnknown {
  virtual HRESULT Next(uint32_t count, VARIANT* out, uint32_t* fetched) = 0;
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** out) = 0;

 protected:
  ~IEnumVARIANT() = default;
};

struct IServiceProvider : IUnknown {
  virtual HRESULT QueryService(REFIID service, REFIID iid, void** out) = 0;

 protected:
  ~IServiceProvider() = default;
};

struct IRawElementProviderSimple;

struct IAccessibleEx : IUnknown {
  virtual HRESULT GetObjectForChild(int32_t child, IAccessibleEx** out) = 0;
  virtual HRESULT GetIAccessiblePair(IAccessible** out, int32_t* child) = 0;
  virtual HRESULT GetRuntimeId(SAFEARRAY** out) = 0;
  virtual HRESULT ConvertReturnedElement(IRawElementProviderSimple* element, IAccessibleEx** out) = 0;

 protected:
  ~IAccessibleEx() = default;
};

enum : int32_t { ProviderOptions_ServerSideProvider = 0x2, ProviderOptions_UseComThreading = 0x20 };

struct IRawElementProviderSimple : IUnknown {
  virtual HRESULT get_ProviderOptions(int32_t* out) = 0;
  virtual HRESULT GetPatternProvider(int32_t pattern, IUnknown** out) = 0;
  virtual HRESULT GetPropertyValue(int32_t property, VARIANT* out) = 0;
  virtual HRESULT get_HostRawElementProvider(IRawElementProviderSimple** out) = 0;

 protected:
  ~IRawElementProviderSimple() = default;
};

// Pattern ids.
enum : int32_t {
  UIA_ValuePatternId = 10002,
  UIA_WindowPatternId = 10009,
  UIA_SelectionItemPatternId = 10010,
  UIA_TogglePatternId = 10015,
};
// Property ids.
enum : int32_t {
  UIA_ControlTypePropertyId = 30003,
  UIA_NamePropertyId = 30005,
  UIA_AutomationIdPropertyId = 30011,
  UIA_ClassNamePropertyId = 30012,
  UIA_IsControlElementPropertyId = 30016,
  UIA_IsContentElementPropertyId = 30017,
  UIA_IsOffscreenPropertyId = 30022,
  UIA_FrameworkIdPropertyId = 30024,
  UIA_IsValuePatternAvailablePropertyId = 30043,
  UIA_ValueValuePropertyId = 30045,
};

struct IValueProvider : IUnknown {
  virtual HRESULT SetValue(const OLECHAR* value) = 0;
  virtual HRESULT get_Value(BSTR* out) = 0;
  virtual HRESULT get_IsReadOnly(int32_t* out) = 0;

 protected:
  ~IValueProvider() = default;
};

enum : int32_t { WindowVisualState_Normal = 0, WindowVisualState_Maximized = 1, WindowVisualState_Minimized = 2 };

struct IWindowProvider : IUnknown {
  virtual HRESULT SetVisualState(int32_t state) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT WaitForInputIdle(int32_t milliseconds, int32_t* out) = 0;
  virtual HRESULT get_CanMaximize(int32_t* out) = 0;
  virtual HRESULT get_CanMinimize(int32_t* out) = 0;
  virtual HRESULT get_IsModal(int32_t* out) = 0;
  virtual HRESULT get_WindowVisualState(int32_t* out) = 0;
  virtual HRESULT get_WindowInteractionState(int32_t* out) = 0;
  virtual HRESULT get_IsTopmost(int32_t* out) = 0;

 protected:
  ~IWindowProvider() = default;
};

struct ISelectionItemProvider : IUnknown {
  virtual HRESULT Select() = 0;
  virtual HRESULT AddToSelection() = 0;
  virtual HRESULT RemoveFromSelection() = 0;
  virtual HRESULT get_IsSelected(int32_t* out) = 0;
  virtual HRESULT get_SelectionContainer(IRawElementProviderSimple** out) = 0;

 protected:
  ~ISelectionItemProvider() = default;
};

enum : int32_t { ToggleState_Off = 0, ToggleState_On = 1 };

struct IToggleProvider : IUnknown {
  virtual HRESULT Toggle() = 0;
  virtual HRESULT get_ToggleState(int32_t* out) = 0;

 protected:
  ~IToggleProvider() = default;
};

// The edit side of an object that the desktop's text interface needs
// beyond the accessible value: the text shown, the caret and the
// selection, in UTF-16 units of that text. The project's own interface (no published id);
// objects that are no edit answer E_NOINTERFACE for it.
struct IJxAccessibleText : IUnknown {
  // The text the edit shows: its value, or one mask character per unit of
  // a password (never the typed characters). S_FALSE (out null) when the
  // object's node is gone.
  virtual HRESULT GetText(BSTR* text) = 0;
  // S_FALSE (out 0) when the object's node is gone.
  virtual HRESULT GetCaret(int32_t* caret) = 0;
  // start == end: no selection.
  virtual HRESULT GetSelection(int32_t* start, int32_t* end) = 0;
  // Clamped to the value; the caret follows end.
  virtual HRESULT SetSelection(int32_t start, int32_t end) = 0;

 protected:
  ~IJxAccessibleText() = default;
};

// ---- events and hand-over --------------------------------------------------
// Who hears accessibility events: a desktop bridge or a test. Called on the
// thread that raised the event (the window's thread), with the window, the
// object id and the child id.
using Jx_PortWinEventSink = void (*)(void* context, uint32_t event, Jx_PortWnd* hwnd, int32_t object, int32_t child);
// Installs the one sink (null removes it). Call before windows raise
// events, or from the window thread.
void JxPortSetWinEventSink(Jx_PortWinEventSink sink, void* context);
// Raises an event: hands it to the sink, if one is installed.
void NotifyWinEvent(uint32_t event, Jx_PortWnd* hwnd, int32_t object, int32_t child);

// The answer of an object request to a window: the interface itself as a
// number. The caller's reference always passes to this call: whoever asked
// the window owns it and releases it. 0 for a null object, and for another
// interface than IID_IAccessible (the reference is then released here).
int64_t LresultFromObject(REFIID iid, uint64_t wParam, IUnknown* object);
// The asker's side: the interface an answer carries (the one reference
// handed over), or null for 0.
IAccessible* JxPortAccessibleFromResult(int64_t result);

// ---- tree changes ----------------------------------------------------------------
// The message that tells a window's default procedure that accessible
// trees changed.
enum : uint32_t { JX_WM_ACCESSIBLE_TREE = 0xBF3D };
// Notes a change of a window's accessible tree (any thread): one message
// per burst of changes reaches the window, whose default procedure then
// brings the desktop's view of every exposed object up to date (children
// added and removed, objects whose node is gone turning defunct).
void JxPortNoteAccessibleTreeChange(Jx_PortWnd* hwnd);
// The window thread's side of that message.
void JxPortAccessibleTreeChanged();
// That message was dropped unrun with its window (any thread): the next
// change posts a new one.
void JxPortAccessibleTreeNoticeDropped();

#endif  // JX_PORT_OLEACC_H
