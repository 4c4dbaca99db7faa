#include "uci/setoption_command.h"

#include <cstdint>
#include <cstring>

#include "bitbase/bitbase.h"
#include "book/book.h"
#include "eval/evaluate.h"
#include "search/threads.h"
#include "search/tt.h"
#include "syzygy/syzygy.h"
#include "uci/knowledge_report.h"
#include "uci/loop.h"
#include "base/options.h"

namespace {

// The two bitbase options reload the library whether or not the engine is
// initialised: the library is loaded at start-up, before any "isready".
void reload_bitbases() {
  const std::uint32_t cache_mib = static_cast<std::uint32_t>(option_int("Bitbases Cache Size"));
  bitbase_load_and_report(option_text("Bitbases Path"), cache_mib << 20);
}

}  // namespace

void parse_setoption_command(char* line) {
  char* name = std::strstr(line, "name ");
  char* value = std::strstr(line, "value ");
  if (!name || !value || name >= value) return;
  // The blank before "value " ends the name; neither text is trimmed, so a
  // second blank there stays part of the name and matches no option.
  value[-1] = '\0';
  name += 5;
  if (name > value - 1) name = value - 1;  // "name value ...": the name is empty
  value += 6;
  option_store(name, value);
  knowledge_report_option_set(name);

  if (string_equal_nocase(name, "Bitbases Path") || string_equal_nocase(name, "Bitbases Cache Size"))
    reload_bitbases();
  if (string_equal_nocase(name, "SyzygyPath")) syzygy_open(option_text("SyzygyPath"));
  if (!engine_ready) return;  // engine_init reads "Hash" and the thread count itself
  if (string_equal_nocase(name, "Hash")) {
    // Below 4 the table keeps its size and contents.
    if (option_int("Hash") >= 4) {
      tt_release(trans_table);
      tt_allocate(trans_table);
    }
  } else if (string_equal_nocase(name, "Number of Threads")) {
    threads_change_count(option_int("Number of Threads"));
  }
}

void setoption_refresh() {
  pawn_setup();
  material_setup();
  book_reload();
  pst_build();
  eval_weights_read();
}
