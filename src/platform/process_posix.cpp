/*
 * Maps the immediate exit to std::_Exit, which skips atexit handlers.
 */
#include "platform/process.h"

#include <cstdlib>

void process_exit(int code) { std::_Exit(code); }
