// Readers of the setting texts that the command line, the profiles and the
// configuration file share: booleans, bounded numbers, the true and false
// texts written back, and the report of a file that cannot be used.
#ifndef JX_SETTINGTEXT_H
#define JX_SETTINGTEXT_H

#include "basic/jx_xstring.h"

// The texts written for a boolean setting.
inline constexpr char16_t kJxTrueText[] = u"true";
inline constexpr char16_t kJxFalseText[] = u"false";

// 1 for "true", "yes", "on" (any case) or a non-zero number; 0 for anything
// else, an empty or unreadable text included. Blanks around the word are
// ignored.
int JxSettingToBoolean(const char16_t* text);

// The text read as a number in `base` (0: "0x" hexadecimal allowed) and
// clamped into the 32-bit range; what does not begin with a number reads
// as 0.
int JxSettingToInt(const char16_t* text, int base = 10);

// a * b clamped into the 32-bit range.
int JxSettingMulClamp(int a, int b);

// Tells that a settings file that is there cannot be used, and why: on the
// developer output (the log manager does not exist yet when the files are
// read at start-up) and in the log when there is one.
void JxReportUnusableSettingFile(const Jx_XString& path, const char16_t* why);

// Tells, the same way, that a settings file could not be written (a full or
// read-only disk) and keeps its old content.
void JxReportUnsavedSettingFile(const Jx_XString& path);

#endif  // JX_SETTINGTEXT_H
