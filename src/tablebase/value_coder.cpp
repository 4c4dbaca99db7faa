#include "tablebase/value_coder.h"

#include <algorithm>
#include <bit>
#include <type_traits>

#include "tablebase/result.h"

namespace {

// Outcome classes of a neighbour: draw, win, loss, or none (before the block).
constexpr int CLASS_DRAW = 0, CLASS_WIN = 1, CLASS_LOSS = 2, CLASS_NONE = 3;

constexpr int class_of(std::uint8_t code) {
  if (code == 0) return CLASS_DRAW;
  return (code & 1) ? CLASS_WIN : CLASS_LOSS;
}

constexpr int distance_of(std::uint8_t code) { return code_result(code).distance; }

constexpr std::uint8_t code_of(int outcome_class, int distance) {
  if (outcome_class == CLASS_DRAW) return 0;
  return result_code({static_cast<std::int8_t>(outcome_class == CLASS_WIN ? 1 : -1),
                      static_cast<std::uint16_t>(distance)});
}

// The neighbours of position i within the values decoded so far.
struct Neighbours {
  int left, left2, near, near_left, far;
  std::uint8_t left_code, near_code, far_code;
  int context;
  int predicted;  // the outcome class coded as "same"
};

inline Neighbours neighbours(const CoderShape& shape, const std::uint8_t* values, std::size_t i) {
  Neighbours n;
  auto at = [&](std::size_t back, std::uint8_t& code) {
    if (back == 0 || back > i) return CLASS_NONE;
    code = values[i - back];
    return class_of(code);
  };
  std::uint8_t ignored = 0;
  n.left_code = n.near_code = n.far_code = 0;
  n.left = at(1, n.left_code);
  n.left2 = at(2, ignored);
  n.near = at(shape.near_stride, n.near_code);
  n.near_left = shape.near_stride ? at(shape.near_stride + 1, ignored) : CLASS_NONE;
  n.far = at(shape.far_stride, n.far_code);
  n.context = (((n.left * 4 + n.left2) * 4 + n.near) * 4 + n.near_left) * 4 + n.far;
  n.predicted = n.left != CLASS_NONE ? n.left : n.near != CLASS_NONE ? n.near : CLASS_DRAW;
  return n;
}

// The two classes other than the predicted one, in order.
inline void others(int predicted, int& first, int& second) {
  first = predicted == CLASS_DRAW ? CLASS_WIN : CLASS_DRAW;
  second = predicted == CLASS_LOSS ? CLASS_WIN : CLASS_LOSS;
}

// The distance the neighbours suggest for an outcome, and where it came from.
inline int distance_source(const Neighbours& n, int outcome_class, int& predicted) {
  if (n.left == outcome_class) {
    predicted = distance_of(n.left_code);
    return 0;
  }
  if (n.near == outcome_class) {
    predicted = distance_of(n.near_code);
    return 1;
  }
  if (n.far == outcome_class) {
    predicted = distance_of(n.far_code);
    return 2;
  }
  predicted = 0;
  return 3;
}

// One pass of the coding decisions, shared by the encoder, the decoder and
// the trainer: Bits supplies bit(model, value) returning the bit.
// The distance of a win or loss after its outcome class is known.
template <typename Bits>
bool code_distance(ValueModel& model, const Neighbours& n, int outcome_class, std::uint8_t target, Bits& io,
                   int& distance) {
  const int o = outcome_class == CLASS_WIN ? 0 : 1;
  int predicted;
  const int source = distance_source(n, outcome_class, predicted);
  const int wanted = distance_of(target);
  const int agree = (source == 0 && n.near == outcome_class && distance_of(n.near_code) == predicted) ? 1 : 0;
  if (io.bit(model.equal[(o * DISTANCE_SOURCES + source) * 2 + agree], wanted == predicted ? 0 : 1) == 0) {
    distance = predicted;
    return true;
  }
  const int up = io.bit(model.above[o * DISTANCE_SOURCES + source], wanted > predicted ? 1 : 0);
  // |distance - predicted| >= 1 in an Elias-gamma code: its bit length in
  // unary, then the bits below the top one.
  const int magnitude = up ? wanted - predicted : predicted - wanted;
  const int length = magnitude > 0 ? std::bit_width(static_cast<unsigned>(magnitude)) : 1;
  int decoded_length = 1;
  const int length_base = ((o * DISTANCE_SOURCES + source) * 2 + up) * GOLOMB_STEPS;
  while (decoded_length < GOLOMB_STEPS &&
         io.bit(model.length[length_base + decoded_length - 1], length > decoded_length ? 1 : 0))
    ++decoded_length;
  if (decoded_length == GOLOMB_STEPS) return false;  // past every distance and model: damaged input only
  int value = 1;
  for (int b = decoded_length - 2; b >= 0; --b)
    value = value * 2 + io.bit(model.bits[decoded_length * GOLOMB_STEPS + b], (magnitude >> b) & 1);
  distance = up ? predicted + value : predicted - value;
  if (distance < 0 || distance > MAX_CODE_DISTANCE) {
    if (!io.checked()) return false;  // only damaged input leads here
    distance = std::clamp(distance, 0, MAX_CODE_DISTANCE);
  }
  return true;
}

// The code of one position from its neighbours; `known_other` when it is
// known to differ from the left neighbour's code (after a run).
template <typename Bits>
bool code_position(const CoderShape& shape, ValueModel& model, const Neighbours& n, std::uint8_t target,
                   bool known_other, Bits& io, std::uint8_t& code) {
  int outcome_class = class_of(target);
  // Without distances a code differing from the left one has another class.
  const bool other_class = known_other && !shape.distances && n.left == n.predicted;
  int same = 1;
  if (!other_class) same = io.bit(model.same[n.context], outcome_class == n.predicted ? 0 : 1);
  if (same == 0) {
    outcome_class = n.predicted;
  } else {
    int first, second;
    others(n.predicted, first, second);
    outcome_class = io.bit(model.which[n.context], outcome_class == first ? 0 : 1) ? second : first;
  }
  int distance = 0;
  if (outcome_class != CLASS_DRAW && shape.distances &&
      !code_distance(model, n, outcome_class, target, io, distance))
    return false;
  if (outcome_class == CLASS_WIN && distance == 0) distance = 1;
  code = code_of(outcome_class, outcome_class == CLASS_DRAW ? 0 : (shape.distances ? distance : 1));
  return true;
}

// One pass of the coding decisions, shared by the encoder, the decoder and
// the trainer: Bits supplies bit(model, value) returning the bit, and the
// target codes.
template <typename Bits>
bool code_values(const CoderShape& shape, ValueModel& model, std::uint8_t* values, std::size_t count,
                 Bits& io) {
  int run_before = 0;  // bit length of the last run, as its context
  for (std::size_t i = 0; i < count;) {
    Neighbours n = neighbours(shape, values, i);
    const bool flat = shape.runs && n.left != CLASS_NONE && n.left2 == n.left && n.near == n.left &&
                      n.near_left == n.left && n.far == n.left && n.near_code == n.left_code &&
                      n.far_code == n.left_code;
    if (!flat) {
      if (!code_position(shape, model, n, io.target(i), false, io, values[i])) return false;
      ++i;
      continue;
    }
    // A run of the left neighbour's code: its length r (0 up to what is left
    // of the block) as r + 1 in an Elias-gamma code.
    const std::uint8_t run_code = n.left_code;
    const std::size_t room = count - i;
    std::size_t wanted = 0;
    while (wanted < room && io.target(i + wanted) == run_code) ++wanted;
    const std::uint64_t coded = wanted + 1;
    const int length = std::bit_width(coded);
    const int base = (n.left * RUN_CONTEXTS + std::min(run_before / 4, RUN_CONTEXTS - 1)) * RUN_STEPS;
    int decoded_length = 1;
    while (decoded_length < RUN_STEPS && io.bit(model.run_length[base + decoded_length - 1], length > decoded_length ? 1 : 0))
      ++decoded_length;
    std::uint64_t value = 1;
    for (int b = decoded_length - 2; b >= 0; --b)
      value = value * 2 + static_cast<std::uint64_t>(io.bit(model.run_bits[decoded_length * RUN_STEPS + b],
                                                            static_cast<int>((coded >> b) & 1)));
    std::size_t run = static_cast<std::size_t>(value - 1);
    if (run > room) {
      if (!io.checked()) return false;  // only damaged input leads here
      run = room;
    }
    std::fill(values + i, values + i + run, run_code);
    run_before = std::bit_width(run);
    i += run;
    if (i >= count) break;
    n = neighbours(shape, values, i);
    if (!code_position(shape, model, n, io.target(i), true, io, values[i])) return false;
    ++i;
  }
  return true;
}

struct EncodeBits {
  RangeEncoder& encoder;
  const std::uint8_t* source;
  std::uint8_t target(std::size_t i) const { return source[i]; }
  int bit(BitModel& model, int value) {
    encoder.encode(model, value);
    return value;
  }
  static bool checked() { return true; }
};

struct DecodeBits {
  RangeDecoder& decoder;
  static std::uint8_t target(std::size_t) { return 0; }
  int bit(BitModel& model, int) { return decoder.decode(model); }
  static bool checked() { return false; }
};

// Counts zeros and ones of every model while following the values.
struct CountBits {
  const std::uint8_t* source;
  const BitModel* base;
  std::uint64_t* zeros;
  std::uint64_t* ones;
  std::uint8_t target(std::size_t i) const { return source[i]; }
  int bit(BitModel& model, int value) {
    const std::size_t slot = static_cast<std::size_t>(&model - base);
    (value ? ones : zeros)[slot]++;
    return value;
  }
  static bool checked() { return true; }
};

}  // namespace

ValueModel value_model_even() {
  ValueModel model;
  BitModel* first = reinterpret_cast<BitModel*>(&model);
  std::fill(first, first + sizeof(ValueModel) / sizeof(BitModel), PROBABILITY_HALF);
  return model;
}

void choose_values(const CoderShape& shape, const ValueTarget* targets, std::size_t count,
                   std::uint8_t* values) {
  for (std::size_t i = 0; i < count; ++i) {
    const ValueTarget& target = targets[i];
    if (target.freedom == Freedom::EXACT) {
      values[i] = target.code;
      continue;
    }
    // The first neighbour's value the target allows, else the target itself
    // (for a position with no freedom limit, a draw).
    const Neighbours n = neighbours(shape, values, i);
    auto allowed = [&](std::uint8_t code) {
      return target.freedom == Freedom::ANY || !result_better(code_result(code), code_result(target.code));
    };
    std::uint8_t chosen = target.freedom == Freedom::ANY ? 0 : target.code;
    if (n.left != CLASS_NONE && allowed(n.left_code)) chosen = n.left_code;
    else if (n.near != CLASS_NONE && allowed(n.near_code)) chosen = n.near_code;
    if (!shape.distances && chosen != 0) chosen = code_of(class_of(chosen), 1);
    values[i] = chosen;
  }
}

constexpr std::size_t MODEL_SLOTS = sizeof(ValueModel) / sizeof(BitModel);

void count_block(const CoderShape& shape, const std::uint8_t* values, std::size_t count, ModelCounts& counts) {
  if (counts.zeros.empty()) {
    counts.zeros.assign(MODEL_SLOTS, 0);
    counts.ones.assign(MODEL_SLOTS, 0);
  }
  // Counting only reads the model: the counts are kept by its slots'
  // places in it.
  ValueModel model = value_model_even();
  CountBits counter{values, reinterpret_cast<const BitModel*>(&model), counts.zeros.data(), counts.ones.data()};
  // The coder reads back the values before a position of its block.
  std::vector<std::uint8_t> scratch(values, values + count);
  code_values(shape, model, scratch.data(), count, counter);
}

ValueModel model_of_counts(const std::vector<ModelCounts>& parts) {
  ValueModel model = value_model_even();
  BitModel* first = reinterpret_cast<BitModel*>(&model);
  for (std::size_t slot = 0; slot < MODEL_SLOTS; ++slot) {
    std::uint64_t zero_count = 0, one_count = 0;
    for (const ModelCounts& part : parts) {
      if (part.zeros.empty()) continue;
      zero_count += part.zeros[slot];
      one_count += part.ones[slot];
    }
    // Integers only, so that every system trains the same model.
    const std::uint64_t zeros = 2 * zero_count + 1;
    const std::uint64_t total = zeros + 2 * one_count + 1;
    const std::uint64_t p = (zeros * (1u << PROBABILITY_BITS) + total / 2) / total;
    first[slot] = static_cast<BitModel>(std::clamp<std::uint64_t>(p, 31, (1u << PROBABILITY_BITS) - 31));
  }
  return model;
}

ValueModel train_model(const CoderShape& shape, const std::uint8_t* values, std::size_t count,
                       std::size_t block_positions) {
  std::vector<ModelCounts> counts(1);
  for (std::size_t first = 0; first < count; first += block_positions)
    count_block(shape, values + first, std::min(block_positions, count - first), counts[0]);
  return model_of_counts(counts);
}

void encode_values(const CoderShape& shape, ValueModel model, const std::uint8_t* values,
                   std::size_t count, std::vector<std::uint8_t>& out) {
  RangeEncoder encoder(out);
  EncodeBits bits{encoder, values};
  std::vector<std::uint8_t> scratch(count);
  code_values(shape, model, scratch.data(), count, bits);
  encoder.finish();
}

namespace {

// The decoder of outcome-only blocks, the one the search waits for: the
// same decisions as code_values, over classes kept with "none" cells
// before the block so that no neighbour needs a test. A stride the shape
// lacks is a neighbour that is always "none".
constexpr std::size_t MAX_FAST_BLOCK = 1 << 14;

template <bool NEAR, bool FAR>
bool decode_outcomes(const CoderShape& shape, ValueModel& model, const std::uint8_t* data, std::size_t size,
                     std::uint8_t* values, std::size_t count) {
  const std::size_t pad = std::max<std::size_t>(FAR ? shape.far_stride : 0, NEAR ? shape.near_stride + 1 : 0);
  // Signed offsets: the neighbours of the first positions are in the padding.
  const std::ptrdiff_t near = shape.near_stride, far = shape.far_stride;
  std::array<std::uint8_t, 2 * MAX_FAST_BLOCK + 2> classes;
  std::fill(classes.begin(), classes.begin() + static_cast<long>(pad), CLASS_NONE);
  std::uint8_t* c = classes.data() + pad;
  RangeDecoder decoder(data, size);
  constexpr std::uint8_t FIRST[4] = {CLASS_WIN, CLASS_DRAW, CLASS_DRAW, CLASS_DRAW};
  constexpr std::uint8_t SECOND[4] = {CLASS_LOSS, CLASS_LOSS, CLASS_WIN, CLASS_LOSS};
  // Along a run the context stays the same: its probability is kept in a
  // register, not written back and read again at every position.
  int left = CLASS_NONE, left2 = CLASS_NONE;
  int held_context = 0;
  BitModel same = model.same[0];
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* at = c + i;
    const int up = NEAR ? at[-near] : CLASS_NONE, up_left = NEAR ? at[-near - 1] : CLASS_NONE;
    const int back = FAR ? at[-far] : CLASS_NONE;
    const int context = (((left * 4 + left2) * 4 + up) * 4 + up_left) * 4 + back;
    if (context != held_context) {
      model.same[held_context] = same;
      same = model.same[context];
      held_context = context;
    }
    const int predicted = left != CLASS_NONE ? left : up != CLASS_NONE ? up : CLASS_DRAW;
    std::uint8_t value = static_cast<std::uint8_t>(predicted);
    if (decoder.decode(same)) value = decoder.decode(model.which[context]) ? SECOND[predicted] : FIRST[predicted];
    c[i] = value;
    left2 = left;
    left = value;
  }
  constexpr std::uint8_t CODE_OF_CLASS[4] = {0, 1, 4, 0};
  for (std::size_t i = 0; i < count; ++i) values[i] = CODE_OF_CLASS[c[i]];
  return !decoder.overrun();
}

// The decoder of blocks with distances, for the sets of up to four men:
// the same decisions as code_values and code_distance, over classes and
// distances kept with "none" cells before the block.
template <bool NEAR, bool FAR>
bool decode_distances(const CoderShape& shape, ValueModel& model, const std::uint8_t* data, std::size_t size,
                      std::uint8_t* values, std::size_t count) {
  const std::size_t pad = std::max<std::size_t>(FAR ? shape.far_stride : 0, NEAR ? shape.near_stride + 1 : 0);
  const std::ptrdiff_t near = shape.near_stride, far = shape.far_stride;
  std::array<std::uint8_t, MAX_FAST_BLOCK + MAX_FAST_BLOCK + 2> classes, distances;
  std::fill(classes.begin(), classes.begin() + static_cast<long>(pad), CLASS_NONE);
  std::fill(distances.begin(), distances.begin() + static_cast<long>(pad), 0);
  std::uint8_t* c = classes.data() + pad;
  std::uint8_t* d = distances.data() + pad;
  RangeDecoder decoder(data, size);
  int left = CLASS_NONE, left2 = CLASS_NONE, left_distance = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i);
    const int up = NEAR ? c[at - near] : CLASS_NONE, up_left = NEAR ? c[at - near - 1] : CLASS_NONE;
    const int back = FAR ? c[at - far] : CLASS_NONE;
    const int context = (((left * 4 + left2) * 4 + up) * 4 + up_left) * 4 + back;
    const int predicted = left != CLASS_NONE ? left : up != CLASS_NONE ? up : CLASS_DRAW;
    int value = predicted;
    if (decoder.decode(model.same[context])) {
      int first, second;
      others(predicted, first, second);
      value = decoder.decode(model.which[context]) ? second : first;
    }
    int distance = 0;
    if (value != CLASS_DRAW) {
      const int o = value == CLASS_WIN ? 0 : 1;
      const int up_distance = NEAR ? d[at - near] : 0;
      int source = 3, guess = 0;
      if (left == value) source = 0, guess = left_distance;
      else if (up == value) source = 1, guess = up_distance;
      else if (back == value) source = 2, guess = FAR ? d[at - far] : 0;
      const int agree = source == 0 && up == value && up_distance == guess ? 1 : 0;
      const int base = o * DISTANCE_SOURCES + source;
      distance = guess;
      if (decoder.decode(model.equal[base * 2 + agree])) {
        const int above = decoder.decode(model.above[base]);
        const int length_base = (base * 2 + above) * GOLOMB_STEPS;
        int length = 1;
        while (length < GOLOMB_STEPS && decoder.decode(model.length[length_base + length - 1])) ++length;
        if (length == GOLOMB_STEPS) return false;  // damaged input only
        int magnitude = 1;
        for (int b = length - 2; b >= 0; --b) magnitude = magnitude * 2 + decoder.decode(model.bits[length * GOLOMB_STEPS + b]);
        distance = above ? guess + magnitude : guess - magnitude;
        if (distance < 0 || distance > MAX_CODE_DISTANCE) return false;  // damaged input only
      }
      if (value == CLASS_WIN && distance == 0) distance = 1;
    }
    c[i] = static_cast<std::uint8_t>(value);
    d[i] = static_cast<std::uint8_t>(distance);
    left2 = left;
    left = value;
    left_distance = distance;
  }
  for (std::size_t i = 0; i < count; ++i) values[i] = code_of(c[i], d[i]);
  return !decoder.overrun();
}

}  // namespace

bool decode_values(const CoderShape& shape, ValueModel model, const std::uint8_t* data,
                   std::size_t size, std::uint8_t* values, std::size_t count) {
  if (!shape.runs && count <= MAX_FAST_BLOCK && shape.near_stride < MAX_FAST_BLOCK &&
      shape.far_stride <= MAX_FAST_BLOCK) {
    // The shapes the encoder makes have decoders of their own; any other
    // goes the general way.
    const auto fast = [&](auto near, auto far) {
      return shape.distances ? decode_distances<near.value, far.value>(shape, model, data, size, values, count)
                             : decode_outcomes<near.value, far.value>(shape, model, data, size, values, count);
    };
    if (shape.near_stride > 0 && shape.far_stride > shape.near_stride) return fast(std::true_type{}, std::true_type{});
    if (shape.near_stride > 0 && shape.far_stride == 0) return fast(std::true_type{}, std::false_type{});
    if (shape.near_stride == 0 && shape.far_stride == 0) return fast(std::false_type{}, std::false_type{});
  }
  RangeDecoder decoder(data, size);
  DecodeBits bits{decoder};
  if (!code_values(shape, model, values, count, bits)) return false;
  return !decoder.overrun();
}
