/*
 * Gives the same result, 2, whatever arguments it is passed.
 */
#include <cstdio>

#include "tools/subcommands.h"

int tool_eval(int, char**) {
  std::fprintf(stderr, "vorn-tool eval: not built yet\n");
  return 2;
}
