// Preloaded into a program under test (LD_PRELOAD), as when memory runs out
// under a limit on the address space: every malloc of exactly
// ALLOC_FAILS_SIZE bytes after the first ALLOC_FAILS_AFTER of them fails;
// with ALLOC_FAILS_EVERY=n instead, every n-th malloc of any size after the
// first ALLOC_FAILS_AFTER does, in whichever thread it comes.
#include <errno.h>
#include <stdlib.h>

#include <atomic>

extern "C" void* __libc_malloc(size_t size);

extern "C" void* malloc(size_t size) {
  static const char* size_text = getenv("ALLOC_FAILS_SIZE");
  static const char* every_text = getenv("ALLOC_FAILS_EVERY");
  static const char* after_text = getenv("ALLOC_FAILS_AFTER");
  static const long after = after_text != nullptr ? atol(after_text) : 0;
  static const long every = every_text != nullptr ? atol(every_text) : 0;
  static std::atomic<long> seen{0};
  bool fails = false;
  if (every > 0) {
    long n = seen++;
    fails = n >= after && (n - after) % every == every - 1;
  } else if (size_text != nullptr && size == strtoul(size_text, nullptr, 10)) {
    fails = seen++ >= after;
  }
  if (fails) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
