#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/options.h"
#include "search/search.h"

namespace {

// The fitted rows, lowest rating first, fitted to matches against the
// reference engine set to the same rating (the README gives them). Its
// strength does not grow evenly with the rating: it rises in steps, at 1490,
// 1598, 1695, 1785, 1872, 1955 and 2035, where it searches one ply more
// before it picks its move, and hardly in between. So the rows come in
// pairs, the first and the last rating of a step, a little apart in
// strength, and the rise comes between one step's last row and the next
// one's first; a smooth curve would be too strong at the end of each step
// and too weak at its start. The last step, from 2035 on, has a budget of
// its own too: at full strength the engine is stronger than the reference
// at its top rating.
struct StrengthRow {
  std::int32_t elo;
  std::int64_t nodes;
  std::int32_t lines;
  std::int32_t margin;
};

constexpr StrengthRow STRENGTH_ROWS[] = {
    {1350, 6400, 4, 105},
    {1489, 6600, 4, 104},
    {1490, 9500, 4, 91},
    {1550, 10000, 4, 90},
    {1597, 10500, 4, 89},
    {1598, 19000, 4, 72},
    {1694, 20000, 4, 71},
    {1695, 23000, 4, 67},
    {1784, 24500, 4, 66},
    {1785, 42000, 4, 45},
    {1871, 45000, 4, 43},
    {1872, 82000, 4, 21},
    {1900, 85000, 4, 20},
    {1954, 92000, 4, 19},
    {1955, 260000, 3, 11},
    {2034, 280000, 3, 10},
    {2035, 580000, 2, 6},
    {STRENGTH_ELO_MAX, 580000, 2, 6},
};

static_assert(STRENGTH_ROWS[0].elo == STRENGTH_ELO_MIN);
static_assert(std::size(STRENGTH_ROWS) >= 2);

// A move that keeps a won position won: a lead of about three pawns.
constexpr std::int32_t WON_VALUE = 250;

bool is_mate_value(std::int32_t value) { return value > VALUE_MATE_BAND || value < -VALUE_MATE_BAND; }

}  // namespace

StrengthLevel strength_level(std::int32_t elo) {
  elo = std::clamp(elo, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
  const int last = static_cast<int>(std::size(STRENGTH_ROWS)) - 1;
  int upper = 1;
  while (upper < last && STRENGTH_ROWS[upper].elo < elo) ++upper;
  const StrengthRow& low = STRENGTH_ROWS[upper - 1];
  const StrengthRow& high = STRENGTH_ROWS[upper];
  const double t = static_cast<double>(elo - low.elo) / (high.elo - low.elo);

  StrengthLevel level;
  level.elo = elo;
  level.nodes = std::llround(low.nodes * std::pow(static_cast<double>(high.nodes) / low.nodes, t));
  level.lines = static_cast<std::int32_t>(std::lround(low.lines + t * (high.lines - low.lines)));
  level.margin = static_cast<std::int32_t>(std::lround(low.margin + t * (high.margin - low.margin)));
  return level;
}

bool strength_limited() { return option_bool("UCI_LimitStrength"); }

StrengthLevel strength_level_from_options() { return strength_level(option_int("UCI_Elo")); }

int strength_pick(const StrengthCandidate* candidates, int count, std::int32_t margin,
                  std::uint32_t draw) {
  int best = -1;
  for (int i = 0; i < count; ++i)
    if (candidates[i].move != 0 && (best < 0 || candidates[i].value > candidates[best].value)) best = i;
  if (best < 0) return -1;
  const std::int32_t top = candidates[best].value;
  // A mate either way is played out as the search found it: the quickest
  // win, the longest defence.
  if (is_mate_value(top)) return best;
  const std::int32_t floor = top >= WON_VALUE ? std::max(top - margin, WON_VALUE) : top - margin;

  // Each eligible line weighs margin + 1 at the best value, down to 1 at
  // the margin's edge.
  std::int64_t weights[64] = {};
  std::int64_t total = 0;
  const int n = std::min(count, static_cast<int>(std::size(weights)));
  for (int i = 0; i < n; ++i) {
    const StrengthCandidate& c = candidates[i];
    if (c.move == 0 || c.value < floor || is_mate_value(c.value)) continue;
    bool repeated = false;
    for (int j = 0; j < i; ++j) repeated |= candidates[j].move == c.move && weights[j] > 0;
    if (repeated) continue;
    weights[i] = margin + 1 - (top - c.value);
    total += weights[i];
  }
  std::int64_t r = static_cast<std::int64_t>(draw % static_cast<std::uint64_t>(total));
  for (int i = 0; i < n; ++i) {
    if (r < weights[i]) return i;
    r -= weights[i];
  }
  return best;
}
