// The object that accessibility clients see for one node: the accessible
// object interface (with the dispatch base, which it does not implement),
// the enumeration of its children's ids, the service door to the element
// provider, the element provider with its properties and the four
// control-pattern providers. Every method checks its child argument, asks
// the neutral half (jx_accessible.h) and turns the answer into result
// codes, texts and values of the object model.
//
// Threads: clients call on the window thread; the count is atomic (the
// node drops its reference on the pre-render thread). A pattern provider
// reaches its owner through a link that the owner clears when it goes; the
// provider then answers as without an owner.
#ifndef JX_WINACCESSIBLE_H
#define JX_WINACCESSIBLE_H

#include "basic/jx_lock.h"
#include "port/jx_port_oleacc.h"
#include "scenegraph/jx_accessible.h"

class Jx_WinAccessible;

// The owner link of a pattern provider.
class Jx_PatternOwnerLink {
 public:
  // The owner with one reference the caller releases, or null.
  Jx_WinAccessible* Lock();
  void Clear();
  explicit Jx_PatternOwnerLink(Jx_WinAccessible* owner) : m_pOwner(owner) {}

 private:
  Jx_Mutex m_Lock;
  Jx_WinAccessible* m_pOwner JX_GUARDED_BY(m_Lock);
};

class Jx_WinAccessible : public Jx_Accessible,
                         public IAccessible,
                         public IAccessibleEx,
                         public IRawElementProviderSimple,
                         public IServiceProvider,
                         public IEnumVARIANT,
                         public IJxAccessibleText {
 public:
  explicit Jx_WinAccessible(Jx_SGNode* node);
  // An enumeration clone over origin's node, at the given position.
  Jx_WinAccessible(Jx_WinAccessible* origin, int32_t position);

  using Jx_Accessible::operator new;
  using Jx_Accessible::operator delete;

  long GetAccessibleInterface(Jx_PortWnd* hwnd, IAccessible** out) override;
  int NotifyEvent(unsigned long event, int child) override;

  virtual bool HasHostProvider() { return false; }
  virtual bool IsPatternProviderSupported(int32_t pattern);
  virtual Jx_PortWnd* GetHostWindow() { return nullptr; }
  virtual void GetHostProvider(Jx_PortWnd*, IRawElementProviderSimple**) {}
  virtual void _GetElementPropertyValue(int32_t property, VARIANT* out);
  // The provider of a pattern with one reference for the caller (made on
  // the first request; this object keeps one); null for other ids.
  virtual IUnknown* GetPatternObject(int32_t pattern);

  // The id under which the object raised events; -1 before the first.
  int64_t GetObjectId() const { return m_nObjectId; }
  // The IAccessible of an object made by the agent.
  static IAccessible* Interface(Jx_Accessible* acc) { return static_cast<Jx_WinAccessible*>(acc); }

  // ---- IUnknown (every interface)
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // ---- IDispatch: not implemented
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t* argError) override;

  // ---- IAccessible
  HRESULT get_accParent(IDispatch** parent) override;
  HRESULT get_accChildCount(int32_t* count) override;
  HRESULT get_accChild(VARIANT child, IDispatch** out) override;
  HRESULT get_accName(VARIANT child, BSTR* out) override;
  HRESULT get_accValue(VARIANT child, BSTR* out) override;
  HRESULT get_accDescription(VARIANT child, BSTR* out) override;
  HRESULT get_accRole(VARIANT child, VARIANT* out) override;
  HRESULT get_accState(VARIANT child, VARIANT* out) override;
  HRESULT get_accHelp(VARIANT child, BSTR* out) override;
  HRESULT get_accHelpTopic(BSTR* helpFile, VARIANT child, int32_t* topic) override;
  HRESULT get_accKeyboardShortcut(VARIANT child, BSTR* out) override;
  HRESULT get_accFocus(VARIANT* out) override;
  HRESULT get_accSelection(VARIANT* out) override;
  HRESULT get_accDefaultAction(VARIANT child, BSTR* out) override;
  HRESULT accSelect(int32_t flags, VARIANT child) override;
  HRESULT accLocation(int32_t* left, int32_t* top, int32_t* width, int32_t* height, VARIANT child) override;
  HRESULT accNavigate(int32_t direction, VARIANT start, VARIANT* out) override;
  HRESULT accHitTest(int32_t x, int32_t y, VARIANT* out) override;
  HRESULT accDoDefaultAction(VARIANT child) override;
  HRESULT put_accName(VARIANT child, BSTR name) override;
  HRESULT put_accValue(VARIANT child, BSTR value) override;

  // ---- IEnumVARIANT
  HRESULT Next(uint32_t count, VARIANT* out, uint32_t* fetched) override;
  HRESULT Skip(uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumVARIANT** out) override;

  // ---- IServiceProvider
  HRESULT QueryService(REFIID service, REFIID iid, void** out) override;

  // ---- IAccessibleEx
  HRESULT GetObjectForChild(int32_t child, IAccessibleEx** out) override;
  HRESULT GetIAccessiblePair(IAccessible** out, int32_t* child) override;
  HRESULT GetRuntimeId(SAFEARRAY** out) override;
  HRESULT ConvertReturnedElement(IRawElementProviderSimple* element, IAccessibleEx** out) override;

  // ---- IRawElementProviderSimple
  HRESULT get_ProviderOptions(int32_t* out) override;
  HRESULT GetPatternProvider(int32_t pattern, IUnknown** out) override;
  HRESULT GetPropertyValue(int32_t property, VARIANT* out) override;
  HRESULT get_HostRawElementProvider(IRawElementProviderSimple** out) override;

  // ---- IJxAccessibleText (input nodes)
  HRESULT GetText(BSTR* text) override;
  HRESULT GetCaret(int32_t* caret) override;
  HRESULT GetSelection(int32_t* start, int32_t* end) override;
  HRESULT SetSelection(int32_t start, int32_t end) override;

 protected:
  ~Jx_WinAccessible() override;

 private:
  // Whether the node is an input node (the edit interface is offered).
  bool IsInput();
  // A text answer into a new BSTR.
  HRESULT TextAnswer(VARIANT child, BSTR* out, int (Jx_Accessible::*method)(int, Jx_XString&));
  // A number answer into a VT_I4.
  HRESULT NumberAnswer(VARIANT child, VARIANT* out, int (Jx_Accessible::*method)(int, int*));

  std::atomic<int32_t> m_nPosition{0};
  int64_t m_nObjectId = -1;
  // The pattern providers, made on first request, and their owner links.
  Jx_Mutex m_PatternLock;
  IUnknown* m_pWindowPattern JX_GUARDED_BY(m_PatternLock) = nullptr;
  IUnknown* m_pValuePattern JX_GUARDED_BY(m_PatternLock) = nullptr;
  IUnknown* m_pTogglePattern JX_GUARDED_BY(m_PatternLock) = nullptr;
  IUnknown* m_pSelectionItemPattern JX_GUARDED_BY(m_PatternLock) = nullptr;
  Jx_PatternOwnerLink* m_pWindowLink JX_GUARDED_BY(m_PatternLock) = nullptr;
  Jx_PatternOwnerLink* m_pValueLink JX_GUARDED_BY(m_PatternLock) = nullptr;
  Jx_PatternOwnerLink* m_pToggleLink JX_GUARDED_BY(m_PatternLock) = nullptr;
  Jx_PatternOwnerLink* m_pSelectionItemLink JX_GUARDED_BY(m_PatternLock) = nullptr;
};

// The window's answer to an object request (WM_GETOBJECT): 0 for none;
// *useDefault set when the default procedure must answer instead.
int64_t JxSGAnswerGetObject(Jx_SGWindowLink* window, Jx_PortWnd* hwnd, uint64_t wParam, int64_t lParam,
                            bool* useDefault);

#endif  // JX_WINACCESSIBLE_H
