#include "uci/loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "search/limits.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "uci/go_command.h"
#include "uci/knowledge_report.h"
#include "base/io.h"
#include "base/options.h"
#include "platform/process.h"
#include "uci/position_command.h"
#include "uci/setoption_command.h"

bool engine_ready = false;
bool search_running = false;
bool bestmove_on_hold = false;
bool bestmove_pending = false;

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr std::size_t LINE_BUFFER_BYTES = 65536;

bool engine_idle() { return !search_running && !bestmove_pending; }

bool has_prefix(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

void ensure_engine_ready() {
  if (engine_ready) return;
  engine_init();
  engine_ready = true;
}

[[noreturn]] void end_process() {
  std::fflush(stdout);
  process_exit(0);
}

void handle_ponderhit() {
  if (search_running) {
    search_limits.infinite = false;
    bestmove_on_hold = false;
  } else if (bestmove_pending) {
    search_report_best();
    bestmove_pending = false;
  }
}

void handle_stop() {
  if (search_running) {
    search_request_stop();
    bestmove_on_hold = false;
  } else if (bestmove_pending) {
    search_report_best();
    bestmove_pending = false;
  }
}

void handle_uci() {
  uci_send("id name %s", ENGINE_NAME);
  uci_send("id author %s", ENGINE_AUTHOR);
  option_print_all();
  uci_send("uciok");
}

}  // namespace

void uci_loop_step() {
  // Static: the step runs only on the command thread, and a 64 KiB frame
  // would otherwise sit on top of the deepest search stack at every poll.
  static char line[LINE_BUFFER_BYTES];
  if (!my_file_read_line(line, sizeof line, stdin)) end_process();
  // Between searches the workers of the last one may still be parking:
  // every command waits for them, so none meets a thread still searching.
  // Commands read during a search are only those its poll may act on.
  if (!search_running) workers_wait_parked();

  if (has_prefix(line, "debug ")) {
    return;
  } else if (has_prefix(line, "go ")) {
    if (!engine_idle()) return;
    ensure_engine_ready();
    parse_go(line);
  } else if (std::strcmp(line, "isready") == 0) {
    if (engine_idle()) {
      ensure_engine_ready();
      knowledge_report_due();
    }
    uci_send("readyok");
  } else if (std::strcmp(line, "ponderhit") == 0) {
    handle_ponderhit();
  } else if (has_prefix(line, "position ")) {
    if (!engine_idle()) return;
    ensure_engine_ready();
    parse_position_command(line);
  } else if (std::strcmp(line, "quit") == 0) {
    workers_signal_quit();
    end_process();
  } else if (has_prefix(line, "setoption ")) {
    if (!engine_idle()) return;
    parse_setoption_command(line);
    setoption_refresh();
  } else if (std::strcmp(line, "stop") == 0) {
    handle_stop();
  } else if (std::strcmp(line, "uci") == 0) {
    handle_uci();
  } else if (std::strcmp(line, "ucinewgame") == 0) {
    if (!engine_idle() || !engine_ready) return;
    tt_clear(trans_table);
  }
}

void uci_loop() {
  engine_ready = false;
  search_running = false;
  bestmove_on_hold = false;
  bestmove_pending = false;
  knowledge_report_reset();
  search_reset();
  board_from_fen(game_board, START_FEN);
  search_set_command_step(uci_loop_step);
  for (;;) uci_loop_step();
}
