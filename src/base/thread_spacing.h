#pragma once

#include <cstddef>

// Records that one search thread writes while the others search start this
// many bytes apart: two cache lines, since the processor's prefetcher may
// fetch a line's neighbour with it, and a neighbour written by another core
// would then move between the two cores as if the line were shared.
inline constexpr std::size_t THREAD_RECORD_ALIGN = 128;
