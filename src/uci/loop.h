#pragma once

// The command-loop flags that sequence "go", "stop", "ponderhit" and the
// final "bestmove".
extern bool engine_ready;       // the one-time engine initialisation has run
extern bool search_running;     // a "go" is being searched
extern bool bestmove_on_hold;   // started with "infinite" or "ponder"
extern bool bestmove_pending;   // ended while on hold; report waits

// Reads one line from standard input and carries out one command. "quit"
// and the end of input end the process with exit code 0.
void uci_loop_step();

// Clears the flags and the search state, sets the start position and runs
// uci_loop_step for ever.
[[noreturn]] void uci_loop();

// The engine's identity, printed by "uci" and in the banner.
inline constexpr const char* ENGINE_NAME = "Vorn";
inline constexpr const char* ENGINE_VERSION = "0.1";
inline constexpr const char* ENGINE_AUTHOR = "the Vorn developers";
