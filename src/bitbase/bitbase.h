#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct Board;

// Whether the endgame library is loaded and may be probed; read by the search.
extern std::atomic<bool> bitbase_loaded;

// Loads "<folder>egbbdll.dll" and hands it the folder and cache size. A library
// loaded before is released first. False when the library or one of its two
// entry points is missing.
bool bitbase_load(const char* folder, std::uint32_t cache_bytes);

// One line on the library in use: its file and, when the library exports
// describe_egbb_5men, what it holds; or why none was loaded.
void bitbase_describe(char* text, std::size_t size);

// Loads as bitbase_load, stores the result in bitbase_loaded and prints
// "EgbbProbe not Loaded!" on failure.
void bitbase_load_and_report(const char* folder, std::uint32_t cache_bytes);

// Asks the library for the value of a position of at most five men. The
// answer is stored in value in every case; false when it is 99999 (no answer).
// A position with an en-passant capture possible or castling rights is not
// asked about: the library does not hear of them.
bool bitbase_probe(const Board& board, std::int32_t& value);

// Starts bringing the remembered answer of the position with this key
// toward the processor, for a probe soon after.
void bitbase_prefetch(std::uint64_t key);

// A library answer as a search value at the given height.
std::int32_t bitbase_score_to_search(std::int32_t value, std::int32_t ply);

// The value meaning "no answer".
inline constexpr std::int32_t BITBASE_NO_ANSWER = 99999;
