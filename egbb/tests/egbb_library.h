#pragma once

// The endgame library opened the way the engine opens it, and positions in a
// short text form for the tests: "w Kg1 Qh1 ka2" (side to move, then the
// men, upper case white).

#include <array>
#include <string>
#include <vector>

using LoadEgbb = int (*)(char* folder, int cache_bytes, int flag);
using ProbeEgbb = int (*)(int side, int white_king, int black_king, int piece1, int square1,
                          int piece2, int square2, int piece3, int square3);
using DescribeEgbb = int (*)(char* text, int size);

struct EgbbLibrary {
  LoadEgbb load = nullptr;
  ProbeEgbb probe = nullptr;
  DescribeEgbb describe = nullptr;
};

// "<ready folder>egbbdll.dll", opened once for the test process.
const EgbbLibrary& egbb_library();

// Starts the library on a folder; true when it reports tables ready.
bool egbb_load(const std::string& folder, int cache_bytes = 16 << 20);

// The nine probe arguments.
struct ProbeArgs {
  int side = 0, white_king = 0, black_king = 0;
  std::array<int, 3> codes{}, squares{};
};

ProbeArgs probe_args(const std::string& position);
int egbb_probe(const ProbeArgs& args);
int egbb_probe(const std::string& position);

// What the library says it holds.
std::string egbb_describe();

// The library started on a folder of its own holding links to the given
// files: whether it loaded, its answers to the positions and what it said
// it holds. The folder is gone afterwards.
struct FolderAnswers {
  bool loaded = false;
  std::vector<int> values;
  std::string text;
};
FolderAnswers egbb_answers_from(const std::string& name, const std::vector<std::string>& files,
                                const std::vector<std::string>& positions);

// A square name such as "e4" as 0..63.
int square_index(const std::string& name);
