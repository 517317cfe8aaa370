// The element-provider side of the accessible object: the extension door,
// the element properties and the four control-pattern providers.
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "scenegraph/jx_winaccessible.h"

namespace {

// The owner with a reference for the scope of one provider call.
class OwnerRef {
 public:
  // Lock gives null or a pointer that already carries a reference, so the destructor releases only
  // what was really taken.
  explicit OwnerRef(Jx_PatternOwnerLink& link) : m_pOwner(link.Lock()) {}
  ~OwnerRef() {
    if (m_pOwner) m_pOwner->Release();
  }
  OwnerRef(const OwnerRef&) = delete;
  OwnerRef& operator=(const OwnerRef&) = delete;
  Jx_WinAccessible* operator->() const { return m_pOwner; }
  // Stricter than get(): the owner object can outlive its node, and only this test notices that.
  // Callers that use get() leave that case to the method they call.
  explicit operator bool() const { return m_pOwner && m_pOwner->HasNode(); }
  Jx_WinAccessible* get() const { return m_pOwner; }

 private:
  Jx_WinAccessible* m_pOwner;
};

// Base of the pattern providers: a COM object of its own, which a client may keep after the
// accessible object is gone. It therefore holds no reference to its owner but a link that the
// owner's destructor clears; calls made later find no owner and still return S_OK.
template <class I>
class PatternT : public Jx_ComObjectT<I> {
 public:
  PatternT(Jx_WinAccessible* owner, const IID& iid) : Jx_ComObjectT<I>(&iid), m_Link(owner) {}
  Jx_PatternOwnerLink& Link() { return m_Link; }

 protected:
  Jx_PatternOwnerLink m_Link;
};

VARIANT I4(int32_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

class ValueProvider : public PatternT<IValueProvider> {
 public:
  explicit ValueProvider(Jx_WinAccessible* owner) : PatternT(owner, IID_IValueProvider) {}
  HRESULT SetValue(const OLECHAR* value) override {
    OwnerRef owner(m_Link);
    if (owner.get()) owner->put_accValue(I4(0), const_cast<OLECHAR*>(value));
    return S_OK;
  }
  HRESULT get_Value(BSTR* out) override {
    if (!out) return S_OK;
    *out = nullptr;
    OwnerRef owner(m_Link);
    // Child 0 is the object itself. The BSTR allocated by get_accValue passes to the caller; when
    // it gives none, the string stays null and the result is still S_OK.
    if (owner.get()) owner->get_accValue(I4(0), out);
    return S_OK;
  }
  HRESULT get_IsReadOnly(int32_t* out) override {
    if (!out) return S_OK;
    OwnerRef owner(m_Link);
    *out = owner ? owner->GetStateEx(0x40) : 0;
    return S_OK;
  }
};

class WindowProvider : public PatternT<IWindowProvider> {
 public:
  explicit WindowProvider(Jx_WinAccessible* owner) : PatternT(owner, IID_IWindowProvider) {}
  HRESULT SetVisualState(int32_t state) override {
    // Indexed by WindowVisualState, whose order is normal, maximized, minimized: state 1 sends
    // command 3 and state 2 sends command 2. The range test below keeps the index inside the
    // table.
    static const int kCommands[] = {1, 3, 2};
    OwnerRef owner(m_Link);
    if (owner && owner->GetWindow() && state >= 0 && state <= 2)
      owner->GetWindow()->AccessibleSysCommand(kCommands[state]);
    return S_OK;
  }
  HRESULT Close() override {
    OwnerRef owner(m_Link);
    if (owner && owner->GetWindow()) owner->GetWindow()->AccessibleCloseWindow();
    return S_OK;
  }
  HRESULT WaitForInputIdle(int32_t, int32_t* out) override { return Set(out, 1); }
  HRESULT get_CanMaximize(int32_t* out) override { return Set(out, 1); }
  HRESULT get_CanMinimize(int32_t* out) override { return Set(out, 1); }
  HRESULT get_IsModal(int32_t* out) override { return Set(out, 0); }
  HRESULT get_WindowVisualState(int32_t* out) override {
    OwnerRef owner(m_Link);
    if (!out || !owner || !owner->GetWindow()) return S_OK;
    // These numbers are not those of kCommands: minimized is set with 2 but read back as 6, normal
    // is set with 1 but read as 9; maximized alone is 3 both ways.
    switch (owner->GetWindow()->AccessibleShowCommand()) {
      case 3: *out = WindowVisualState_Maximized; break;
      case 6: *out = WindowVisualState_Minimized; break;
      case 9: *out = WindowVisualState_Normal; break;
      default: break;
    }
    return S_OK;
  }
  HRESULT get_WindowInteractionState(int32_t* out) override { return Set(out, 0); }
  HRESULT get_IsTopmost(int32_t* out) override { return Set(out, 0); }

 private:
  static HRESULT Set(int32_t* out, int32_t value) {
    if (out) *out = value;
    return S_OK;
  }
};

class SelectionItemProvider : public PatternT<ISelectionItemProvider> {
 public:
  explicit SelectionItemProvider(Jx_WinAccessible* owner) : PatternT(owner, IID_ISelectionItemProvider) {}
  HRESULT Select() override { return S_OK; }
  HRESULT AddToSelection() override { return S_OK; }
  HRESULT RemoveFromSelection() override { return S_OK; }
  HRESULT get_IsSelected(int32_t* out) override {
    if (!out) return S_OK;
    OwnerRef owner(m_Link);
    *out = owner && owner->GetStateEx(2) ? -1 : 0;
    return S_OK;
  }
  HRESULT get_SelectionContainer(IRawElementProviderSimple**) override { return S_OK; }
};

class ToggleProvider : public PatternT<IToggleProvider> {
 public:
  explicit ToggleProvider(Jx_WinAccessible* owner) : PatternT(owner, IID_IToggleProvider) {}
  HRESULT Toggle() override {
    OwnerRef owner(m_Link);
    // The new value is the opposite of the current state, sent as text: with GetStateEx(2)
    // non-zero the control gets "false", otherwise "true".
    if (owner) owner->SetControlValue(owner->GetStateEx(2) ? u"false" : u"true");
    return S_OK;
  }
  HRESULT get_ToggleState(int32_t* out) override {
    if (!out) return S_OK;
    OwnerRef owner(m_Link);
    *out = owner && owner->GetStateEx(2) ? ToggleState_On : ToggleState_Off;
    return S_OK;
  }
};

// Control types, as GetNodeUIAType returns them, that offer the selection-item pattern. The toggle
// pattern belongs to 50002, which is absent here, so no type offers both.
bool IsSelectionItemType(long type) {
  switch (type) {
    case 50007:
    case 50011:
    case 50013:
    case 50019:
    case 50024:
    case 50029: return true;
    default: return false;
  }
}

// The length is passed on its own, so a zero character inside the text does not cut it short. The
// string belongs to the VARIANT, and whoever receives that must clear it.
void SetBstr(VARIANT* out, const Jx_XString& text) {
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(text.GetData(), static_cast<uint32_t>(text.GetLength()));
}

void SetBool(VARIANT* out, bool value) {
  out->vt = VT_BOOL;
  out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace

// The reference is taken under the same lock as Clear, so the owner's destructor cannot finish
// between the null test and TryAddRef. TryAddRef may refuse, which covers an owner whose last
// reference is gone but whose destructor has not reached Clear yet. A non-null result must be
// released; OwnerRef does so.
Jx_WinAccessible* Jx_PatternOwnerLink::Lock() {
  Jx_MutexLock lock(m_Lock);
  return m_pOwner && m_pOwner->TryAddRef() ? m_pOwner : nullptr;
}

void Jx_PatternOwnerLink::Clear() {
  Jx_MutexLock lock(m_Lock);
  m_pOwner = nullptr;
}

// ---- IAccessibleEx ---------------------------------------------------------------------

HRESULT Jx_WinAccessible::GetObjectForChild(int32_t, IAccessibleEx** out) {
  Jx_AccessibleGuard g(this, "GetObjectForChild");
  if (!g.node()) return S_FALSE;
  if (out) *out = nullptr;
  return S_OK;
}

HRESULT Jx_WinAccessible::GetIAccessiblePair(IAccessible** out, int32_t* child) {
  Jx_AccessibleGuard g(this, "GetIAccessiblePair");
  if (!g.node()) return S_FALSE;
  if (out) {
    AddRef();
    *out = this;
  }
  if (child) *child = 0;
  return S_OK;
}

HRESULT Jx_WinAccessible::GetRuntimeId(SAFEARRAY** out) {
  Jx_AccessibleGuard g(this, "GetRuntimeId");
  if (!g.node()) return S_FALSE;
  if (out) *out = nullptr;
  return S_OK;
}

HRESULT Jx_WinAccessible::ConvertReturnedElement(IRawElementProviderSimple*, IAccessibleEx** out) {
  Jx_AccessibleGuard g(this, "ConvertReturnedElement");
  if (!g.node()) return S_FALSE;
  if (out) *out = nullptr;
  return S_OK;
}

// ---- IRawElementProviderSimple ---------------------------------------------------------

HRESULT Jx_WinAccessible::get_ProviderOptions(int32_t* out) {
  if (out) *out = ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading;
  return S_OK;
}

HRESULT Jx_WinAccessible::GetPatternProvider(int32_t pattern, IUnknown** out) {
  {
    // The guard ends with this block, before the pattern lock is taken, so the two are not held
    // together here. The node may go in between; IsPatternProviderSupported looks at it afresh.
    Jx_AccessibleGuard g(this, "GetPatternProvider");
    if (!g.node()) return S_FALSE;
  }
  if (!out) return S_OK;
  *out = IsPatternProviderSupported(pattern) ? GetPatternObject(pattern) : nullptr;
  return S_OK;
}

HRESULT Jx_WinAccessible::GetPropertyValue(int32_t property, VARIANT* out) {
  {
    Jx_AccessibleGuard g(this, "GetPropertyValue");
    if (!g.node()) return S_FALSE;
  }
  if (out) _GetElementPropertyValue(property, out);
  return S_OK;
}

HRESULT Jx_WinAccessible::get_HostRawElementProvider(IRawElementProviderSimple** out) {
  if (HasHostProvider() && out) GetHostProvider(GetHostWindow(), out);
  return S_OK;
}

bool Jx_WinAccessible::IsPatternProviderSupported(int32_t pattern) {
  // Copied out because the node may be used only under the guard, while the checks below run after
  // it has ended.
  int32_t type;
  {
    Jx_AccessibleGuard g(this, "IsPatternProviderSupported");
    Jx_SGNode* node = g.node();
    if (!node || !node->GetWindow() || node->GetWindow()->IsDestroying()) return false;
    type = node->GetNodeType();
  }
  switch (pattern) {
    // Either of the two type bits is enough: a type of 0x1004 passes by its 0x1000 bit.
    case UIA_ValuePatternId: return (type & 0x0001) || (type & 0x1000);
    case UIA_WindowPatternId: return IsRootChild() != 0;
    case UIA_SelectionItemPatternId: return IsSelectionItemType(GetNodeUIAType());
    case UIA_TogglePatternId: return GetNodeUIAType() == 50002;
    default: return false;
  }
}

IUnknown* Jx_WinAccessible::GetPatternObject(int32_t pattern) {
  // Each provider is made on first request and then kept, and the lock makes two threads that ask
  // together share one object. The slot keeps the reference from creation until the destructor
  // releases it; the AddRef at the end is the caller's own.
  Jx_MutexLock lock(m_PatternLock);
  IUnknown** slot = nullptr;
  Jx_PatternOwnerLink** link = nullptr;
  switch (pattern) {
    case UIA_ValuePatternId: slot = &m_pValuePattern, link = &m_pValueLink; break;
    case UIA_WindowPatternId: slot = &m_pWindowPattern, link = &m_pWindowLink; break;
    case UIA_SelectionItemPatternId: slot = &m_pSelectionItemPattern, link = &m_pSelectionItemLink; break;
    case UIA_TogglePatternId: slot = &m_pTogglePattern, link = &m_pToggleLink; break;
    default: return nullptr;
  }
  if (!*slot) {
    // Generic because the link sits in a different PatternT for each interface and cannot be
    // reached through the IUnknown slot. The link pointer points into the provider and is valid
    // only while the slot holds its reference.
    auto make = [slot, link](auto* provider) {
      if (!provider) return;
      *slot = provider;
      *link = &provider->Link();
    };
    switch (pattern) {
      case UIA_ValuePatternId: make(new (std::nothrow) ValueProvider(this)); break;
      case UIA_WindowPatternId: make(new (std::nothrow) WindowProvider(this)); break;
      case UIA_SelectionItemPatternId: make(new (std::nothrow) SelectionItemProvider(this)); break;
      default: make(new (std::nothrow) ToggleProvider(this)); break;
    }
    if (!*slot) return nullptr;
  }
  (*slot)->AddRef();
  return *slot;
}

void Jx_WinAccessible::_GetElementPropertyValue(int32_t property, VARIANT* out) {
  // Set to empty first: a gone node, an unknown property or a getter that fails then leaves
  // VT_EMPTY, which UI Automation takes as no answer from this provider.
  VariantInit(out);
  {
    Jx_AccessibleGuard g(this, "_GetElementPropertyValue");
    if (!g.node()) return;
  }
  Jx_XString text;
  switch (property) {
    case UIA_ControlTypePropertyId:
      if (IsAccessibleDisable()) *out = I4(static_cast<int32_t>(GetNodeUIAType()));
      break;
    case UIA_NamePropertyId:
      if (GetAccessibleName(-1, text) >= 0) SetBstr(out, text);
      break;
    case UIA_AutomationIdPropertyId:
      if (GetAccessibleID(-1, text) >= 0) SetBstr(out, text);
      break;
    case UIA_ClassNamePropertyId:
      text = GetClassName();
      if (!text.IsEmpty()) SetBstr(out, text);
      break;
    case UIA_IsControlElementPropertyId: SetBool(out, GetAccessibleIsControl(-1) != 0); break;
    case UIA_IsContentElementPropertyId: SetBool(out, GetAccessibleIsContent(-1) != 0); break;
    case UIA_IsOffscreenPropertyId:
      // Only a definite 1 is reported; other results leave the answer empty instead of false.
      if (IsOffscreen() == 1) SetBool(out, true);
      break;
    case UIA_FrameworkIdPropertyId: SetBstr(out, u"drovana"); break;
    case UIA_IsValuePatternAvailablePropertyId: SetBool(out, false); break;
    case UIA_ValueValuePropertyId:
      if (GetAccessibleValue(-1, text) >= 0) SetBstr(out, text);
      break;
    default: break;
  }
}
