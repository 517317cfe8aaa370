// Status masks: the numbers that selector states (":focused",
// [userstatus="a b"]) turn into, and the test of two masks for a shared state.
//
// A mask is one of:
// - a combination of single-state bits: the built-in states below, and the
//   first 16 user-defined state names, which take bits 0 to 15 in the order
//   in which the process first meets them;
// - a list reference, top bit set: its low 24 bits are the start of a
//   zero-terminated run of state codes in the process-wide status pool.
// A user state beyond the 16th has no bit of its own. It is always carried
// by a list reference, and inside a run it is coded as
// JX_CSS_STATUS_STATE_ID + its number, which shares no bit with a state bit
// and never reads as a list reference, so it matches only itself.
//
// The state names, the registered lists and the pool are process-wide and
// only grow. Threads: the UI thread only; nothing is locked.
#ifndef JX_CSSSTATUS_H
#define JX_CSSSTATUS_H

#include <cstdint>

#include "basic/jx_xstring.h"

enum : uint32_t {
  JX_CSS_STATUS_ENABLED = 0,
  JX_CSS_STATUS_SELECTED = 0x100000,  // also "checked"
  JX_CSS_STATUS_PUSHED = 0x200000,
  JX_CSS_STATUS_BLINKED = 0x400000,
  JX_CSS_STATUS_3STATCHECK = 0x800000,
  JX_CSS_STATUS_DISABLED = 0x1000000,
  JX_CSS_STATUS_FOCUSED = 0x2000000,
  JX_CSS_STATUS_MOUSEOVER = 0x4000000,
  JX_CSS_STATUS_DEACTIVATE = 0x8000000,
  JX_CSS_STATUS_READONLY = 0x10000000,

  JX_CSS_STATUS_LIST = 0x80000000,       // list reference flag
  JX_CSS_STATUS_LIST_START = 0x00FFFFFF, // its start in the pool
  JX_CSS_STATUS_STATE_ID = 0x40000000,   // pool code of a user state beyond the 16th
};

// The mask of one state name, or with isList of a list of names split at
// any character of `separators` (blank when null). A list whose states do
// not all fit in single bits is registered, and its reference returned; the
// same text gives the same reference again. Names compare exactly. 0 for a
// null or empty text, and when the pool is full.
int32_t _GetCSSStatusMask(const Jx_XString& text, int isList, const char16_t* separators);

// The states of a selector part after an attribute gave `mask`: the mask's
// states and those of `old` that `kept` keeps (bits 0 to 15 stand for
// every user state). Plain masks combine as mask | (old & kept); when either
// is a list reference the states are registered as a run of their own, so
// that a plain mask never lands under the list flag.
int32_t JxCSSMergeStatus(int32_t old, int32_t mask, uint32_t kept);

// 1 when the two masks share a state, else 0. A list reference shares the
// states of its run; a reference that names no run shares nothing.
int _MatchCSSStatus(int a, int b);

#endif  // JX_CSSSTATUS_H
