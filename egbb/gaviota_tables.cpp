#include "gaviota_tables.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

#include <gtb-probe.h>

#include "gaviota_folder.h"

namespace {

constexpr int NO_ANSWER = 99999;
constexpr int MATE = 30000;
// The longest mate of any table up to five men is far below this; a larger
// distance can only be a damaged file.
constexpr unsigned MAX_PLIES = 1000;
constexpr std::size_t FALLBACK_CACHE_BYTES = std::size_t{16} << 20;
// Gaviota's share of the cache for win-draw-loss data, kept small: the
// probes here read distances to mate.
constexpr int WDL_FRACTION = 8;

// Gaviota's probe is not safe to run in two threads at once: unserialised,
// concurrent probes of the same tables now and then return another
// position's answer. One lock covers probing and (re)starting the tables.
std::mutex tables_lock;
bool tables_ready = false;
int file_count = 0;
const char** table_paths = nullptr;

void shut_down() {
  if (tb_is_initialized()) {
    tbcache_done();
    tb_done();
  }
  if (table_paths) table_paths = tbpaths_done(table_paths);
  table_paths = nullptr;
  tables_ready = false;
  file_count = 0;
}

// The tables' own piece codes, by the tables' kinds (queen .. pawn).
constexpr std::array<unsigned char, 5> GAVIOTA_PIECE = {tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};

}  // namespace

bool gaviota_start(const char* folder, int cache_bytes) {
  std::lock_guard lock(tables_lock);
  shut_down();
  const GaviotaFiles files = find_gaviota_files(folder);
  if (files.file_count == 0) return false;
  table_paths = tbpaths_init();
  for (const std::string& path : files.paths)
    if (table_paths) table_paths = tbpaths_add(table_paths, path.c_str());
  if (!table_paths) return false;
  tb_init(0, files.scheme, table_paths);  // verbosity 0: standard output belongs to the engine
  const std::size_t cache = cache_bytes > 0 ? static_cast<std::size_t>(cache_bytes) : FALLBACK_CACHE_BYTES;
  tbcache_init(cache, WDL_FRACTION);
  tables_ready = tb_is_initialized() && tb_availability() != 0;
  if (!tables_ready) shut_down();
  else file_count = files.file_count;
  return tables_ready;
}

void gaviota_stop() {
  std::lock_guard lock(tables_lock);
  shut_down();
}

int gaviota_file_count() { return file_count; }

int gaviota_probe(const TableMen& men) {
  // Men of one colour, king first, strongest first after it, as the tables
  // are named (kqrk, krpk, ...), each list closed by the end markers.
  std::array<std::array<unsigned, 6>, 2> squares;
  std::array<std::array<unsigned char, 6>, 2> pieces;
  for (int colour = 0; colour < 2; ++colour) {
    int n = 0;
    squares[colour].fill(tb_NOSQUARE);
    pieces[colour].fill(tb_NOPIECE);
    squares[colour][n] = static_cast<unsigned>(men.king_square(colour));
    pieces[colour][n++] = tb_KING;
    for (int kind = TB_QUEEN; kind <= TB_PAWN; ++kind)
      for (int slot = 0; slot < men.count; ++slot)
        if (men.colour[slot] == colour && men.kind[slot] == kind) {
          squares[colour][n] = men.square[slot];
          pieces[colour][n++] = GAVIOTA_PIECE[static_cast<std::size_t>(kind)];
        }
  }
  const unsigned side = men.side == 0 ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  std::lock_guard lock(tables_lock);
  if (!tables_ready) return NO_ANSWER;
  unsigned info = tb_UNKNOWN, plies = 0;
  const bool found = tb_probe_hard(side, tb_NOSQUARE, tb_NOCASTLE, squares[0].data(), squares[1].data(),
                                   pieces[0].data(), pieces[1].data(), &info, &plies);
  if (!found) return NO_ANSWER;
  if (info == tb_DRAW) return 0;
  if ((info != tb_WMATE && info != tb_BMATE) || plies > MAX_PLIES) return NO_ANSWER;
  const int value = MATE - static_cast<int>(plies);
  const unsigned winner = info == tb_WMATE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  return winner == side ? value : -value;
}
