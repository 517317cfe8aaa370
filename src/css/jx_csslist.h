// A list of style sheets: URLs and sheets in parallel, entry n of both
// belonging to one sheet. The host keeps three (see Jx_CSSStore).
//
// Threads: the UI thread only.
#ifndef JX_CSSLIST_H
#define JX_CSSLIST_H

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

class Jx_CSSData;

class Jx_CSSList {
 public:
  // A list takes at most this many sheets; later ones are dropped.
  static constexpr int kMaxSheets = 126;

  Jx_CSSList() = default;
  Jx_CSSList(const Jx_CSSList&) = delete;
  Jx_CSSList& operator=(const Jx_CSSList&) = delete;
  // Destroys the sheets with the list.
  virtual ~Jx_CSSList();

  int GetCount() const { return m_Sheets.GetSize(); }
  const Jx_XString& GetUrl(int i) const { return m_Urls[i]; }
  // Null for a position outside the list.
  Jx_CSSData* GetSheet(int i) const { return i >= 0 && i < m_Sheets.GetSize() ? m_Sheets[i] : nullptr; }
  // The position of the URL (compared exactly; a null URL equals an empty
  // one), or -1.
  int Find(const Jx_XString& url) const;

  // Adds a sheet under url: CSS text to parse, or a flat image. The bytes
  // of a parsed text are released. Returns the new position n, with the
  // entry removed again when no sheet came of it (the text did not parse or
  // held no rule, the image was malformed or empty, or n was at the limit);
  // -1 when nothing could be added at all.
  int AddSheet(const Jx_XString& url, Jx_Buffer& data, bool parse);
  // Appends an empty parsed sheet; its position, or -1.
  int AddEmptySheet(const Jx_XString& url);
  // Removes the URL and the sheet at index, destroying the sheet first when
  // `destroy` is set.
  void RemoveAt(int index, bool destroy);
  // Moves the entry at index behind the others of the first `count`
  // entries; the rest keep their order.
  void MoveToEnd(int index, int count);
  // Destroys the sheets from last to first and empties the list.
  void DestroySheets();
  // Appends the sheets to `out`, which then owns them, and empties the
  // list; false (nothing moved) when `out` could not grow.
  bool TakeSheets(Jx_ArrayT<Jx_CSSData*>& out);

 private:
  int Append(const Jx_XString& url, Jx_CSSData* sheet);

  Jx_XStrArray m_Urls;
  Jx_ArrayT<Jx_CSSData*> m_Sheets;
};

#endif  // JX_CSSLIST_H
