#pragma once

// The one-time engine initialisation (thread count, book, tables, workers).
void engine_init();
// Clears the search limits and every thread's per-search state.
void search_reset();
// "stop": sets stop_requested of every search thread.
void search_request_stop();
// "quit": tells the workers to leave their loop and resumes them.
void workers_signal_quit();
