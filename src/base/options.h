#pragma once

#include <cstddef>
#include <cstdint>

// One row of the option table. Values are kept as text; each reader converts.
struct UciOption {
  const char* name;
  bool visible;
  const char* default_value;
  const char* type;
  const char* range_text;
  char* value;
};

// The table in its fixed order, ended by a row without a name.
extern UciOption option_table[];

void option_table_init();
UciOption* option_find(const char* name);
bool option_store(const char* name, const char* value);
const char* option_get(const char* name);  // unknown name: fatal
bool option_bool(const char* name);
std::int32_t option_int(const char* name);
const char* option_text(const char* name);
void option_print_all();

// Percentage option as a weight out of 256.
inline std::int32_t percent_to_weight(std::int32_t percent) { return (percent * 256 + 50) / 100; }

bool string_equal_nocase(const char* a, const char* b);
void* my_malloc(std::size_t size);
