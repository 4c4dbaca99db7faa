#include "uci/go_command.h"

#include "uci/io.h"

void parse_go(char*) { uci_send("bestmove a1a1"); }
void search_report_best() {}
