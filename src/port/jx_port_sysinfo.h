// Facts about the machine and the user: the real Linux facts, reported in
// the forms that the callers know from Windows (architecture and processor
// numbers of GetSystemInfo).
#ifndef JX_PORT_SYSINFO_H
#define JX_PORT_SYSINFO_H

#include <cstdint>

class Jx_XString;

// The system's name and version: PRETTY_NAME of /etc/os-release, else
// "Linux " and the kernel release. -1 when neither can be read.
int JxPortGetOsName(Jx_XString& out);

// The processor architecture number (0 x86, 5 ARM, 9 x86-64, 12 ARM64, ...)
// and processor type number (586, 8664, ...) of the running kernel's machine.
uint16_t JxPortGetProcessorArchitecture();
uint32_t JxPortGetProcessorType();

// Processors online (at least 1).
int JxPortGetProcessorCount();

// The machine's network node name, and the login user's name. -1 on failure.
int JxPortGetNodeName(Jx_XString& out);
int JxPortGetUserName(Jx_XString& out);

#endif  // JX_PORT_SYSINFO_H
