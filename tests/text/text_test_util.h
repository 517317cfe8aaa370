// Included once by every text test program.
#ifndef TESTS_TEXT_TEST_UTIL_H
#define TESTS_TEXT_TEST_UTIL_H

// fontconfig loses a block while it parses its configuration files, once
// per process; the leak checker of the sanitizer build is told so, and
// finds every other leak as before.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#endif  // TESTS_TEXT_TEST_UTIL_H
