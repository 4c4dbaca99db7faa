/*
 * Checks the material evaluation on positions given as FEN, comparing recogniser ids, draw
 * factors, phase, scores and flags with expected figures. Tests of the figures go through
 * entry_of, which computes an entry afresh; the last two probe table 0 instead and watch its
 * counters. Options and tables are global, so the fixture restores the defaults before and after
 * each test. An option is changed through eval_test_set, which also refreshes the weights derived
 * from it.
 */
#include <gtest/gtest.h>

#include "eval/material.h"
#include "eval_support.h"

namespace {

class Material : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  void TearDown() override { eval_test_defaults(); }

  // The temporary board lives only until material_compute returns, and the entry goes back by
  // value. No table is consulted, so a changed option shows at the next call.
  static MaterialEntry entry_of(const char* fen) {
    MaterialEntry entry;
    material_compute(*board_of(fen), entry);
    return entry;
  }
};

TEST_F(Material, SmallEndgamesGetTheirRecogniserAndMultipliers) {
  struct Case {
    const char* name;
    const char* fen;
    int recogniser, white_factor, black_factor;
    bool draw_recogniser;
  };
  // The id and the flag are separate facts: KRKR has id 11 without the flag, KBKB id 14 with it.
  // Factors are per side, so KPK's 16 and 2 become 2 and 16 in KKP.
  const Case cases[] = {
      {"KRKR", "r3k3/8/8/8/8/8/8/4K2R w - - 0 1", 11, 0, 0, false},
      {"KQKQ", "q3k3/8/8/8/8/8/8/4K2Q w - - 0 1", 8, 0, 0, false},
      {"KNNK", "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 0, 0, 2, false},
      {"KNNKP", "4k3/p7/8/8/8/8/8/1N2K1N1 w - - 0 1", 0, 1, 8, false},
      {"KPK", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 6, 16, 2, true},
      {"KKP", "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", 7, 2, 16, true},
      {"KK", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, 2, 2, true},
      {"KBK", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 2, 0, 2, true},
      {"KNKN", "4k1n1/8/8/8/8/8/8/1N2K3 w - - 0 1", 19, 0, 0, false},
      {"KBKB", "2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 14, 0, 0, true},
      {"KBPK", "4k3/8/8/8/8/8/P7/2B1K3 w - - 0 1", 17, 16, 2, true},
      {"KRPKR", "r3k3/8/8/8/8/8/P7/4K2R w - - 0 1", 24, 16, 2, false},
      {"KRKP", "4k3/p7/8/8/8/8/8/4K2R w - - 0 1", 12, 16, 8, false},
      {"KRRK", "4k3/8/8/8/8/8/8/R3K2R w - - 0 1", 0, 16, 2, false},
      // One pawn against a minor piece: a lone minor left to win with is weak.
      {"KNPKB", "2b1k3/8/8/8/8/8/P7/1N2K3 w - - 0 1", 0, 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MaterialEntry entry = entry_of(c.fen);
    EXPECT_EQ(entry.recogniser_id, c.recogniser);
    EXPECT_EQ(entry.draw_factor[WHITE], c.white_factor);
    EXPECT_EQ(entry.draw_factor[BLACK], c.black_factor);
    // Other bits share this field, such as MATERIAL_FLAG_BISHOPS_ONLY, so one bit is masked out
    // and turned into a bool before comparing.
    EXPECT_EQ((entry.flags & MATERIAL_FLAG_DRAW_RECOGNISER) != 0, c.draw_recogniser);
  }
}

TEST_F(Material, PhaseRunsFromFullBoardToNoPieces) {
  // With g the weight gone, the phase is (g * 256 + 12) / 24 in whole numbers. Nothing gone gives
  // 12 / 24 = 0; all 24 gone gives 6156 / 24 = 256, as pawns carry no weight.
  EXPECT_EQ(entry_of(START_POSITION_FEN).phase, 0);
  EXPECT_EQ(entry_of("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1").phase, 256);
  // A queen and a rook each: weight 12 of 24 gone.
  EXPECT_EQ(entry_of("r2qk3/8/8/8/8/8/8/R2QK3 w - - 0 1").phase, 128);
  // Start position without the queens: weight 16, (8 * 256 + 12) / 24.
  EXPECT_EQ(entry_of("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w - - 0 1").phase, 85);
}

TEST_F(Material, ValuesAndBonuses) {
  struct Case {
    const char* name;
    const char* fen;
    int opening, endgame;
  };
  // Scores are White minus Black, hence the negative black bishop pair. A pawn counts 70 in the
  // opening and 90 in the endgame, so three of them take 210 and 270 from the knight's 325 and
  // 305.
  const Case cases[] = {
      {"queen", "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 975, 1000},
      {"bishop pair", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 650 + 45, 640 + 65},
      {"black bishop pair", "2b1kb2/8/8/8/8/8/8/4K3 w - - 0 1", -695, -705},
      // A knight for three pawns: the side with the piece gets the exchange bonus.
      {"piece for pawns", "4k3/ppp5/8/8/8/8/8/1N2K3 w - - 0 1", 325 - 210 + 20, 305 - 270 + 20},
      // Pawn ending two pawns up: twice the king-and-pawn bonus.
      {"pawn ending", "4k3/p7/8/8/8/8/PPP5/4K3 w - - 0 1", 140, 180 + 60},
      {"pawn ending one up", "4k3/p7/8/8/8/8/PP6/4K3 w - - 0 1", 70, 90 + 30},
      // Rook ending a pawn up: the extra pawn is worth less.
      {"rook ending", "4k3/p6r/8/8/8/8/PP5R/4K3 w - - 0 1", 70, 90 - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MaterialEntry entry = entry_of(c.fen);
    EXPECT_EQ(entry.opening, c.opening);
    EXPECT_EQ(entry.endgame, c.endgame);
  }
}

TEST_F(Material, ColourFlags) {
  // White: pawns and one bishop against a rook; Black: queen and rook.
  const MaterialEntry entry = entry_of("r2qk3/8/8/8/8/8/PP6/2B1K3 w - - 0 1");
  // The danger flag is stored under the side whose king is threatened: Black owns the queen and
  // rook, White gets the flag.
  EXPECT_EQ(entry.colour_flags[WHITE],
            COLOUR_FLAG_PAWNS_NO_PIECES | COLOUR_FLAG_PAWNS_ONE_BISHOP | COLOUR_FLAG_KING_DANGER);
  EXPECT_EQ(entry.colour_flags[BLACK], 0);
  // Knight and pawn against a bishop.
  EXPECT_EQ(entry_of("2b1k3/8/8/8/8/8/P7/1N2K3 w - - 0 1").colour_flags[WHITE], COLOUR_FLAG_KNIGHT_PAWN);
  // Opposite bishops with pawns two apart.
  EXPECT_TRUE(entry_of("2b1k3/8/8/8/8/8/PP6/2B1K3 w - - 0 1").flags & MATERIAL_FLAG_BISHOPS_ONLY);
  // Three pawns against none exceeds the allowed difference of two, so the flag must be off
  // although the bishops are still opposite.
  EXPECT_FALSE(entry_of("2b1k3/8/8/8/8/8/PPP5/2B1K3 w - - 0 1").flags & MATERIAL_FLAG_BISHOPS_ONLY);
}

TEST_F(Material, WeightZeroClearsTheScoreButNotPhaseOrMultipliers) {
  const MaterialEntry before = entry_of("4k3/8/8/8/8/8/P7/Q3K3 w - - 0 1");
  eval_test_set("Material", "0");
  const MaterialEntry after = entry_of("4k3/8/8/8/8/8/P7/Q3K3 w - - 0 1");
  EXPECT_EQ(after.opening, 0);
  EXPECT_EQ(after.endgame, 0);
  EXPECT_EQ(after.phase, before.phase);
  EXPECT_EQ(after.draw_factor[WHITE], before.draw_factor[WHITE]);
  EXPECT_EQ(after.draw_factor[BLACK], before.draw_factor[BLACK]);
  eval_test_set("Material", "50");
  // Integer division drops the half: 124800 / 256 is 487.
  EXPECT_EQ(entry_of("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1").opening, 975 * 128 / 256);
}

TEST_F(Material, BonusOptionsChangeTheirTerms) {
  // Each option stays set for the rest of the test, so every position is picked to feel only the
  // term changed just before it.
  eval_test_set("Vorn King Pawn Endgame Bonus", "50");
  EXPECT_EQ(entry_of("4k3/p7/8/8/8/8/PP6/4K3 w - - 0 1").endgame, 90 + 50);
  eval_test_set("Vorn Rook Pawn Endgame Penalty", "0");
  EXPECT_EQ(entry_of("4k3/p6r/8/8/8/8/PP5R/4K3 w - - 0 1").endgame, 90);
  eval_test_set("Vorn Exchange Bonus", "0");
  EXPECT_EQ(entry_of("4k3/ppp5/8/8/8/8/8/1N2K3 w - - 0 1").opening, 325 - 210);
}

TEST_F(Material, HeavyPromotedMaterialSaturatesInsteadOfWrapping) {
  eval_test_set("Material", "400");
  // Fifteen queens at four times their value make 15 * 975 * 4 = 58500 in the opening and 60000 in
  // the endgame, both beyond 32767, the largest signed 16-bit number.
  const MaterialEntry entry = entry_of("7k/8/8/8/8/QQ1QQQ2/Q1QQQQ2/1QQQQQK1 w - - 0 1");
  EXPECT_EQ(entry.opening, 32767);
  EXPECT_EQ(entry.endgame, 32767);
}

TEST_F(Material, CachedEntriesFollowAChangedWeight) {
  const auto board = board_of("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  MaterialEntry entry;
  material_probe(*board, 0, entry);
  EXPECT_EQ(entry.opening, 975);
  eval_test_set("Material", "50");
  // The board and its key are the same as before, so a table that ignored the new weight would
  // answer 975 again.
  material_probe(*board, 0, entry);
  EXPECT_EQ(entry.opening, 487);
  eval_test_set("Vorn Exchange Bonus", "20");  // unchanged: the entry stays
  // Taken after the refresh, so the difference belongs to the next probe alone. Dropping entries
  // on every refresh, changed or not, would turn that probe into a miss.
  const std::uint64_t hits = material_tables[0].hits;
  material_probe(*board, 0, entry);
  EXPECT_EQ(material_tables[0].hits, hits + 1);
}

TEST_F(Material, ProbeStoresOnceThenHits) {
  const auto board = board_of("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  MaterialEntry first, second;
  // A reference, so the checks below read the live counters. Only differences are compared, which
  // leaves the starting counts free; the first probe must still miss for the store to happen.
  const MaterialTable& table = material_tables[0];
  const std::uint64_t probes = table.probes, hits = table.hits, stores = table.stores;
  material_probe(*board, 0, first);
  material_probe(*board, 0, second);
  EXPECT_EQ(table.probes, probes + 2);
  EXPECT_EQ(table.stores, stores + 1);
  EXPECT_EQ(table.hits, hits + 1);
  EXPECT_EQ(second.recogniser_id, 6);
  // The upper 32 bits of the key are kept as the check, while its low 8 bits choose the slot, as
  // the next check shows.
  EXPECT_EQ(second.key_check, static_cast<std::uint32_t>(board->material_hash_key >> 32));
  EXPECT_EQ(table.entries[board->material_hash_key & 255].key_check, second.key_check);
}

}  // namespace
