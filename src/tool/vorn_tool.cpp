/*
 * Looks the first argument up in one table that drives both dispatch and the help text, so a new
 * command needs only a row there. The chosen tool's return value becomes the exit status.
 */
#include <cstdio>
#include <cstring>

#include "tool/subcommands.h"

namespace {

struct Subcommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

constexpr Subcommand SUBCOMMANDS[] = {
    {"perft", tool_perft, "perft [--chess960] DEPTH [FEN]   move-generation counts per root move"},
    {"key", tool_key, "key FEN              the three hash keys of a position"},
    {"eval", tool_eval, "eval [--set \"Name=value\" ...] FEN   the evaluation term by term"},
    {"bench", tool_bench, "bench [DEPTH] [--fens FILE] [--bitbases FOLDER]   fixed-depth search of a position set"},
    {"book", tool_book, "book FILE [FEN]      the book entries of a position"},
    {"tables", tool_tables, "tables generate|verify|stats|probe|bench ...   the endgame tables"},
};

int print_help(std::FILE* out) {
  std::fprintf(out, "usage: vorn-tool COMMAND [ARGS]\n\ncommands:\n");
  std::fprintf(out, "  help                 this text\n");
  for (const Subcommand& command : SUBCOMMANDS) std::fprintf(out, "  %s\n", command.usage);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first because argv[1] is no string without it. A missing command exits
  // with 0 + 2 = 2.
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0)
    return print_help(argc < 2 ? stderr : stdout) + (argc < 2 ? 2 : 0);
  // Tools see only what follows their name: for "key X", argc 3 becomes 1 and argv[0] is X.
  for (const Subcommand& command : SUBCOMMANDS)
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  std::fprintf(stderr, "vorn-tool: unknown command \"%s\"\n", argv[1]);
  print_help(stderr);
  return 2;
}
