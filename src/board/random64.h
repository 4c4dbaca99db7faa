#pragma once

#include <array>
#include <cstdint>

// The 781 published PolyGlot Random64 constants, in the standard order.
extern const std::array<std::uint64_t, 781> random64;
