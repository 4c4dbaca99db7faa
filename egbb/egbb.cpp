// The endgame library's two entry points, answering from the Gaviota
// tablebases: distance to mate for the side to move, or 99999 for no answer.

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

#include <gtb-probe.h>

#include "probe_position.h"
#include "table_folder.h"

namespace {

constexpr int NO_ANSWER = 99999;
constexpr int MATE = 30000;
// The longest mate of any table up to five men is far below this; a larger
// distance can only be a damaged file.
constexpr unsigned MAX_PLIES = 1000;
// Cache for a caller that asks for none; the engine never asks for less than 16 MiB.
constexpr std::size_t FALLBACK_CACHE_BYTES = std::size_t{16} << 20;
// Gaviota's share of the cache for win-draw-loss data, kept small: the probes
// here read distances to mate.
constexpr int WDL_FRACTION = 8;

// Gaviota's probe is not safe to run in two threads at once: unserialised,
// concurrent probes of the same tables now and then return another
// position's answer. One lock covers probing and (re)starting the tables.
std::mutex tables_lock;
bool tables_ready = false;
const char** table_paths = nullptr;

void shut_down_tables() {
  if (tb_is_initialized()) {
    tbcache_done();
    tb_done();
  }
  if (table_paths) table_paths = tbpaths_done(table_paths);
  table_paths = nullptr;
  tables_ready = false;
}

bool start_tables(const char* folder, int cache_bytes) {
  TableFolder tables = find_table_files(folder);
  if (tables.file_count == 0) return false;
  table_paths = tbpaths_init();
  for (const std::string& path : tables.paths)
    if (table_paths) table_paths = tbpaths_add(table_paths, path.c_str());
  if (!table_paths) return false;
  tb_init(0, tables.scheme, table_paths);  // verbosity 0: standard output belongs to the engine
  std::size_t cache = cache_bytes > 0 ? static_cast<std::size_t>(cache_bytes) : FALLBACK_CACHE_BYTES;
  tbcache_init(cache, WDL_FRACTION);
  return tb_is_initialized() && tb_availability() != 0;
}

int probe_tables(int side, int white_king, int black_king, const std::array<int, 3>& codes,
                 const std::array<int, 3>& squares) {
  std::optional<GaviotaPosition> position =
      gaviota_position(side, white_king, black_king, codes, squares);
  if (!position) return NO_ANSWER;
  std::lock_guard lock(tables_lock);
  if (!tables_ready) return NO_ANSWER;
  unsigned info = tb_UNKNOWN, plies = 0;
  bool found = tb_probe_hard(position->side_to_move, tb_NOSQUARE, tb_NOCASTLE,
                             position->white.squares.data(), position->black.squares.data(),
                             position->white.pieces.data(), position->black.pieces.data(), &info,
                             &plies);
  if (!found) return NO_ANSWER;
  if (info == tb_DRAW) return 0;
  if ((info != tb_WMATE && info != tb_BMATE) || plies > MAX_PLIES) return NO_ANSWER;
  // plies counts from this position to the mate, 0 when the side to move is mated.
  int value = MATE - static_cast<int>(plies);
  unsigned winner = info == tb_WMATE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  return winner == position->side_to_move ? value : -value;
}

}  // namespace

extern "C" {

// Starts the tablebases found in the folder with a cache of cache_bytes,
// replacing any started before. The flag is not used. Returns 1 when tables
// are ready, 0 otherwise (probes then answer 99999).
[[gnu::visibility("default")]] int load_egbb_5men(char* folder, int cache_bytes, int /*flag*/) {
  try {
    std::lock_guard lock(tables_lock);
    shut_down_tables();
    if (!folder) return 0;
    tables_ready = start_tables(folder, cache_bytes);
    if (!tables_ready) shut_down_tables();
    return tables_ready ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The value for the side to move (0 white, 1 black) of the position with the
// two kings and up to three men given as code and square (code 0: none).
[[gnu::visibility("default")]] int probe_egbb_5men(int side, int white_king, int black_king,
                                                   int piece1, int square1, int piece2,
                                                   int square2, int piece3, int square3) {
  try {
    return probe_tables(side, white_king, black_king, {piece1, piece2, piece3},
                        {square1, square2, square3});
  } catch (...) {
    return NO_ANSWER;
  }
}

}  // extern "C"
