#include "search/tt.h"

TransTable trans_table;
void tt_clear(TransTable&) {}
