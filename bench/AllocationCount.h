// Every allocation of a benchmark program is counted, so a benchmark can report those its
// measured work made (the benchmark library's own are left out by taking differences).
#pragma once

#include <cstddef>

namespace wp::bench {

// Allocations through operator new since the program started.
std::size_t AllocationCount();

} // namespace wp::bench
