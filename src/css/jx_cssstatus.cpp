#include "css/jx_cssstatus.h"

#include "basic/jx_array.h"
#include "basic/jx_stringmap.h"

namespace {

struct BuiltIn {
  const char16_t* name;
  uint32_t mask;
};

constexpr BuiltIn kBuiltIn[] = {
    {u"enabled", JX_CSS_STATUS_ENABLED},     {u"selected", JX_CSS_STATUS_SELECTED},
    {u"checked", JX_CSS_STATUS_SELECTED},    {u"pushed", JX_CSS_STATUS_PUSHED},
    {u"blinked", JX_CSS_STATUS_BLINKED},     {u"3statcheck", JX_CSS_STATUS_3STATCHECK},
    {u"disabled", JX_CSS_STATUS_DISABLED},   {u"focused", JX_CSS_STATUS_FOCUSED},
    {u"mouseover", JX_CSS_STATUS_MOUSEOVER}, {u"deactivate", JX_CSS_STATUS_DEACTIVATE},
    {u"readonly", JX_CSS_STATUS_READONLY},
};

constexpr int kStateBits = 16;

struct StatusState {
  Jx_StringMapT<> userNames;         // position = the state's number
  Jx_StringMapT<int32_t> lists;      // list text -> start in the pool
  Jx_StringMapT<int32_t> merged;     // runs of merged codes (as text) -> start
  Jx_ArrayT<uint32_t> pool;          // runs of codes, each ended by 0
};

StatusState& State() {
  static StatusState state;
  return state;
}

// The pool code of one name: a state bit (0 for "enabled"), or the id code
// of a user state beyond the 16th. Unknown names become user states.
uint32_t NameCode(const Jx_XString& name) {
  for (const BuiltIn& b : kBuiltIn)
    if (name == b.name) return b.mask;
  StatusState& s = State();
  int n = s.userNames.FindPosition(name);
  if (n < 0) n = s.userNames.Add(name);
  if (n < 0 || n >= static_cast<int>(JX_CSS_STATUS_STATE_ID)) return 0;
  return n < kStateBits ? 1u << n : JX_CSS_STATUS_STATE_ID + static_cast<uint32_t>(n);
}

bool IsIdCode(uint32_t code) { return (code & JX_CSS_STATUS_STATE_ID) != 0; }

// Registers the names as a run and returns its reference, or 0 when the
// pool cannot take it.
int32_t RegisterList(const Jx_XString& text, const Jx_XStrArray& names) {
  StatusState& s = State();
  if (const int32_t* start = s.lists.Lookup(text)) return static_cast<int32_t>(JX_CSS_STATUS_LIST | *start);
  const int start = s.pool.GetSize();
  if (start + names.GetSize() + 1 > static_cast<int>(JX_CSS_STATUS_LIST_START)) return 0;
  for (int i = 0; i < names.GetSize(); ++i) {
    uint32_t code = NameCode(names[i]);
    // "enabled" has no bit: a 0 would end the run early.
    if (code != 0 && s.pool.Add(code) < 0) break;
  }
  if (s.pool.Add(0) < 0 || s.lists.Add(Jx_XString(text.GetData(), text.GetLength()), start) < 0) {
    // Memory ran out: the partial run stays unreachable, nothing refers to it.
    return 0;
  }
  return static_cast<int32_t>(JX_CSS_STATUS_LIST | static_cast<uint32_t>(start));
}

bool CodesMatch(uint32_t x, uint32_t y) {
  if (IsIdCode(x) || IsIdCode(y)) return x == y;
  return (x & y) != 0;
}

// The run of a list reference: [begin, end) in the pool.
void RunOf(int32_t mask, int& begin, int& end) {
  const Jx_ArrayT<uint32_t>& pool = State().pool;
  begin = static_cast<int>(static_cast<uint32_t>(mask) & JX_CSS_STATUS_LIST_START);
  end = begin;
  if (begin >= pool.GetSize()) {
    begin = end = 0;
    return;
  }
  while (end < pool.GetSize() && pool[end] != 0) ++end;
}

bool IsList(int32_t mask) { return (static_cast<uint32_t>(mask) & JX_CSS_STATUS_LIST) != 0; }

// Appends the codes of a mask that the filter keeps: a plain mask's bits as
// one code, a list reference's codes one by one (ids of user states go
// with the user bits 0 to 15).
void AppendCodes(int32_t mask, uint32_t filter, Jx_ArrayT<uint32_t>& codes) {
  if (!IsList(mask)) {
    if (static_cast<uint32_t>(mask) & filter) codes.Add(static_cast<uint32_t>(mask) & filter);
    return;
  }
  int begin, end;
  RunOf(mask, begin, end);
  const Jx_ArrayT<uint32_t>& pool = State().pool;
  for (int i = begin; i < end; ++i) {
    const uint32_t code = pool[i];
    if (IsIdCode(code)) {
      if (filter & 0xFFFF) codes.Add(code);
    } else if (code & filter) {
      codes.Add(code & filter);
    }
  }
}

}  // namespace

int32_t JxCSSMergeStatus(int32_t old, int32_t mask, uint32_t kept) {
  if (!IsList(old) && !IsList(mask))
    return static_cast<int32_t>(static_cast<uint32_t>(mask) | (static_cast<uint32_t>(old) & kept));
  Jx_ArrayT<uint32_t> codes;
  AppendCodes(mask, ~JX_CSS_STATUS_LIST, codes);
  AppendCodes(old, kept & ~JX_CSS_STATUS_LIST, codes);
  uint32_t plain = 0;
  bool needsList = false;
  for (int i = 0; i < codes.GetSize(); ++i) {
    if (IsIdCode(codes[i])) needsList = true;
    else plain |= codes[i];
  }
  if (!needsList) return static_cast<int32_t>(plain);

  // The same run of codes gives the same reference again.
  StatusState& s = State();
  const Jx_XString key(reinterpret_cast<const char16_t*>(codes.GetData()), 2 * codes.GetSize());
  if (const int32_t* start = s.merged.Lookup(key)) return static_cast<int32_t>(JX_CSS_STATUS_LIST | *start);
  const int start = s.pool.GetSize();
  if (start + codes.GetSize() + 1 > static_cast<int>(JX_CSS_STATUS_LIST_START)) return 0;
  for (int i = 0; i < codes.GetSize(); ++i)
    if (s.pool.Add(codes[i]) < 0) return 0;
  if (s.pool.Add(0) < 0 || s.merged.Add(key, start) < 0) return 0;
  return static_cast<int32_t>(JX_CSS_STATUS_LIST | static_cast<uint32_t>(start));
}

int32_t _GetCSSStatusMask(const Jx_XString& text, int isList, const char16_t* separators) {
  if (text.IsEmpty()) return 0;
  Jx_XStrArray names;
  if (isList) {
    names.Parse(text.GetData(), separators && *separators ? separators : u" ", 0, 0, 1);
  } else {
    names.Add(text);
  }
  uint32_t mask = 0;
  bool needsList = false;
  for (int i = 0; i < names.GetSize(); ++i) {
    uint32_t code = NameCode(names[i]);
    if (IsIdCode(code))
      needsList = true;
    else
      mask |= code;
  }
  if (!needsList) return static_cast<int32_t>(mask);
  return RegisterList(text, names);
}

int _MatchCSSStatus(int a, int b) {
  const Jx_ArrayT<uint32_t>& pool = State().pool;
  if (!IsList(a) && !IsList(b)) return (static_cast<uint32_t>(a) & static_cast<uint32_t>(b)) != 0 ? 1 : 0;
  if (!IsList(a)) return _MatchCSSStatus(b, a);
  int aBegin, aEnd;
  RunOf(a, aBegin, aEnd);
  if (!IsList(b)) {
    // A plain mask holds state bits only.
    for (int i = aBegin; i < aEnd; ++i)
      if (!IsIdCode(pool[i]) && (pool[i] & static_cast<uint32_t>(b)) != 0) return 1;
    return 0;
  }
  int bBegin, bEnd;
  RunOf(b, bBegin, bEnd);
  for (int i = aBegin; i < aEnd; ++i)
    for (int j = bBegin; j < bEnd; ++j)
      if (CodesMatch(pool[i], pool[j])) return 1;
  return 0;
}
