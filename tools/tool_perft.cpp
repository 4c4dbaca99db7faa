/*
 * Writes only to stderr, so piped stdout carries no perft output.
 */
#include <cstdio>

#include "tools/subcommands.h"

int tool_perft(int, char**) {
  std::fprintf(stderr, "vorn-tool perft: not built yet\n");
  return 2;
}
