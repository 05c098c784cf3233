#pragma once
// Marks a hand-over between threads that passes through a library built
// without ThreadSanitizer's instrumentation (Qt's posted-event queue, which
// locks with its own futex code), so that the sanitizer sees the ordering the
// library really provides. Without it, everything the sending thread wrote
// into a posted object looks unsynchronised with the receiving thread that
// reads and frees it. Outside a ThreadSanitizer build both are no-ops.
//
// Contract: the sender calls HandOverRelease(object) after its last write to
// the object and before handing it on; the receiver calls
// HandOverAcquire(object) before its first read. The address is only a key;
// it is not dereferenced.

#if defined(__SANITIZE_THREAD__)
#define KAZ_HANDOVER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAZ_HANDOVER_TSAN 1
#endif
#endif

#if defined(KAZ_HANDOVER_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace kaz {

inline void HandOverRelease([[maybe_unused]] const void* object) {
#if defined(KAZ_HANDOVER_TSAN)
  __tsan_release(const_cast<void*>(object));
#endif
}

inline void HandOverAcquire([[maybe_unused]] const void* object) {
#if defined(KAZ_HANDOVER_TSAN)
  __tsan_acquire(const_cast<void*>(object));
#endif
}

}  // namespace kaz
