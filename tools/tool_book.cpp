/*
 * Reads no arguments; the notice goes to stderr, leaving stdout empty.
 */
#include <cstdio>

#include "tools/subcommands.h"

int tool_book(int, char**) {
  std::fprintf(stderr, "vorn-tool book: not built yet\n");
  return 2;
}
