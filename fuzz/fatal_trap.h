#pragma once

// Support shared by the fuzz targets.
//
// The engine ends the process on a bad FEN or a broken book read, by design.
// Inside a fuzzer that exit would end the whole run, so the fuzz builds link
// with --wrap on fatal_error: the wrapped call throws FatalExit with the
// message instead, and each target checks that the message is one the input
// may provoke. Anything else (a signal, a sanitizer report, an unexpected
// message, a broken invariant) aborts, which libFuzzer records as a crash.

#include <cstdint>
#include <optional>
#include <string>

#include "board/board.h"
#include "board/move.h"

struct FatalExit {
  std::string message;
};

[[noreturn]] void fuzz_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs the call; the message of a fatal exit it takes, or nothing when it returns.
template <typename Call>
std::optional<std::string> run_trapping_fatal(Call&& call) {
  try {
    call();
  } catch (const FatalExit& exit) {
    return exit.message;
  }
  return std::nullopt;
}

// Whether the message is "board_from_fen(): bad FEN (pos=N)\n" with N within
// the text, or "board_init_list(): illegal position\n".
bool is_fen_rejection(const std::string& message, const char* fen);

// Checks every redundant field of the board against a rebuild from its
// squares, side, rights, en passant and clock; aborts on a mismatch.
void check_board_consistent(const Board& board, const char* context);

// The first field in which the two boards differ (list slots past the
// terminators and history entries past history_size hold no meaning), or
// null when they hold the same position and history.
const char* board_difference(const Board& a, const Board& b);

// The coordinate text of a move.
std::string move_text(Move move);
