// Preloaded into a program under test (LD_PRELOAD): every malloc of exactly
// ALLOC_FAILS_SIZE bytes after the first ALLOC_FAILS_AFTER of them fails, as
// when memory runs out under a limit on the address space.
#include <errno.h>
#include <stdlib.h>

#include <atomic>

extern "C" void* __libc_malloc(size_t size);

extern "C" void* malloc(size_t size) {
  static const char* size_text = getenv("ALLOC_FAILS_SIZE");
  static const char* after_text = getenv("ALLOC_FAILS_AFTER");
  static std::atomic<long> seen{0};
  if (size_text != nullptr && size == strtoul(size_text, nullptr, 10) &&
      seen++ >= (after_text != nullptr ? atol(after_text) : 0)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
