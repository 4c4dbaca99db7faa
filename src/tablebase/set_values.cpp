#include "tablebase/set_values.h"

#include <algorithm>
#include <atomic>

#include "tablebase/parallel.h"

namespace {

constexpr std::uint64_t CHUNK = 1 << 16;  // positions a chunk of the resolving
// What a set position needed a missing set for holds: a code no file
// stores (distances stop at MAX_CODE_DISTANCE), or the fourth outcome.
constexpr std::uint8_t UNKNOWN_CODE = 255;
constexpr std::uint8_t UNKNOWN_OUTCOME = 3;

// Outcomes two bits a position: draw 0, win 1, loss 2.
std::uint8_t outcome_bits(TableResult result) { return result.outcome > 0 ? 1 : result.outcome < 0 ? 2 : 0; }

// Stores a position's code (or outcome bits); four positions share a byte
// without distances, so a byte may be written by two threads at once.
void put(SetValues& values, int side, std::uint64_t number, std::uint8_t value) {
  if (values.mate_distance) {
    values.values[side][number] = value;
    return;
  }
  std::atomic_ref<std::uint8_t> byte(values.values[side][number / 4]);
  const int shift = static_cast<int>(2 * (number % 4));
  std::uint8_t old = byte.load(std::memory_order_relaxed);
  while (!byte.compare_exchange_weak(
      old, static_cast<std::uint8_t>((old & ~(3 << shift)) | value << shift), std::memory_order_relaxed)) {
  }
}

void put_result(SetValues& values, int side, std::uint64_t number, TableResult result) {
  put(values, side, number, values.mate_distance ? result_code(result) : outcome_bits(result));
}

void put_unknown(SetValues& values, int side, std::uint64_t number) {
  put(values, side, number, values.mate_distance ? UNKNOWN_CODE : UNKNOWN_OUTCOME);
}

struct DecodeJob final : ParallelJob {
  const TableFile& file;
  SetValues& values;
  ChunkProgress& progress;
  std::atomic<bool> damaged{false};
  DecodeJob(const TableFile& file, SetValues& values, ChunkProgress& progress)
      : file(file), values(values), progress(progress) {}
  // Chunks: the blocks of side 0, then those of side 1.
  void run_chunk(std::uint64_t chunk, int worker) override {
    const int side = chunk < file.side[0].block_count ? 0 : 1;
    const TableSide& table = file.side[side];
    const std::uint64_t block = side == 0 ? chunk : chunk - file.side[0].block_count;
    std::vector<std::uint8_t> decoded(table.block_positions);
    if (!table_file_block(table, block, decoded.data())) {
      damaged = true;
    } else {
      const std::uint64_t first = block * table.block_positions;
      const std::uint32_t count = table_block_size(table, block);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t code = decoded[i];
        put(values, side, first + i, values.mate_distance ? code : outcome_bits(code_result(code)));
      }
    }
    progress.chunk_done(worker);
  }
};

// The prober's answer for one side's positions: the stored value, or the
// best of the moves it tries where that is better.
struct ResolveJob final : ParallelJob {
  TableFolder& folder;
  SetValues& values;
  int side;
  TriedMoves tried;
  bool steps_never_win;
  ChunkProgress& progress;
  ResolveJob(TableFolder& folder, SetValues& values, int side, const TableSide& table, ChunkProgress& progress)
      : folder(folder), values(values), side(side), tried(table.tried), steps_never_win(table.steps_never_win),
        progress(progress) {}
  void run_chunk(std::uint64_t chunk, int worker) override {
    const TableIndex& index = values.index[side];
    const std::uint64_t end = std::min(index.size, (chunk + 1) * CHUNK);
    const bool steps = tried == TriedMoves::AND_STEPS;
    const unsigned kinds = MOVES_LEAVING | (steps ? MOVES_PAWN_PUSHES | MOVES_KING_STEPS : 0);
    TableMen men;
    for (std::uint64_t number = chunk * CHUNK; number < end; ++number) {
      men.side = side;
      if (!position_at(index, number, men)) continue;
      men.side = side;
      if (side_not_to_move_in_check(men)) continue;
      TableResult best;
      if (!set_value(values, side, number, best)) continue;
      // Nothing beats a win at once (or, without distances, any win).
      if (best.outcome > 0 && (!values.mate_distance || best.distance == 1)) continue;
      TableMoveList moves;
      generate_moves(men, moves, kinds);
      bool known = true;
      // As the prober: the captures and promotions first, then the steps,
      // which a draw in hand ends where no step stands in for a win.
      const TriedOrder order = tried_order(moves, steps);
      const bool draw_ends = steps && !values.mate_distance && steps_never_win;
      for (int k = 0; k < order.count && known; ++k) {
        if (draw_ends && k >= order.leaving && best.outcome >= 0) break;
        const TableMove& move = moves.moves[order.place[static_cast<std::size_t>(k)]];
        TableResult child;
        known = value_after_move(folder, values, men, move, child);
        TableResult result = result_before(child);
        if (!values.mate_distance) result.distance = 0;
        if (known && result_better(result, best)) best = result;
        if (best.outcome > 0 && (!values.mate_distance || best.distance == 1)) break;  // no move does better
      }
      if (!known) put_unknown(values, side, number);
      else put_result(values, side, number, best);
    }
    progress.chunk_done(worker);
  }
};

}  // namespace

std::uint64_t set_values_bytes(const TableFile& file) {
  const std::uint64_t size = file.side[0].index.size;
  return file.mate_distance ? 2 * size : 2 * ((size + 3) / 4);
}

bool set_value(const SetValues& values, int side, std::uint64_t number, TableResult& result) {
  if (values.mate_distance) {
    const std::uint8_t code = values.values[side][number];
    result = code_result(code);
    return code != UNKNOWN_CODE;
  }
  const std::uint8_t bits = (values.values[side][number / 4] >> (2 * (number % 4))) & 3;
  result = TableResult{static_cast<std::int8_t>(bits == 1 ? 1 : bits == 2 ? -1 : 0), 0};
  return bits != UNKNOWN_OUTCOME;
}

bool value_after_move(TableFolder& folder, const SetValues& values, const TableMen& men, const TableMove& move,
                      TableResult& result) {
  const bool leaves = move.captured >= 0 || move.promotion != TB_KING;
  if (leaves) {
    const ProbeAnswer answer = folder_probe(folder, play_move(men, move));
    result = answer.result;
    return answer.found;
  }
  const TableMen after = play_quiet(men, move);
  if (!set_value_of(values, after, result)) return false;
  if (move.double_push) {
    // The other side may take en passant: it chooses the better for it.
    TableMoveList captures;
    generate_en_passant(after, move.to, captures);
    for (int c = 0; c < captures.count; ++c) {
      const ProbeAnswer taken = folder_probe(folder, play_move(after, captures.moves[c]));
      if (!taken.found) return false;
      const TableResult for_other = result_before(taken.result);
      if (result_better(for_other, result)) result = for_other;
    }
  }
  return true;
}

ValuesLoad set_values_load(TableFolder& folder, const LoadedSet& set, int threads,
                           const std::function<void(double)>& report, SetValues& values) {
  const TableFile& file = set.table;
  values.material = file.material;
  values.mate_distance = file.mate_distance;
  const std::uint64_t size = file.side[0].index.size;
  for (int side = 0; side < 2; ++side) {
    values.index[side] = file.side[side].index;
    values.values[side].assign(values.mate_distance ? size : (size + 3) / 4, 0);
  }
  // The shares of the work, roughly: decoding is quick, a side to resolve
  // probes its captures.
  int resolving = 0;
  for (const TableSide& side : file.side) resolving += side.tried != TriedMoves::NONE;
  const double decode_share = resolving ? 0.1 : 1.0;
  {
    ChunkProgress progress;
    progress.report = report;
    progress.width = decode_share;
    DecodeJob job(file, values, progress);
    job.chunk_count = progress.total = file.side[0].block_count + file.side[1].block_count;
    parallel_run(job, threads);
    if (job.damaged) return ValuesLoad::DAMAGED;
    progress.finish();
  }
  // The side trying steps reads the other side's values: it comes last.
  double from = decode_share;
  for (const bool steps : {false, true})
    for (int side = 0; side < 2; ++side) {
      const TriedMoves tried = file.side[side].tried;
      if (tried == TriedMoves::NONE || (tried == TriedMoves::AND_STEPS) != steps) continue;
      ChunkProgress progress;
      progress.report = report;
      progress.from = from;
      progress.width = (1 - decode_share) / resolving;
      from += progress.width;
      ResolveJob job(folder, values, side, file.side[side], progress);
      job.chunk_count = progress.total = (size + CHUNK - 1) / CHUNK;
      parallel_run(job, threads);
      progress.finish();
    }
  return ValuesLoad::DONE;
}
