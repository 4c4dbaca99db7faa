#pragma once

// The command thread's way back into the command loop while it searches.
using CommandStep = void (*)();
void search_set_command_step(CommandStep step);
