#include "uci/setoption_command.h"

#include <cstring>

#include "uci/options.h"

void parse_setoption_command(char* line) {
  char* name = std::strstr(line, "name ");
  char* value = std::strstr(line, "value ");
  if (!name || !value || name > value) return;
  value[-1] = '\0';
  option_store(name + 5, value + 6);
}
void setoption_refresh() {}
