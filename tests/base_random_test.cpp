#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/random.h"

namespace {

std::vector<std::uint32_t> draws(std::uint32_t seed, int count) {
  random_seed(seed);
  std::vector<std::uint32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(random_next());
  return values;
}

// The book's choices on this system stay what the C library's rand() made
// them: the same seed gives the same values, well past the warm-up.
TEST(Random, FollowsTheGnuLibraryRandForTheSameSeed) {
  ASSERT_EQ(RAND_MAX, 2147483647) << "the reference is the GNU C library's rand()";
  for (std::uint32_t seed : {0u, 1u, 2u, 42u, 127773u, 1766500000u, 2147483647u, 4000000000u}) {
    std::srand(seed);
    const std::vector<std::uint32_t> ours = draws(seed, 2000);
    for (int i = 0; i < 2000; ++i)
      ASSERT_EQ(ours[i], static_cast<std::uint32_t>(std::rand())) << "seed " << seed << " draw " << i;
  }
}

TEST(Random, ReseedingRepeatsTheSequence) {
  EXPECT_EQ(draws(7, 50), draws(7, 50));
  EXPECT_NE(draws(7, 50), draws(8, 50));
  // Zero is taken as one, as the reference does.
  EXPECT_EQ(draws(0, 50), draws(1, 50));
}

}  // namespace
