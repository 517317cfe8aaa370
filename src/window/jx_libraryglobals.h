// The core library's process-wide objects, in one fixed order: made in this
// order while the library loads, released in the reverse order when it
// unloads, each once (not in the order the files happen to be linked).
#ifndef JX_LIBRARYGLOBALS_H
#define JX_LIBRARYGLOBALS_H

struct Jx_LibraryGlobal {
  const char* name;
  // Makes the object; null when it is made on first use.
  void (*make)();
  // Releases what the object holds; null when its own destructor, run just
  // after this entry's turn, does all of it.
  void (*release)();
};

int JxLibraryGlobalCount();
const Jx_LibraryGlobal& JxLibraryGlobalAt(int index);
// How many entries the load has made so far, and released so far.
int JxLibraryGlobalsMade();
int JxLibraryGlobalsReleased();
// Called with each entry's name once its turn at unload has come (tests).
void JxSetLibraryGlobalsReleaseObserver(void (*observer)(const char* name));

#endif  // JX_LIBRARYGLOBALS_H
