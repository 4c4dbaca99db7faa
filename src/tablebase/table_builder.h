#pragma once

// A whole run of the generator: the sets asked for and every set they need,
// in an order in which each set's captures and promotions are ready before
// it, each set written to its file as soon as it is done. Sets whose files
// are there already are not made again, so a run stopped at any moment
// starts again where it was.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tablebase/material.h"

struct BuildRequest {
  std::string folder;
  std::vector<Material> sets;  // canonical
  int threads = 1;
  std::uint64_t memory_bytes = 0;
  std::FILE* log = stderr;  // progress and messages
};

// Every canonical set of up to `men` men, or the set a name gives (either
// colour order); false when the text is neither.
bool sets_from_text(const std::string& text, std::vector<Material>& sets);

// Bytes a set's generation and coding take at their peak.
std::uint64_t build_memory(const Material& material);

// Runs it; returns the exit code (0 done, 1 failed, with the message written).
int build_tables(const BuildRequest& request);
