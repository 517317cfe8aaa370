/*
 * Turns setting texts into booleans and 32-bit numbers, and reports unusable or unsaved settings
 * files both on the developer output and in the log.
 */
#include "host/jx_settingtext.h"

#include <cstdint>

#include "basic/jx_debugmsg.h"
#include "basic/jx_saturate.h"
#include "host/jx_logmanager.h"

int JxSettingToBoolean(const char16_t* text) {
  Jx_XString word(text ? text : u"");
  word.Trim();
  if (word.IsEmpty()) return 0;
  if (word.CompareNoCase(u"true") == 0 || word.CompareNoCase(u"yes") == 0 || word.CompareNoCase(u"on") == 0)
    return 1;
  int end = 0;
  int64_t v = StrToLongEx(word.GetData(), &end, 10);
  // `end` must have moved past 0 for the number to count: "abc" and "0" both give 0, "-2" gives 1.
  return (end > 0 && v != 0) ? 1 : 0;
}

int JxSettingToInt(const char16_t* text, int base) {
  if (!text) return 0;
  return JxClampToInt32(StrToLongEx(text, nullptr, base));
}

// Widening one factor first makes the product 64-bit: 100000 * 100000 clamps to 2147483647 instead
// of overflowing.
int JxSettingMulClamp(int a, int b) { return JxClampToInt32(static_cast<int64_t>(a) * b); }

void JxReportUnusableSettingFile(const Jx_XString& path, const char16_t* why) {
  JxDebugMsg(u"settings file %s not used: %s\n", path.GetData(), why);
  Jx_LogManager::LogMessage(30000, "START", u"settings file %s not used: %s", path.GetData(), why);
}

void JxReportUnsavedSettingFile(const Jx_XString& path) {
  JxDebugMsg(u"settings file %s not saved: the disk refused the write; it keeps its old content\n", path.GetData());
  Jx_LogManager::LogMessage(30000, "START", u"settings file %s not saved: the disk refused the write", path.GetData());
}
