#include "base/random.h"

#include <array>

namespace {

constexpr int WORDS = 31;
constexpr int LAG = 3;  // the front word runs this far ahead of the rear one
constexpr int WARM_UP = 10 * WORDS;

struct RandomState {
  std::array<std::uint32_t, WORDS> words{};
  int front = LAG;
  int rear = 0;
};

RandomState state;

std::uint32_t step(RandomState& s) {
  s.words[s.front] += s.words[s.rear];  // modulo 2^32
  const std::uint32_t value = s.words[s.front] >> 1;
  s.front = (s.front + 1) % WORDS;
  s.rear = (s.rear + 1) % WORDS;
  return value;
}

void seed_state(RandomState& s, std::uint32_t seed) {
  // Seed zero would leave every word zero.
  std::int32_t word = seed == 0 ? 1 : static_cast<std::int32_t>(seed);
  s.words[0] = static_cast<std::uint32_t>(word);
  for (int i = 1; i < WORDS; ++i) {
    // word = 16807 * word mod (2^31 - 1), without overflow (Schrage's method).
    const std::int32_t high = word / 127773;
    const std::int32_t low = word % 127773;
    word = 16807 * low - 2836 * high;
    if (word < 0) word += 2147483647;
    s.words[i] = static_cast<std::uint32_t>(word);
  }
  s.front = LAG;
  s.rear = 0;
  for (int i = 0; i < WARM_UP; ++i) step(s);
}

// Draws are defined before any seed: as if seeded with 1.
bool seeded = false;

}  // namespace

void random_seed(std::uint32_t seed) {
  seed_state(state, seed);
  seeded = true;
}

std::uint32_t random_next() {
  if (!seeded) random_seed(1);
  return step(state);
}
