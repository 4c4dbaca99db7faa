/*
 * Leaves both parameters unnamed because the result never depends on them.
 */
#include <cstdio>

#include "tools/subcommands.h"

int tool_key(int, char**) {
  std::fprintf(stderr, "vorn-tool key: not built yet\n");
  return 2;
}
