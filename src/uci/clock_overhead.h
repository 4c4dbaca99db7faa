#pragma once

// What the client's clock loses on a move beyond the engine's own time from
// reading "go" to sending "bestmove": the pipe both ways, the client's own
// work and, on a busy machine, the waits for a processor. The engine learns
// it from successive clock reports of the side it plays: the clock before
// its last move, plus the increment, less the clock now, less its own time.
// The search leaves three times the largest recent loss of the clock
// unsearched, and never less than CLOCK_MARGIN.

struct ClockOverhead {
  bool awaiting_reply = false;  // a clock was noted, its reply not yet sent
  bool last_known = false;      // the last move's clock and own time are known
  bool last_white = false;
  double last_time = 0.0;   // seconds, as "go" gave them
  double last_inc = 0.0;
  double last_spent = 0.0;  // the engine's own seconds on that move
  double loss = 0.0;        // the largest recent loss, fading by 0.5% a move
};

// Seconds of the clock never searched, on an idle machine.
inline constexpr double CLOCK_MARGIN = 0.005;

// Every field cleared: nothing learnt.
void clock_overhead_reset(ClockOverhead& overhead);

// A "go" with the clock of the side to move (time and inc in seconds):
// learns from the previous move of the same side, then notes this one. A
// time below 0 is a search without a clock, or one whose time the client
// counts otherwise (ponder, infinite): nothing is learnt from it or after it.
void clock_overhead_note_go(ClockOverhead& overhead, bool white, double time, double inc);

// The reply to the noted "go" is sent, spent seconds after "go" was read.
void clock_overhead_note_reply(ClockOverhead& overhead, double spent);

// The seconds of the clock the search must leave unsearched.
double clock_overhead_margin(const ClockOverhead& overhead);

// The process-wide record of the game being played.
extern ClockOverhead clock_overhead;
