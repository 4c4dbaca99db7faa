/*
 * Checks that making and unmaking moves keeps the board's derived fields right, and that the hash
 * keys and the draw rule hold. At the centre is a recursive walk: it makes each legal move,
 * compares the fields the board updates as it goes with values worked out again from its squares,
 * recurses, unmakes and compares with a snapshot. The other tests fix single positions with
 * expected values. The piece-square table is shared global state: it has to be filled before a
 * board is set up, and the test that fills it sets it back to zero.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/pst_table.h"
#include "board/random64.h"
#include "board_support.h"

namespace {

// Every field that describes the position, and the history in use.
bool same_position(const Board& a, const Board& b) {
  // One comparison covers whatever the struct lays out before key_history; a field placed behind
  // that array would go unnoticed.
  if (std::memcmp(&a, &b, offsetof(Board, key_history)) != 0) return false;
  // Only the first history_size keys count. Slots beyond them may hold leftovers of a move made
  // and taken back.
  return std::memcmp(a.key_history, b.key_history, sizeof a.key_history[0] * a.history_size) == 0;
}

// The fixed seed gives the same table on every run. Remainders 0 to 200 less 100 give values from
// -100 to 100, so a man added on the wrong square usually shifts a sum; a table of zeros would
// hide that.
void fill_pst_table() {
  std::mt19937 random(12345);
  for (auto& piece : pst_table)
    for (auto& square : piece)
      for (std::int16_t& value : square) value = static_cast<std::int16_t>(random() % 201) - 100;
}

// The redundant fields agree with the squares: the first disagreement, or
// an empty text. Plain checks rather than assertions keep the tree walks fast.
std::string inconsistency(const Board& board) {
  std::int32_t kinds[16] = {};
  std::int32_t total = 0, opening = 0, endgame = 0;
  for (std::int32_t colour = 0; colour < 2; ++colour) {
    std::int32_t material = 0;
    std::int32_t ranks[16] = {};
    for (std::int32_t pawns = 0; pawns < 2; ++pawns) {
      const std::int32_t* list = pawns ? board.pawn_list[colour] : board.piece_list[colour];
      const std::int32_t count = pawns ? board.pawn_count[colour] : board.piece_count[colour];
      // A 0 follows the last man, so a full list of 16 needs a 17th slot. Zero can't be mistaken
      // for a man's cell, because a1 is cell 0x44.
      if (count < 0 || count > 16 || list[count] != 0) return "list terminator";
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t cell = list[i];
        // The order of the tests matters: the cell is known to be a square before it indexes the
        // tables, and the code is known to be a man before its index is used for counting.
        if (!cell_is_square(cell)) return "list entry off the board";
        const std::int32_t code = board.squares[cell];
        // list_index is the inverse of the lists. This also catches a cell entered twice in one
        // list, since its single index can't match both places.
        if (board.list_index[cell] != i) return "list_index";
        if (piece_index12[code] < 0 || piece_colour(code) != colour) return "listed man";
        if ((pawns == 1) != ((code & FLAG_PAWN) != 0)) return "pawn in the wrong list";
        if (!pawns && (i == 0) != ((code & FLAG_KING) != 0)) return "king not first";
        // Kinds may not rise along the list, so a queen behind a rook fails, while two rooks may
        // stand in either order.
        if (!pawns && i > 0 && piece_kind6[code] > piece_kind6[board.squares[list[i - 1]]])
          return "piece order";
        ++kinds[piece_index12[code]];
        ++total;
        if (!(code & FLAG_KING)) material += piece_trade_value[code];
        // Each file has a bit mask of the ranks its pawns stand on, counted after the flip for the
        // colour. Doubled pawns set two bits in one entry.
        if (pawns) ranks[cell_file(cell)] |= 1 << ((cell_rank(cell) ^ rank_flip[colour]) - 4);
        opening += pst_table[piece_index12[code]][square_to_index[cell]][0];
        endgame += pst_table[piece_index12[code]][square_to_index[cell]][1];
      }
    }
    if (board.material_sum[colour] != material) return "material_sum";
    // All 16 entries are compared, so those that belong to no real file must stay 0.
    for (std::int32_t file = 0; file < 16; ++file)
      if (board.pawn_ranks[colour][file] != ranks[file]) return "pawn_ranks";
  }
  // The lists can't reveal a man who stands on the board but is missing from them. This pass
  // counts occupied cells independently, and the totals must match.
  std::int32_t occupied = 0;
  for (std::int32_t cell = 0; cell < 256; ++cell) {
    if (!cell_is_square(cell)) {
      if (board.squares[cell] != SQUARE_OFF || board.list_index[cell] != -1) return "off-board cell";
    } else if (board.squares[cell] == SQUARE_EMPTY) {
      if (board.list_index[cell] != -1) return "list_index of an empty square";
    } else {
      ++occupied;
    }
  }
  if (occupied != total || board.total_count != total) return "total_count";
  for (std::int32_t i = 0; i < 16; ++i)
    if (board.kind_count[i] != kinds[i]) return "kind_count";
  if (board.pst_opening != opening || board.pst_endgame != endgame) return "piece-square sums";
  if (!square_sets_agree(board)) return "square sets";
  // The board carries its keys along from move to move. Working them out afresh shows a term that
  // a move left in or forgot.
  if (board.position_key != board_compute_key(board)) return "position_key";
  if (board.pawn_hash_key != board_compute_pawn_key(board)) return "pawn_hash_key";
  if (board.material_hash_key != board_compute_material_key(board)) return "material_hash_key";
  return "";
}

void expect_consistent(const Board& board) { EXPECT_EQ(inconsistency(board), ""); }

// Adds to nodes for moves at every level, not just the last: from the start position depth 3 gives
// 20 + 400 + 8902 = 9322. The board comes back unchanged unless a check fails.
void walk(Board& board, std::int32_t depth, std::uint64_t& nodes) {
  MoveList list;
  gen_all_legal(list, board);
  // One snapshot serves all moves of this node. It sits on the heap, as a Board includes its key
  // history and the recursion holds one copy per level.
  const auto before = std::make_unique<Board>(board);
  for (std::int32_t i = 0; i < list.size; ++i) {
    UndoRecord undo;
    // The prediction needs the position before the move, so it must be taken before the make.
    const std::uint64_t predicted = board_key_after(board, list.moves[i]);
    board_make_move(board, list.moves[i], undo);
    ++nodes;
    ASSERT_EQ(predicted, board.position_key) << "key_after " << text_of(list.moves[i]);
    const std::string fault = inconsistency(board);
    ASSERT_EQ(fault, "") << text_of(list.moves[i]);
    if (depth > 1) walk(board, depth - 1, nodes);
    // A failed ASSERT leaves only the call it stands in. Without this test the callers would go on
    // with a board whose moves were not taken back.
    if (testing::Test::HasFailure()) return;
    board_unmake_move(board, list.moves[i], undo);
    ASSERT_TRUE(same_position(board, *before)) << text_of(list.moves[i]);
  }
  CheckerSet checkers;
  board_collect_checkers(checkers, board);
  // A side in check may not pass, so the null move is tried only when there are no checkers.
  if (checkers.count == 0) {
    UndoRecord undo;
    board_make_null(board, undo);
    ASSERT_EQ(inconsistency(board), "");
    board_unmake_null(board, undo);
    ASSERT_TRUE(same_position(board, *before));
  }
}

std::uint64_t key_after(const std::string& moves) {
  auto board = board_of(START_POSITION_FEN);
  play(*board, moves);
  return board->position_key;
}

}  // namespace

// The expected values are the PolyGlot book format's own test keys, so the board must match an
// outside standard, not just itself. The moves cover double steps with and without a pawn ready to
// capture, an en-passant capture, and castling rights lost by king and rook moves.
TEST(BoardKeys, PolyGlotKeysOfAShortGame) {
  EXPECT_EQ(key_after(""), 0x463B96181691FC9CULL);
  EXPECT_EQ(key_after("e2e4"), 0x823C9B50FD114196ULL);
  EXPECT_EQ(key_after("e2e4 d7d5"), 0x0756B94461C50FB0ULL);
  EXPECT_EQ(key_after("e2e4 d7d5 e4e5"), 0x662FAFB965DB29D4ULL);
  EXPECT_EQ(key_after("e2e4 d7d5 e4e5 f7f5"), 0x22A48B5A8E47FF78ULL);
  EXPECT_EQ(key_after("e2e4 d7d5 e4e5 f7f5 e1e2"), 0x652A607CA3F242C1ULL);
  EXPECT_EQ(key_after("e2e4 d7d5 e4e5 f7f5 e1e2 e8f7"), 0x00FDD303C946BDD9ULL);
  EXPECT_EQ(key_after("a2a4 b7b5 h2h4 b5b4 c2c4"), 0x3C8123EA7B067637ULL);
  EXPECT_EQ(key_after("a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3"), 0x5C3F9B829B279560ULL);
}

TEST(BoardKeys, MaterialAndPawnKeysFromTheirDefinitions) {
  auto board = board_of(START_POSITION_FEN);
  std::uint64_t material = 0;
  // The n-th man of a kind, counted from 0, adds entry 16 * kind + n. Eight pawns of kind 1
  // therefore use 16 to 23, and a pair of kind 2 uses 32 and 33.
  for (std::int32_t i = 0; i < 8; ++i) material ^= random64[i] ^ random64[16 + i];
  for (std::int32_t base : {32, 48, 64, 80, 96, 112})
    material ^= random64[base] ^ random64[base + 1];
  for (std::int32_t entry : {128, 144, 160, 176}) material ^= random64[entry];
  EXPECT_EQ(board->material_hash_key, material);

  std::uint64_t pawns = 0;
  // A pawn adds entry 64 * kind + square with a1 = 0: the white pawn on e2 uses 64 + 12 = 76, the
  // black one on e7 uses 52.
  for (std::int32_t file = 0; file < 8; ++file) pawns ^= random64[64 + 8 + file] ^ random64[48 + file];
  EXPECT_EQ(board->pawn_hash_key, pawns);
}

TEST(BoardKeys, TranspositionsShareAllThreeKeys) {
  auto a = board_of(START_POSITION_FEN);
  auto b = board_of(START_POSITION_FEN);
  play(*a, "g1f3 b8c6 b1c3 e7e5 d2d4 e5d4 f3d4");
  play(*b, "b1c3 e7e5 g1f3 b8c6 d2d4 e5d4 f3d4");
  EXPECT_EQ(a->position_key, b->position_key);
  EXPECT_EQ(a->pawn_hash_key, b->pawn_hash_key);
  EXPECT_EQ(a->material_hash_key, b->material_hash_key);
  auto fen = board_of("r1bqkbnr/pppp1ppp/2n5/8/3N4/2N5/PPP1PPPP/R1BQKB1R b KQkq - 0 4");
  EXPECT_EQ(a->position_key, fen->position_key);
  EXPECT_EQ(a->material_hash_key, fen->material_hash_key);
}

TEST(BoardMake, MakeAndUnmakeRestoreEveryFieldToDepthThree) {
  fill_pst_table();
  for (const PerftCase& item : perft_cases()) {
    auto board = board_of(item.fen.c_str());
    expect_consistent(*board);
    std::uint64_t nodes = 0;
    walk(*board, 3, nodes);
    if (HasFailure()) {
      ADD_FAILURE() << item.fen;
      break;
    }
    // The walk counts moves at all three levels, hence the sum of three perft counts instead of
    // the third alone.
    EXPECT_EQ(nodes, item.counts[0] + item.counts[1] + item.counts[2]) << item.fen;
  }
  // The loop above leaves by break, not return, so this reset is reached after a failure too.
  for (auto& piece : pst_table)
    for (auto& square : piece) square[0] = square[1] = 0;
}

TEST(BoardMake, EnPassantTargetsAndCaptures) {
  EXPECT_EQ(board_of(START_POSITION_FEN)->ep_target, 0);
  auto start = board_of(START_POSITION_FEN);
  play(*start, "e2e4");
  // A double step sets the target only if an enemy pawn can stand ready beside it; here none is on
  // d4 or f4.
  EXPECT_EQ(start->ep_target, 0);
  EXPECT_EQ(start->last_mover, WHITE_PAWN);

  for (const char* fen : {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1"}) {
    auto board = board_of(fen);
    play(*board, "e2e4");
    EXPECT_EQ(board->ep_target, 0x68);  // e3
    EXPECT_EQ(board->position_key, board_compute_key(*board));
  }
  auto beside = board_of("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  play(*beside, "e2e4");
  EXPECT_EQ(beside->position_key, board_of("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1")->position_key);
  // The two positions differ only in the en-passant square, so the XOR cancels everything but its
  // number, chosen by file: e is 4.
  EXPECT_EQ(beside->position_key ^ board_of("4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1")->position_key,
            random64[772 + 4]);

  auto board = board_of("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const Move capture = legal_move(*board, "e5d6");
  ASSERT_TRUE(move_is_en_passant(capture));
  UndoRecord undo;
  board_make_move(*board, capture, undo);
  EXPECT_TRUE(undo.captured);
  // The captured pawn is not on the to-square, so unmake needs its own square: the capture goes to
  // d6 (0x97), the pawn vanishes from d5 (0x87).
  EXPECT_EQ(undo.capture_square, 0x87);  // d5
  EXPECT_EQ(undo.capture_piece, BLACK_PAWN);
  EXPECT_EQ(board->squares[0x87], SQUARE_EMPTY);
  EXPECT_EQ(board->squares[0x97], WHITE_PAWN);
  EXPECT_EQ(board->last_capture_to, 0x97);
  EXPECT_EQ(board->pawn_count[BLACK], 0);
  EXPECT_EQ(board->halfmove_clock, 0);
}

TEST(BoardMake, CastlingRightsPromotionsAndListOrder) {
  auto board = board_of("r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1");
  UndoRecord undo;
  const auto before = std::make_unique<Board>(*board);

  // A rook captured on a8 takes black's queen-side right.
  const Move take = legal_move(*board, "b7a8q");
  board_make_move(*board, take, undo);
  EXPECT_EQ(board->castle_rights, 15 & ~CASTLE_BLACK_QUEEN);
  EXPECT_EQ(board->squares[SQ_A8], WHITE_QUEEN);
  // The new queen stands after the king and before the rooks.
  EXPECT_EQ(board->piece_list[WHITE][1], SQ_A8);
  EXPECT_EQ(board->piece_list[WHITE][2], SQ_A1);
  EXPECT_EQ(board->piece_count[WHITE], 4);
  EXPECT_EQ(board->pawn_count[WHITE], 0);
  EXPECT_EQ(board->piece_count[BLACK], 2);
  EXPECT_EQ(board->last_capture_to, SQ_A8);
  expect_consistent(*board);
  board_unmake_move(*board, take, undo);
  EXPECT_TRUE(same_position(*board, *before));

  // A second queen is listed after the first.
  auto queens = board_of("4k3/1P6/8/8/8/8/8/R2QK3 w - - 0 1");
  play(*queens, "b7b8q");
  EXPECT_EQ(queens->piece_list[WHITE][1], SQ_D1);
  EXPECT_EQ(queens->piece_list[WHITE][2], SQ_B8);
  EXPECT_EQ(queens->piece_list[WHITE][3], SQ_A1);

  // The king's move takes both white rights; castling moves the rook, which
  // keeps its list position.
  auto king = board_of("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  play(*king, "e1f1");
  EXPECT_EQ(king->castle_rights, CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
  auto castle = board_of("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  // Noted before castling, to be compared with the index found on f1 afterwards.
  const std::int32_t rook_index = castle->list_index[SQ_H1];
  const Move short_castle = legal_move(*castle, "e1g1");
  ASSERT_TRUE(move_is_castle(short_castle));
  play(*castle, "e1g1");
  EXPECT_EQ(castle->squares[SQ_G1], WHITE_KING);
  EXPECT_EQ(castle->squares[SQ_F1], WHITE_ROOK);
  EXPECT_EQ(castle->squares[SQ_H1], SQUARE_EMPTY);
  EXPECT_EQ(castle->list_index[SQ_F1], rook_index);
  EXPECT_EQ(castle->castle_rights, CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
  // White's rook on f1 now covers f8, so only the queen side is open to black.
  play(*castle, "e8c8");
  EXPECT_EQ(castle->squares[SQ_D8], BLACK_ROOK);
  EXPECT_EQ(castle->castle_rights, 0);
  expect_consistent(*castle);
}

TEST(BoardMake, NullMovePassesTheTurn) {
  // The clock of 7 and the target d6 are there so that the null move has something to clear and
  // the unmake something to restore.
  auto board = board_of("4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 1");
  const auto before = std::make_unique<Board>(*board);
  UndoRecord undo;
  board_make_null(*board, undo);
  EXPECT_EQ(board->side_to_move, BLACK);
  EXPECT_EQ(board->ep_target, 0);
  EXPECT_EQ(board->halfmove_clock, 0);
  EXPECT_EQ(board->last_mover, 0);
  EXPECT_EQ(board->history_size, before->history_size + 1);
  EXPECT_EQ(board->position_key, board_compute_key(*board));
  board_unmake_null(*board, undo);
  EXPECT_TRUE(same_position(*board, *before));
}

TEST(BoardDraw, FiftyMovesAndRepetitions) {
  // Mated at exactly 100 plies is no draw; 101 always is.
  EXPECT_FALSE(board_draw_by_rule(*board_of("R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80")));
  EXPECT_TRUE(board_draw_by_rule(*board_of("6k1/5ppp/8/8/8/8/8/R5K1 b - - 100 80")));
  EXPECT_TRUE(board_draw_by_rule(*board_of("R5k1/5ppp/8/8/8/8/8/6K1 b - - 101 80")));
  EXPECT_FALSE(board_draw_by_rule(*board_of("6k1/5ppp/8/8/8/8/8/R5K1 b - - 99 80")));

  auto board = board_of(START_POSITION_FEN);
  play(*board, "g1f3 g8f6 f3g1");
  EXPECT_FALSE(board_draw_by_rule(*board));
  // The fourth ply brings back the start position; a single recurrence already counts as a draw.
  play(*board, "f6g8");
  EXPECT_TRUE(board_draw_by_rule(*board));
  play(*board, "e2e4");
  EXPECT_FALSE(board_draw_by_rule(*board));

  // A pass resets the clock, so the test never looks back across it.
  auto passed = board_of(START_POSITION_FEN);
  UndoRecord first, second;
  play(*passed, "g1f3");
  board_make_null(*passed, first);
  play(*passed, "f3g1");
  board_make_null(*passed, second);
  EXPECT_EQ(passed->position_key, board_of(START_POSITION_FEN)->position_key);
  // The same key does stand four plies back, so only the clock, reset by the passes, keeps this
  // from being a draw.
  EXPECT_EQ(passed->key_history[passed->history_size - 4], passed->position_key);
  EXPECT_FALSE(board_draw_by_rule(*passed));
}

TEST(BoardDraw, LongGamesKeepTheHistoryInBoundsAndRepetitionsRight) {
  auto board = board_of(START_POSITION_FEN);
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (std::int32_t ply = 0; ply < 3 * KEY_HISTORY_CAPACITY; ++ply) {
    // Keep the run of reversible moves short so the repetition rule applies.
    if (ply % 64 == 0) board->halfmove_clock = 0;
    UndoRecord undo;
    board_make_move(*board, legal_move(*board, shuffle[ply % 4]), undo);
    ASSERT_LE(board->history_size, KEY_HISTORY_CAPACITY);
    // The clock is ply % 64 + 1 after the move. At remainder 3 it reaches 4, just enough to look
    // back to the same position four plies earlier. It never passes 64, so the fifty-move rule
    // stays out of it.
    ASSERT_EQ(board_draw_by_rule(*board), ply % 64 >= 3) << ply;
  }
  // Holds only if the number of plies is a multiple of four, so KEY_HISTORY_CAPACITY has to be one
  // as well.
  EXPECT_EQ(board->position_key, board_of(START_POSITION_FEN)->position_key);
}
