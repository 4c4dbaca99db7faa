/*
 * Keeps the engine's settings as text in one static table and converts them on reading.
 * option_table_init gives each row a heap copy of its default, and it has to run before any getter
 * or the printing, since the rows start with a null value. Storing and reading both go through
 * option_find, a linear scan that ignores case, so a name may arrive in any capitalisation.
 * option_print_all then announces the visible rows through uci_send, in table order.
 */
#include "base/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/io.h"

// The scans stop at the null name, so that row must stay last. A row with no range needs an empty
// range_text, not null, because the printing reads its first character. A row marked false is left
// out of the announcement but can still be stored and read by name.
UciOption option_table[] = {
    {"Hash", true, "16", "spin", "min 4 max 1024", nullptr},
    {"Search Time", true, "0", "spin", "min 0 max 3600", nullptr},
    {"Search Depth", true, "0", "spin", "min 0 max 20", nullptr},
    {"Ponder", true, "false", "check", "", nullptr},
    {"OwnBook", true, "true", "check", "", nullptr},
    {"BookFile", true, "performance.bin", "string", "", nullptr},
    {"Bitbases Path", true, "c:/egbb/", "string", "", nullptr},
    {"Bitbases Cache Size", true, "16", "spin", "min 16 max 1024", nullptr},
    {"MultiPV", true, "1", "spin", "min 1 max 10", nullptr},
    {"NullMove Pruning", true, "Always", "combo", "var Always var Fail High var Never", nullptr},
    {"NullMove Reduction", true, "3", "spin", "min 1 max 4", nullptr},
    {"Verification Search", true, "Always", "combo", "var Always var Endgame var Never", nullptr},
    {"Verification Reduction", true, "5", "spin", "min 1 max 6", nullptr},
    {"History Pruning", true, "true", "check", "", nullptr},
    {"History Threshold", true, "70", "spin", "min 0 max 100", nullptr},
    {"Futility Pruning", true, "true", "check", "", nullptr},
    {"Futility Margin", true, "100", "spin", "min 0 max 500", nullptr},
    {"Extended Futility Margin", true, "200", "spin", "min 0 max 900", nullptr},
    {"Delta Pruning", true, "true", "check", "", nullptr},
    {"Delta Margin", true, "50", "spin", "min 0 max 500", nullptr},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 2", nullptr},
    {"Material", true, "100", "spin", "min 0 max 400", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 400", nullptr},
    {"Piece Square Activity", true, "100", "spin", "min 0 max 400", nullptr},
    {"King Safety", true, "100", "spin", "min 0 max 400", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 400", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 400", nullptr},
    {"Vorn Lazy Eval", true, "true", "check", "", nullptr},
    {"Vorn Lazy Eval Margin", true, "200", "spin", "min 0 max 900", nullptr},
    {"Vorn Lazy Eval Mobility Margin", true, "125", "spin", "min 0 max 900", nullptr},
    {"Vorn Exchange Bonus", false, "20", "spin", "min 0 max 100", nullptr},
    {"Vorn Extended History Pruning", true, "false", "check", "", nullptr},
    {"Vorn History Threshold", false, "40", "spin", "min 0 max 100", nullptr},
    {"Vorn King Pawn Endgame Bonus", true, "30", "spin", "min 0 max 100", nullptr},
    {"Vorn Rook Pawn Endgame Penalty", true, "10", "spin", "min 0 max 100", nullptr},
    {"Number of Threads", true, "1", "spin", "min 1 max 16", nullptr},
    {"UCI_Chess960", true, "false", "check", "", nullptr},
    {"UCI_LimitStrength", true, "false", "check", "", nullptr},
    {"UCI_Elo", true, "1700", "spin", "min 1350 max 2100", nullptr},
    {"SyzygyPath", true, "<empty>", "string", "", nullptr},
    {"SyzygyProbeDepth", true, "1", "spin", "min 1 max 100", nullptr},
    {"Syzygy50MoveRule", true, "true", "check", "", nullptr},
    {"SyzygyProbeLimit", true, "7", "spin", "min 0 max 7", nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

void option_table_init() {
  for (UciOption* row = option_table; row->name; ++row) option_store(row->name, row->default_value);
}

UciOption* option_find(const char* name) {
  for (UciOption* row = option_table; row->name; ++row)
    if (string_equal_nocase(row->name, name)) return row;
  return nullptr;
}

// Returns false for an unknown name and changes nothing. The text is kept as given, without
// comparing it with range_text. The row owns its copy, so the caller keeps ownership of value.
bool option_store(const char* name, const char* value) {
  UciOption* row = option_find(name);
  if (!row) return false;
  std::size_t length = std::strlen(value);
  char* copy = static_cast<char*>(my_malloc(length + 1));
  std::memcpy(copy, value, length + 1);
  // Freed only after the copy is made, so value may point at the row's own current text. On the
  // first store the pointer is null, which free accepts.
  std::free(row->value);
  row->value = copy;
  return true;
}

// The pointer belongs to the row and is valid only until the next option_store for the same
// option.
const char* option_get(const char* name) {
  const UciOption* row = option_find(name);
  if (!row) fatal_error("option_get(): unknown option \"%s\"\n", name);
  return row->value;
}

// Any text other than these three spellings reads as false, including an empty one.
bool option_bool(const char* name) {
  const char* value = option_get(name);
  return string_equal_nocase(value, "true") || string_equal_nocase(value, "yes") ||
         std::strcmp(value, "1") == 0;
}

// Text that does not start with a number gives 0, and trailing characters are ignored: "12abc"
// gives 12.
std::int32_t option_int(const char* name) {
  // strtol saturates where atoi's behaviour is undefined; clamp to 32 bits.
  long value = std::strtol(option_get(name), nullptr, 10);
  // Matters where long has 64 bits: "3000000000" fits there and comes back as 2147483647 instead
  // of wrapping in the cast.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

const char* option_text(const char* name) { return option_get(name); }

void option_print_all() {
  for (const UciOption* row = option_table; row->name; ++row) {
    if (!row->visible) continue;
    // An empty range gets its own format, so the line does not end in a stray space.
    if (row->range_text[0] != '\0')
      uci_send("option name %s type %s default %s %s", row->name, row->type, row->value,
               row->range_text);
    else
      uci_send("option name %s type %s default %s", row->name, row->type, row->value);
  }
}

bool string_equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // The loop ends at the first terminator, so equality here means both strings ended together:
  // "Hash" against "Hash2" compares the terminator with '2' and fails.
  return *a == *b;
}

void* my_malloc(std::size_t size) {
  void* memory = std::malloc(size);
  if (!memory) fatal_error("my_malloc(): malloc(): %s\n", std::strerror(errno));
  return memory;
}
