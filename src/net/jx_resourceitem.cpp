/*
 * Turns the steps of a load into an item's final state and into messages for its sink, and keeps
 * the named table of shared items. A step that ends a managed asynchronous load claims the end and
 * settles the state under the manager's lock, queues its message there, and delivers it after
 * leaving the lock. A synchronous load sets an event instead of sending a message. The manager's
 * table uses the same lock, and a request for a loaded name is answered by copying that item and
 * completing the copy at once.
 */
#include "net/jx_resourceitem.h"

#include "net/jx_jobqueue.h"

// The item keeps the whole value while m_Data keeps the low byte, so tests of m_nKind here mask
// with 0xFF: 0x104 counts as a dataset (4).
void Jx_ResourceItem::SetKind(int kind) {
  m_nKind = kind;
  m_Data.SetKind(kind);
}

// Name, state and status are not carried over; the caller completes the copy itself, as Request
// does.
int Jx_ResourceItem::CopyFrom(const Jx_ResourceItem* other) {
  if (!other) return -1;
  SetKind(other->m_nKind);
  m_nResultForm = other->m_nResultForm;
  // The loaded text of the other item: it keeps its own copy.
  Jx_XString text;
  const_cast<Jx_ResourceItem*>(other)->m_Data.GetResultText(text, 0);
  if (!text.IsEmpty()) m_Data.AppendResultText(text);
  return 0;
}

// The count returned is in bytes, not characters: a text of one "é" gives 2. `out` is emptied
// first, so an empty result leaves no old bytes in it.
int Jx_ResourceItem::GetResultBuffer(Jx_Buffer& out, int clear) {
  out.Empty();
  Jx_XString text;
  m_Data.GetResultText(text, clear);
  if (text.IsEmpty()) return 0;
  const Jx_AString utf8 = Jx_AString::FromXStr(text);
  out.SetData(utf8.GetData(), utf8.GetLength());
  return out.GetLength();
}

uint64_t Jx_ResourceItem::Queue(unsigned message, intptr_t value) {
  if (!m_pSink || !m_pSink->IsAlive()) return 0;
  return m_pSink->QueueLoadMessage(message, value, this);
}

int Jx_ResourceItem::Deliver(uint64_t ticket) { return ticket && m_pSink ? m_pSink->DeliverLoadMessages(ticket) : 0; }

int Jx_ResourceItem::Post(unsigned message, intptr_t value) { return Deliver(Queue(message, value)); }

// True does not prove that the state is now `to`: from -1 with `to` 1 the state stays -1 and the
// answer is still true. A failed exchange reloads `current`, so a cancel stored meanwhile is seen
// on the next round.
bool Jx_ResourceItem::AdvanceState(int to) {
  int32_t current = m_nState.load();
  for (;;) {
    if (current == JX_RESITEM_CANCELED) return false;
    const int32_t next = current == JX_RESITEM_FAILED && to != JX_RESITEM_CANCELED ? current : to;
    if (m_nState.compare_exchange_weak(current, next)) return true;
  }
}

int Jx_ResourceItem::OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& body) {
  // Images and buffers keep their own object of the bytes, not text.
  if ((m_nKind & 0xFF) != JX_RESKIND_IMAGE && (m_nKind & 0xFF) != JX_RESKIND_BUFFER) {
    // Decoding runs before the end is claimed and outside the manager's lock, so a corrupt body
    // can still claim the end as a failure through OnError.
    const int r = m_Data.OnComplete(body, request && request->gzip, request ? request->postData : Jx_XString(),
                                    request ? request->protocol : nullptr);
    // A body that cannot be decoded fails the load; nothing of it is kept.
    if (r == JX_RECV_FAILED)
      return OnError(request, 10499, Jx_XString::Format(u"(%u) %s\n", 10499u, u"the body cannot be decoded"));
  }
  if (!request || !request->manager) {
    if (!ClaimEnd()) return 0;
    m_nState.store(JX_RESITEM_LOADED);
    return Post(JX_WM_LOAD_COMPLETE, 0);
  }
  if (request->synchronous) {
    {
      // A cancel that comes after this must not touch what the caller,
      // woken now, reads of the item.
      Jx_AutoLock lock(request->manager->GetLock());
      // The result is ignored on purpose: if a cancel has claimed the end, its code and text stay,
      // and the caller must be woken either way. The state is left as it was.
      ClaimEnd();
    }
    if (request->completion) request->completion->Set();
    return 0;
  }
  bool askTrust = false;
  uint64_t ticket = 0;
  {
    Jx_AutoLock lock(request->manager->GetLock());
    if (!ClaimEnd() || !AdvanceState(JX_RESITEM_LOADED)) return 0;
    if (!m_pSink || !m_pSink->IsAlive()) return 0;
    const bool untrusted = request->privateCert == 1 && (m_nKind & 0xFF) != JX_RESKIND_IMAGE &&
                           !m_pSink->IsTrustPrivateCert(m_Name, request->thumbprint);
    // During start-up no question is sent; the sink gets the request, with its certificate
    // findings, through SetModuleData. Only a string item passes its text, and clear 0 leaves that
    // text in the item.
    if (m_pSink->IsStartupDone()) {
      askTrust = untrusted;
    } else {
      Jx_XString text;
      if ((m_nKind & 0xFF) == JX_RESKIND_STRING) m_Data.GetResultText(text, 0);
      m_pSink->SetModuleData(m_Name, text, 1, request);
    }
    if (!askTrust) ticket = Queue(JX_WM_LOAD_COMPLETE, 0);
  }
  // The UI thread takes the manager's lock to make items: ask it only after
  // leaving the lock, or both would wait for each other. The completion
  // has claimed the end already, so a cancel meanwhile changes nothing.
  if (askTrust) {
    m_pSink->SendLoadMessage(JX_WM_UNTRUSTED_PRIVATE_CERT, 0, this);
    Jx_AutoLock lock(request->manager->GetLock());
    // The handler's answer shows only in the state, which it may have set to canceled; then no
    // completion message follows. The message takes its place in the order here, not before the
    // question.
    if (m_nState == JX_RESITEM_CANCELED) return 0;
    ticket = Queue(JX_WM_LOAD_COMPLETE, 0);
  }
  return Deliver(ticket);
}

int Jx_ResourceItem::OnError(Jx_ItemLoadLink* request, int code, const Jx_XString& text) {
  if (!request || !request->manager) {
    if (!ClaimEnd()) return 0;
    m_nStatusCode = code;
    m_StatusText = text;
    m_nState.store(JX_RESITEM_FAILED);
    return Post(JX_WM_LOAD_ERROR, code);
  }
  Jx_AutoLock lock(request->manager->GetLock());
  if (!ClaimEnd() || !AdvanceState(JX_RESITEM_FAILED)) return 0;
  m_nStatusCode = code;
  m_StatusText = text;
  if (request->synchronous) {
    // The lock is left before the event is set, so the woken caller does not run into it. Unlike a
    // synchronous completion or cancel, a failure does change the state.
    lock.Unlock();
    if (request->completion) request->completion->Set();
    return 0;
  }
  if (!m_pSink || !m_pSink->IsAlive()) return 0;
  // A certificate finding goes with the failure: the start decides on it.
  if (!m_pSink->IsStartupDone()) m_pSink->SetModuleData(m_Name, Jx_XString(), 0, request);
  const uint64_t ticket = Queue(JX_WM_LOAD_ERROR, code);
  lock.Unlock();
  return Deliver(ticket);
}

int Jx_ResourceItem::OnCancel(Jx_ItemLoadLink* request, int code, const Jx_XString& text) {
  Jx_AutoLock lock(request && request->manager ? &request->manager->GetLock() : nullptr);
  if (request && request->synchronous) {
    // The caller handles the item, whose state stays; a cancel after the
    // load ended leaves the outcome the caller reads.
    if (ClaimEnd()) {
      m_nStatusCode = code;
      m_StatusText = text;
    }
    lock.Unlock();
    // The event is set even when the claim was lost, so the caller does not stay asleep.
    if (request->completion) request->completion->Set();
    return 0;
  }
  // A cancel that loses to a completion or a failure whose message is
  // posted writes nothing: the UI thread may be reading the outcome now.
  if (!ClaimEnd() || !AdvanceState(JX_RESITEM_CANCELED)) return 0;
  m_nStatusCode = code;
  m_StatusText = text;
  if (!m_pSink || !m_pSink->IsAlive()) return 0;
  if (!m_pSink->IsStartupDone()) m_pSink->SetModuleData(m_Name, Jx_XString(), 0, nullptr);
  const uint64_t ticket = Queue(JX_WM_LOAD_CANCELED, code);
  lock.Unlock();
  return Deliver(ticket);
}

// The flag is stored, not claimed, so this outcome overwrites an earlier one. Later steps then
// fail ClaimEnd, and OnPartial returns early. No message or event is sent.
void Jx_ResourceItem::FailOnCaller(Jx_ResourceManager* manager, int code, const Jx_XString& text) {
  Jx_AutoLock lock(manager ? &manager->GetLock() : nullptr);
  m_bEnded.store(true);
  m_nState.store(JX_RESITEM_FAILED);
  m_nStatusCode = code;
  m_StatusText = text;
}

int Jx_ResourceItem::OnPartial(Jx_ItemLoadLink* request, const Jx_Buffer& data) {
  Jx_AutoLock lock(request && request->manager ? &request->manager->GetLock() : nullptr);
  // Data that arrives after the load ended is not news.
  if (m_bEnded.load() || m_nState == JX_RESITEM_CANCELED) return 0;
  const int kind = m_nKind & 0xFF;
  if (kind == JX_RESKIND_DATASET || (kind == JX_RESKIND_UPLOAD && !data.IsEmpty())) {
    const int r = m_Data.OnPartial(data);
    // Both results mean the bytes now live in m_Data, so keeping the list would feed them in
    // twice. After JX_RECV_NOTHING the list must stay, since the next pass needs those bytes
    // again.
    if ((r == JX_RECV_DELIVERED || r == JX_RECV_TAKEN) && request && request->request) request->request->ClearData();
    if (r != JX_RECV_DELIVERED) return 0;
  }
  if (!AdvanceState(JX_RESITEM_PARTIAL)) return 0;
  // Upload progress shares the completion message and is told apart by its value: 4 here, 0 at the
  // real end.
  const uint64_t ticket =
      (m_nKind & 0xFF) == JX_RESKIND_UPLOAD ? Queue(JX_WM_LOAD_COMPLETE, 4) : Queue(JX_WM_LOAD_PARTIAL, 0);
  lock.Unlock();
  return Deliver(ticket);
}

// ---------------------------------------------------------------------------

void Jx_ResourceManager::ResetContent() {
  Jx_AutoLock lock(m_Lock);
  m_Items.RemoveAll();
}

// The new item starts with one use but is not in the table; AddItem enters it under the name set
// here.
int Jx_ResourceManager::MakeItem(const Jx_XString& name, Jx_ObjectPtrT<Jx_ResourceItem>& out) {
  Jx_AutoLock lock(m_Lock);
  out = CreateResourceItem();
  if (!out) return -1;
  out->m_nUseCount += 1;
  out->SetName(name);
  out->m_nState = JX_RESITEM_NEW;
  return 0;
}

// The first item of a name wins: a duplicate also returns 0, so 0 does not prove that this item
// was entered.
int Jx_ResourceManager::AddItem(Jx_ResourceItem* item) {
  if (!item) return -1;
  Jx_AutoLock lock(m_Lock);
  const Jx_XString name = item->GetName();
  if (m_Items.Lookup(name)) return 0;
  return m_Items.Add(name, Jx_ObjectPtrT<Jx_ResourceItem>(item)) >= 0 ? 0 : -1;
}

// The pointer is bare and the lock is left on return, so it stays good only while the table or
// another holder keeps the item.
Jx_ResourceItem* Jx_ResourceManager::GetItem(const Jx_XString& name) {
  Jx_AutoLock lock(m_Lock);
  auto* found = m_Items.Lookup(name);
  return found ? found->Get() : nullptr;
}

int Jx_ResourceManager::Request(const Jx_XString& name, Jx_ResourceItem* item) {
  if (!item) return -1;
  Jx_AutoLock lock(m_Lock);
  auto* found = m_Items.Lookup(name);
  if (!found) return -1;
  Jx_ObjectPtrT<Jx_ResourceItem> present = *found;
  const int state = present->m_nState;
  if (state == JX_RESITEM_LOADED) {
    present->m_nUseCount += 1;
    item->CopyFrom(present);
    item->OnComplete(nullptr, Jx_Buffer());
    return 0;
  }
  // States 0, 2 and 4 leave the entry in place. A failed or canceled one is taken out, because
  // AddItem would otherwise keep it in front of a fresh item of that name.
  if (state != JX_RESITEM_NEW && state != 2 && state != JX_RESITEM_PARTIAL) m_Items.Remove(name);
  return -1;
}

// A use count of 2 drops to 1 and the entry stays, unless `evenLoaded` meets a loaded item, which
// goes whatever its count. With `onlyUnloaded` a loaded item is refused before its count is
// touched.
int Jx_ResourceManager::Drop(const Jx_XString& name, bool evenLoaded, bool onlyUnloaded) {
  Jx_AutoLock lock(m_Lock);
  auto* found = m_Items.Lookup(name);
  if (!found) return -1;
  Jx_ResourceItem* item = found->Get();
  const bool loaded = item->m_nState == JX_RESITEM_LOADED;
  if (onlyUnloaded && loaded) return -1;
  item->Release(1);
  if (item->m_nUseCount <= 0 || (evenLoaded && loaded)) m_Items.Remove(name);
  return 0;
}

// The item is compared as well as the name, so a newer item entered under the same name is not
// removed by mistake.
int Jx_ResourceManager::RemoveEntry(const Jx_XString& name, const Jx_ResourceItem* item) {
  Jx_AutoLock lock(m_Lock);
  auto* found = m_Items.Lookup(name);
  if (!found || found->Get() != item) return 0;
  return m_Items.Remove(name);
}

int Jx_ResourceManager::ReleaseItem(const Jx_XString& name) { return Drop(name, false, false); }
int Jx_ResourceManager::ClearItem(const Jx_XString& name) { return Drop(name, true, false); }
int Jx_ResourceManager::CancelItem(const Jx_XString& name) { return Drop(name, false, true); }
