#include "search/threads.h"

#include "search/limits.h"

SearchLimits search_limits;

void engine_init() {}
void search_reset() {}
void search_request_stop() {}
void workers_signal_quit() {}
