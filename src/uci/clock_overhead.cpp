#include "uci/clock_overhead.h"

#include <algorithm>

ClockOverhead clock_overhead;

namespace {

// A loss outside this range is no loss of the pipe and the client: a new
// game or time control (the clock grew), or a position the client set up
// anew. It also bounds the margin, so that one odd report cannot cost more
// than the last fifth of a second of any clock.
constexpr double LARGEST_LOSS = 0.1;
// Slowly: the rare long waits of a busy machine are what loses on time, and
// the clock is lowest late in the game, long after the last one was seen.
constexpr double LOSS_FADE = 0.98;

}  // namespace

void clock_overhead_reset(ClockOverhead& overhead) { overhead = ClockOverhead{}; }

void clock_overhead_note_go(ClockOverhead& overhead, bool white, double time, double inc) {
  if (time < 0.0) {
    overhead.last_known = false;
    overhead.awaiting_reply = false;
    return;
  }
  if (overhead.last_known && overhead.last_white == white) {
    const double loss = overhead.last_time + overhead.last_inc - time - overhead.last_spent;
    if (loss >= 0.0 && loss < LARGEST_LOSS) overhead.loss = std::max(loss, LOSS_FADE * overhead.loss);
  }
  overhead.last_known = false;
  overhead.awaiting_reply = true;
  overhead.last_white = white;
  overhead.last_time = time;
  overhead.last_inc = inc;
}

void clock_overhead_note_reply(ClockOverhead& overhead, double spent) {
  if (!overhead.awaiting_reply) return;
  overhead.awaiting_reply = false;
  overhead.last_known = true;
  overhead.last_spent = spent;
}

double clock_overhead_margin(const ClockOverhead& overhead) {
  return std::max(CLOCK_MARGIN, 2.0 * overhead.loss);
}
