#include "tablebase/encode.h"

#include <algorithm>
#include <atomic>
#include <mutex>  // std::lock_guard
#include <vector>

#include "tablebase/parallel.h"
#include "tablebase/result.h"

namespace {

// The moves the prober tries for a side.
struct Tried {
  TriedMoves moves = TriedMoves::NONE;
  bool steps_never_win = false;
};

// The choices: none, captures and promotions, those and the steps, and the
// steps where no step stands in for a win (a prober holding a draw then
// tries no more steps, which costs bytes where steps win).
constexpr int CHOICE_COUNT = 4;
constexpr Tried CHOICES[CHOICE_COUNT] = {
    {TriedMoves::NONE, false}, {TriedMoves::LEAVING, false}, {TriedMoves::AND_STEPS, false}, {TriedMoves::AND_STEPS, true}};
constexpr int CHOICE_LEAVING = 1, CHOICE_STEPS = 2, CHOICE_STEPS_NEVER_WIN = 3;

// The code a file stores for a result: with mate distances the result
// code, else the outcome alone.
std::uint8_t stored_form(const GeneratedSet& set, TableResult result) {
  if (!set.mate_distance && result.outcome != 0) result.distance = 1;
  return result_code(result);
}

// What the encoder must keep at a number of the set's default order, the
// prober trying the given moves.
ValueTarget target_of(const GeneratedSet& set, int side, std::uint64_t number, Tried tried_moves) {
  const TriedMoves moves = tried_moves.moves;
  ValueTarget target;
  TableResult truth;
  if (!generated_result(set, side, number, truth)) {
    target.freedom = Freedom::ANY;
    return target;
  }
  target.code = stored_form(set, truth);
  TableResult tried, leaving;
  const bool steps = moves == TriedMoves::AND_STEPS;
  // Where no step may stand in for a win, a win is left to the moves only
  // where a capture or promotion makes it.
  if (steps && tried_moves.steps_never_win && truth.outcome > 0 &&
      !(generated_tried(set, side, number, false, leaving) && leaving.outcome > 0))
    return target;
  if (moves != TriedMoves::NONE && generated_tried(set, side, number, steps, tried) &&
      (set.mate_distance ? tried == truth : tried.outcome == truth.outcome)) {
    const bool best_possible = truth.outcome > 0 && (!set.mate_distance || truth.distance == 1);
    target.freedom = best_possible ? Freedom::ANY : Freedom::AT_MOST;
  }
  return target;
}

CoderShape shape_for(const GeneratedSet& set, const TableIndex& index, std::uint32_t block) {
  CoderShape shape;
  shape.distances = set.mate_distance;
  const int dims = index.dimensions;
  if (dims >= 2) shape.near_stride = static_cast<std::uint32_t>(index.dimension_size[index.order[dims - 1]]);
  if (dims >= 3)
    shape.far_stride = static_cast<std::uint32_t>(index.dimension_size[index.order[dims - 1]] *
                                                  index.dimension_size[index.order[dims - 2]]);
  if (shape.far_stride >= block) shape.far_stride = 0;
  if (shape.near_stride >= block) shape.near_stride = 0;
  shape.runs = false;
  return shape;
}

// Without mate distances a target follows from the position's outcome
// byte alone: the target of each byte, found once by target_of itself.
struct OutcomeTargets {
  std::array<ValueTarget, 256> of;
};

OutcomeTargets outcome_targets(Tried tried_moves) {
  GeneratedSet bytes;
  bytes.mate_distance = false;
  for (int side = 0; side < 2; ++side) {
    bytes.outcome[side].resize(256);
    for (int byte = 0; byte < 256; ++byte) bytes.outcome[side][static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte);
  }
  OutcomeTargets targets;
  for (int byte = 0; byte < 256; ++byte)
    targets.of[static_cast<std::size_t>(byte)] = target_of(bytes, 0, static_cast<std::uint64_t>(byte), tried_moves);
  return targets;
}

// The targets of one block of positions numbered in `ordered` (by_byte:
// the outcome_targets of these tried moves, for a set without mate
// distances).
void block_targets(const GeneratedSet& set, int side, Tried steps, const OutcomeTargets* by_byte,
                   const TableIndex& ordered, std::uint64_t first, std::uint32_t count, ValueTarget* targets) {
  std::uint64_t rank[TB_MAX_DIMENSIONS];
  number_ranks(ordered, first, rank);
  std::uint64_t number = ranks_number(set.index, rank);
  const std::uint8_t* outcome = set.mate_distance ? nullptr : set.outcome[side].data();
  for (std::uint32_t i = 0; i < count; ++i) {
    targets[i] = by_byte ? by_byte->of[outcome[number]] : target_of(set, side, number, steps);
    // The next position of the order: its innermost rank one on, carried
    // outwards (no divisions for each position).
    for (int k = ordered.dimensions - 1; k >= 0; --k) {
      const int d = ordered.order[k];
      if (++rank[d] < ordered.dimension_size[d]) {
        number += set.index.stride[d];
        break;
      }
      number -= (rank[d] - 1) * set.index.stride[d];
      rank[d] = 0;
    }
  }
}

std::uint64_t block_count(const TableIndex& index, std::uint32_t positions) {
  return (index.size + positions - 1) / positions;
}

std::uint32_t count_in(const TableIndex& index, std::uint32_t positions, std::uint64_t block) {
  const std::uint64_t first = block * positions;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(positions, index.size - first));
}

// The coded size of a sample of blocks under an order.
std::uint64_t sample_cost(const GeneratedSet& set, int side, Tried steps, const TableIndex& ordered,
                          std::uint32_t positions) {
  const std::uint64_t blocks = block_count(ordered, positions);
  constexpr std::uint64_t SAMPLES = 48;
  const std::uint64_t step = std::max<std::uint64_t>(1, blocks / SAMPLES);
  const CoderShape shape = shape_for(set, ordered, positions);
  std::vector<ValueTarget> targets(positions);
  std::vector<std::uint8_t> values;
  std::vector<std::uint64_t> starts;
  const OutcomeTargets by_byte = outcome_targets(steps);
  for (std::uint64_t block = step / 2; block < blocks; block += step) {
    const std::uint32_t count = count_in(ordered, positions, block);
    block_targets(set, side, steps, set.mate_distance ? nullptr : &by_byte, ordered, block * positions, count,
                  targets.data());
    const std::size_t at = values.size();
    values.resize(at + count);
    choose_values(shape, targets.data(), count, values.data() + at);
    starts.push_back(at);
  }
  starts.push_back(values.size());
  // Each sample block alone, as the coder sees it.
  ValueModel model = value_model_even();
  {
    std::vector<std::uint8_t> joined;
    for (std::size_t b = 0; b + 1 < starts.size(); ++b) joined.insert(joined.end(), values.begin() + starts[b], values.begin() + starts[b + 1]);
    model = train_model(shape, joined.data(), joined.size(), positions);
  }
  std::uint64_t bytes = 0;
  std::vector<std::uint8_t> out;
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    out.clear();
    encode_values(shape, model, values.data() + starts[b], starts[b + 1] - starts[b], out);
    bytes += out.size();
  }
  return bytes;
}

// The chosen values of a side without mate distances, kept from the count
// to the coding at 2 bits a position (a quarter of the side's bytes): the
// values are then 0 (draw), 1 (win) or 4 (loss). A block with any other
// value is chosen again.
struct PackedValues {
  std::vector<std::uint8_t> bits;   // 4 positions a byte
  std::vector<std::uint8_t> whole;  // by block: 1 where its values are packed
};

constexpr std::uint8_t PACKED_CODE[4] = {0, 1, 4, 0};

bool pack_block(const std::uint8_t* values, std::uint32_t count, std::uint8_t* bits) {
  for (std::uint32_t i = 0; i < count; i += 4) {
    std::uint8_t byte = 0;
    for (std::uint32_t j = 0; j < 4 && i + j < count; ++j) {
      const std::uint8_t value = values[i + j];
      const std::uint8_t packed = value == 0 ? 0 : value == 1 ? 1 : value == 4 ? 2 : 3;
      if (packed == 3) return false;
      byte = static_cast<std::uint8_t>(byte | packed << (2 * j));
    }
    bits[i / 4] = byte;
  }
  return true;
}

void unpack_block(const std::uint8_t* bits, std::uint32_t count, std::uint8_t* values) {
  for (std::uint32_t i = 0; i < count; ++i) values[i] = PACKED_CODE[bits[i / 4] >> (2 * (i % 4)) & 3];
}

// One side's blocks, their values chosen block by block, twice: to count
// for the model, then to code with it (so that no side's values are held
// whole; without mate distances they are held packed in between).
struct BlocksJob final : ParallelJob {
  const GeneratedSet& set;
  int side;
  Tried steps;
  const TableIndex& ordered;
  std::uint32_t positions;
  CoderShape shape;
  const ValueModel* model = nullptr;  // null: count for the model
  std::vector<ModelCounts> counts;  // by worker
  std::vector<std::vector<std::uint8_t>>* blocks = nullptr;
  PackedValues* packed = nullptr;  // none: chosen again for the coding
  OutcomeTargets by_byte;
  BlocksJob(const GeneratedSet& set, int side, Tried steps, const TableIndex& ordered, std::uint32_t positions,
            CoderShape shape, int threads)
      : set(set), side(side), steps(steps), ordered(ordered), positions(positions), shape(shape),
        counts(static_cast<std::size_t>(std::max(1, threads))), by_byte(outcome_targets(steps)) {}
  void run_chunk(std::uint64_t block, int worker) override {
    const std::uint32_t count = count_in(ordered, positions, block);
    std::vector<std::uint8_t> values(count);
    // Block starts are whole bytes of the packed values (positions is a
    // multiple of 4).
    std::uint8_t* bits = packed ? packed->bits.data() + block * positions / 4 : nullptr;
    if (model && packed && packed->whole[block]) {
      unpack_block(bits, count, values.data());
    } else {
      std::vector<ValueTarget> targets(count);
      block_targets(set, side, steps, set.mate_distance ? nullptr : &by_byte, ordered, block * positions, count,
                    targets.data());
      choose_values(shape, targets.data(), count, values.data());
    }
    if (model) {
      encode_values(shape, *model, values.data(), count, (*blocks)[block]);
      return;
    }
    count_block(shape, values.data(), count, counts[static_cast<std::size_t>(worker)]);
    if (packed) packed->whole[block] = pack_block(values.data(), count, bits);
  }
};

}  // namespace

namespace {

struct OrderChoice {
  std::array<std::uint8_t, TB_MAX_DIMENSIONS> order{};
  std::uint64_t cost = ~std::uint64_t{0};
};

// The k-th order of n dimensions in lexicographic order (k below n!).
std::array<std::uint8_t, TB_MAX_DIMENSIONS> nth_order(int n, int k) {
  std::array<std::uint8_t, TB_MAX_DIMENSIONS> left{}, order{};
  for (int d = 0; d < n; ++d) left[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(d);
  int factorial = 1;
  for (int d = 2; d < n; ++d) factorial *= d;
  for (int d = 0; d < n; ++d) {
    const int pick = k / factorial;
    k %= factorial;
    order[static_cast<std::size_t>(d)] = left[static_cast<std::size_t>(pick)];
    for (int j = pick; j + 1 < n - d; ++j) left[static_cast<std::size_t>(j)] = left[static_cast<std::size_t>(j) + 1];
    if (n - d - 1 > 0) factorial /= n - d - 1;
  }
  return order;
}

// The sample costs of every order of the dimensions for each side and
// choice of tried moves, a chunk each.
struct OrderCostJob final : ParallelJob {
  const GeneratedSet& set;
  std::uint32_t positions;
  int dimensions, orders, choices;
  std::vector<std::uint64_t> cost;  // [side][choice][order]
  OrderCostJob(const GeneratedSet& set, std::uint32_t positions, int dimensions, int orders, int choices)
      : set(set), positions(positions), dimensions(dimensions), orders(orders), choices(choices),
        cost(static_cast<std::size_t>(2 * choices * orders)) {
    chunk_count = cost.size();
  }
  void run_chunk(std::uint64_t chunk, int) override {
    const int k = static_cast<int>(chunk % static_cast<std::uint64_t>(orders));
    const int c = static_cast<int>(chunk / static_cast<std::uint64_t>(orders) % static_cast<std::uint64_t>(choices));
    const int side = static_cast<int>(chunk / static_cast<std::uint64_t>(orders * choices));
    TableIndex ordered = set.index;
    set_dimension_order(ordered, nth_order(dimensions, k).data());
    cost[chunk] = sample_cost(set, side, CHOICES[c], ordered, positions);
  }
};

// For each side and choice of tried moves, the order of the dimensions that
// codes a sample smallest; ties keep the first.
void best_orders(const GeneratedSet& set, std::uint32_t positions, int choices, int threads,
                 OrderChoice (&choice)[2][CHOICE_STEPS + 1]) {
  const int dimensions = std::clamp(set.index.dimensions, 1, TB_MAX_DIMENSIONS);
  int orders = 1;
  for (int d = 2; d <= dimensions; ++d) orders *= d;
  OrderCostJob job(set, positions, dimensions, orders, choices);
  parallel_run(job, threads);
  for (int side = 0; side < 2; ++side)
    for (int c = 0; c < choices; ++c)
      for (int k = 0; k < orders; ++k) {
        const std::uint64_t cost = job.cost[static_cast<std::size_t>((side * choices + c) * orders + k)];
        if (cost < choice[side][c].cost) choice[side][c] = {nth_order(dimensions, k), cost};
      }
}

// One side coded with the given tried moves and order of dimensions.
EncodedSide code_side(const GeneratedSet& set, int side, Tried tried,
                      const std::array<std::uint8_t, TB_MAX_DIMENSIONS>& order, std::uint32_t positions, int threads) {
  TableIndex ordered = set.index;
  set_dimension_order(ordered, order.data());
  EncodedSide encoded;
  encoded.tried = tried.moves;
  encoded.steps_never_win = tried.steps_never_win;
  encoded.order = order;
  encoded.block_positions = positions;
  encoded.shape = shape_for(set, ordered, positions);
  const std::uint64_t blocks = block_count(ordered, positions);
  BlocksJob job(set, side, tried, ordered, positions, encoded.shape, threads);
  job.chunk_count = blocks;
  PackedValues packed;
  if (!set.mate_distance && positions % 4 == 0) {
    packed.bits.assign((set.index.size + 3) / 4, 0);
    packed.whole.assign(blocks, 0);
    job.packed = &packed;
  }
  parallel_run(job, threads);
  encoded.model = model_of_counts(job.counts);
  encoded.blocks.assign(blocks, {});
  job.model = &encoded.model;
  job.blocks = &encoded.blocks;
  parallel_run(job, threads);
  return encoded;
}

// The set coded in blocks of the given number of positions; progress from
// `from` to `to`.
EncodedTable encode_in_blocks(const GeneratedSet& set, std::uint32_t positions, const EncodeProgress& progress,
                              double from, double to) {
  const auto report = [&](double share) {
    if (progress.report) progress.report(from + (to - from) * share);
  };
  // The orders and sizes of each side for each choice of tried moves.
  // Steps are tried only in the sets without distances: the smaller sets
  // are probed far more often (after every capture deep in a search), where
  // a probe trying steps costs most, and the five-men files hold the bytes.
  const int choices = set.mate_distance ? 2 : CHOICE_STEPS + 1;
  OrderChoice choice[2][CHOICE_STEPS + 1];
  best_orders(set, positions, choices, progress.threads, choice);
  report(0.2);
  // The smallest file with steps tried on one side at most. A side stored
  // whole (the other trying its steps) spares a probe of it every search;
  // it is taken when it costs little.
  int tried[2] = {CHOICE_LEAVING, CHOICE_LEAVING};
  std::uint64_t best = choice[0][CHOICE_LEAVING].cost + choice[1][CHOICE_LEAVING].cost;
  for (int steps_side = 0; steps_side < 2 && choices > CHOICE_STEPS; ++steps_side)
    for (int other = 0; other < 2; ++other) {
      const std::uint64_t cost = choice[steps_side][CHOICE_STEPS].cost + choice[1 - steps_side][other].cost;
      const bool better = other == 0 ? cost * 100 <= best * 105 : cost < best;
      if (better) {
        best = cost;
        tried[steps_side] = CHOICE_STEPS;
        tried[1 - steps_side] = other;
      }
    }
  EncodedTable table;
  for (int side = 0; side < 2; ++side) {
    const int c = tried[side];
    table.sides[side] = code_side(set, side, CHOICES[c], choice[side][c].order, positions, progress.threads);
    if (c == CHOICE_STEPS) {
      // Coded whole both ways: a sample says too little of what keeping
      // the wins costs where pawn moves win.
      EncodedSide never_win = code_side(set, side, CHOICES[CHOICE_STEPS_NEVER_WIN], choice[side][c].order,
                                        positions, progress.threads);
      if (table_side_bytes(never_win) * 100 <=
          table_side_bytes(table.sides[side]) * (100 + STEPS_NEVER_WIN_MOST_GROWTH_PERCENT))
        table.sides[side] = std::move(never_win);
    }
    report(0.2 + 0.4 * (side + 1));
  }
  return table;
}

std::uint64_t file_bytes(const EncodedTable& table) {
  return table_side_bytes(table.sides[0]) + table_side_bytes(table.sides[1]);
}

}  // namespace

EncodedTable encode_set(const GeneratedSet& set, const EncodeProgress& progress) {
  if (set.mate_distance) return encode_in_blocks(set, DISTANCE_BLOCK_POSITIONS, progress, 0, 1);
  EncodedTable small = encode_in_blocks(set, SMALL_OUTCOME_BLOCK_POSITIONS, progress, 0, 0.5);
  EncodedTable large = encode_in_blocks(set, OUTCOME_BLOCK_POSITIONS, progress, 0.5, 1);
  return file_bytes(small) <= SMALL_BLOCKS_MOST_GROWTH * file_bytes(large) ? std::move(small) : std::move(large);
}
