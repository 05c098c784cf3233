#pragma once
// Clang's thread-safety attributes, so that the compiler checks which lock
// guards which field (-Wthread-safety). Other compilers see no-ops.
//
// Habits: a shared field names its lock with GUARDED_BY; a function that must
// be called with a lock held says REQUIRES; a lock owned by another object is
// named through that object's accessor (REQUIRES(channel.EngineLock())). The
// escape hatch NO_THREAD_SAFETY_ANALYSIS carries a comment saying why.

#if defined(__clang__)
#define KAZ_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KAZ_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) KAZ_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY KAZ_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) KAZ_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) KAZ_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) KAZ_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) KAZ_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) KAZ_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) KAZ_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KAZ_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KAZ_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) KAZ_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) KAZ_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) KAZ_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS KAZ_THREAD_ANNOTATION(no_thread_safety_analysis)
