#include "uci/position_command.h"

void parse_position_command(char*) {}
