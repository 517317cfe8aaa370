// Message texts by id, registered by the script framework, with numbered
// placeholders "%0", "%1", ...; the log-level names; and the debugger
// output of trace texts.
//
// The message table starts empty, so every caller keeps a wording of its
// own for a missing id. Ids compare exactly. Any thread may call these:
// a lock guards both tables.
#ifndef JX_ERROR_H
#define JX_ERROR_H

#include "basic/jx_xstring.h"

class Jx_Error {
 public:
  // The text of `id` with "%k" replaced by the k-th non-null argument (at
  // most `count` of them, and no more than the text has '%' signs); with
  // count 0 or less every placeholder up to the number of '%' signs becomes
  // empty. "[id] ErrorMsg is not found" when the id has no text.
  static Jx_XString GetMsg(const Jx_XString& id, int count, ...);
  // 0 with the raw text in `out`, or -1 (out unchanged) when the id is unknown.
  static int GetFindMsg(Jx_XString& out, const Jx_XString& id);
  // Registers the text of a new id; an id that has one keeps it. Always 0.
  static int SetMsg(const Jx_XString& id, const Jx_XString& text);
  // "fatal" 0, "error" 1, "warn" 2, "info" 3, "debug" 4 (exact case); 4 for
  // any other name.
  static int GetLogLevel(const Jx_XString& name);
  // Writes the text and a line end to the debugger output when the level is
  // 4, in pieces of at most 512 characters. The text is written as it
  // stands ('%' included). Always 0.
  static int TraceToDebugger(const Jx_XString& text, int unused, int level);

  // The library's load makes both tables (and their lock); its unload
  // empties them, releasing every key and text.
  static void MakeTables();
  static void ReleaseTables();
};

#endif  // JX_ERROR_H
