/*
 * Looks up message texts and log levels in two process-wide tables, and sends trace texts to the
 * debugger in pieces. The tables and their lock are function statics, built on first use, and the
 * tables are reached only with the lock held. GetMsg takes its text out under the lock and fills
 * in the placeholders afterwards, on its own string.
 */
#include "host/jx_error.h"

#include <cstdarg>

#include "basic/jx_array.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_lock.h"
#include "basic/jx_stringmap.h"

namespace {

// Registration from script may meet a lookup on an HTTP worker thread. It
// guards the two tables below, statics of other functions, which the
// analysis cannot name.
Jx_Mutex& TableLock() {
  static Jx_Mutex lock;
  return lock;
}

Jx_StringMapT<Jx_XString>& MessageTable() {
  static Jx_StringMapT<Jx_XString> table;
  return table;
}

Jx_StringMapT<int32_t>& LevelTable() {
  static Jx_StringMapT<int32_t> table;
  return table;
}

const int kTracePiece = 512;

}  // namespace

Jx_XString Jx_Error::GetMsg(const Jx_XString& id, int count, ...) {
  Jx_XString text;
  {
    Jx_MutexLock guard(TableLock());
    if (const Jx_XString* found = MessageTable().Lookup(id)) text = *found;
  }
  // The number of '%' signs caps how many arguments are kept. A null argument is skipped and takes
  // no number, so later ones move down: for "%0 of %1" with null and "5", args holds only "5" and
  // the result is "5 of %1".
  int percents = 0;
  for (char16_t c : text.View())
    if (c == u'%') ++percents;

  Jx_XStrArray args;
  if (count >= 1) {
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count && args.GetSize() < percents; ++i) {
      const char16_t* arg = va_arg(list, const char16_t*);
      if (arg) args.Add(arg);
    }
    va_end(list);
  } else {
    for (int i = 0; i < percents; ++i) args.Add(Jx_XString(u""));
  }
  for (int k = 0; k < args.GetSize(); ++k) {
    Jx_XString placeholder = Jx_XString::Format(u"%%%d", k);
    text.Replace(placeholder.GetData(), args[k].GetData());
  }
  if (text.IsEmpty()) return Jx_XString::Format(u"[%s] ErrorMsg is not found", id.GetData());
  return text;
}

int Jx_Error::GetFindMsg(Jx_XString& out, const Jx_XString& id) {
  Jx_MutexLock guard(TableLock());
  const Jx_XString* found = MessageTable().Lookup(id);
  if (!found) return -1;
  // Copied before the guard ends, because found points into the table, which another thread may
  // change.
  out = *found;
  return 0;
}

int Jx_Error::SetMsg(const Jx_XString& id, const Jx_XString& text) {
  Jx_MutexLock guard(TableLock());
  MessageTable().Add(id, text);
  return 0;
}

void Jx_Error::MakeTables() {
  Jx_MutexLock guard(TableLock());
  MessageTable();
  LevelTable();
}

void Jx_Error::ReleaseTables() {
  Jx_MutexLock guard(TableLock());
  MessageTable().RemoveAll();
  LevelTable().RemoveAll();
}

int Jx_Error::GetLogLevel(const Jx_XString& name) {
  static const struct {
    const char16_t* name;
    int32_t level;
  } kLevels[] = {{u"fatal", 0}, {u"error", 1}, {u"warn", 2}, {u"info", 3}, {u"debug", 4}};
  Jx_MutexLock guard(TableLock());
  Jx_StringMapT<int32_t>& table = LevelTable();
  // The names are filled in on the first call, and again after ReleaseTables has emptied the
  // table.
  if (table.GetCount() < 5)
    for (const auto& entry : kLevels) table.Add(Jx_XString(entry.name), entry.level);
  const int32_t* level = table.Lookup(name);
  return (level && *level >= 0) ? *level : 4;
}

int Jx_Error::TraceToDebugger(const Jx_XString& text, int, int level) {
  if (level != 4) return 0;
  const int length = text.GetLength();
  if (length <= kTracePiece) {
    JxDebugMsg(u"%s\n", text.GetData());
    return 0;
  }
  // Pieces go out as data: a cut may fall anywhere, also inside "%%".
  for (int start = 0; start < length; start += kTracePiece) {
    // A text of 1300 characters goes out as 512, 512 and 276, and the line end follows in its own
    // call.
    Jx_XString piece = text.GetMid(start, kTracePiece);
    JxDebugMsg(u"%s", piece.GetData());
  }
  JxDebugMsg(u"%s", u"\n");
  return 0;
}
