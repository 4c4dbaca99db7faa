/*
 * Gathers statistics of a loaded table set and tests its stored results against the moves of each
 * position. Both tasks first have set_values_load decode the whole set into memory, then run
 * parallel jobs over chunks of position numbers. StatsJob counts the stored results of one side,
 * while CheckJob works results out again from the moves and compares. for_each_position serves
 * both, walking the default numbering and translating each number into the file's order. The jobs
 * share the decoded values for reading and merge their own counts at the end of a chunk.
 */
#include "tablebase/table_check.h"

#include <algorithm>
#include <atomic>
#include <mutex>  // std::lock_guard

#include "tablebase/fen.h"
#include "tablebase/index.h"
#include "tablebase/parallel.h"
#include "tablebase/set_values.h"

namespace {

constexpr std::uint64_t CHUNK = 1 << 16;

// The material is compared as it stands, so it has to be in the form the file stores. The pointer
// belongs to the folder; null means the set is not loaded.
const LoadedSet* loaded_set(const TableFolder& folder, const Material& material) {
  for (const auto& loaded : folder.sets)
    if (loaded->table.material == material) return loaded.get();
  return nullptr;
}

// Calls visit(men, number) for every legal position of one chunk of a
// set's numbers, in the default numbering (whatever order its file keeps);
// number is the position's number in the file's order of that side.
template <typename Visit>
void for_each_position(const TableIndex& index, const TableIndex& ordered, std::uint64_t chunk, int side,
                       Visit visit, std::uint64_t step = 1) {
  // The last chunk is cut at the end of the index: with 100,000 numbers, chunk 1 covers 65,536 to
  // 99,999.
  const std::uint64_t end = std::min(index.size, (chunk + 1) * CHUNK);
  TableMen men;
  std::uint64_t rank[TB_MAX_DIMENSIONS];
  // step must be at least 1 or the loop would not advance. The count starts afresh in each chunk,
  // so a step larger than CHUNK still visits one number a chunk.
  for (std::uint64_t number = chunk * CHUNK; number < end; number += step) {
    men.side = side;
    if (!position_at(index, number, men)) continue;
    // Set again so that the test for check and visit see the side asked for, whatever position_at
    // left there.
    men.side = side;
    if (side_not_to_move_in_check(men)) continue;
    // The ranks link the two numberings: index takes the number apart, and ordered puts the same
    // ranks together its own way.
    number_ranks(index, number, rank);
    visit(men, ranks_number(ordered, rank));
  }
}

// Each chunk counts into a local part and takes the lock once at its end, so threads seldom wait
// for each other. total and failed are read after parallel_run has returned.
struct StatsJob final : ParallelJob {
  const SetValues& values;
  const TableIndex& index;
  int side;
  SpinLock lock;
  SideStats total;
  bool failed = false;
  StatsJob(const SetValues& values, const TableIndex& index, int side) : values(values), index(index), side(side) {}
  void run_chunk(std::uint64_t chunk, int) override {
    SideStats part;
    bool missing = false;
    for_each_position(index, values.index[side], chunk, side, [&](const TableMen& men, std::uint64_t number) {
      TableResult result;
      // An unknown value enters no count and marks the side as failed, which set_stats turns into
      // found = false.
      if (!set_value(values, side, number, result)) {
        missing = true;
        return;
      }
      ++part.positions;
      if (result.outcome > 0) {
        ++part.wins;
        // Only wins compete for the longest. A longer one clears the count and the test below then
        // counts it: after two wins in 9 plies, one in 11 leaves a count of 1.
        if (result.distance > part.longest) {
          part.longest = result.distance;
          part.longest_count = 0;
          part.longest_fen = men_to_fen(men);
        }
        if (result.distance == part.longest) ++part.longest_count;
      } else if (result.outcome < 0) {
        ++part.losses;
      } else {
        ++part.draws;
      }
    });
    std::lock_guard guard(lock);
    failed = failed || missing;
    total.positions += part.positions;
    total.wins += part.wins;
    total.draws += part.draws;
    total.losses += part.losses;
    // Merging works the same way: 3 wins at 41 meeting a part with 2 at 43 become 2 at 43, while
    // equal lengths add their counts.
    if (part.longest > total.longest) {
      total.longest = part.longest;
      total.longest_count = 0;
      total.longest_fen = part.longest_fen;
    }
    if (part.longest == total.longest) {
      total.longest_count += part.longest_count;
      // The same example whatever the order the threads finish in.
      if (part.longest > 0 && (total.longest_fen.empty() || part.longest_fen < total.longest_fen))
        total.longest_fen = part.longest_fen;
    }
  }
};

// The result a position's moves give: the best of them for the side to move.
bool result_from_moves(TableFolder& folder, const SetValues& values, const TableMen& men, TableResult& best) {
  TableMoveList moves;
  generate_moves(men, moves);
  if (moves.count == 0) {
    // With no move to make, check means mate, a loss in 0 plies; otherwise it is stalemate, a
    // draw.
    best = side_to_move_in_check(men) ? TableResult{-1, 0} : TableResult{};
    return true;
  }
  for (int i = 0; i < moves.count; ++i) {
    TableResult child;
    // A child without a value makes the answer unknown, unless an unbeatable win was met earlier
    // in the list.
    if (!value_after_move(folder, values, men, moves.moves[i], child)) return false;
    // child is seen from the other side: its loss in 4 plies is a win in 5 here.
    const TableResult result = result_before(child);
    // The first move replaces whatever best held on entry; otherwise a leftover draw would hide
    // that every move loses.
    if (i == 0 || result_better(result, best)) best = result;
    // Nothing beats a win at once (or, without distances, any win): the
    // other moves need not be looked at.
    if (best.outcome > 0 && (!values.mate_distance || best.distance == 1)) return true;
  }
  return true;
}

struct CheckJob final : ParallelJob {
  TableFolder& folder;
  const SetValues& values;
  const TableIndex& index;
  ChunkProgress& progress;
  std::uint64_t step = 1;
  std::atomic<std::uint64_t> checked{0}, mismatches{0};
  SpinLock lock;
  std::vector<std::string> examples;
  CheckJob(TableFolder& folder, const SetValues& values, const TableIndex& index, ChunkProgress& progress)
      : folder(folder), values(values), index(index), progress(progress) {}
  void run_chunk(std::uint64_t chunk, int worker) override {
    // The lowest bit picks the side and the rest the chunk of numbers: chunk 7 is side 1, numbers
    // 196,608 to 262,143.
    const int side = static_cast<int>(chunk & 1);
    std::uint64_t seen = 0, wrong = 0;
    for_each_position(index, values.index[side], chunk >> 1, side, [&](const TableMen& men, std::uint64_t number) {
      TableResult stored, expected;
      const bool found = set_value(values, side, number, stored);
      const bool known = result_from_moves(folder, values, men, expected);
      ++seen;
      // result_before adds a ply even where only outcomes are stored, so a win would come out as
      // distance 1 against the stored 0.
      if (!values.mate_distance) expected.distance = 0;
      // A missing value, stored or expected, counts as a mismatch too.
      if (found && known && stored == expected) return;
      ++wrong;
      std::lock_guard guard(lock);
      if (examples.size() < 8) examples.push_back(men_to_fen(men));
    }, step);
    checked += seen;
    mismatches += wrong;
    progress.chunk_done(worker);
  }
};

// The share of a check's time its loading takes, roughly.
constexpr double LOAD_SHARE = 0.3;

}  // namespace

// Takes either colour order; 0 means the set is not loaded.
std::uint64_t set_check_memory(const TableFolder& folder, const Material& material) {
  const LoadedSet* set = loaded_set(folder, material_canonical(material));
  return set ? set_values_bytes(set->table) : 0;
}

SetStats set_stats(TableFolder& folder, const Material& material, int threads,
                   const std::function<void(double)>& report) {
  SetStats stats;
  const LoadedSet* set = loaded_set(folder, material_canonical(material));
  if (!set) return stats;
  SetValues values;
  if (set_values_load(folder, *set, threads, report, values) != ValuesLoad::DONE) return stats;
  const TableIndex index = table_index(set->table.material);
  stats.found = true;
  for (int side = 0; side < 2; ++side) {
    StatsJob job(values, index, side);
    job.chunk_count = (index.size + CHUNK - 1) / CHUNK;
    parallel_run(job, threads);
    stats.side[side] = job.total;
    if (job.failed) stats.found = false;
  }
  stats.mate_distance = set->table.mate_distance;
  return stats;
}

SetCheck check_set(TableFolder& folder, const Material& material, int threads,
                   const std::function<void(double)>& report, std::uint64_t step) {
  SetCheck check;
  const LoadedSet* set = loaded_set(folder, material);
  if (!set) return check;
  // Every block against its checksum, decoded on the way.
  SetValues values;
  // Loading fills the first 0.3 of the progress, so half loaded reports 0.15. The test is needed
  // because calling an empty std::function throws.
  const auto load_report = [&](double share) {
    if (report) report(LOAD_SHARE * share);
  };
  if (set_values_load(folder, *set, threads, load_report, values) != ValuesLoad::DONE) return check;
  check.readable = true;
  const TableIndex index = table_index(material);
  ChunkProgress progress;
  progress.report = report;
  progress.from = LOAD_SHARE;
  progress.width = 1 - LOAD_SHARE;
  CheckJob job(folder, values, index, progress);
  // A step of 0 is taken as 1, since for_each_position would never end with it.
  job.step = std::max<std::uint64_t>(1, step);
  // Twice the chunks of one side, to match the split in run_chunk: 100,000 numbers make 2 a side
  // and 4 in all.
  job.chunk_count = progress.total = 2 * ((index.size + CHUNK - 1) / CHUNK);
  parallel_run(job, threads);
  progress.finish();
  check.checked = job.checked;
  check.mismatches = job.mismatches;
  check.examples = job.examples;
  return check;
}
