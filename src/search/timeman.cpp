#include "search/timeman.h"

namespace {
CommandStep command_step = nullptr;
}

void search_set_command_step(CommandStep step) { command_step = step; }
