#include "board/tables.h"

void tables_init() {}
