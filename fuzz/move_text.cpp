// Fuzz target: reading moves from text, alone and as the position command's
// move list.
//
// Input: byte 0 picks a start position, byte 1 a mode and a repeat count,
// the rest is the text. The move list is checked against an independent
// replay that plays, word by word, the legal move whose notation is the word
// and stops at the first word that names none.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "fatal_trap.h"
#include "base/options.h"
#include "uci/position_command.h"

namespace {

constexpr const char* POSITIONS[8] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 80",
};

enum Mode { PLAY_LIST = 0, READ_ONE = 1, RAW_POSITION_LINE = 2, POSITION_FEN_MOVES = 3 };

// The reference replay: each move is four characters, and a fifth when the
// next one is not a blank; blanks separate the moves. Each must be the
// notation of a legal move.
std::int32_t reference_replay(Board& board, const std::string& text) {
  std::int32_t played = 0;
  std::size_t at = 0;
  static MoveList moves;
  while (at < text.size() && text[at] == ' ') ++at;
  while (at < text.size()) {
    std::size_t length = std::min<std::size_t>(4, text.size() - at);
    if (length == 4 && at + 4 < text.size() && text[at + 4] != ' ') length = 5;
    const std::string word = text.substr(at, length);
    at += length;
    gen_all_legal(moves, board);
    Move found = NO_MOVE;
    for (std::int32_t i = 0; i < moves.size && found == NO_MOVE; ++i)
      if (move_text(moves.moves[i]) == word) found = moves.moves[i];
    if (found == NO_MOVE) return played;
    if (board.history_size >= KEY_HISTORY_CAPACITY / 2) board_trim_history(board);
    UndoRecord undo;
    board_make_move(board, found, undo);
    ++played;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return played;
}

// The exact value of a readable text: the squares, the promotion word of a
// fifth letter, and the castling or en-passant word that the man on the
// from-square calls for. Unreadable texts give no move.
void check_read_one(const Board& board, const std::string& text) {
  const Move move = move_from_text(board, text.c_str());
  auto square_ok = [&](std::size_t i) {
    return text[i] >= 'a' && text[i] <= 'h' && text[i + 1] >= '1' && text[i + 1] <= '8';
  };
  const char fifth = text.size() > 4 ? text[4] : '\0';
  const char* letter = fifth == '\0' || fifth == ' ' ? nullptr : std::strchr("nbrq", fifth);
  const bool readable = text.size() >= 4 && square_ok(0) && square_ok(2) &&
                        (fifth == '\0' || fifth == ' ' || letter != nullptr);
  if (!readable) {
    if (move != NO_MOVE) fuzz_fail("\"%s\" is not a move but reads as %u", text.c_str(), move);
    return;
  }
  const std::int32_t from = (text[1] - '1') * 8 + (text[0] - 'a');
  const std::int32_t to = (text[3] - '1') * 8 + (text[2] - 'a');
  std::uint32_t expected = static_cast<std::uint32_t>(from * 64 + to);
  if (letter) expected += 0x8000u + 0x1000u * static_cast<std::uint32_t>(letter - "nbrq");
  const std::int32_t from_cell = square_from_index[from], to_cell = square_from_index[to];
  const std::int32_t code = board.squares[from_cell];
  if ((code & FLAG_PAWN) && to_cell == board.ep_target)
    expected += MOVE_FLAG_EN_PASSANT;
  else if ((code & FLAG_KING) && (to_cell - from_cell == 2 || to_cell - from_cell == -2))
    expected += MOVE_FLAG_CASTLE;
  if (move != static_cast<Move>(expected))
    fuzz_fail("\"%s\" reads as %u, not %u", text.c_str(), move, static_cast<Move>(expected));
}

void check_same_position(const Board& a, const Board& b, const char* what) {
  if (a.position_key != b.position_key || a.side_to_move != b.side_to_move ||
      a.castle_rights != b.castle_rights || a.ep_target != b.ep_target ||
      a.halfmove_clock != b.halfmove_clock ||
      std::memcmp(a.squares, b.squares, sizeof a.squares) != 0)
    fuzz_fail("%s: the move list and the reference replay reach different positions", what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  option_table_init();
  tables_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char* fen = POSITIONS[data[0] & 7];
  const int mode = data[1] & 3;
  const int repeat_log = (data[1] >> 4) & 15;
  // The text reaches the reader as a C string.
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  text.resize(std::strlen(text.c_str()));
  if ((mode == PLAY_LIST || mode == POSITION_FEN_MOVES) && repeat_log > 0) {
    // Long games: the same list again and again, past the key history's room.
    const std::size_t times = std::size_t{1} << (repeat_log > 12 ? 12 : repeat_log);
    if (text.size() * times > 200000) return 0;
    std::string repeated;
    for (std::size_t i = 0; i < times; ++i) repeated += text + " ";
    text = repeated;
  }

  static Board board, reference;
  board_from_fen(board, fen);
  reference = board;

  switch (mode) {
    case READ_ONE:
      check_read_one(board, text);
      return 0;
    case PLAY_LIST: {
      const std::int32_t played = board_play_move_texts(board, text.c_str());
      const std::int32_t expected = reference_replay(reference, text);
      if (played != expected)
        fuzz_fail("the move list plays %d moves, the reference replay %d", played, expected);
      check_same_position(board, reference, "move list");
      check_board_consistent(board, "after the move list");
      return 0;
    }
    case RAW_POSITION_LINE: {
      std::vector<char> line;
      const std::string whole = "position " + text;
      line.assign(whole.begin(), whole.end());
      line.push_back('\0');
      // The FEN text runs from "fen " to the blank before "moves " or the end.
      const char* fen_at = std::strstr(whole.c_str(), "fen ");
      std::string fen_text = fen_at ? fen_at + 4 : "";
      if (auto fatal = run_trapping_fatal([&] { parse_position_command(line.data()); })) {
        if (!fen_at || !is_fen_rejection(*fatal, fen_text.c_str()))
          fuzz_fail("unexpected message for \"%s\": %s", whole.c_str(), fatal->c_str());
        return 0;
      }
      check_board_consistent(game_board, "after the position line");
      return 0;
    }
    case POSITION_FEN_MOVES: {
      const std::string whole = std::string("position fen ") + fen + " moves " + text;
      std::vector<char> line(whole.begin(), whole.end());
      line.push_back('\0');
      parse_position_command(line.data());
      reference_replay(reference, text);
      check_same_position(game_board, reference, "position command");
      check_board_consistent(game_board, "after the position command");
      return 0;
    }
  }
  return 0;
}
