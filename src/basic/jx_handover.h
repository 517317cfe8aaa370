// Hand-overs of an object from one thread to another through a library
// that ThreadSanitizer cannot see into (GLib's idle queue, whose locks are
// its own futexes): the sender's writes happen before the receiver's reads,
// and these calls tell the sanitizer so. They do nothing in other builds.
#ifndef JX_HANDOVER_H
#define JX_HANDOVER_H

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define JX_HANDOVER_ANNOTATED 1
#endif
#endif

#ifdef JX_HANDOVER_ANNOTATED
extern "C" void __tsan_release(void* addr);
extern "C" void __tsan_acquire(void* addr);
// The sender, before it hands `object` to the library.
inline void JxHandOver(void* object) { __tsan_release(object); }
// The receiver, before it reads `object`.
inline void JxTakeOver(void* object) { __tsan_acquire(object); }
#else
inline void JxHandOver(void*) {}
inline void JxTakeOver(void*) {}
#endif

#endif  // JX_HANDOVER_H
