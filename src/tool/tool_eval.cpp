/*
 * Prints the evaluation of one position term by term. Options given with --set are stored first,
 * then eval_init runs, then the FEN is put on the board and eval_trace fills the record that the
 * printing reads.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "tool/subcommands.h"
#include "base/options.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: vorn-tool eval [--set \"Name=value\" ...] FEN\n");
  return 2;
}

// pair[0] is the opening value, pair[1] the endgame value.
void print_pair(const char* name, const std::int32_t pair[2]) {
  std::printf("%s %d %d\n", name, pair[0], pair[1]);
}

Board tool_board;

}  // namespace

// The evaluation term by term (opening and endgame from White's side), then
// the full score for the side to move.
int tool_eval(int argc, char** argv) {
  option_table_init();
  tables_init();

  int i = 0;
  // Takes two arguments a turn and stops at the first word that is not --set; the FEN starts
  // there.
  for (; i < argc && std::strcmp(argv[i], "--set") == 0; i += 2) {
    if (i + 1 >= argc) return usage();
    const std::string setting = argv[i + 1];
    // Splits at the first '=', so a value may itself contain one: "A=b=c" stores "b=c" under "A".
    // "A=" stores an empty value.
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos) return usage();
    const std::string name = setting.substr(0, equals);
    if (!option_store(name.c_str(), setting.c_str() + equals + 1)) {
      std::fprintf(stderr, "vorn-tool eval: unknown option \"%s\"\n", name.c_str());
      return 2;
    }
  }
  if (i >= argc) return usage();
  // The FEN may come as one argument or as its fields.
  std::string fen = argv[i];
  for (++i; i < argc; ++i) fen += std::string(" ") + argv[i];

  // Comes after the --set loop, so that the evaluation is set up with the chosen options in place.
  eval_init(1);
  board_from_fen(tool_board, fen.c_str());

  EvalTrace trace;
  eval_trace(tool_board, 0, trace);
  print_pair("material", trace.material);
  print_pair("piece-square", trace.piece_square);
  print_pair("pawns", trace.pawns);
  print_pair("side to move", trace.side_to_move);
  print_pair("patterns", trace.patterns);
  print_pair("king safety", trace.king_safety);
  print_pair("passed pawns", trace.passed_pawns);
  print_pair("piece activity", trace.piece_activity);
  std::printf("phase %d\n", trace.phase);
  std::printf("draw multipliers %d %d\n", trace.draw_factor[0], trace.draw_factor[1]);
  std::printf("recogniser %d\n", trace.recogniser_id);
  std::printf("eval %d\n", trace.score);
  return 0;
}
