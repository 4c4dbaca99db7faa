#pragma once

struct TransTable {};
extern TransTable trans_table;
void tt_clear(TransTable& table);
