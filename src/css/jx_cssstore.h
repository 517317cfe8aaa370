// The style sheets of a running application: three lists of sheets, the
// selector index over them, and the pooled strings (font names, image URLs)
// that parsed values refer to by (sheet reference, pool index).
//
// The host's platform object holds one store and forwards its CSS methods
// to it. List 0 takes sheets of a type ending in 0, list 1 those ending in
// 1; list 2 holds the inline sheets, from the start the empty sheet "inline"
// (sheet reference -9).
//
// Threads: sheets are added and cleared on the script thread; the
// pre-render thread searches the index and reads the pools while it
// restyles nodes. The store's lock serialises the index and the pools
// against the changes; parsing a new sheet runs outside it.
#ifndef JX_CSSSTORE_H
#define JX_CSSSTORE_H

#include <atomic>
#include <cstdint>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"
#include "css/jx_cssindex.h"
#include "css/jx_csslist.h"

class Jx_PlatformGlobal;

// The sheets of lists 0 and 1 between two ClearCss calls. A node's style
// points at selectors and declaration records of the sheets it was matched
// against until it is restyled; it holds the hold of the search that found
// them, so that clearing the sheets leaves them readable until the last
// such node lets go. Each hold keeps every later one alive: a node that
// holds an older hold may also point at records of a later one (inherited
// from an ancestor restyled since), and holding the oldest is enough.
class Jx_CSSSheetHold {
 public:
  Jx_CSSSheetHold(const Jx_CSSSheetHold&) = delete;
  Jx_CSSSheetHold& operator=(const Jx_CSSSheetHold&) = delete;
  // Both take null; the last release destroys the sheets the store handed
  // over (from last to first) and lets go of the later hold.
  static void AddRef(Jx_CSSSheetHold* hold);
  static void Release(Jx_CSSSheetHold* hold);
  // Replaces `held` (which the caller holds, or null) by `other` when
  // `other` is older; the caller then holds the result.
  static void KeepOlder(Jx_CSSSheetHold*& held, Jx_CSSSheetHold* other);
  uint64_t GetGeneration() const { return m_Generation; }

 private:
  friend class Jx_CSSStore;
  explicit Jx_CSSSheetHold(uint64_t generation) : m_Generation(generation) {}
  ~Jx_CSSSheetHold();

  const uint64_t m_Generation;
  std::atomic<int32_t> m_Refs{1};
  Jx_CSSSheetHold* m_pLater = nullptr;
  Jx_ArrayT<Jx_CSSData*> m_Sheets;
};

class Jx_CSSStore {
 public:
  Jx_CSSStore();
  Jx_CSSStore(const Jx_CSSStore&) = delete;
  Jx_CSSStore& operator=(const Jx_CSSStore&) = delete;
  // Destroys the index, then hands the sheets of lists 2, 1 and 0 to the
  // current hold and lets go of it (they go now unless a node holds it).
  ~Jx_CSSStore();

  // How code that has only a platform object (the value printers) reaches
  // its store. The host installs the resolver; a null host stands for the
  // host of the current script context. Of() gives null without a resolver.
  using Resolver = Jx_CSSStore* (*)(Jx_PlatformGlobal* host);
  static void SetResolver(Resolver resolver);
  static Jx_CSSStore* Of(Jx_PlatformGlobal* host);

  // Adds a sheet under url (a "?drovversion=" query is cut off): `type` % 10
  // picks list 0 or 1; a type above 9 means CSS text (parsed, and the bytes
  // released), else a flat image. Results:
  //  1  the sheet was added and indexed;
  //  0  nothing was added: another list was asked for, the URL is already
  //     in list 0 (or is the last of list 1), or the bytes gave no sheet
  //     (no bytes, a text that does not parse or holds no rule, a malformed
  //     image, a full list, no memory);
  // -1  the URL was already in list 1: its sheet's rules now come last in
  //     the rule order and its entry moved to the end; the bytes are unused.
  int AddCss(const Jx_XString& url, Jx_Buffer& data, int type);
  // The same for CSS text (converted to UTF-8 first). A URL already in list
  // 1 is renumbered even when it is the last one, and keeps its place.
  int AddCss(const Jx_XString& url, const Jx_XString& text, int type);
  // Indexes sheets of a list by `type` % 10: 0 and 1 index `count` sheets
  // from `start` (result `count`), 3 renumbers the sheets from `start` to
  // the end (result -1); other types do nothing (result 0).
  int AddCssList(Jx_CSSList& list, int start, int count, int type);
  // Empties the index and destroys the sheets of lists 0 and 1, or hands
  // them to the current hold while a node holds it; a new hold takes its
  // place. Returns 0.
  int ClearCss();
  // Sheet `index` of the inline list, or null.
  Jx_CSSData* GetInlineCssData(int index) const { return m_Lists[2].GetSheet(index); }
  // Appends the selectors that apply to the element; returns how many.
  int FindCssList(Jx_CSSSearchList& list, Jx_CSSNodeInfo& node) { return FindCssList(list, node, nullptr); }
  // The same, and (when `hold` is given) the hold of the sheets the
  // selectors belong to, for the caller to release.
  int FindCssList(Jx_CSSSearchList& list, Jx_CSSNodeInfo& node, Jx_CSSSheetHold** hold);

  // Pool entries by sheet reference: 0 or more a sheet of the index's
  // table, -9 - n inline sheet n; -8 to -1 become 0 (in the caller's
  // variable too) while the table holds at most one sheet, else -1, which
  // names no sheet. A missing sheet or entry gives the null string (readers)
  // or -1 (writers).
  // The font name without its double quotes.
  Jx_XString GetCSSFontName(int& poolIndex, short& sheetRef, int mode);
  // The image URL: for a table sheet, mode 0 resolves it against the
  // sheet's URL and mode 1 gives it as stored (other modes: null); for an
  // inline sheet it is given as stored.
  Jx_XString GetCSSImageUrl(int& poolIndex, short& sheetRef, int mode);
  // Replace an entry's text: 0, or -1. For a table sheet the URL changes
  // only with mode 0 or 1 (the result is 0 either way).
  int SetCSSFontName(int& poolIndex, short& sheetRef, Jx_XString& text, int mode);
  int SetCSSImageUrl(int& poolIndex, short& sheetRef, Jx_XString& text, int mode);

  Jx_CSSList& GetList(int n) { return m_Lists[n]; }
  Jx_CSSIndex& GetIndex() { return m_Index; }

 private:
  int Add(const Jx_XString& url, Jx_Buffer& data, int type, bool textForm);
  // The sheet a reference names (the reference adjusted as described), and
  // whether it is an inline sheet.
  Jx_CSSData* Resolve(short& sheetRef, bool* isInline) JX_REQUIRES(m_Lock);

  // The pre-render thread reads the index and the hold; the lists are not
  // guarded (Add parses into them outside the lock).
  Jx_ThreadMutex m_Lock;
  Jx_CSSIndex m_Index JX_GUARDED_BY(m_Lock);
  Jx_CSSList m_Lists[3];
  Jx_CSSSheetHold* m_pHold JX_GUARDED_BY(m_Lock);
};

#endif  // JX_CSSSTORE_H
