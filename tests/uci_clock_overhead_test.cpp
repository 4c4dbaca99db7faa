// Learning what the client's clock loses beyond the engine's own time.
#include <gtest/gtest.h>

#include <vector>

#include "uci/clock_overhead.h"

namespace {

// One event seen by the engine: a "go" on a clock (time below 0: a search
// without one), or the reply sent `spent` seconds after it.
struct Event {
  // Selects the call to make: a reply uses only spent, a go only white, time and inc, and the
  // other fields are fillers.
  bool reply;
  bool white;
  double time, inc, spent;
};

Event go(bool white, double time, double inc = 0.01) { return {false, white, time, inc, 0.0}; }
Event reply(double spent) { return {true, false, 0.0, 0.0, spent}; }

struct OverheadCase {
  const char* name;
  std::vector<Event> events;
  double margin;
};

TEST(ClockOverhead, TheMarginIsThriceTheLargestRecentLossAndFades) {
  // Times are in seconds. A loss is the old clock plus increment, less the time spent and the new
  // clock: 1.0 + 0.01 - 0.020 - 0.978 = 0.012, and thrice that is 0.036. In the fading case the
  // next move loses only 0.001, so the old 0.012 stays, faded to 0.01194, which gives 0.03582. The
  // quick pipe's 0.0005 would give 0.0015, below the CLOCK_MARGIN floor.
  const OverheadCase cases[] = {
      {"nothing learnt yet", {go(true, 1.0)}, CLOCK_MARGIN},
      {"a quick pipe keeps the idle margin",
       {go(true, 1.0), reply(0.020), go(true, 1.0 + 0.01 - 0.0205)}, CLOCK_MARGIN},
      {"12 ms lost on a busy machine",
       {go(true, 1.0), reply(0.020), go(true, 1.0 + 0.01 - 0.032)}, 0.036},
      {"the loss fades by 0.5% a move",
       {go(false, 1.0), reply(0.020), go(false, 0.978), reply(0.020), go(false, 0.967)}, 0.03582},
      {"a new game: the clock grew", {go(true, 0.5), reply(0.020), go(true, 1.0)}, CLOCK_MARGIN},
      {"the other side's clock", {go(true, 1.0), reply(0.020), go(false, 0.9)}, CLOCK_MARGIN},
      {"a search without a clock between",
       {go(true, 1.0), reply(0.020), go(true, -1.0), reply(0.5), go(true, 0.95)}, CLOCK_MARGIN},
      {"a loss of a fifth of a second is no pipe's",
       {go(true, 1.0), reply(0.020), go(true, 0.79)}, CLOCK_MARGIN},
      {"a go left without its reply", {go(true, 1.0), go(true, 0.95)}, CLOCK_MARGIN},
  };
  for (const OverheadCase& c : cases) {
    // The record carries losses from one go to the next, so each case starts with its own.
    ClockOverhead overhead;
    clock_overhead_reset(overhead);
    for (const Event& e : c.events) {
      if (e.reply)
        clock_overhead_note_reply(overhead, e.spent);
      else
        clock_overhead_note_go(overhead, e.white, e.time, e.inc);
    }
    EXPECT_NEAR(clock_overhead_margin(overhead), c.margin, 1e-9) << c.name;
  }
}

}  // namespace
