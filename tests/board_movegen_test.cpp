#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board_support.h"

namespace {

using Texts = std::vector<std::string>;

MoveList legal_list(Board& board) {
  MoveList list;
  gen_all_legal(list, board);
  return list;
}

// Pseudo-legal moves that pass the legality test.
std::multiset<Move> filtered_pseudo(Board& board) {
  MoveList list;
  gen_pseudo_moves(list, board);
  move_list_filter_legal(list, board);
  return set_of(list);
}

bool gives_check(Board& board, Move move) {
  const std::int32_t me = board.side_to_move;
  UndoRecord undo;
  board_make_move(board, move, undo);
  const bool check = square_attacked_by(board, board.piece_list[me ^ 1][0], me);
  board_unmake_move(board, move, undo);
  return check;
}

bool captures(const Board& board, Move move) {
  return board.squares[move_to(move)] != SQUARE_EMPTY || move_is_en_passant(move);
}

// Every generator against the others at one node.
void expect_generators_agree(Board& board) {
  MoveList pseudo;
  gen_pseudo_moves(pseudo, board);
  ASSERT_LE(pseudo.size, MOVE_LIST_CAPACITY);

  MoveList parts;
  parts.size = 0;
  gen_captures_promotions(parts, board);
  for (std::int32_t i = 0; i < parts.size; ++i) {
    EXPECT_TRUE(captures(board, parts.moves[i]) || move_is_promotion(parts.moves[i]));
    EXPECT_FALSE(move_is_en_passant(parts.moves[i]));
  }
  // The staged generators keep the whole set's order: man by man, step by step.
  MoveList whole;
  whole.size = 0;
  gen_piece_and_pawn_moves(whole, board);
  std::vector<Move> tactical, quiet;
  for (std::int32_t i = 0; i < whole.size; ++i)
    (captures(board, whole.moves[i]) || move_is_promotion(whole.moves[i]) ? tactical : quiet)
        .push_back(whole.moves[i]);
  EXPECT_EQ(std::vector<Move>(parts.moves, parts.moves + parts.size), tactical);
  MoveList silent;
  silent.size = 0;
  gen_non_captures(silent, board);
  EXPECT_EQ(std::vector<Move>(silent.moves, silent.moves + silent.size), quiet);
  if (board.ep_target != 0) gen_en_passant(parts, board, board.ep_target);
  gen_non_captures(parts, board);
  gen_castling(parts, board);
  EXPECT_EQ(set_of(parts), set_of(pseudo));

  for (std::int32_t i = 0; i < pseudo.size; ++i) EXPECT_TRUE(move_is_playable(pseudo.moves[i], board));

  CheckerSet checkers;
  board_collect_checkers(checkers, board);
  const std::multiset<Move> legal = filtered_pseudo(board);
  MoveList all = legal_list(board);
  if (checkers.count == 0) {
    EXPECT_EQ(set_of(all), legal);
    MoveList checks;
    gen_silent_checks(checks, board);
    std::multiset<Move> expected;
    for (std::int32_t i = 0; i < pseudo.size; ++i) {
      const Move move = pseudo.moves[i];
      if (!captures(board, move) && !move_is_promotion(move) && gives_check(board, move))
        expected.insert(move);
    }
    EXPECT_EQ(set_of(checks), expected);
  } else {
    // The evasion generator's legal moves are the legal moves, and its
    // pseudo-legal mode holds them all.
    std::multiset<Move> safe;
    for (std::int32_t i = 0; i < pseudo.size; ++i) {
      const Move move = pseudo.moves[i];
      if (move_is_castle(move)) continue;  // never out of check
      UndoRecord undo;
      const std::int32_t me = board.side_to_move;
      board_make_move(board, move, undo);
      if (!square_attacked_by(board, board.piece_list[me][0], me ^ 1)) safe.insert(move);
      board_unmake_move(board, move, undo);
    }
    EXPECT_EQ(set_of(all), safe);
    MoveList loose;
    gen_out_of_check(loose, board, checkers, false, false);
    const std::multiset<Move> loose_set = set_of(loose);
    for (Move move : safe) EXPECT_EQ(loose_set.count(move), 1u) << text_of(move);
    MoveList scratch;
    EXPECT_EQ(gen_out_of_check(scratch, board, checkers, true, true), !safe.empty());
    EXPECT_EQ(board_side_mated(board), safe.empty());
  }
}

void walk(Board& board, std::int32_t depth) {
  expect_generators_agree(board);
  if (testing::Test::HasFailure() || depth == 0) return;
  MoveList list = legal_list(board);
  for (std::int32_t i = 0; i < list.size; ++i) {
    UndoRecord undo;
    board_make_move(board, list.moves[i], undo);
    walk(board, depth - 1);
    board_unmake_move(board, list.moves[i], undo);
  }
}

Texts generated(void (*gen)(MoveList&, const Board&), const char* fen) {
  auto board = board_of(fen);
  MoveList list;
  list.size = 0;
  gen(list, *board);
  return texts_of(list);
}

}  // namespace

TEST(BoardMovegen, StartPositionOrder) {
  auto board = board_of(START_POSITION_FEN);
  MoveList list;
  gen_pseudo_moves(list, *board);
  Texts expected = {"b1a3", "b1c3", "g1f3", "g1h3"};
  for (char file = 'a'; file <= 'h'; ++file) {
    expected.push_back(std::string{file, '2', file, '3'});
    expected.push_back(std::string{file, '2', file, '4'});
  }
  EXPECT_EQ(texts_of(list), expected);
}

TEST(BoardMovegen, PromotionsComeAsQueenKnightRookBishop) {
  const char* fen = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
  const Texts pawn_moves = {"b7a8q", "b7a8n", "b7a8r", "b7a8b", "b7b8q", "b7b8n", "b7b8r", "b7b8b"};
  Texts all = generated(gen_pseudo_moves, fen);
  EXPECT_EQ(Texts(all.end() - 8, all.end()), pawn_moves);
  EXPECT_EQ(generated(gen_captures_promotions, fen), pawn_moves);
  EXPECT_EQ(generated(gen_non_captures, fen), (Texts{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
}

TEST(BoardMovegen, CaptureStageLeavesEnPassantToItsOwnGenerator) {
  const char* fen = "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1";
  EXPECT_EQ(generated(gen_captures_promotions, fen), Texts{});
  auto board = board_of(fen);
  MoveList list;
  list.size = 0;
  gen_en_passant(list, *board, board->ep_target);
  EXPECT_EQ(texts_of(list), (Texts{"e5d6", "c5d6"}));
}

TEST(BoardMovegen, Evasions) {
  // Double check: king moves only.
  auto twice = board_of("4k3/8/3N4/8/8/8/8/4R1K1 b - - 0 1");
  EXPECT_EQ(texts_of(legal_list(*twice)), (Texts{"e8d7", "e8d8", "e8f8"}));
  // The king may not step back along the checking rook's file, although the
  // king itself hides that square from the rook.
  auto back = board_of("8/4k3/8/8/8/8/8/4R1K1 b - - 0 1");
  EXPECT_EQ(texts_of(legal_list(*back)), (Texts{"e7d6", "e7f6", "e7d7", "e7f7", "e7d8", "e7f8"}));

  // King moves, pawn captures of the checker, piece captures, then blocks
  // from the king outward.
  auto single = board_of("4k3/8/8/4r3/3P4/2N3B1/R7/4K3 w - - 0 1");
  EXPECT_EQ(texts_of(legal_list(*single)),
            (Texts{"e1d1", "e1f1", "e1d2", "e1f2", "d4e5", "g3e5", "a2e2", "c3e2", "c3e4"}));

  // The checking pawn that has just made its double step may be taken en passant.
  auto passant = board_of("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
  EXPECT_EQ(texts_of(legal_list(*passant)).back(), "e4d3");
  // ... unless a slider then sees the king through the captured pawn's square.
  auto exposed = board_of("8/8/8/4k3/3Pp3/8/8/B3K3 b - d3 0 1");
  EXPECT_EQ(texts_of(legal_list(*exposed)), (Texts{"e5f4", "e5d5", "e5f5", "e5d6", "e5e6", "e5f6"}));
  // A set-up position whose en-passant square lies on the checking line:
  // the capture blocks.
  auto blocking = board_of("5K2/8/8/3pP3/1b6/8/8/k7 w - d6 0 1");
  EXPECT_EQ(texts_of(legal_list(*blocking)), (Texts{"f8f7", "f8g7", "f8e8", "f8g8", "e5d6"}));
  EXPECT_FALSE(board_side_mated(*blocking));
  walk(*blocking, 2);
}

TEST(BoardMovegen, SilentChecks) {
  MoveList list;
  // A rook move onto a square that sees the king through a man gives no check.
  auto through = board_of("4k3/8/8/4p3/8/R7/8/4K3 w - - 0 1");
  gen_silent_checks(list, *through);
  EXPECT_EQ(texts_of(list), (Texts{"a3a8"}));
  // Every move of a shield off its line uncovers check.
  auto shield = board_of("4k3/8/8/8/8/4N3/8/4R1K1 w - - 0 1");
  gen_silent_checks(list, *shield);
  EXPECT_EQ(texts_of(list), (Texts{"e3d1", "e3f1", "e3c2", "e3g2", "e3c4", "e3g4", "e3d5", "e3f5"}));
  // Direct checks, then castling that gives check.
  auto castle = board_of("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
  gen_silent_checks(list, *castle);
  EXPECT_EQ(texts_of(list), (Texts{"h1f1", "h1h8", "e1g1"}));
}

TEST(BoardMovegen, CaptureScores) {
  auto board = board_of("3rk3/1P6/8/3q4/4P3/8/8/4K2n w - - 0 1");
  MoveList list;
  list.size = 0;
  gen_captures_promotions(list, *board);
  list.moves[list.size++] = move_make(SQ_E1, SQ_E1 + 16);  // e1e2, quiet
  list.moves[list.size++] = move_make(0x78, 0x88);          // e4e5, quiet pawn move
  move_list_score_captures(list, *board);
  EXPECT_EQ(texts_of(list), (Texts{"e4d5", "b7b8q", "b7b8n", "b7b8r", "b7b8b", "e1e2", "e4e5"}));
  EXPECT_EQ(std::vector<std::int16_t>(list.values, list.values + list.size),
            (std::vector<std::int16_t>{29, -1, -4, -2, -3, -24000, -24000}));

  auto passant = board_of("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  MoveList pair;
  pair.size = 0;
  gen_en_passant(pair, *passant, passant->ep_target);
  pair.moves[pair.size++] = move_make(0xA6, 0xB7, MOVE_PROMOTE_QUEEN);  // c7xd8=Q: a pawn capture
  passant->squares[0xA6] = WHITE_PAWN;
  passant->squares[0xB7] = BLACK_ROOK;
  move_list_score_captures(pair, *passant);
  EXPECT_EQ(pair.values[0], 5);
  EXPECT_EQ(pair.values[1], 6 * 3 + 5);

  // A list of one move keeps its value.
  MoveList one;
  one.size = 1;
  one.moves[0] = 796;
  one.values[0] = 1234;
  move_list_score_captures(one, *board_of(START_POSITION_FEN));
  EXPECT_EQ(one.values[0], 1234);
}

TEST(BoardMovegen, GeneratorsAgreeOnEveryNodeOfThePerftPositions) {
  for (const PerftCase& item : perft_cases()) {
    auto board = board_of(item.fen.c_str());
    walk(*board, 2);
    if (HasFailure()) {
      ADD_FAILURE() << item.fen;
      break;
    }
  }
}

TEST(BoardMovegen, PositionsBeyondTwoHundredAndFiftySixMovesFit) {
  // Fifteen queens: the list must hold every move.
  auto board = board_of("1Q1Q2rk/4Q1pp/2Q5/Q4Q1Q/2Q4Q/Q3Q3/1Q4QQ/K2Q4 w - - 0 1");
  MoveList list;
  gen_pseudo_moves(list, *board);
  EXPECT_EQ(list.size, 228);
  EXPECT_EQ(board_perft(*board, 3), 198519u);
  walk(*board, 1);
}
