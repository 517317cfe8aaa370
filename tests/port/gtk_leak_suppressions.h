// Include once in a test program that opens the display: the toolkit and
// its helpers keep process-lifetime allocations (type system, D-Bus
// connection, font cache) that they never free, which the leak checker of
// the sanitizer build would otherwise report.
#ifndef GTK_LEAK_SUPPRESSIONS_H
#define GTK_LEAK_SUPPRESSIONS_H

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgdk-3.so\n"
         "leak:libgtk-3.so\n"
         "leak:libfontconfig.so\n"
         "leak:libX11.so\n";
}

#endif  // GTK_LEAK_SUPPRESSIONS_H
