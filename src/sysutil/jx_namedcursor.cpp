/*
 * Maps cursor names to row numbers by bisection, and row numbers to names and cursor numbers, from
 * one constant table.
 */
#include "sysutil/jx_namedcursor.h"

#include "sysutil/jx_namedtable.h"

namespace {

struct NamedCursor {
  const char16_t* name;
  // Several names share a number, for example 32649 for both "grab" and "pointer", so the number
  // does not lead back to one name.
  int number;
};

// Sorted by name: lookups bisect.
constexpr NamedCursor kCursors[Jx_SystemUtil::kNamedCursorCount] = {
    {u"all-scroll", 32646},  {u"auto", -1},           {u"col-resize", 121},    {u"copy", 105},
    {u"crosshair", 32515},   {u"default", 32512},     {u"e-resize", 32644},    {u"ew-resize", 32644},
    {u"grab", 32649},        {u"help", 32651},        {u"initial", -9},        {u"move", 32646},
    {u"n-resize", 32645},    {u"ne-resize", 32643},   {u"nesw-resize", 32643}, {u"no-drop", 106},
    {u"none", 0},            {u"not-allowed", 106},   {u"ns-resize", 32645},   {u"nw-resize", 32642},
    {u"nwse-resize", 32642}, {u"pointer", 32649},     {u"progress", 32650},    {u"row-resize", 124},
    {u"s-resize", 32645},    {u"se-resize", 32642},   {u"sw-resize", 32643},   {u"text", 32513},
    {u"w-resize", 32644},    {u"wait", 32514},
};

}  // namespace

namespace Jx_SystemUtil {

// The order needs the hyphen before letters, as in "w-resize" before "wait". "text" is found by
// probing rows 14, 22, 26, 28 and then 27.
int GetNamedCursorIndex(const char16_t* name) { return JxFindNamedRow(kCursors, kNamedCursorCount, name); }

const char16_t* GetNamedCursorIndexString(int index) {
  if (index < 0 || index >= kNamedCursorCount) return nullptr;
  return kCursors[index].name;
}

int GetNamedCursorIndexValue(int index) {
  // An unknown name (index -1) ends here with the same number as "initial". The number -1 belongs
  // to the "auto" row, so it does not signal failure.
  if (index < 0 || index >= kNamedCursorCount) return -9;
  return kCursors[index].number;
}

}  // namespace Jx_SystemUtil
