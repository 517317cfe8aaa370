#include "css/jx_cssstore.h"

#include <new>

#include "css/jx_cssdata.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

Jx_CSSStore::Resolver g_resolver = nullptr;

enum { kList0 = 0, kList1 = 1, kInline = 2 };

// The URL without a trailing "?drovversion=" query (cut at its last
// occurrence), so that versions of one sheet share one URL.
Jx_XString StripVersion(const Jx_XString& url) {
  static constexpr char16_t kQuery[] = u"?drovversion=";
  int last = -1;
  for (int at = url.Find(kQuery); at >= 0; at = url.Find(kQuery, at + 1)) last = at;
  return last < 0 ? url : url.GetLeft(last);
}

}  // namespace

void Jx_CSSStore::SetResolver(Resolver resolver) { g_resolver = resolver; }

Jx_CSSStore* Jx_CSSStore::Of(Jx_PlatformGlobal* host) { return g_resolver ? g_resolver(host) : nullptr; }

// ------------------------------------------------------------ sheet holds

Jx_CSSSheetHold::~Jx_CSSSheetHold() {
  for (int i = m_Sheets.GetSize() - 1; i >= 0; --i) Jx_CSSData::Destroy(m_Sheets[i]);
}

void Jx_CSSSheetHold::AddRef(Jx_CSSSheetHold* hold) {
  if (hold) hold->m_Refs.fetch_add(1, std::memory_order_relaxed);
}

void Jx_CSSSheetHold::Release(Jx_CSSSheetHold* hold) {
  // Iterative: a long chain of holds let go at once must not recurse.
  while (hold && hold->m_Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Jx_CSSSheetHold* later = hold->m_pLater;
    delete hold;
    hold = later;
  }
}

void Jx_CSSSheetHold::KeepOlder(Jx_CSSSheetHold*& held, Jx_CSSSheetHold* other) {
  if (!other || other == held || (held && held->m_Generation <= other->m_Generation)) return;
  AddRef(other);
  Release(held);
  held = other;
}

// ------------------------------------------------------------ store

Jx_CSSStore::Jx_CSSStore() : m_pHold(new Jx_CSSSheetHold(0)) {
  m_Lists[kInline].AddEmptySheet(Jx_XString(u"inline"));
  m_Index.AppendSheets(m_Lists[kInline], 0, -1);
}

Jx_CSSStore::~Jx_CSSStore() {
  m_Index.Clear();
  for (Jx_CSSList& list : m_Lists)
    if (!list.TakeSheets(m_pHold->m_Sheets)) list.DestroySheets();
  Jx_CSSSheetHold::Release(m_pHold);
}

int Jx_CSSStore::AddCss(const Jx_XString& url, Jx_Buffer& data, int type) { return Add(url, data, type, false); }

int Jx_CSSStore::AddCss(const Jx_XString& url, const Jx_XString& text, int type) {
  Jx_AString utf8 = Jx_AString::FromXStr(text, JX_CP_UTF8);
  Jx_Buffer bytes(utf8.GetData(), utf8.GetLength());
  return Add(url, bytes, type, true);
}

int Jx_CSSStore::Add(const Jx_XString& rawUrl, Jx_Buffer& data, int type, bool textForm) {
  const Jx_XString url = StripVersion(rawUrl);
  const int which = type % 10;
  if (which != kList0 && which != kList1) return 0;
  const bool parse = type > 9;
  Jx_CSSList& list = m_Lists[which];

  const int found = list.Find(url);
  if (found >= 0) {
    if (which == kList0) return 0;
    // Re-added to list 1: its rules move behind those of the later sheets.
    const bool last = found == list.GetCount() - 1;
    if (last && !textForm) return 0;
    Jx_AutoLock lock(m_Lock);
    AddCssList(list, found, 0, 13);
    if (!textForm) list.MoveToEnd(found, list.GetCount());
    return -1;
  }

  // Parsed outside the lock: only the index and the pools are read by the
  // pre-render thread, and the new sheet is not in the index yet.
  const int n = list.AddSheet(url, data, parse);
  // No sheet came of the bytes: nothing was added, and the caller hears so.
  if (n < 0 || !list.GetSheet(n) || list.GetCount() != n + 1) return 0;
  Jx_AutoLock lock(m_Lock);
  // The sheet's values name it by its list position; the base makes that
  // its position in the index's table, whichever list was filled first.
  m_Index.AddSheets(list, n, 1, m_Index.GetSheetCount() - n);
  return 1;
}

int Jx_CSSStore::AddCssList(Jx_CSSList& list, int start, int count, int type) {
  Jx_AutoLock lock(m_Lock);
  switch (type % 10) {
    case 0: return m_Index.AddSheets(list, start, count, 0);
    case 1: return m_Index.AddSheets(list, start, count, m_Lists[kList0].GetCount());
    case 3: return m_Index.AddSheets(list, start, -1, -1);
    default: return 0;
  }
}

int Jx_CSSStore::ClearCss() {
  Jx_CSSSheetHold* retired = nullptr;
  {
    Jx_AutoLock lock(m_Lock);
    // The index points into the sheets: it goes first.
    m_Index.Clear();
    Jx_CSSSheetHold* next = new (std::nothrow) Jx_CSSSheetHold(m_pHold->m_Generation + 1);
    if (!next || !m_Lists[kList0].TakeSheets(m_pHold->m_Sheets) || !m_Lists[kList1].TakeSheets(m_pHold->m_Sheets)) {
      // No memory to hand them over: they go now, as the index did.
      delete next;
      m_Lists[kList1].DestroySheets();
      m_Lists[kList0].DestroySheets();
      return 0;
    }
    retired = m_pHold;
    // `next` starts with the store's reference; the retired hold takes one.
    retired->m_pLater = next;
    Jx_CSSSheetHold::AddRef(next);
    m_pHold = next;
  }
  // The sheets go here unless a node still holds them.
  Jx_CSSSheetHold::Release(retired);
  return 0;
}

int Jx_CSSStore::FindCssList(Jx_CSSSearchList& list, Jx_CSSNodeInfo& node, Jx_CSSSheetHold** hold) {
  Jx_AutoLock lock(m_Lock);
  const int found = m_Index.Find(list, node);
  if (hold) {
    Jx_CSSSheetHold::AddRef(m_pHold);
    *hold = m_pHold;
  }
  return found;
}

Jx_CSSData* Jx_CSSStore::Resolve(short& sheetRef, bool* isInline) {
  *isInline = false;
  if (JxCSSIsInlineSheetRef(sheetRef)) {
    *isInline = true;
    return m_Index.GetInlineSheet(JxCSSInlineSheetIndex(sheetRef));
  }
  if (sheetRef < 0) sheetRef = m_Index.GetSheetCount() <= 1 ? 0 : -1;
  return sheetRef >= 0 ? m_Index.GetSheet(sheetRef) : nullptr;
}

Jx_XString Jx_CSSStore::GetCSSFontName(int& poolIndex, short& sheetRef, int) {
  Jx_AutoLock lock(m_Lock);
  bool isInline;
  Jx_CSSData* sheet = Resolve(sheetRef, &isInline);
  const char16_t* text = sheet ? sheet->GetFontName(poolIndex) : nullptr;
  if (!text) return Jx_XString();
  Jx_XString name(text);
  name.Replace(u"\"", u"");
  return name;
}

Jx_XString Jx_CSSStore::GetCSSImageUrl(int& poolIndex, short& sheetRef, int mode) {
  Jx_AutoLock lock(m_Lock);
  bool isInline;
  Jx_CSSData* sheet = Resolve(sheetRef, &isInline);
  const char16_t* text = sheet ? sheet->GetImageUrl(poolIndex) : nullptr;
  if (!text) return Jx_XString();
  if (isInline || mode == 1) return Jx_XString(text);
  if (mode == 0) return Jx_SystemUtil::TransURL(m_Index.GetSheetUrl(sheetRef), Jx_XString(text));
  return Jx_XString();
}

int Jx_CSSStore::SetCSSFontName(int& poolIndex, short& sheetRef, Jx_XString& text, int) {
  Jx_AutoLock lock(m_Lock);
  bool isInline;
  Jx_CSSData* sheet = Resolve(sheetRef, &isInline);
  return sheet ? sheet->SetFontName(poolIndex, text) : -1;
}

int Jx_CSSStore::SetCSSImageUrl(int& poolIndex, short& sheetRef, Jx_XString& text, int mode) {
  Jx_AutoLock lock(m_Lock);
  bool isInline;
  Jx_CSSData* sheet = Resolve(sheetRef, &isInline);
  if (!sheet || poolIndex < 0 || poolIndex >= sheet->GetImageUrlCount()) return -1;
  if (!isInline && mode != 0 && mode != 1) return 0;
  return sheet->SetImageUrl(poolIndex, text);
}
