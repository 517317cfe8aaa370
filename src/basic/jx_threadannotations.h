// Lock contracts the compiler checks: clang's thread-safety analysis
// (-Wthread-safety) reads these attributes and turns a guarded member used
// without its lock, or a function called without the lock it requires, into
// a build error. Other compilers see nothing.
//
//   int m_Count JX_GUARDED_BY(m_Lock);
//   void FlushLocked() JX_REQUIRES(m_Lock);
//   void Flush() JX_EXCLUDES(m_Lock);
#ifndef JX_THREADANNOTATIONS_H
#define JX_THREADANNOTATIONS_H

#if defined(__clang__)
#define JX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define JX_THREAD_ANNOTATION(x)
#endif

// A class whose objects are locks, and one that holds a lock for a scope.
#define JX_CAPABILITY(name) JX_THREAD_ANNOTATION(capability(name))
#define JX_SCOPED_CAPABILITY JX_THREAD_ANNOTATION(scoped_lockable)

// The member (or what the pointer member points to) is read and written
// only with the lock held.
#define JX_GUARDED_BY(x) JX_THREAD_ANNOTATION(guarded_by(x))
#define JX_PT_GUARDED_BY(x) JX_THREAD_ANNOTATION(pt_guarded_by(x))

// Lock order: this lock is taken before (after) the named ones.
#define JX_ACQUIRED_BEFORE(...) JX_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define JX_ACQUIRED_AFTER(...) JX_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

// The caller holds the locks / must not hold them.
#define JX_REQUIRES(...) JX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define JX_EXCLUDES(...) JX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// The function takes, leaves, or tries to take the locks (no argument: the
// object itself).
#define JX_ACQUIRE(...) JX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define JX_RELEASE(...) JX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define JX_TRY_ACQUIRE(...) JX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))

// The function checks at run time that the lock is held; the analysis then
// takes it as held.
#define JX_ASSERT_CAPABILITY(x) JX_THREAD_ANNOTATION(assert_capability(x))

// The function returns (a reference to) the named lock.
#define JX_RETURN_CAPABILITY(x) JX_THREAD_ANNOTATION(lock_returned(x))

// The analysis skips the function: only for a pattern it cannot follow,
// with a comment at the use that says which.
#define JX_NO_THREAD_SAFETY_ANALYSIS JX_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // JX_THREADANNOTATIONS_H
