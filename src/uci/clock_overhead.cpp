#include "uci/clock_overhead.h"

#include <algorithm>

ClockOverhead clock_overhead;

namespace {

// A loss outside this range is no loss of the pipe and the client: a new
// game or time control (the clock grew), or a position the client set up
// anew. It also bounds the margin, so that one odd report cannot cost more
// than the last 0.3 s of any clock.
constexpr double LARGEST_LOSS = 0.1;
// Slowly, over a game or two: the rare long waits of a busy machine (one
// move in a thousand) are what loses on time, and the clock is lowest late
// in the game, long after the last one was seen.
constexpr double LOSS_FADE = 0.995;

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
  // Three times: the waits are heavy-tailed, a new one may well be twice the
  // largest of the last few hundred moves. Near the end of a fast game the
  // engine spends its increment a move whatever the margin, which only sets
  // how much of the clock stays in hand.
  return std::max(CLOCK_MARGIN, 3.0 * overhead.loss);
}
