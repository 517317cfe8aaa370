// Marked-up ("decorated") text: the characters that are shown, and for each
// of ten decoration kinds an ordered list of ranges that covers the text.
//
// Markup tags, by kind (the kind is the index of the tag in this table):
//   0 "fs" font size in points   1 "fc" colour     2 "ff" face list
//   3 "foc" (kept, no effect)    4 "l" link        5 "b" bold
//   6 "i" italic                 7 "u" underline   8 "s" strike-through
//   9 "ds" (kept, no effect)
// An opening tag always carries a quoted value, e.g. <fc v='#ff0000'>, and
// a closing tag names its kind, </fc>. The markup is parsed once, when the
// text is set; later queries work on the range lists.
//
// A kind's list holds boundaries in pairs (start, end), ordered by
// position; the first pair starts at 0 and each pair ends where the next
// begins. Both boundaries of a range carry its value index (-1: no
// decoration; else the kind of the tag that set it) and its value. A range
// may be empty.
//
// A value type: copies own their lists. Not thread-safe: one owner uses a
// string at a time.
#ifndef JX_DECORATEDXSTRING_H
#define JX_DECORATEDXSTRING_H

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

enum : int32_t { JX_DECORATE_KIND_COUNT = 10 };

// One boundary of a range.
struct _JX_DECORATE_DATA {
  int32_t nPos = 0;          // character offset in the shown text
  int32_t bStart = 0;        // 1: the range starts here; 0: it ends here (exclusive)
  int32_t nValueIndex = -1;  // -1: no decoration; else the kind of the tag
  Jx_XString strValue;       // the tag's value; empty when nValueIndex is -1
};

typedef Jx_ArrayT<_JX_DECORATE_DATA> Jx_DecorateDataArray;

// The range list of one kind.
struct _JX_DECORATE_LIST {
  int32_t nKind = 0;
  Jx_DecorateDataArray list;
};

typedef Jx_ArrayT<_JX_DECORATE_LIST> Jx_DecorateListArray;

class Jx_DecoratedXString {
 public:
  Jx_DecoratedXString() = default;
  Jx_DecoratedXString(const Jx_DecoratedXString& source);
  Jx_DecoratedXString& operator=(const Jx_DecoratedXString& source);
  virtual ~Jx_DecoratedXString();

  // With decorate, the characters up to their terminating zero are parsed
  // as markup (length is not used); otherwise the lists are dropped and
  // the text is the first length characters (null for a null pointer).
  // Always 1.
  int Set(const char16_t* characters, int length, int decorate);
  // Shares the source's text and copies its flag and its lists.
  int Set(const Jx_DecoratedXString& source);
  // Releases the text and frees the lists; the flag stays.
  void Empty();

  // Parses markup into this string's text and, with decorate, into
  // target's lists. Markup that is not well-formed, or a recognised tag
  // without ">", gives the whole markup as plain text with the flag 0.
  // Always 1.
  int ParseDXStr(const Jx_XString& markup, Jx_DecoratedXString* target, int decorate);

  // Reset form: ten lists, each one undecorated range from start to end.
  void SetDecorate(int start, int end);
  // Gives the kind's range start..start+length the value index and value
  // of value; a length of 0 places an empty range. Nothing unless the
  // string is decorated and has lists. Always 1.
  int SetDecorate(int kind, int start, int length, _JX_DECORATE_DATA value);
  // Removes the kind's empty ranges and merges neighbours with equal
  // values. Always 0.
  int PackDecorate(int kind);

  // The first boundary of the kind's list at query or beyond (query =
  // offset + 1 answers the range that holds the character at offset); the
  // first boundary when none lies that far.
  _JX_DECORATE_DATA DecorateGetValue(int kind, int query) const;
  // The ten boundaries in force at query, in kind order. Entries of a
  // non-empty out are overwritten (at most ten, none added); an empty out
  // gets ten.
  void DecorateGetValue(int query, Jx_DecorateDataArray& out) const;

  // out becomes the kind's ranges between from and to, shifted by -from.
  void GetDecorate(int kind, int from, int to, _JX_DECORATE_LIST* out) const;
  // All ten kinds' parts into *cursor (made when null, else emptied; the
  // caller owns it). Nothing unless decorated.
  void GetDecorate(int from, int to, Jx_DecorateListArray** cursor) const;

  // The first count characters, and the count characters from start; with
  // decorate on a decorated string the result keeps their decorations.
  Jx_DecoratedXString Left(int count, int decorate) const;
  Jx_DecoratedXString Mid(int start, int count, int decorate) const;

  // Makes every lone CR and lone LF a CR LF when the numbers of CR and LF
  // differ; otherwise the text comes back unchanged.
  static Jx_XString ConvertReturnString(const Jx_XString& text);
  // Appends source's character at index in escaped form (\n for CR LF,
  // \t, \<, \>, \\; a lone CR adds nothing).
  static void ParseDXStrString(const Jx_DecoratedXString* source, int& index, Jx_XString& out);
  // index - 1 when the character at index is LF, else index.
  int GetFixIndex(int index) const;
  int GetFixXPos(int index, const Jx_XString& text) const;

  int32_t GetDecorated() const { return m_bDecorated; }
  void SetDecorated(int32_t decorated) { m_bDecorated = decorated; }
  const Jx_DecorateListArray* GetLists() const { return m_pLists; }
  const Jx_XString& GetText() const { return m_strText; }
  Jx_XString& GetText() { return m_strText; }

  // The kind of a tag name (any case), or -1.
  static int KindOfTag(const char16_t* name, int length);

 protected:
  void FreeLists();
  Jx_DecorateDataArray* ListOf(int kind) const;

  int32_t m_bDecorated = 0;
  Jx_DecorateListArray* m_pLists = nullptr;
  Jx_XString m_strText;
  // Bit k: kind k's list has no empty range and no two neighbours with one
  // value, so that a new range needs tidying only where it lies.
  uint32_t m_nPackedKinds = 0;
  // Where each kind's last lookup ended; only a hint, checked before use.
  mutable int32_t m_nLookupCursor[JX_DECORATE_KIND_COUNT] = {};
};

#endif  // JX_DECORATEDXSTRING_H
