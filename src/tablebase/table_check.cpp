#include "tablebase/table_check.h"

#include <algorithm>
#include <atomic>
#include <mutex>  // std::lock_guard

#include "tablebase/fen.h"
#include "tablebase/index.h"
#include "tablebase/parallel.h"

namespace {

constexpr std::uint64_t CHUNK = 1 << 16;

// Calls visit(men) for every legal position of one chunk of a set's numbers.
template <typename Visit>
void for_each_position(const TableIndex& index, std::uint64_t chunk, int side, Visit visit,
                       std::uint64_t step = 1) {
  const std::uint64_t end = std::min(index.size, (chunk + 1) * CHUNK);
  TableMen men;
  for (std::uint64_t number = chunk * CHUNK; number < end; number += step) {
    men.side = side;
    if (!position_at(index, number, men)) continue;
    men.side = side;
    if (side_not_to_move_in_check(men)) continue;
    visit(men);
  }
}

struct StatsJob final : ParallelJob {
  TableFolder& folder;
  const TableIndex& index;
  int side;
  SpinLock lock;
  SideStats total;
  bool failed = false;
  StatsJob(TableFolder& folder, const TableIndex& index, int side) : folder(folder), index(index), side(side) {}
  void run_chunk(std::uint64_t chunk, int) override {
    SideStats part;
    bool missing = false;
    for_each_position(index, chunk, side, [&](const TableMen& men) {
      const ProbeAnswer answer = folder_probe(folder, men);
      if (!answer.found) {
        missing = true;
        return;
      }
      ++part.positions;
      if (answer.result.outcome > 0) {
        ++part.wins;
        if (answer.result.distance > part.longest) {
          part.longest = answer.result.distance;
          part.longest_count = 0;
          part.longest_fen = men_to_fen(men);
        }
        if (answer.result.distance == part.longest) ++part.longest_count;
      } else if (answer.result.outcome < 0) {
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
bool result_from_moves(TableFolder& folder, const TableMen& men, TableResult& best) {
  TableMoveList moves;
  generate_moves(men, moves);
  if (moves.count == 0) {
    best = side_to_move_in_check(men) ? TableResult{-1, 0} : TableResult{};
    return true;
  }
  bool any = false;
  for (int i = 0; i < moves.count; ++i) {
    const TableMove& move = moves.moves[i];
    const TableMen after = play_move(men, move);
    ProbeAnswer child = folder_probe(folder, after);
    if (!child.found) return false;
    if (move.double_push) {
      TableMoveList captures;
      generate_en_passant(after, move.to, captures);
      for (int c = 0; c < captures.count; ++c) {
        const ProbeAnswer taken = folder_probe(folder, play_move(after, captures.moves[c]));
        if (!taken.found) return false;
        const TableResult for_other = result_before(taken.result);
        if (result_better(for_other, child.result)) child.result = for_other;
      }
    }
    const TableResult result = result_before(child.result);
    if (!any || result_better(result, best)) best = result;
    any = true;
  }
  return true;
}

struct CheckJob final : ParallelJob {
  TableFolder& folder;
  const TableIndex& index;
  bool distances;
  std::uint64_t step = 1;
  std::atomic<std::uint64_t> checked{0}, mismatches{0};
  SpinLock lock;
  std::vector<std::string> examples;
  std::atomic<std::uint64_t> chunks_done{0};
  CheckJob(TableFolder& folder, const TableIndex& index, bool distances)
      : folder(folder), index(index), distances(distances) {}
  void run_chunk(std::uint64_t chunk, int) override {
    const int side = static_cast<int>(chunk & 1);
    std::uint64_t seen = 0, wrong = 0;
    for_each_position(index, chunk >> 1, side, [&](const TableMen& men) {
      const ProbeAnswer answer = folder_probe(folder, men);
      TableResult expected;
      const bool known = result_from_moves(folder, men, expected);
      ++seen;
      if (!distances) expected.distance = 0;
      if (answer.found && known && answer.result == expected) return;
      ++wrong;
      std::lock_guard guard(lock);
      if (examples.size() < 8) examples.push_back(men_to_fen(men));
    }, step);
    checked += seen;
    mismatches += wrong;
    chunks_done.fetch_add(1, std::memory_order_relaxed);
  }
};

}  // namespace

SetStats set_stats(TableFolder& folder, const Material& material, int threads) {
  SetStats stats;
  if (!folder_has(folder, material)) return stats;
  const TableIndex index = table_index(material);
  stats.found = true;
  for (int side = 0; side < 2; ++side) {
    StatsJob job(folder, index, side);
    job.chunk_count = (index.size + CHUNK - 1) / CHUNK;
    parallel_run(job, threads);
    stats.side[side] = job.total;
    if (job.failed) stats.found = false;
  }
  stats.mate_distance = material.men() <= 4;
  return stats;
}

SetCheck check_set(TableFolder& folder, const Material& material, int threads,
                   const std::function<void(double)>& report, std::uint64_t step) {
  SetCheck check;
  const LoadedSet* set = nullptr;
  for (const auto& loaded : folder.sets)
    if (loaded->table.material == material) set = loaded.get();
  if (!set) return check;
  // Every block against its checksum.
  std::vector<std::uint8_t> values(
      std::max(set->table.side[0].block_positions, set->table.side[1].block_positions));
  check.readable = true;
  for (int side = 0; side < 2 && check.readable; ++side)
    for (std::uint64_t block = 0; block < set->table.side[side].block_count; ++block)
      if (!table_file_block(set->table.side[side], block, values.data())) {
        check.readable = false;
        break;
      }
  if (!check.readable) return check;
  const TableIndex index = table_index(material);
  CheckJob job(folder, index, set->table.mate_distance);
  job.step = std::max<std::uint64_t>(1, step);
  job.chunk_count = 2 * ((index.size + CHUNK - 1) / CHUNK);
  // Progress from the calling thread would wait for the job; the job is
  // cut in parts instead.
  const std::uint64_t parts = std::max<std::uint64_t>(1, std::min<std::uint64_t>(20, job.chunk_count / 8));
  const std::uint64_t all = job.chunk_count;
  for (std::uint64_t part = 0; part < parts; ++part) {
    struct Slice final : ParallelJob {
      CheckJob& whole;
      std::uint64_t base;
      Slice(CheckJob& whole, std::uint64_t base) : whole(whole), base(base) {}
      void run_chunk(std::uint64_t chunk, int worker) override { whole.run_chunk(base + chunk, worker); }
    } slice(job, all * part / parts);
    slice.chunk_count = all * (part + 1) / parts - all * part / parts;
    parallel_run(slice, threads);
    if (report) report(static_cast<double>(part + 1) / static_cast<double>(parts));
  }
  check.checked = job.checked;
  check.mismatches = job.mismatches;
  check.examples = job.examples;
  return check;
}
