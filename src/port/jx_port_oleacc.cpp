/*
 * Defines accessibility interface ids, forwards accessibility events to one process-wide sink, and
 * carries an IAccessible pointer through an integer message result. The sink and its context are
 * set and read as a pair under g_SinkLock. LresultFromObject and JxPortAccessibleFromResult are
 * inverses that hand over a single reference.
 */
#include "port/jx_port_oleacc.h"

#include "basic/jx_lock.h"

const IID IID_IAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IServiceProvider = {0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
const IID IID_IAccessibleEx = {0xF8B80ADA, 0x2C44, 0x48D0, {0x89, 0xBE, 0x5F, 0xF2, 0x3C, 0x9C, 0xD8, 0x75}};
const IID IID_IRawElementProviderSimple = {0xD6DD68D1, 0x86FD, 0x4332, {0x86, 0x66, 0x9A, 0xBE, 0xDE, 0xA2, 0xD2, 0x4C}};
const IID IID_IValueProvider = {0xC7935180, 0x6FB3, 0x4201, {0xB1, 0x74, 0x7D, 0xF7, 0x3A, 0xDB, 0xF6, 0x4A}};
const IID IID_IWindowProvider = {0x987DF77B, 0xDB06, 0x4D77, {0x8F, 0x8A, 0x86, 0xA9, 0xC3, 0xBB, 0x90, 0xB9}};
const IID IID_ISelectionItemProvider = {0x2ACAD808, 0xB2D4, 0x452D, {0xA4, 0x07, 0x91, 0xFF, 0x1A, 0xD1, 0x67, 0xB2}};
const IID IID_IToggleProvider = {0x56D00BD0, 0xC4F4, 0x433C, {0xA8, 0x36, 0x1A, 0x52, 0xA5, 0x7E, 0x08, 0x92}};
const IID IID_IJxAccessibleText = {0x4A584154, 0x0001, 0x4D2A, {0x9C, 0x61, 0x6A, 0x78, 0x74, 0x65, 0x78, 0x74}};

namespace {

Jx_Mutex g_SinkLock;
Jx_PortWinEventSink g_sink JX_GUARDED_BY(g_SinkLock) = nullptr;
void* g_sinkContext JX_GUARDED_BY(g_SinkLock) = nullptr;

}  // namespace

void JxPortSetWinEventSink(Jx_PortWinEventSink sink, void* context) {
  // The new pair replaces the old one; a null sink turns events off.
  Jx_MutexLock lock(g_SinkLock);
  g_sink = sink;
  g_sinkContext = context;
}

void NotifyWinEvent(uint32_t event, Jx_PortWnd* hwnd, int32_t object, int32_t child) {
  Jx_PortWinEventSink sink;
  void* context;
  {
    Jx_MutexLock lock(g_SinkLock);
    sink = g_sink;
    context = g_sinkContext;
  }
  // Called from copies, outside the lock, so a sink may raise events or replace itself without
  // deadlock. A sink being replaced on another thread can therefore still get a call with its old
  // context.
  if (sink) sink(context, event, hwnd, object, child);
}

int64_t LresultFromObject(REFIID iid, uint64_t, IUnknown* object) {
  if (!object) return 0;
  if (iid != IID_IAccessible) {
    // The caller's reference is taken over even when the interface is refused, so the caller must
    // not release it again.
    object->Release();
    return 0;
  }
  // The cast adjusts nothing and queries nothing: object must already be an IAccessible pointer.
  // Its reference travels inside the result.
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<IAccessible*>(static_cast<void*>(object))));
}

IAccessible* JxPortAccessibleFromResult(int64_t result) {
  // Adds no reference, so the receiver owns the one carried and should decode a result once; 0
  // gives null.
  return reinterpret_cast<IAccessible*>(static_cast<intptr_t>(result));
}
