// Processes: start, wait, test and end them.
//
// Programs are started with posix_spawn and an argument vector: no text is
// ever handed to a shell. A program path without '/' is searched in PATH.
// Process ids are the system's. Any thread may call these functions.
#ifndef JX_PORT_PROCESS_H
#define JX_PORT_PROCESS_H

#include <cstdint>

// Starts `program` with the arguments `args[0..argCount)` (the program name
// itself is not among them). With `detach` the child is reaped in the
// background and must not be waited for; otherwise the caller waits for it
// with JxPortWaitProcess. 0 with *pid set, or the Win32 error
// (JX_ERROR_FILE_NOT_FOUND for a missing program, JX_ERROR_ACCESS_DENIED
// when it cannot be executed).
uint32_t JxPortCreateProcess(const char16_t* program, const char16_t* const* args, int argCount, bool detach,
                             uint32_t* pid);

// Waits for a child started without `detach`; timeoutMs < 0 waits without
// limit. 0 with *exitCode (exit status, or 128 + signal number for a child
// ended by a signal); JX_ERROR_TIMEOUT when it still runs; another error when
// the process is not a waitable child.
uint32_t JxPortWaitProcess(uint32_t pid, int timeoutMs, int* exitCode);

// Whether the caller may end the process: 0, JX_ERROR_ACCESS_DENIED, or
// JX_ERROR_INVALID_PARAMETER when no such process exists.
uint32_t JxPortOpenProcess(uint32_t pid);

// True while the process exists and has not ended (a zombie has ended).
bool JxPortIsProcessActive(uint32_t pid);

// Ends the process at once (SIGKILL). 0 or the Win32 error.
uint32_t JxPortTerminateProcess(uint32_t pid);

// Starts `program` with `args`, waits up to `timeoutMs` and gives what it
// wrote to its standard output (at most 64 KiB), as UTF-8 in `out`/`outSize`
// (a buffer the caller owns; always zero-terminated). 0 when it ended with
// status 0, else an error. The program leads a process group of its own: a
// time-out ends the whole group (JX_ERROR_TIMEOUT); when the program ends
// the call returns, whatever it left running (which keeps running).
uint32_t JxPortRunForOutput(const char16_t* program, const char16_t* const* args, int argCount, int timeoutMs,
                            char* out, int outSize);

#endif  // JX_PORT_PROCESS_H
