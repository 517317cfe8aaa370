// The installer's dealings with other programs and with version texts:
// finding and ending the programs that use the runtime's files, starting a
// program, file versions, version comparison, error texts, and the setup
// program's command line.
#ifndef JX_INSTALLPROC_H
#define JX_INSTALLPROC_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "basic/jx_xstring.h"

// File name -> folder (the search's input); process id -> executable name.
typedef std::map<std::u16string, std::u16string> Jx_InstallNameFolderMap;
typedef std::map<uint32_t, std::u16string> Jx_InstallProcessMap;
// Switch -> value, as ParseCommandLine fills it.
typedef std::map<std::u16string, std::u16string> Jx_InstallSwitchMap;

// Every other process that has mapped a file named like a key (without
// regard to case) from a path that contains the key's folder (likewise).
void FindProcessesUsingEngine(const Jx_InstallNameFolderMap& names, Jx_InstallProcessMap& processes);

// Asks the process to end (SIGTERM) and, when it has not ended within
// `politeWaitMs`, ends it (SIGKILL). 1 when it ended or no longer exists,
// else 0 with the last error set.
int EndProcessRemotely(uint32_t pid, int politeWaitMs = 5000);

// Starts `args[0]` with the rest of `args` as its arguments (no shell).
// Without wait 0; with wait the program's exit code; 1 when it cannot be
// started.
int RunProcessAndWait(const std::vector<Jx_XString>& args, bool wait);

// The file's version as "major,minor,build,revision": 0 (text empty when
// the file is missing or has no version), 1 for an empty name, else
// 0x80070000 | error.
int GetFileVersionString(const Jx_XString& fileName, const Jx_XString& folder, Jx_XString& version);

// 1, -1 or 0: parts separated by '.' or ',' compare as decimal numbers.
int CompareVersions(Jx_XString a, Jx_XString b);

// The text of a system error code (also of 0x80070000 | code), or
// "Unknown error.".
Jx_XString GetErrorText(uint32_t code);

// Splits a command text: a non-empty `source` starts a new text, an empty
// one continues the last. Both quote characters switch one quoted state and
// are dropped; only a space outside quotes ends a token. 1 when a token
// ended at a space or is not empty, else 0. Not thread-safe (one tokenizer
// per process, as the callers expect).
int NextCommandLineToken(const Jx_XString& source, Jx_XString& token);

// The words of a command text by the same rules (empty words dropped, at
// most 2048); safe on any thread.
std::vector<Jx_XString> SplitCommandText(const Jx_XString& text);

// The setup switches of a command text (a first token holding ".exe" is a
// program's own path and is skipped). Always 1. Text beyond 2047 characters
// and tokens beyond 2048 are ignored.
int ParseCommandLine(const Jx_XString& commandLine, Jx_InstallSwitchMap& switches);
// The same walk over arguments that arrive split (argv without the
// program's name).
int ParseCommandLineArgs(const std::vector<Jx_XString>& args, Jx_InstallSwitchMap& switches);

#endif  // JX_INSTALLPROC_H
