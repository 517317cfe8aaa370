// The tagged window-message parameter and the message-target base.
#include "basic/jx_wndmsgparam.h"

namespace {

// Adds the reference that Clear later drops; the kinds handled in the two switches must match.
// Empty and plain-value parameters own nothing and fall to the default.
void Hold(int32_t kind, void* value) {
  if (!value) return;
  switch (kind) {
    case JX_WMP_STRING: Jx_XStrHeap::AddRef(static_cast<Jx_XStrHeap*>(value)); break;
    case JX_WMP_BUFFER: Jx_BuffHeap::AddRef(static_cast<Jx_BuffHeap*>(value)); break;
    case JX_WMP_OBJECT: Jx_Object::AddRef(static_cast<Jx_Object*>(value)); break;
    default: break;
  }
}

}  // namespace

Jx_WndMsgParam::Jx_WndMsgParam(const Jx_WndMsgParam& other) : m_nKind(other.m_nKind), m_pValue(other.m_pValue) {
  Hold(m_nKind, m_pValue);
}

Jx_WndMsgParam& Jx_WndMsgParam::operator=(const Jx_WndMsgParam& other) {
  if (this == &other) return *this;
  Hold(other.m_nKind, other.m_pValue);  // before Clear: other may be held only through this
  // Both fields are read before Clear, because releasing the old item may destroy the object that
  // contains other.
  const int32_t kind = other.m_nKind;
  void* value = other.m_pValue;
  Clear();
  m_nKind = kind;
  m_pValue = value;
  return *this;
}

void Jx_WndMsgParam::Clear() {
  // The fields are emptied before the release: if that destroys an object whose destructor reaches
  // this parameter, it finds it empty and cannot release twice.
  const int32_t kind = m_nKind;
  void* value = m_pValue;
  m_nKind = JX_WMP_EMPTY;
  m_pValue = nullptr;
  if (!value) return;
  switch (kind) {
    case JX_WMP_STRING: Jx_XStrHeap::Release(static_cast<Jx_XStrHeap*>(value)); break;
    case JX_WMP_BUFFER: Jx_BuffHeap::Release(static_cast<Jx_BuffHeap*>(value)); break;
    case JX_WMP_OBJECT: Jx_Object::Release(static_cast<Jx_Object*>(value)); break;
    default: break;
  }
}

void Jx_WndMsgParam::SetValue(int64_t value) {
  // The value shares storage with the pointer, so the old reference must be dropped before the
  // value overwrites it.
  Clear();
  m_nKind = JX_WMP_VALUE;
  m_nValue = value;
}

void Jx_WndMsgParam::SetString(const Jx_XString& text) {
  // The reference is added before Clear because the text may share the very block held here,
  // perhaps through its last reference. SetBuffer and SetObject keep the same order.
  Jx_XStrHeap::AddRef(text.GetHeap());
  Clear();
  m_nKind = JX_WMP_STRING;
  m_pValue = text.GetHeap();
}

void Jx_WndMsgParam::SetBuffer(const Jx_Buffer& buffer) {
  Jx_BuffHeap::AddRef(buffer.GetHeap());
  Clear();
  m_nKind = JX_WMP_BUFFER;
  m_pValue = buffer.GetHeap();
}

void Jx_WndMsgParam::SetObject(Jx_Object* object) {
  Jx_Object::AddRef(object);
  Clear();
  m_nKind = JX_WMP_OBJECT;
  m_pValue = object;
}

Jx_XString Jx_WndMsgParam::GetString() const {
  if (m_nKind != JX_WMP_STRING || !m_pValue) return {};
  auto* h = static_cast<Jx_XStrHeap*>(m_pValue);
  // This reference belongs to the returned string, which adopts it; the parameter keeps its own.
  Jx_XStrHeap::AddRef(h);
  return Jx_XString::Adopt(h);
}

Jx_Buffer Jx_WndMsgParam::GetBuffer() const {
  if (m_nKind != JX_WMP_BUFFER || !m_pValue) return {};
  auto* h = static_cast<Jx_BuffHeap*>(m_pValue);
  Jx_BuffHeap::AddRef(h);
  return Jx_Buffer::Adopt(h);
}

// Both parameters are copies, so clearing them leaves the sender's references alone. An override
// that keeps an item beyond the call needs its own reference.
int Jx_WndMsgTarget::WindowMessageProc(unsigned, Jx_WndMsgParam p1, Jx_WndMsgParam p2) {
  p1.Clear();
  p2.Clear();
  return 0;
}
