#pragma once

// Small PolyGlot book files written by the tests themselves.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline constexpr std::uint64_t START_KEY = 0x463B96181691FC9CULL;

// PolyGlot move words: from and to square indices (a1 = 0), promotion piece
// 1 knight .. 4 queen in bits 12-14.
constexpr std::uint16_t book_move(int from, int to, int promotion = 0) {
  return static_cast<std::uint16_t>(promotion << 12 | from << 6 | to);
}
constexpr int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

struct RawEntry {
  std::uint64_t key;
  std::uint16_t move;
  std::uint16_t weight;
};

// Writes the entries big-endian, as the format stores them, with learn words
// that are not zero so that a reader mixing up the fields shows it; tail
// bytes follow the last entry.
inline void write_book(const std::filesystem::path& path, const std::vector<RawEntry>& entries,
                       const std::string& tail = "") {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto put = [&](std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.put(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  for (const RawEntry& entry : entries) {
    put(entry.key, 8);
    put(entry.move, 2);
    put(entry.weight, 2);
    put(0xBEEF, 2);
    put(0xCAFE, 2);
  }
  out << tail;
}
