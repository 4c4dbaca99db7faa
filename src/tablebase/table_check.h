#pragma once

// Checks of table files, for the tools: counts of a set's results, and a
// full check of a set against the retrograde rules. Both decode the set
// whole into memory first (set_values.h); the sets its captures and
// promotions lead to are probed in the folder.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tablebase/probe.h"

struct SideStats {
  std::uint64_t positions = 0;  // legal, each counted once up to symmetry
  std::uint64_t wins = 0, draws = 0, losses = 0;  // for the side to move
  int longest = 0;              // plies of the longest win (sets with mate distances)
  std::uint64_t longest_count = 0;
  std::string longest_fen;      // one such position
};

struct SetStats {
  bool found = false;  // all probes answered
  bool mate_distance = false;
  std::array<SideStats, 2> side;
};

// Bytes set_stats and check_set hold for a set of the folder (0 when it is
// not there), besides the folder's cache.
std::uint64_t set_check_memory(const TableFolder& folder, const Material& material);

// report (share) is called now and then from the calling thread.
SetStats set_stats(TableFolder& folder, const Material& material, int threads,
                   const std::function<void(double)>& report = nullptr);

struct SetCheck {
  bool readable = false;        // the file is there and every block matches its checksum
  std::uint64_t checked = 0;    // positions compared with their moves
  std::uint64_t mismatches = 0;
  std::vector<std::string> examples;  // the first few mismatching positions
};

// Decodes every block, then compares each position's result with the best
// result of its moves (every step-th number, for a quicker look). report
// (share) is called now and then from the calling thread.
SetCheck check_set(TableFolder& folder, const Material& material, int threads,
                   const std::function<void(double)>& report, std::uint64_t step = 1);
