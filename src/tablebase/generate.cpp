#include "tablebase/generate.h"

#include <algorithm>
#include <atomic>
#include <mutex>  // std::lock_guard
#include <stdexcept>

#include "tablebase/parallel.h"

namespace {

// A position's state while the analysis runs, 16 bits: the count of its
// moves within the set not yet refuted (7 bits) over its result so far
// (9 bits: 0 open, 1 no position, 2 draw, 2d + 1 won in d plies, 2d + 4 lost
// in d plies).
using Entry = std::uint16_t;
constexpr int COUNTER_SHIFT = 9;
constexpr Entry STATE_MASK = 0x1FF;
constexpr Entry OPEN = 0;
constexpr Entry NONE = 1;
constexpr Entry DRAWN = 2;
constexpr int MAX_DISTANCE = 253;
// The counter of a position that is its own diagonal image: its losses are
// found by looking at all its moves (see verify_symmetric).
constexpr Entry SYMMETRIC_COUNTER = 127;

constexpr Entry won(int plies) { return static_cast<Entry>(2 * plies + 1); }
constexpr Entry lost(int plies) { return static_cast<Entry>(2 * plies + 4); }
constexpr bool is_won(Entry state) { return state >= 3 && (state & 1); }
constexpr bool is_lost(Entry state) { return state >= 4 && !(state & 1); }
constexpr int plies_of(Entry state) { return is_won(state) ? (state - 1) / 2 : (state - 4) / 2; }
constexpr Entry state_of(Entry entry) { return entry & STATE_MASK; }
constexpr int counter_of(Entry entry) { return entry >> COUNTER_SHIFT; }

constexpr std::uint64_t CHUNK = 1 << 16;

std::atomic_ref<Entry> entry_ref(std::vector<Entry>& table, std::uint64_t number) {
  return std::atomic_ref<Entry>(table[number]);
}

// A sortable key of the men's squares, like men in square order, to tell
// the two unmoves of a pair apart.
std::uint64_t placement_key(const TableIndex& index, const TableMen& men) {
  std::array<std::uint8_t, TB_MAX_MEN> square = men.square;
  for (int g = 0; g < std::min(index.group_count, TB_MAX_MEN - 2); ++g) {
    const IndexGroup& group = index.groups[static_cast<std::size_t>(g)];
    const int first = std::min<int>(group.first, TB_MAX_MEN);
    const int last = std::min<int>(first + group.count, TB_MAX_MEN);
    for (int i = first + 1; i < last; ++i)
      for (int j = i; j > first && square[j] < square[j - 1]; --j) std::swap(square[j], square[j - 1]);
  }
  std::uint64_t key = 0;
  for (int slot = 0; slot < men.count; ++slot) key = key * 64 + square[slot];
  return key;
}

TableMen diagonal_image(const TableMen& men) {
  TableMen image = men;
  for (int slot = 0; slot < men.count; ++slot)
    image.square[slot] = static_cast<std::uint8_t>(transform_square(TRANSFORM_DIAGONAL, men.square[slot]));
  return image;
}

// A double push that leaves the other side an en-passant capture: the best
// result for the side that pushed, the other side choosing its capture.
struct PushLimit {
  bool capped = false;
  TableResult worst;  // for the pusher, after the other side's best capture
};

PushLimit push_limit(const TableMen& after_push, int pawn_square, const ResultSource& source) {
  TableMoveList captures;
  generate_en_passant(after_push, pawn_square, captures);
  PushLimit limit;
  for (int i = 0; i < captures.count; ++i) {
    // The result for the pusher, to move after the capture.
    const TableResult result = source.result_of(play_move(after_push, captures.moves[i]));
    if (!limit.capped || result_better(limit.worst, result)) limit.worst = result;
    limit.capped = true;
  }
  return limit;
}

// The numbered position with that side to move.
TableMen men_at(const TableIndex& index, std::uint64_t number, int side) {
  TableMen men;
  men.side = side;
  position_at(index, number, men);
  men.side = side;
  return men;
}

// The first look at one side of a numbered position: none (the side not to
// move in check), mate, stalemate, or its moves, written to `moves`.
enum class Look { NONE, MATED, STALEMATE, MOVES };

Look first_look(const TableMen& men, TableMoveList& moves) {
  if (side_not_to_move_in_check(men)) return Look::NONE;
  generate_moves(men, moves);
  if (moves.count > 0) return Look::MOVES;
  return side_to_move_in_check(men) ? Look::MATED : Look::STALEMATE;
}

// A position a move could have led here from, with the limit an en-passant
// reply sets on a double push.
struct Before {
  TableMen men;
  PushLimit limit;
};

// The positions before `men` (one of each pair where it is its own diagonal
// image, whose unmoves come in pairs, each one move of the position before);
// returns how many.
int positions_before(const TableIndex& index, const TableMen& men, const ResultSource& source,
                     std::array<Before, TB_MAX_MOVES>& befores) {
  const bool own_image = is_own_diagonal_image(index, men);
  TableUnmoveList unmoves;
  generate_unmoves(men, unmoves);
  int count = 0;
  for (int i = 0; i < unmoves.count; ++i) {
    const TableUnmove& unmove = unmoves.moves[i];
    Before& before = befores[static_cast<std::size_t>(count)];
    before.men = undo_quiet(men, unmove);
    if (own_image && placement_key(index, before.men) > placement_key(index, diagonal_image(before.men))) continue;
    before.limit = unmove.double_push ? push_limit(men, men.square[unmove.slot], source) : PushLimit{};
    ++count;
  }
  return count;
}

// An edge whose refutation waits for a given iteration: a double push the
// other side answers by a winning en-passant capture (mate distances only).
struct LateRefutation {
  std::uint64_t number;  // the pusher's position
  std::uint64_t child;   // after the push
  int side;              // the pusher's
  int iteration;         // when the capture's win is as long as the push's
};

// What both analyses work from.
struct Analysis {
  Analysis(const Material& material, const ResultSource& source, const GenerateProgress& progress)
      : index_(table_index(material)), source_(source), progress_(progress) {}
  void report(double share) const {
    if (progress_.report) progress_.report(share);
  }

  TableIndex index_;
  const ResultSource& source_;
  const GenerateProgress& progress_;
};

// The analysis of the sets with mate distances: an iteration for each
// length of mate.
class Generator : Analysis {
 public:
  using Analysis::Analysis;

  GeneratedSet run();

 private:
  friend struct InitJob;
  friend struct IterationJob;
  friend struct StepJob;

  void init_chunk(std::uint64_t chunk, std::vector<std::uint64_t>& symmetric,
                  std::vector<LateRefutation>& late);
  void init_position(std::uint64_t number, TableMen& men, std::vector<std::uint64_t>& symmetric,
                     std::vector<LateRefutation>& late);
  void iterate_chunk(std::uint64_t chunk, int plies);
  void unmove_from(std::uint64_t number, int side, Entry state, int plies);
  void mark_won(int side, std::uint64_t number, int plies);
  void refute(int side, std::uint64_t number, int plies);
  void verify_symmetric(int plies);
  void note_distance(int plies);

  std::vector<Entry> entry_[2];
  // The longest loss by a move out of the set, plies.
  std::vector<std::uint8_t> exit_loss_[2];
  // The code of the best move out of the set.
  std::vector<std::uint8_t> exit_code_[2];
  // The code of the best pawn move or king step.
  std::vector<std::uint8_t> step_code_[2];
  void step_chunk(std::uint64_t chunk);
  std::vector<std::uint64_t> symmetric_[2];  // numbers of positions that are their own image
  std::vector<LateRefutation> late_;
  std::atomic<int> longest_{0};
  SpinLock merge_lock_;
  // Per chunk of numbers, the distances its positions were given, so that
  // an iteration passes over chunks with nothing of its length.
  std::vector<std::array<std::atomic<std::uint64_t>, 4>> present_;
  void note_present(std::uint64_t number, int plies) {
    present_[number / CHUNK][plies >> 6].fetch_or(std::uint64_t{1} << (plies & 63), std::memory_order_relaxed);
  }
};

struct InitJob final : ParallelJob {
  explicit InitJob(Generator& generator) : generator(generator) {}
  void run_chunk(std::uint64_t chunk, int worker) override {
    if (worker == 0) generator.report(0.5 * static_cast<double>(chunk) / static_cast<double>(chunk_count));
    std::vector<std::uint64_t> symmetric;
    std::vector<LateRefutation> late;
    generator.init_chunk(chunk, symmetric, late);
    std::lock_guard lock(generator.merge_lock_);
    for (std::uint64_t value : symmetric) generator.symmetric_[value & 1].push_back(value >> 1);
    generator.late_.insert(generator.late_.end(), late.begin(), late.end());
  }
  Generator& generator;
};

struct StepJob final : ParallelJob {
  explicit StepJob(Generator& generator) : generator(generator) {}
  void run_chunk(std::uint64_t chunk, int) override { generator.step_chunk(chunk); }
  Generator& generator;
};

struct IterationJob final : ParallelJob {
  IterationJob(Generator& generator, int plies) : generator(generator), plies(plies) {}
  void run_chunk(std::uint64_t chunk, int) override { generator.iterate_chunk(chunk, plies); }
  Generator& generator;
  int plies;
};

void Generator::note_distance(int plies) {
  if (plies > MAX_DISTANCE)
    throw std::runtime_error(material_name(index_.material) + ": a distance of more than " +
                             std::to_string(MAX_DISTANCE) + " plies");
  int seen = longest_.load(std::memory_order_relaxed);
  while (plies > seen && !longest_.compare_exchange_weak(seen, plies, std::memory_order_relaxed)) {
  }
}

void Generator::init_chunk(std::uint64_t chunk, std::vector<std::uint64_t>& symmetric,
                           std::vector<LateRefutation>& late) {
  const std::uint64_t end = std::min(index_.size, (chunk + 1) * CHUNK);
  TableMen men;
  for (std::uint64_t number = chunk * CHUNK; number < end; ++number)
    init_position(number, men, symmetric, late);
}

void Generator::init_position(std::uint64_t number, TableMen& men,
                              std::vector<std::uint64_t>& symmetric,
                              std::vector<LateRefutation>& late) {
  men.side = 0;
  if (!position_at(index_, number, men)) {
    entry_[0][number] = entry_[1][number] = NONE;
    return;
  }
  const bool own_image = is_own_diagonal_image(index_, men);
  for (int side = 0; side < 2; ++side) {
    men.side = side;
    Entry& entry = entry_[side][number];
    TableMoveList moves;
    const Look look = first_look(men, moves);
    if (look == Look::NONE) entry = NONE;
    if (look == Look::STALEMATE) entry = DRAWN;
    if (look == Look::MATED) {
      entry = lost(0);
      note_present(number, 0);
    }
    if (look != Look::MOVES) continue;
    int inside = 0;
    bool exit_draw = false;
    TableResult best_exit{-1, 0};
    bool any_exit = false;
    int exit_loss = 0;
    for (int i = 0; i < moves.count; ++i) {
      const TableMove& move = moves.moves[i];
      if (move.captured < 0 && move.promotion == TB_KING) {
        if (move.double_push) {
          const TableMen after = play_quiet(men, move);
          const PushLimit limit = push_limit(after, move.to, source_);
          if (limit.capped && limit.worst.outcome < 0)
            late.push_back({number, index_of(index_, after), side, limit.worst.distance + 1});
        }
        ++inside;
        continue;
      }
      const TableResult result = result_before(source_.result_of(play_move(men, move)));
      any_exit = true;
      if (result.outcome == 0) exit_draw = true;
      if (result.outcome < 0) exit_loss = std::max<int>(exit_loss, result.distance);
      if (result_better(result, best_exit)) best_exit = result;
    }
    Entry state = OPEN;
    if (any_exit && best_exit.outcome > 0) {
      state = won(best_exit.distance);
      note_distance(best_exit.distance);
    }
    int counter = inside + (exit_draw ? 1 : 0);
    if (counter == 0 && state == OPEN) {
      state = lost(exit_loss);  // every move leaves the set and loses
      note_distance(exit_loss);
    }
    if (own_image) {
      counter = SYMMETRIC_COUNTER;
      symmetric.push_back(number << 1 | static_cast<std::uint64_t>(side));
    }
    entry = static_cast<Entry>(counter << COUNTER_SHIFT | state);
    if (is_won(state) || is_lost(state)) note_present(number, plies_of(state));
    exit_loss_[side][number] = static_cast<std::uint8_t>(exit_loss);
    if (any_exit) exit_code_[side][number] = result_code(best_exit);
  }
}

void Generator::mark_won(int side, std::uint64_t number, int plies) {
  auto ref = entry_ref(entry_[side], number);
  Entry entry = ref.load(std::memory_order_relaxed);
  for (;;) {
    const Entry state = state_of(entry);
    if (!(state == OPEN || (is_won(state) && plies_of(state) > plies))) return;
    const Entry updated = static_cast<Entry>((entry & ~STATE_MASK) | won(plies));
    if (ref.compare_exchange_weak(entry, updated, std::memory_order_relaxed)) break;
  }
  note_distance(plies);
  note_present(number, plies);
}

void Generator::refute(int side, std::uint64_t number, int plies) {
  auto ref = entry_ref(entry_[side], number);
  Entry entry = ref.load(std::memory_order_relaxed);
  int loss = 0;
  for (;;) {
    const int counter = counter_of(entry);
    if (counter == SYMMETRIC_COUNTER || counter == 0) return;
    Entry updated = static_cast<Entry>(entry - (1 << COUNTER_SHIFT));
    if (counter == 1 && state_of(entry) == OPEN) {
      loss = plies + 1;
      loss = std::max<int>(loss, exit_loss_[side][number]);
      updated = static_cast<Entry>((updated & ~STATE_MASK) | lost(loss));
    }
    if (ref.compare_exchange_weak(entry, updated, std::memory_order_relaxed)) break;
  }
  if (loss) {
    note_distance(loss);
    note_present(number, loss);
  }
}

void Generator::unmove_from(std::uint64_t number, int side, Entry state, int plies) {
  std::array<Before, TB_MAX_MOVES> befores;
  const int count = positions_before(index_, men_at(index_, number, side), source_, befores);
  const int before_side = 1 - side;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t before_number = index_of(index_, befores[static_cast<std::size_t>(i)].men);
    const PushLimit& limit = befores[static_cast<std::size_t>(i)].limit;
    if (is_lost(state)) {
      int win = plies + 1;
      if (limit.capped) {
        if (limit.worst.outcome <= 0) continue;  // the capture saves the other side
        win = 1 + std::max<int>(plies, limit.worst.distance + 1);
      }
      mark_won(before_side, before_number, win);
    } else {
      if (limit.capped && limit.worst.outcome < 0) {
        if (plies >= limit.worst.distance + 1) continue;  // refuted by the capture already
      }
      refute(before_side, before_number, plies);
    }
  }
}

void Generator::iterate_chunk(std::uint64_t chunk, int plies) {
  if ((present_[chunk][plies >> 6].load(std::memory_order_relaxed) >> (plies & 63) & 1) == 0) return;
  const std::uint64_t end = std::min(index_.size, (chunk + 1) * CHUNK);
  const Entry win = won(plies), loss = lost(plies);
  for (int side = 0; side < 2; ++side) {
    std::vector<Entry>& table = entry_[side];
    for (std::uint64_t number = chunk * CHUNK; number < end; ++number) {
      const Entry state = state_of(entry_ref(table, number).load(std::memory_order_relaxed));
      if ((plies > 0 && state == win) || state == loss) unmove_from(number, side, state, plies);
    }
  }
}

// The losses of positions that are their own diagonal image, found by
// looking at every move once all moves before this iteration are known.
void Generator::verify_symmetric(int plies) {
  for (int side = 0; side < 2; ++side)
    for (std::uint64_t number : symmetric_[side]) {
      Entry& entry = entry_[side][number];
      if (state_of(entry) != OPEN) continue;
      const TableMen men = men_at(index_, number, side);
      TableMoveList moves;
      generate_moves(men, moves);
      int longest = exit_loss_[side][number];
      bool all_refuted = true;
      for (int i = 0; i < moves.count && all_refuted; ++i) {
        const TableMove& move = moves.moves[i];
        if (move.captured >= 0 || move.promotion != TB_KING) {
          TableResult result = source_.result_of(play_move(men, move));
          if (result.outcome <= 0) all_refuted = false;
          else longest = std::max<int>(longest, result.distance + 1);
          continue;
        }
        const Entry child = state_of(entry_[1 - side][index_of(index_, play_quiet(men, move))]);
        if (is_won(child) && plies_of(child) <= plies)
          longest = std::max(longest, plies_of(child) + 1);
        else
          all_refuted = false;
      }
      if (all_refuted) {
        entry = static_cast<Entry>((entry & ~STATE_MASK) | lost(longest));
        note_distance(longest);
        note_present(number, longest);
      }
    }
}

// The pawn moves and king steps of each side, once the whole analysis is
// done: the best of them for every position (a prober may try them
// instead of reading a stored code).
void Generator::step_chunk(std::uint64_t chunk) {
  const std::uint64_t end = std::min(index_.size, (chunk + 1) * CHUNK);
  TableMen men;
  for (std::uint64_t number = chunk * CHUNK; number < end; ++number) {
    men.side = 0;
    if (!position_at(index_, number, men)) continue;
    for (int side = 0; side < 2; ++side) {
      if (state_of(entry_[side][number]) == NONE) continue;
      men.side = side;
      TableMoveList moves;
      generate_moves(men, moves, MOVES_PAWN_PUSHES | MOVES_KING_STEPS);
      if (moves.count == 0) continue;
      TableResult best{-1, 0};
      for (int i = 0; i < moves.count; ++i) {
        const TableMove& move = moves.moves[i];
        const TableMen after = play_quiet(men, move);
        const Entry child = state_of(entry_[1 - side][index_of(index_, after)]);
        TableResult for_other;
        if (is_won(child)) for_other = {1, static_cast<std::uint16_t>(plies_of(child))};
        if (is_lost(child)) for_other = {-1, static_cast<std::uint16_t>(plies_of(child))};
        if (move.double_push) {
          TableMoveList captures;
          generate_en_passant(after, move.to, captures);
          for (int c = 0; c < captures.count; ++c) {
            const TableResult taken = result_before(source_.result_of(play_move(after, captures.moves[c])));
            if (result_better(taken, for_other)) for_other = taken;
          }
        }
        const TableResult result = result_before(for_other);
        if (i == 0 || result_better(result, best)) best = result;
      }
      step_code_[side][number] = result_code(best);
    }
  }
}

GeneratedSet Generator::run() {
  for (int side = 0; side < 2; ++side) {
    entry_[side].assign(index_.size, OPEN);
    exit_loss_[side].assign(index_.size, 0);
    exit_code_[side].assign(index_.size, TB_CODE_NONE);
  }
  const std::uint64_t chunks = (index_.size + CHUNK - 1) / CHUNK;
  present_ = std::vector<std::array<std::atomic<std::uint64_t>, 4>>(chunks);
  // The first look at every position is about half the work.
  constexpr double INIT_SHARE = 0.5;
  {
    InitJob job(*this);
    job.chunk_count = chunks;
    parallel_run(job, progress_.threads);
  }
  report(INIT_SHARE);
  std::sort(late_.begin(), late_.end(),
            [](const LateRefutation& a, const LateRefutation& b) { return a.iteration < b.iteration; });
  std::size_t next_late = 0;
  for (int plies = 0; plies <= longest_.load() || next_late < late_.size(); ++plies) {
    IterationJob job(*this, plies);
    job.chunk_count = chunks;
    parallel_run(job, progress_.threads);
    // Pushes refuted by the en-passant capture at this length, unless the
    // position after the push was refuted sooner.
    for (; next_late < late_.size() && late_[next_late].iteration <= plies; ++next_late) {
      const LateRefutation& late = late_[next_late];
      const Entry child = state_of(entry_[1 - late.side][late.child]);
      if (is_won(child) && plies_of(child) < late.iteration) continue;
      refute(late.side, late.number, late.iteration);
    }
    verify_symmetric(plies);
    const int longest = std::max(1, longest_.load());
    report(INIT_SHARE + (1 - INIT_SHARE) * std::min(1.0, static_cast<double>(plies + 1) / (longest + 1)));
  }
  for (int side = 0; side < 2; ++side) step_code_[side].assign(index_.size, TB_CODE_NONE);
  {
    StepJob job(*this);
    job.chunk_count = chunks;
    parallel_run(job, progress_.threads);
  }
  GeneratedSet set;
  set.index = index_;
  set.mate_distance = true;
  for (int side = 0; side < 2; ++side) {
    exit_loss_[side] = {};
    std::vector<Entry>& table = entry_[side];
    for (Entry& entry : table) {
      const Entry state = state_of(entry);
      TableResult result;
      if (state == NONE) {
        entry = GENERATED_NONE;
        continue;
      }
      if (is_won(state)) result = {1, static_cast<std::uint16_t>(plies_of(state))};
      if (is_lost(state)) result = {-1, static_cast<std::uint16_t>(plies_of(state))};
      const std::uint64_t number = static_cast<std::uint64_t>(&entry - table.data());
      if (result.distance > MAX_CODE_DISTANCE)
        throw std::runtime_error(material_name(index_.material) + ": a mate of more than " +
                                 std::to_string(MAX_CODE_DISTANCE) + " plies");
      entry = static_cast<Entry>(result_code(result) | exit_code_[side][number] << 8);
    }
    exit_code_[side] = {};
    set.code[side] = std::move(table);
    set.steps[side] = std::move(step_code_[side]);
  }
  set.longest = longest_.load();
  return set;
}

// The analysis of the sets without mate distances, which store the outcome
// alone: a byte a position and side while it runs. Where the distance does
// not matter, a position decided is unmoved in the first sweep over the
// chunks that reaches it, whatever its distance: sweeps go on only while
// some chunk holds positions decided and not yet unmoved; the outcomes are
// the same in any order.
//
// The byte: below SETTLED the count of the moves within the set not yet
// refuted (the position open), else one of the states below. A SEED is a
// position decided and still to be unmoved. A win BY_STEP is one where a
// pawn move or king step leads to a loss (found as the loss is unmoved),
// which is all a file needs of those moves at a win.
using Cell = std::uint8_t;
enum : Cell {
  SETTLED = 0xF0,
  CELL_LOST_SEED,
  CELL_WON_SEED,
  CELL_LOST,
  CELL_WON,
  CELL_DRAWN,
  CELL_NONE,
  CELL_WON_BY_STEP_SEED,
  CELL_WON_BY_STEP
};
constexpr bool cell_won(Cell cell) { return cell == CELL_WON || cell == CELL_WON_BY_STEP; }
// The counter of a position that is its own diagonal image (its losses are
// found by looking at all its moves).
constexpr Cell CELL_SYMMETRIC = SETTLED - 1;

std::atomic_ref<Cell> cell_ref(std::vector<Cell>& table, std::uint64_t number) {
  return std::atomic_ref<Cell>(table[number]);
}

// The outcomes of the positions moves out of the set lead to, as one
// worker last found them: the next numbers often leave the set for the
// same position (a man taking the same man on the same square, the others
// where they were), which is then not looked for in its set again.
class ExitMemo {
 public:
  // The outcome for the side to move after the move, -1 to 1.
  int outcome(const TableMen& after, const ResultSource& source) {
    std::uint64_t key = static_cast<std::uint64_t>(after.count);  // never 0
    for (int slot = 0; slot < after.count; ++slot)
      key = key << 10 | static_cast<std::uint64_t>(after.square[slot] << 4 | after.kind[slot] << 1 | after.colour[slot]);
    key = key << 1 | static_cast<std::uint64_t>(after.side);
    std::uint64_t& entry = entries_[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - BITS))];
    if (entry >> 2 == key) return static_cast<int>(entry & 3) - 1;
    const int found = source.result_of(after).outcome;
    entry = key << 2 | static_cast<std::uint64_t>(found + 1);
    return found;
  }

 private:
  static constexpr int BITS = 14;  // 128 KiB a worker
  static_assert(3 + 10 * TB_MAX_MEN + 1 + 2 <= 64);
  std::vector<std::uint64_t> entries_ = std::vector<std::uint64_t>(std::size_t{1} << BITS);
};

class OutcomeGenerator : Analysis {
 public:
  using Analysis::Analysis;

  GeneratedSet run();

 private:
  friend struct OutcomeJob;

  void init_chunk(std::uint64_t chunk, std::vector<std::uint64_t>& symmetric, ExitMemo& memo);
  bool sweep_chunk(std::uint64_t chunk);
  void unmove_from(const TableMen& men, std::uint64_t number, bool lost);
  void note_seed(std::uint64_t number);
  void propagate(int threads);
  bool symmetric_lost(int side, std::uint64_t number);
  // The cells as the outcome bytes (generate.h), in place.
  void convert_chunk(std::uint64_t chunk);
  void steps_chunk(std::uint64_t chunk, int side);

  std::vector<Cell> cell_[2];
  // The best result of a move out of the set, 2 bits a position: 0 none,
  // 1 a loss, 2 a draw, 3 a win.
  std::vector<std::uint8_t> exits_[2];
  std::vector<std::uint64_t> symmetric_[2];
  // Per chunk, whether it may hold seeds.
  std::vector<std::atomic<std::uint8_t>> pending_;
  SpinLock merge_lock_;
  // The outcome bytes (generate.h) once the analysis is done.
  std::vector<std::uint8_t>* outcome_ = nullptr;
};

enum class OutcomePhase { INIT, PROPAGATE, CONVERT, STEPS };

struct OutcomeJob final : ParallelJob {
  OutcomeJob(OutcomeGenerator& generator, OutcomePhase phase, int side = 0, int pass = 0)
      : generator(generator), phase(phase), side(side), pass(pass) {}
  void run_chunk(std::uint64_t chunk, int worker) override {
    const double share = static_cast<double>(chunk) / static_cast<double>(chunk_count);
    if (phase == OutcomePhase::INIT) {
      if (worker == 0) generator.report(0.4 * share);
      std::vector<std::uint64_t> symmetric;
      generator.init_chunk(chunk, symmetric, memo[static_cast<std::size_t>(worker)]);
      if (symmetric.empty()) return;
      std::lock_guard lock(generator.merge_lock_);
      for (std::uint64_t value : symmetric) generator.symmetric_[value & 1].push_back(value >> 1);
    } else if (phase == OutcomePhase::PROPAGATE) {
      // The first sweep does most of the work, the later ones less and less.
      if (worker == 0) generator.report(pass == 0 ? 0.4 + 0.3 * share : 0.8 - 0.1 / (pass + share));
      if (generator.sweep_chunk(chunk)) swept.store(true, std::memory_order_relaxed);
    } else if (phase == OutcomePhase::CONVERT) {
      generator.convert_chunk(chunk);
    } else {
      if (worker == 0) generator.report(0.8 + 0.1 * (side + share));
      generator.steps_chunk(chunk, side);
    }
  }
  OutcomeGenerator& generator;
  OutcomePhase phase;
  int side;
  int pass;
  std::atomic<bool> swept{false};  // a chunk held seeds
  std::vector<ExitMemo> memo;  // each worker's, for the first look
};

void OutcomeGenerator::init_chunk(std::uint64_t chunk, std::vector<std::uint64_t>& symmetric, ExitMemo& memo) {
  const std::uint64_t end = std::min(index_.size, (chunk + 1) * CHUNK);
  TableMen men;
  TableMoveList moves;
  NumberWalk walk;
  for (std::uint64_t number = chunk * CHUNK; number < end; ++number) {
    men.side = 0;
    const bool exists = position_walking(index_, number, men, walk);
    const bool own_image = exists && is_own_diagonal_image(index_, men);
    for (int side = 0; side < 2; ++side) {
      men.side = side;
      Cell& cell = cell_[side][number];
      // The first look, the moves that stay in the set and are no double
      // push only counted.
      int inside = 0;
      Look look = Look::NONE;
      if (exists && !side_not_to_move_in_check(men)) {
        inside = generate_moves_counting_quiet(men, moves);
        look = inside + moves.count > 0 ? Look::MOVES : side_to_move_in_check(men) ? Look::MATED : Look::STALEMATE;
      }
      if (look != Look::MOVES) {
        cell = look == Look::NONE ? CELL_NONE : look == Look::MATED ? CELL_LOST_SEED : CELL_DRAWN;
        continue;
      }
      int best_exit = 0;  // as the 2 bits of exits_
      for (int i = 0; i < moves.count; ++i) {
        const TableMove& move = moves.moves[i];
        if (!move_leaves(move)) {
          // A double push the other side answers by a winning en-passant
          // capture converts at once: a move out of the set that loses.
          if (move.double_push) {
            const PushLimit limit = push_limit(play_quiet(men, move), move.to, source_);
            if (limit.capped && limit.worst.outcome < 0) {
              best_exit = std::max(best_exit, 1);
              continue;
            }
          }
          ++inside;
          continue;
        }
        best_exit = std::max(best_exit, 2 - memo.outcome(play_move(men, move), source_));
        // Won: the other moves change nothing, and are not probed.
        if (best_exit == 3) break;
      }
      // A move out that draws is a move never refuted.
      const int counter = inside + (best_exit == 2 ? 1 : 0);
      if (counter >= CELL_SYMMETRIC)
        throw std::runtime_error(material_name(index_.material) + ": too many moves in a position");
      if (best_exit == 3) cell = CELL_WON_SEED;
      else if (counter == 0) cell = CELL_LOST_SEED;  // every move leaves the set and loses
      else cell = static_cast<Cell>(counter);
      if (own_image && cell < SETTLED) {
        cell = CELL_SYMMETRIC;
        symmetric.push_back(number << 1 | static_cast<std::uint64_t>(side));
      }
      if (best_exit) exits_[side][number >> 2] |= static_cast<std::uint8_t>(best_exit << (2 * (number & 3)));
    }
  }
}

// Marks a chunk as holding decided positions not yet unmoved.
void OutcomeGenerator::note_seed(std::uint64_t number) {
  std::atomic<std::uint8_t>& flag = pending_[number / CHUNK];
  if (!flag.load(std::memory_order_relaxed)) flag.store(1, std::memory_order_release);
}

// Unmoves the decided positions of a chunk not yet unmoved. A sweep takes
// the chunks in order, so that the positions before neighbouring numbers,
// themselves near each other, are changed together rather than in the
// order a search from each would reach them.
bool OutcomeGenerator::sweep_chunk(std::uint64_t chunk) {
  if (!pending_[chunk].exchange(0, std::memory_order_acquire)) return false;
  const std::uint64_t end = std::min(index_.size, (chunk + 1) * CHUNK);
  for (int side = 0; side < 2; ++side) {
    // Seeds often come in runs of numbers.
    NumberWalk walk;
    TableMen men;
    men.side = side;
    for (std::uint64_t number = chunk * CHUNK; number < end; ++number) {
      auto ref = cell_ref(cell_[side], number);
      Cell cell = ref.load(std::memory_order_relaxed);
      if (cell != CELL_LOST_SEED && cell != CELL_WON_SEED && cell != CELL_WON_BY_STEP_SEED) continue;
      const bool lost = cell == CELL_LOST_SEED;
      // Only the thread sweeping the chunk settles a seed: a won one stays
      // won (another thread may find it won by a step meanwhile), and a
      // lost one has no counter left to refute.
      while (!ref.compare_exchange_weak(cell, cell == CELL_LOST_SEED ? CELL_LOST
                                              : cell == CELL_WON_SEED ? CELL_WON
                                                                      : CELL_WON_BY_STEP,
                                        std::memory_order_relaxed)) {
      }
      position_walking(index_, number, men, walk);
      unmove_from(men, number, lost);
    }
  }
  return true;
}

// The positions before a decided one (men in numbered form), each asked
// for from memory as soon as its number is known and changed once all
// are; those it decides become seeds.
void OutcomeGenerator::unmove_from(const TableMen& men, std::uint64_t number, bool lost) {
  const bool own_image = is_own_diagonal_image(index_, men);
  // A man other than a king moved back keeps the position in numbered form.
  const bool kings_fix = kings_set_symmetry(index_, men);
  TableUnmoveList unmoves;
  generate_unmoves(men, unmoves);
  const int before_side = 1 - men.side;
  std::array<std::uint64_t, TB_MAX_MOVES> befores;
  std::array<bool, TB_MAX_MOVES> by_step;  // a king step or pawn move forward
  int count = 0;
  // The unmoves come man by man: the numbering of one man's squares is
  // found when its first unmove comes.
  MovedNumbering numbering;
  KingMovedNumbering king_numbering;
  int numbered_slot = -1;
  bool by_numbering = false;
  for (int i = 0; i < unmoves.count; ++i) {
    const TableUnmove& unmove = unmoves.moves[i];
    if (unmove.slot != numbered_slot && (unmove.slot < 2 || kings_fix)) {
      numbered_slot = unmove.slot;
      by_numbering = unmove.slot < 2 ? king_moved_numbering(index_, men, number, unmove.slot, king_numbering)
                                     : moved_numbering(index_, men, number, unmove.slot, numbering);
    }
    const TableMen before = undo_quiet(men, unmove);
    // Of a position that is its own image, one of each pair of unmoves.
    if (own_image && placement_key(index_, before) > placement_key(index_, diagonal_image(before))) continue;
    if (unmove.double_push) {
      // A capture that saves the other side, or one that wins for it
      // (counted as a move out of the set).
      const PushLimit limit = push_limit(men, men.square[unmove.slot], source_);
      if (limit.capped && (lost ? limit.worst.outcome <= 0 : limit.worst.outcome < 0)) continue;
    }
    std::uint64_t before_number = 0;
    if (unmove.slot < 2) {
      // A king's step back keeps the numbered form where the kings alone
      // set it; else the position before is brought to it.
      if (!by_numbering || !king_moved_number(king_numbering, unmove.from, before_number))
        before_number = index_of(index_, before);
    } else if (!kings_fix) {
      before_number = index_of(index_, before);
    } else {
      before_number = by_numbering ? moved_number(numbering, unmove.from) : index_as_placed(index_, before);
    }
    befores[static_cast<std::size_t>(count)] = before_number;
    by_step[static_cast<std::size_t>(count)] = unmove.slot < 2 || men.kind[unmove.slot] == TB_PAWN;
    __builtin_prefetch(&cell_[before_side][before_number], 1);
    ++count;
  }
  for (int i = 0; i < count; ++i) {
    const std::uint64_t before_number = befores[static_cast<std::size_t>(i)];
    auto ref = cell_ref(cell_[before_side], before_number);
    Cell cell = ref.load(std::memory_order_relaxed);
    if (lost) {
      // Any move into a loss wins; a step into one is noted at the win too.
      const bool step = by_step[static_cast<std::size_t>(i)];
      for (;;) {
        Cell updated;
        if (cell < SETTLED) updated = step ? CELL_WON_BY_STEP_SEED : CELL_WON_SEED;
        else if (!step) break;
        else if (cell == CELL_WON_SEED) updated = CELL_WON_BY_STEP_SEED;
        else if (cell == CELL_WON) updated = CELL_WON_BY_STEP;
        else break;
        const bool was_open = cell < SETTLED;
        if (ref.compare_exchange_weak(cell, updated, std::memory_order_relaxed)) {
          if (was_open) note_seed(before_number);
          break;
        }
      }
    } else {
      while (cell < CELL_SYMMETRIC && cell > 0) {
        const Cell updated = cell == 1 ? static_cast<Cell>(CELL_LOST_SEED) : static_cast<Cell>(cell - 1);
        if (ref.compare_exchange_weak(cell, updated, std::memory_order_relaxed)) {
          if (updated == CELL_LOST_SEED) note_seed(before_number);
          break;
        }
      }
    }
  }
}

// Sweeps until no chunk holds a seed.
void OutcomeGenerator::propagate(int threads) {
  for (int pass = 0;; ++pass) {
    OutcomeJob job(*this, OutcomePhase::PROPAGATE, 0, pass);
    job.chunk_count = pending_.size();
    parallel_run(job, threads);
    if (!job.swept.load(std::memory_order_relaxed)) return;
  }
}

void OutcomeGenerator::convert_chunk(std::uint64_t chunk) {
  const std::uint64_t end = std::min(index_.size, (chunk + 1) * CHUNK);
  for (int side = 0; side < 2; ++side) {
    std::vector<Cell>& cells = cell_[side];
    for (std::uint64_t number = chunk * CHUNK; number < end; ++number) {
      const Cell cell = cells[number];
      const int outcome = cell == CELL_NONE ? 0 : cell == CELL_LOST ? 1 : cell_won(cell) ? 3 : 2;
      const int exit = outcome ? exits_[side][number >> 2] >> (2 * (number & 3)) & 3 : 0;
      // A win's steps as the steps phase would find them, where no move
      // out wins.
      const int step = cell == CELL_WON_BY_STEP && exit != 3 ? 3 : 0;
      cells[number] = static_cast<std::uint8_t>(outcome | step << OUTCOME_STEP_SHIFT | exit << OUTCOME_EXIT_SHIFT);
    }
  }
}

// Whether an open position that is its own diagonal image is lost: every
// move refuted.
bool OutcomeGenerator::symmetric_lost(int side, std::uint64_t number) {
  const TableMen men = men_at(index_, number, side);
  TableMoveList moves;
  generate_moves(men, moves);
  for (int i = 0; i < moves.count; ++i) {
    const TableMove& move = moves.moves[i];
    if (move_leaves(move)) {
      if (source_.result_of(play_move(men, move)).outcome <= 0) return false;
      continue;
    }
    if (!cell_won(cell_[1 - side][index_of(index_, play_quiet(men, move))])) return false;
  }
  return true;
}

// Of the pawn moves and king steps of one side at its draws and losses
// (its wins have them from the unmoving), once the whole analysis is done,
// only whether one of them has the position's own outcome where the moves
// out do not: all a file needs of them (it may leave a position to the
// moves a prober tries only where they reach its outcome). The first such
// move ends the look.
void OutcomeGenerator::steps_chunk(std::uint64_t chunk, int side) {
  const std::uint64_t end = std::min(index_.size, (chunk + 1) * CHUNK);
  std::vector<std::uint8_t>& own = outcome_[side];
  const std::vector<std::uint8_t>& other = outcome_[1 - side];
  TableMoveList moves;
  NumberWalk walk;
  TableMen men;
  men.side = side;
  for (std::uint64_t number = chunk * CHUNK; number < end; ++number) {
    const int outcome = own[number] & 3;  // 1 a loss, 2 a draw, 3 a win
    // A win's steps were found as the analysis ran.
    if (outcome == 0 || outcome == 3 || (own[number] >> OUTCOME_EXIT_SHIFT & 3) == outcome) continue;
    position_walking(index_, number, men, walk);
    generate_moves(men, moves, MOVES_PAWN_PUSHES | MOVES_KING_STEPS);
    // In a lost position every move loses.
    bool reached = outcome == 1 && moves.count > 0;
    for (int i = 0; i < moves.count && !reached; ++i) {
      const TableMove& move = moves.moves[i];
      const TableMen after = play_quiet(men, move);
      // The outcome for the other side, as 2 bits; an en-passant reply may
      // be better for it.
      // A pawn move keeps the kings, and so the numbered form.
      const bool placed = move.slot >= 2 && kings_set_symmetry(index_, men);
      int for_other = other[placed ? index_as_placed(index_, after) : index_of(index_, after)] & 3;
      if (for_other == 0) for_other = 2;
      if (move.double_push) {
        TableMoveList captures;
        generate_en_passant(after, move.to, captures);
        for (int c = 0; c < captures.count; ++c)
          for_other = std::max(for_other, 2 - source_.result_of(play_move(after, captures.moves[c])).outcome);
      }
      reached = 4 - for_other == outcome;
    }
    if (reached) own[number] = static_cast<std::uint8_t>(own[number] | outcome << OUTCOME_STEP_SHIFT);
  }
}

GeneratedSet OutcomeGenerator::run() {
  for (int side = 0; side < 2; ++side) {
    cell_[side].assign(index_.size, 0);
    exits_[side].assign((index_.size + 3) / 4, 0);
  }
  const std::uint64_t chunks = (index_.size + CHUNK - 1) / CHUNK;
  const int threads = std::max(1, progress_.threads);
  {
    OutcomeJob job(*this, OutcomePhase::INIT);
    job.chunk_count = chunks;
    job.memo.resize(static_cast<std::size_t>(threads));
    parallel_run(job, threads);
  }
  pending_ = std::vector<std::atomic<std::uint8_t>>(chunks);
  for (auto& flag : pending_) flag.store(1, std::memory_order_relaxed);
  propagate(threads);
  // The positions that are their own image, looked at again until none is
  // found lost (few: only pawnless sets with every man on the diagonal).
  for (bool found = true; found;) {
    found = false;
    for (int side = 0; side < 2; ++side)
      for (std::uint64_t number : symmetric_[side])
        if (cell_[side][number] == CELL_SYMMETRIC && symmetric_lost(side, number)) {
          cell_[side][number] = CELL_LOST_SEED;
          note_seed(number);
          found = true;
        }
    if (found) propagate(threads);
  }
  report(0.8);
  // The cells become the outcome bytes in place.
  GeneratedSet set;
  set.index = index_;
  set.mate_distance = false;
  {
    OutcomeJob job(*this, OutcomePhase::CONVERT);
    job.chunk_count = chunks;
    parallel_run(job, threads);
  }
  for (int side = 0; side < 2; ++side) {
    exits_[side] = {};
    set.outcome[side] = std::move(cell_[side]);
  }
  outcome_ = set.outcome;
  for (int side = 0; side < 2; ++side) {
    OutcomeJob job(*this, OutcomePhase::STEPS, side);
    job.chunk_count = chunks;
    parallel_run(job, threads);
  }
  report(1);
  return set;
}

}  // namespace

bool generated_result(const GeneratedSet& set, int side, std::uint64_t number, TableResult& result) {
  if (set.mate_distance) {
    const std::uint16_t code = set.code[side][number];
    if (code == GENERATED_NONE) return false;
    result = code_result(static_cast<std::uint8_t>(code & 0xFF));
    return true;
  }
  const int outcome = set.outcome[side][number] & 3;
  if (outcome == 0) return false;
  result = {static_cast<std::int8_t>(outcome - 2), 0};
  return true;
}

bool generated_tried(const GeneratedSet& set, int side, std::uint64_t number, bool with_steps,
                     TableResult& result) {
  bool any = false;
  auto take = [&](TableResult tried) {
    if (!any || result_better(tried, result)) result = tried;
    any = true;
  };
  if (set.mate_distance) {
    const std::uint16_t code = set.code[side][number];
    const std::uint8_t out = static_cast<std::uint8_t>(code >> 8);
    if (out != TB_CODE_NONE) take(code_result(out));
    if (with_steps && set.steps[side][number] != TB_CODE_NONE) take(code_result(set.steps[side][number]));
    return any;
  }
  const std::uint8_t byte = set.outcome[side][number];
  const int out = byte >> OUTCOME_EXIT_SHIFT & 3;
  const int step = byte >> OUTCOME_STEP_SHIFT & 3;
  if (out) take({static_cast<std::int8_t>(out - 2), 0});
  if (with_steps && step) take({static_cast<std::int8_t>(step - 2), 0});
  return any;
}

GeneratedSet generate_set(const Material& material, const ResultSource& source,
                          const GenerateProgress& progress) {
  if (!stores_mate_distance(material)) return generate_outcomes(material, source, progress);
  Generator generator(material, source, progress);
  return generator.run();
}

GeneratedSet generate_outcomes(const Material& material, const ResultSource& source,
                               const GenerateProgress& progress) {
  OutcomeGenerator generator(material, source, progress);
  return generator.run();
}

std::uint64_t generate_memory(const Material& material) {
  const TableIndex index = table_index(material);
  // With mate distances 3 bytes a position and side; else the outcome byte
  // and the 2 bits of the best move out.
  if (stores_mate_distance(material)) return 2 * 3 * index.size;
  return 2 * index.size + index.size / 2;
}
