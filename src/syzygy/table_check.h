#pragma once

// A check of one Syzygy table file against what its header promises, made
// before the folder is handed to Fathom: Fathom maps the file and trusts its
// header and its index and size tables, so a file cut short or damaged there
// would make it read outside the mapping or never finish loading.

#include <string>

enum class SyzygyFileKind { WIN_DRAW_LOSS, DISTANCE_TO_ZERO };  // .rtbw, .rtbz

// Empty when the file at path holds what its header promises for the material
// set named (e.g. "KRPvKR": white's men, 'v', black's, kings first, then
// Q R B N P); otherwise one short phrase saying what is wrong ("cut short:
// 1234 bytes of at least 5678", "not a win/draw/loss table", "damaged header:
// ...", "damaged index table: ...", "damaged size table: ...", "cannot be
// read"). Reads the header and the file's size, and the index and size
// tables when they total at most 64 MiB (above that, the header alone is
// checked); never the blocks.
std::string syzygy_file_problem(const std::string& path, SyzygyFileKind kind, const std::string& material);
