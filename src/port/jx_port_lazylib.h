// Libraries of later subsystems, loaded on first use instead of at start.
//
// A library the first form does not need (HTTP, most image formats, SVG)
// costs every start its mapping, its relocations and the libraries it
// brings. Code that needs one keeps a table of the entry points it calls and
// fills it once through JxPortLoadEntries, from the first caller's thread;
// the library then stays loaded for the life of the process, since objects
// made through it may outlive any one caller.
#ifndef JX_PORT_LAZYLIB_H
#define JX_PORT_LAZYLIB_H

#include <initializer_list>

// One entry point: its exported name and the table slot it fills.
struct Jx_PortEntry {
  const char* name;
  void (*assign)(void* slot, void* address);
  void* slot;
};

template <typename F>
Jx_PortEntry JxPortEntry(const char* name, F& slot) {
  return {name, [](void* s, void* address) { *static_cast<F*>(s) = reinterpret_cast<F>(address); }, &slot};
}

// Loads the library of the given file name (a soname such as
// "libtiff.so.6") and fills every slot. false when the library cannot be
// loaded or lacks an entry point; a debug line then names the library and
// why, once per call, and the slots must not be used. Callers keep the
// answer (a function-local static), so each library is tried once.
// Threads: any; concurrent callers for one table must be serialised by the
// caller (a function-local static does that).
bool JxPortLoadEntries(const char* library, std::initializer_list<Jx_PortEntry> entries);

#endif  // JX_PORT_LAZYLIB_H
