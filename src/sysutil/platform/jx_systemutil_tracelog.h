// An application's own trace log: lines that script writes into a file in
// the settings folder, named after the application's bootstrap address, one
// file per application or ("append" mode with a number of days above 0) one
// file per day, the files of days past the kept number deleted.
//
//   <settings folder>drovana_<key>.log            any other mode
//   <settings folder>drovana_<key>_YYYYMMDD.log   daily mode
//
// The key is the bootstrap address without '\', '/', '.', ' ', ':', '\'' and
// '"'; a key too long for a file name keeps its first part and ends in a
// digest of the whole key. Lines are UTF-8, each ended by CR LF.
//
// Nothing is reported: a folder that cannot be made or a file that cannot
// be written or deleted is passed over, and every function gives 0.
// Threads: the UI thread (the platform object's trace path is its state).
#ifndef JX_SYSTEMUTIL_TRACELOG_H
#define JX_SYSTEMUTIL_TRACELOG_H

#include <ctime>

#include "basic/jx_xstring.h"

class Jx_DateTime;
class Jx_PlatformGlobal;

namespace Jx_SystemUtil {

// The key an address names files by: the address without '\', '/', '.',
// ' ', ':', '\'' and '"'; past 200 UTF-8 bytes it keeps its first part (whole
// characters) and ends in "_" and 16 hex digits of the whole key's SHA-256.
Jx_XString MakeAddressKey(const Jx_XString& address);
// The trace folder (ends in '/') and the key of the platform object's
// bootstrap address (an empty key without a platform object).
int GetTraceLogFile(Jx_XString& folder, Jx_XString& key, Jx_PlatformGlobal* platform);
// Names the trace file, keeps it as the platform object's trace path and in
// `path`, deletes the daily files past the kept days, and writes the start
// line into a new file (and, in daily mode, onto an existing one).
int MakeTraceLogFile(Jx_XString& path, Jx_PlatformGlobal* platform, const Jx_XString& mode, int days);
// Appends the line and CR LF to `path` (made when missing). In daily mode
// `path` moves on to the current day's file first, and old files go.
int WriteTraceLogFile(Jx_XString& path, const Jx_XString& line, Jx_PlatformGlobal* platform,
                      const Jx_XString& mode, int days);
// Deletes this key's trace files up to and including the reference day:
// `date` less `days` days when `days` is above 0, else `date` itself. Only
// "drovana_<key>.log" and "drovana_<key>_YYYYMMDD.log" are touched, so an
// application whose key merely begins with this key keeps its files.
int DeleteTraceLogFile(const Jx_XString& folder, const Jx_XString& key, const Jx_DateTime& date, int days);
// Deletes every trace file of the platform object's key up to today's.
int DeleteTraceLogFile(Jx_PlatformGlobal* platform, int unused);
// The runtime's general log file path; empty without a log manager.
int GetTraceLogFilePath(Jx_XString& out);
// Levels 0 to 4 go to the general log (category "trace") as the levels
// 50000 down to 10000; any other level writes nothing.
int WriteLogTraceMessage(int level, const Jx_XString& text);

// The clock the trace files are named and stamped by: the local time and
// its milliseconds. Null puts the system clock back. For tests.
typedef void (*Jx_TraceClockProc)(struct tm& local, int& milliseconds);
void SetTraceLogClock(Jx_TraceClockProc proc);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_TRACELOG_H
