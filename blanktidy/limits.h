// The process's limits on descriptors and memory, and how many threads of a
// run fit them: a thread that would fail to open a file or to allocate is
// better not started, so that the files it would have taken are done by
// the others.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blanktidy {

// Raises the soft limit on descriptors to the hard one (once, before the
// threads start).
void raise_descriptor_limit();

// How many of wanted threads fit the limits when each holds up to
// descriptors descriptors and allocates up to memory bytes besides its
// stack, with reserve descriptors and reserve_memory bytes kept for the
// rest of the process: at least 1. Where the address space is limited and
// the threads do not all get an arena of malloc's, fewer arenas are made
// (they reserve much address space each).
std::size_t threads_that_fit(std::size_t wanted, std::size_t descriptors, std::uint64_t memory,
                             std::size_t reserve, std::uint64_t reserve_memory);

}  // namespace blanktidy
