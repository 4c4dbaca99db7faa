/*
 * Sets up streams, random numbers, options, tables, book and bitbase library in turn, then gives
 * control to the command loop for good.
 */
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "bitbase/bitbase.h"
#include "board/tables.h"
#include "book/book.h"
#include "uci/loop.h"
#include "base/options.h"
#include "base/random.h"
#include "platform/streams.h"

namespace {

constexpr const char* BITBASE_FOLDER = "c:/egbb/";
// 16 MiB, in bytes: 16 * 1048576 = 16777216.
constexpr std::uint32_t BITBASE_CACHE_BYTES = 16u << 20;

}  // namespace

int main() {
  standard_streams_prepare();
  random_seed(static_cast<std::uint32_t>(std::time(nullptr)));
  std::printf("%s %s, a UCI chess engine\n", ENGINE_NAME, ENGINE_VERSION);
  std::printf("by %s; endgame knowledge through an optional bitbase library\n", ENGINE_AUTHOR);
  option_table_init();
  tables_init();
  book_reset();
  // A later setoption of the path or cache size replaces this library.
  bitbase_load_and_report(BITBASE_FOLDER, BITBASE_CACHE_BYTES);
  uci_loop();
}
