#include "blanktidy/limits.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace blanktidy {
namespace {

// The address space that malloc reserves for each arena it makes beyond the
// first (on 64-bit systems), and again for a moment when it makes one, to
// align it.
constexpr std::uint64_t kArena = 64 << 20;

// The pages of the process: its address space and its data (with the
// stacks), in bytes; 0 where /proc cannot tell.
void pages_used(std::uint64_t& space, std::uint64_t& data) {
  space = data = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return;
  unsigned long long size, resident, shared, text, lib, data_pages;
  if (std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib,
                  &data_pages) == 6) {
    auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    space = size * page;
    data = data_pages * page;
  }
  std::fclose(f);
}

// The address space of a new thread's stack and guard.
std::uint64_t stack_size() {
  std::size_t stack = 8 << 20, guard = 4096;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
  }
  return stack + guard;
}

}  // namespace

void raise_descriptor_limit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::size_t threads_that_fit(std::size_t wanted, std::size_t descriptors, std::uint64_t memory,
                             std::size_t reserve, std::uint64_t reserve_memory) {
  std::uint64_t fit = std::max<std::size_t>(wanted, 1);
  auto at_most = [&](std::uint64_t limit, std::uint64_t used, std::uint64_t each) {
    std::uint64_t spare = limit > used ? limit - used : 0;
    fit = std::clamp<std::uint64_t>(spare / each, 1, fit);
    return spare;
  };
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    at_most(limit.rlim_cur, reserve, descriptors);
  }
  std::uint64_t space, data;
  pages_used(space, data);
  const std::uint64_t each = stack_size() + memory;
  if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    at_most(limit.rlim_cur, data + reserve_memory, each);
  }
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::uint64_t spare = at_most(limit.rlim_cur, space + reserve_memory, each);
    // What the threads leave is for arenas, each reserved twice over for a
    // moment: the threads share those there are.
    std::uint64_t left = spare - std::min(spare, fit * each);
    std::uint64_t arenas = 1 + left / (2 * kArena);
    if (arenas < fit + 1) mallopt(M_ARENA_MAX, static_cast<int>(arenas));
  }
  return static_cast<std::size_t>(fit);
}

}  // namespace blanktidy
