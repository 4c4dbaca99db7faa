/*
 * Answers any arguments with a notice on stderr and a nonzero result.
 */
#include <cstdio>

#include "tools/subcommands.h"

int tool_bench(int, char**) {
  std::fprintf(stderr, "vorn-tool bench: not built yet\n");
  return 2;
}
