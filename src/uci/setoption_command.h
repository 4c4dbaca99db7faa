#pragma once

// "setoption name <name> value <value>": stores the value and acts on it.
void parse_setoption_command(char* line);

// Refreshes the weights, tables and book after every setoption line.
void setoption_refresh();
