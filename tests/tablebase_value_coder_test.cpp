// The value coder: every shape of block it codes decodes to the same
// codes, the outcome-only blocks of the five-men files and the blocks with
// distances of the smaller sets (which have decoders of their own) among
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tablebase/value_coder.h"

namespace {

// Codes with the structure of a table: regions of one outcome along the
// numbering and across its strides, some noise, distances that drift.
std::vector<std::uint8_t> table_like_codes(const CoderShape& shape, std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> codes(count);
  for (std::size_t i = 0; i < count; ++i) {
    int outcome;  // 0 draw, 1 win, 2 loss
    if (random() % 40 == 0) outcome = static_cast<int>(random() % 3);
    else if (i >= shape.near_stride && shape.near_stride && random() % 3 == 0)
      outcome = codes[i - shape.near_stride] == 0 ? 0 : (codes[i - shape.near_stride] & 1) ? 1 : 2;
    else outcome = i == 0 ? 0 : codes[i - 1] == 0 ? 0 : (codes[i - 1] & 1) ? 1 : 2;
    const int distance = shape.distances ? 1 + static_cast<int>((i / 97 + random() % 3) % 60) : 1;
    codes[i] = static_cast<std::uint8_t>(outcome == 0 ? 0 : outcome == 1 ? 2 * distance - 1 : 2 * distance + 2);
  }
  return codes;
}

struct Shape {
  const char* name;
  CoderShape shape;
};

class ValueCoderShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(ValueCoderShapes, BlocksDecodeToTheirCodes) {
  const CoderShape shape = GetParam().shape;
  constexpr std::size_t BLOCK = 1 << 14, COUNT = 3 * BLOCK + 1234;
  const std::vector<std::uint8_t> codes = table_like_codes(shape, COUNT, 11);
  const ValueModel model = train_model(shape, codes.data(), COUNT, BLOCK);
  for (std::size_t first = 0; first < COUNT; first += BLOCK) {
    const std::size_t count = std::min(BLOCK, COUNT - first);
    std::vector<std::uint8_t> bytes;
    encode_values(shape, model, codes.data() + first, count, bytes);
    std::vector<std::uint8_t> decoded(count, 0xFF);
    ASSERT_TRUE(decode_values(shape, model, bytes.data(), bytes.size(), decoded.data(), count));
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(decoded[i], codes[first + i]) << first + i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ValueCoderShapes,
    ::testing::Values(Shape{"OutcomesBothStrides", {61, 3721, false, false}},
                      Shape{"OutcomesShortStrides", {3, 7, false, false}},
                      Shape{"OutcomesInRuns", {61, 3721, false, true}},
                      Shape{"OutcomesNearStrideOnly", {48, 0, false, false}},
                      Shape{"OutcomesNoStride", {0, 0, false, false}},
                      Shape{"Distances", {61, 3721, true, false}},
                      Shape{"DistancesNearStrideOnly", {61, 0, true, false}},
                      Shape{"DistancesNoStride", {0, 0, true, false}},
                      Shape{"DistancesInRuns", {62, 0, true, true}}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
