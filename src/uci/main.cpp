#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bitbase/bitbase.h"
#include "board/tables.h"
#include "book/book.h"
#include "uci/loop.h"
#include "base/options.h"

namespace {

constexpr const char* BITBASE_FOLDER = "c:/egbb/";
constexpr std::uint32_t BITBASE_CACHE_BYTES = 16u << 20;

}  // namespace

int main() {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::printf("%s %s, a UCI chess engine\n", ENGINE_NAME, ENGINE_VERSION);
  std::printf("by %s; endgame knowledge through an optional bitbase library\n", ENGINE_AUTHOR);
  option_table_init();
  tables_init();
  book_reset();
  bitbase_load_and_report(BITBASE_FOLDER, BITBASE_CACHE_BYTES);
  uci_loop();
}
