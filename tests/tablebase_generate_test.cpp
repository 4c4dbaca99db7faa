// The analysis of outcomes alone, which makes the five-men sets, run on
// sets of three and four men against the analysis of their mate distances:
// the same outcome at every position, and what it keeps of the moves a
// prober tries as those say.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tablebase/generate.h"
#include "tablebase/probe.h"

namespace {

constexpr std::size_t CACHE_BYTES = std::size_t{64} << 20;
constexpr bool SANITIZED = VORN_SANITIZED;

class FolderResults final : public ResultSource {
 public:
  explicit FolderResults(TableFolder& folder) : folder_(folder) {}
  TableResult result_of(const TableMen& men) const override {
    const ProbeAnswer answer = folder_probe(folder_, men);
    if (!answer.found) throw std::runtime_error("missing set " + material_name(material_of(men)));
    return answer.result;
  }

 private:
  TableFolder& folder_;
};

int outcome_bits(const TableResult& result) { return 2 + result.outcome; }

// Whether the side to move has a double push after which an en-passant
// capture wins for the other side.
bool push_refuted(const ResultSource& source, const TableIndex& index, int side, std::uint64_t number) {
  if (!index.material.has_pawns()) return false;
  TableMen men;
  men.side = side;
  position_at(index, number, men);
  men.side = side;
  TableMoveList moves;
  generate_moves(men, moves, MOVES_PAWN_PUSHES);
  for (int i = 0; i < moves.count; ++i) {
    if (!moves.moves[i].double_push) continue;
    const TableMen after = play_quiet(men, moves.moves[i]);
    TableMoveList captures;
    generate_en_passant(after, moves.moves[i].to, captures);
    for (int c = 0; c < captures.count; ++c)
      if (source.result_of(play_move(after, captures.moves[c])).outcome < 0) return true;
  }
  return false;
}

TEST(OutcomeAnalysis, AgreesWithTheMateDistancesOfSmallSets) {
  TableFolder folder;
  folder_open(folder, VORN_READY_TABLES, CACHE_BYTES);
  const FolderResults source(folder);
  // Pawnless sets with positions that are their own diagonal image, a pawn
  // that promotes, pawns that take en passant after a double push, and
  // losses by a move out of the set.
  const char* cases[] = {"KQvK", "KRvK", "KPvK", "KQvKR", "KRvKN", "KPvKP", "KBNvK", "KRPvK"};
  for (const char* name : cases) {
    const Material material = *material_parse(name);
    if (SANITIZED && material.men() > 3) continue;
    // Threads that unmove positions of one another's chunks at once.
    for (int threads : {3}) {
      GenerateProgress progress;
      progress.threads = threads;
      const GeneratedSet distances = generate_set(material, source, progress);
      const GeneratedSet outcomes = generate_outcomes(material, source, progress);
      ASSERT_TRUE(distances.mate_distance);
      ASSERT_FALSE(outcomes.mate_distance);
      std::uint64_t differing = 0;
      for (int side = 0; side < 2; ++side)
        for (std::uint64_t number = 0; number < distances.index.size; ++number) {
          TableResult truth, outcome;
          const bool exists = generated_result(distances, side, number, truth);
          if (exists != generated_result(outcomes, side, number, outcome)) {
            ++differing;
            continue;
          }
          if (!exists) continue;
          bool same = outcome.outcome == truth.outcome;
          // The best move out, exactly; a double push that an en-passant
          // capture refutes counts as one, a loss.
          TableResult exit_distance, exit_outcome;
          bool has_exit = generated_tried(distances, side, number, false, exit_distance);
          if (push_refuted(source, distances.index, side, number) && (!has_exit || exit_distance.outcome < 0)) {
            has_exit = true;
            exit_distance = {-1, 0};
          }
          same = same && has_exit == generated_tried(outcomes, side, number, false, exit_outcome) &&
                 (!has_exit || outcome_bits(exit_distance) == outcome_bits(exit_outcome));
          // With the pawn moves and king steps: whether the moves reach the
          // position's outcome.
          TableResult tried_distance, tried_outcome;
          const bool by_distance = (has_exit && exit_distance.outcome == truth.outcome) ||
                                   (generated_tried(distances, side, number, true, tried_distance) &&
                                    tried_distance.outcome == truth.outcome);
          const bool by_outcome = generated_tried(outcomes, side, number, true, tried_outcome) &&
                                  tried_outcome.outcome == truth.outcome;
          same = same && by_distance == by_outcome;
          if (!same) ++differing;
        }
      EXPECT_EQ(differing, 0u) << name << " with " << threads << " threads";
    }
  }
}

}  // namespace
