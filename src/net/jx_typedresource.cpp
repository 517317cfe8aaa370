/*
 * Turns a delivered body into the object an item holds: unpacked bytes, raw image bytes, or a
 * decoded picture or SVG document. Each OnComplete undoes gzip where the request is marked for it,
 * fills its object, and only then passes control to the base class, so the object is ready before
 * completion is reported. The image manager also keeps a list of released items under the
 * manager's lock. MakeZombieImage adds an item with one extra use, and afterwards either
 * ReviveImage takes it back or PurgeZombieImages drops it from the list and the resource table.
 */
#include "net/jx_typedresource.h"

#include <ctime>

#include "basic/jx_compress.h"

namespace {

bool HasLzssHead(const Jx_Buffer& b) {
  return b.GetLength() >= 2 && b.GetData()[0] == 0xFF && b.GetData()[1] == 0xAC;
}

// The gzip body undone when the response named that encoding; else shared.
Jx_Buffer Ungzip(const Jx_ItemLoadLink* request, const Jx_Buffer& data) {
  if (!request || !request->gzip) return data;
  Jx_Buffer out;
  // A failed decode gives an empty buffer, so half-decoded bytes never reach a holder.
  if (Jx_Compress::Decode(data, out) < 0) out.Empty();
  return out;
}

// The number at the start of the text (0 when none).
int Leading(const Jx_XString& text) { return static_cast<int>(StrToLongEx(text.GetData())); }

}  // namespace

// --- buffer ------------------------------------------------------------------

int Jx_BufferResourceItem::CopyFrom(const Jx_ResourceItem* other) {
  // The copy shares the holder instead of duplicating it, so bytes that one item's completion
  // stores are seen through both. The kind test looks at the low byte only, and any higher bits of
  // the other item's kind are not carried over.
  auto* from = dynamic_cast<const Jx_BufferResourceItem*>(other);
  if (!from || (other->GetKind() & 0xFF) != JX_RESKIND_BUFFER) return -1;
  SetKind(JX_RESKIND_BUFFER);
  m_pHolder = from->m_pHolder;
  return 0;
}

// Two layers can be undone in order: gzip first, as the request says, then LZSS, which is
// recognised from the first two bytes of the result. An empty body skips all this and leaves the
// holder as it was.
int Jx_BufferResourceItem::OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& data) {
  if (!m_pHolder || data.IsEmpty()) return Jx_ResourceItem::OnComplete(request, data);
  m_pHolder->SetName(GetName());
  Jx_Buffer work = Ungzip(request, data);
  if (!work.IsEmpty() && HasLzssHead(work)) {
    Jx_Buffer plain;
    if (Jx_Compress::DecodeLzss(work, plain) < 0) plain.Empty();
    work = plain;
  }
  m_pHolder->m_Buffer = work;
  // The base class gets the original buffer when neither layer applied, else the unpacked one,
  // which is empty if decoding failed.
  if ((!request || !request->gzip) && !HasLzssHead(data)) return Jx_ResourceItem::OnComplete(request, data);
  return Jx_ResourceItem::OnComplete(request, work);
}

// --- raw image -------------------------------------------------------------

int Jx_RawImageResourceItem::CopyFrom(const Jx_ResourceItem* other) {
  auto* from = dynamic_cast<const Jx_RawImageResourceItem*>(other);
  if (!from || (other->GetKind() & 0xFF) != JX_RESKIND_IMAGE) return -1;
  SetKind(JX_RESKIND_IMAGE);
  m_pHolder = from->m_pHolder;
  m_Bytes = from->m_Bytes;
  return 0;
}

int Jx_RawImageResourceItem::OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& data) {
  if (!m_pHolder || data.IsEmpty()) return Jx_ResourceItem::OnComplete(request, data);
  m_pHolder->SetName(GetName());
  m_Bytes = Ungzip(request, data);
  return Jx_ResourceItem::OnComplete(request, m_Bytes);
}

// --- decoded image -----------------------------------------------------------

bool JxImageUrlIsSvg(const Jx_XString& url) {
  // The query is cut off first, so "a.SVG?v=1" counts as SVG. The path must be longer than the
  // extension itself: ".svg" alone does not.
  const int q = url.Find(u'?');
  const Jx_XString path = q < 0 ? url : url.GetLeft(q);
  return path.GetLength() > 4 && path.GetRight(4).CompareNoCase(u".svg") == 0;
}

// Works in two steps, and a thumbnail value overrides what the view size set.
// "a.png?thumbnailsize=120x80" gives mode 1 at 120 by 80, "50%x40%" gives mode 2 at 50 and 40, and
// a single "50%" gives mode 2 with 50 for both. An address without a query keeps mode -1 and size
// 0.
Jx_ImageDecodeSize JxImageDecodeSize(const Jx_XString& url, const Jx_XString& viewMode, int viewWidth,
                                     int viewHeight) {
  Jx_ImageDecodeSize d;
  const int q = url.Find(u'?');
  if (q < 0) return d;
  if (url.Find(u"?size=") >= 1) {
    d.mode = viewMode.CompareNoCase(u"fit") == 0 ? 1 : viewMode.CompareNoCase(u"fixaspectratio") == 0 ? 2 : -1;
    d.width = viewWidth;
    d.height = viewHeight;
  }
  // The query up to a second "?", its key up to the first "=", the value
  // up to the next "=".
  Jx_XString query = url.GetMid(q + 1);
  const int q2 = query.Find(u'?');
  if (q2 >= 0) query = query.GetLeft(q2);
  const int eq = query.Find(u'=');
  if (eq < 0 || query.GetLeft(eq).CompareNoCase(u"thumbnailsize") != 0) return d;
  Jx_XString value = query.GetMid(eq + 1);
  const int eq2 = value.Find(u'=');
  if (eq2 >= 0) value = value.GetLeft(eq2);
  const int x = value.Find(u'x');
  if (x < 0) {
    if (value.Find(u'%') >= 0) {
      d.width = d.height = Leading(value);
      d.mode = 2;
    }
    return d;
  }
  const Jx_XString first = value.GetLeft(x), second = value.GetMid(x + 1);
  d.width = Leading(first);
  // A percentage width outside 1 to 99 becomes 0, but the height alone decides the mode:
  // "120%x40%" ends as mode 2 with width 0 and height 40.
  if (first.Find(u'%') >= 0 && (d.width < 1 || d.width > 99)) d.width = 0;
  d.height = Leading(second);
  if (second.Find(u'%') < 0) {
    d.mode = 1;
  } else if (d.height >= 1 && d.height <= 99) {
    d.mode = 2;
  } else {
    // A height percentage out of range discards the width too, so "50%x100%" gives mode 0 and no
    // size.
    d.mode = 0;
    d.width = d.height = 0;
  }
  return d;
}

int Jx_ImageResourceItem::CopyFrom(const Jx_ResourceItem* other) {
  auto* from = dynamic_cast<const Jx_ImageResourceItem*>(other);
  if (!from || (other->GetKind() & 0xFF) != JX_RESKIND_IMAGE) return -1;
  SetKind(JX_RESKIND_IMAGE);
  m_pImage = from->m_pImage;
  // The commands stay with the item they were given to.
  m_PendingCommands.RemoveAll();
  return 0;
}

int Jx_ImageResourceItem::Release(int n) {
  // Releasing more than is held takes off just the current count: with 2 uses, Release(3) adds -2
  // and returns 0.
  const int left = GetUseCount() - n;
  AddUse(left < 0 ? -GetUseCount() : -n);
  return GetUseCount();
}

int Jx_ImageResourceItem::OnComplete(Jx_ItemLoadLink* request, const Jx_Buffer& data) {
  if (!m_pImage || data.IsEmpty()) return Jx_ResourceItem::OnComplete(request, data);
  const Jx_XString url = GetName();
  const Jx_Buffer work = Ungzip(request, data);
  if (JxImageUrlIsSvg(url)) {
    Jx_ObjectPtrT<Jx_SvgDocument> svg(Jx_SvgDocument::Create(work.GetData(), static_cast<size_t>(work.GetLength())));
    double w = 0, h = 0;
    if (svg) svg->GetContainerSize(w, h);
    // A document without a size cannot be laid out: it is not kept.
    m_pImage->SetSvgDocument(svg && w > 0 && h > 0 ? svg.Get() : nullptr);
  }
  // Mode 2 goes to the ratio loader even when an SVG document was set. In the other modes the
  // bitmap loader runs only if the image holds no SVG document, so an SVG rejected for lack of a
  // size is still tried as a bitmap.
  const Jx_ImageDecodeSize size = JxImageDecodeSize(url, m_ViewMode, m_nViewWidth, m_nViewHeight);
  m_pImage->SetName(url);
  // A failed decode leaves the object without frames; the completion
  // handler reports what it holds.
  if (size.mode == 2)
    m_pImage->LoadImageRatio(work, size.width, size.height);
  else if (!m_pImage->GetSvgDocument())
    m_pImage->LoadImage(work, size.width, size.height, size.mode == 1 ? 1 : 0);
  return Jx_ResourceItem::OnComplete(request, request && request->gzip ? work : data);
}

// --- image manager -----------------------------------------------------------

Jx_ImageResourceManager::~Jx_ImageResourceManager() {
  Jx_AutoLock lock(GetLock());
  m_Zombies.RemoveAll();
}

Jx_ResourceItem* Jx_ImageResourceManager::GetItem(const Jx_XString& name) {
  Jx_AutoLock lock(GetLock());
  Jx_ResourceItem* item = Jx_ResourceManager::GetItem(name);
  auto* image = static_cast<Jx_ImageResourceItem*>(item);
  if (image && image->IsReleased()) ReviveImage(image);
  return item;
}

int Jx_ImageResourceManager::MakeImageItem(const Jx_XString& name, Jx_ObjectPtrT<Jx_ResourceItem>& out, int retain) {
  Jx_AutoLock lock(GetLock());
  if (MakeItem(name, out) != 0 || !out) return -1;
  out->SetRetain(retain);
  return 0;
}

int Jx_ImageResourceManager::MakeSizedImageItem(const Jx_XString& name, Jx_ObjectPtrT<Jx_ResourceItem>& out,
                                                int retain, int width, int height, const Jx_XString& mode) {
  // MakeImageItem takes the same lock again, so the lock must allow nested entry by one thread.
  // Holding it here keeps the item's creation and its view settings in one step for other users of
  // the lock.
  Jx_AutoLock lock(GetLock());
  if (MakeImageItem(name, out, retain) != 0) return -1;
  auto* image = static_cast<Jx_ImageResourceItem*>(out.Get());
  image->SetViewSize(width, height);
  image->SetViewMode(mode);
  return 0;
}

void Jx_ImageResourceManager::MakeZombieImage(Jx_ImageResourceItem* item) {
  if (!item) return;
  Jx_AutoLock lock(GetLock());
  const Jx_XString name = item->GetName();
  if (m_Zombies.Lookup(name)) return;
  Jx_ObjectPtrT<Jx_ZombieImageEntry> entry(new Jx_ZombieImageEntry);
  if (!entry) return;
  entry->m_pItem = item;
  entry->m_nReleaseTime = static_cast<int64_t>(std::time(nullptr));
  // The item is marked and given its extra use only after the entry is stored, so a failed add
  // leaves it unchanged.
  if (m_Zombies.Add(name, entry) < 0) return;
  item->SetReleased(1);
  item->AddUse(1);
  if (m_hWindow) {
    // Each newly released image restarts the timer with the full delay, converted from seconds to
    // milliseconds.
    JxPortKillTimer(m_hWindow, JX_TIMER_ZOMBIE_IMAGES);
    JxPortSetTimer(m_hWindow, JX_TIMER_ZOMBIE_IMAGES, static_cast<uint32_t>(m_nReleaseDelay) * 1000u, nullptr);
  }
}

void Jx_ImageResourceManager::PurgeZombieImages() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  Jx_AutoLock lock(GetLock());
  int position = 0;
  while (position < m_Zombies.GetCount()) {
    Jx_ObjectPtrT<Jx_ZombieImageEntry> entry = m_Zombies.GetValueAt(position);
    // Entries are in order of release, so the first one that is too young ends the pass. The timer
    // stays set for the rest.
    if (now - entry->m_nReleaseTime < m_nReleaseDelay) return;
    Jx_ImageResourceItem* item = entry->m_pItem;
    // Held by more than the table and this entry (a load or a message on
    // its way): kept for a later purge; the ones behind it go on.
    if (Jx_Object::GetRefCount(item) > 2) {
      ++position;
      continue;
    }
    // The next entry moves into this position, so the index does not advance. The local entry
    // pointer still holds the item, which keeps it valid for the RemoveEntry call below.
    m_Zombies.Delete(position);
    RemoveEntry(item->GetName(), item);
  }
  // Entries skipped because they are still held keep the timer running, so a later tick can try
  // them again.
  if (m_Zombies.GetCount() == 0 && m_hWindow) JxPortKillTimer(m_hWindow, JX_TIMER_ZOMBIE_IMAGES);
}

void Jx_ImageResourceManager::ReviveImage(Jx_ImageResourceItem* item) {
  if (!item) return;
  Jx_AutoLock lock(GetLock());
  // The flag is cleared even if no entry exists, but a use is given back only when one was
  // removed, so a repeated call does not lower the count twice.
  item->SetReleased(0);
  // The use the zombie entry added goes with it.
  if (m_Zombies.Remove(item->GetName())) item->Release(1);
}

int Jx_ImageResourceManager::GetZombieCount() {
  Jx_AutoLock lock(GetLock());
  return m_Zombies.GetCount();
}
