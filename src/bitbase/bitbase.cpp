#include "bitbase/bitbase.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "board/board.h"
#include "board/tables.h"
#include "platform/dynlib.h"

std::atomic<bool> bitbase_loaded{false};

namespace {

using LoadEntry = int (*)(char* folder, int cache_bytes, int flag);
using ProbeEntry = int (*)(int side, int white_king, int black_king, int piece1, int square1,
                           int piece2, int square2, int piece3, int square3);
// Optional: a one-line text on what the library holds, cut to fit size; 1
// when it holds at least one set of tables.
using DescribeEntry = int (*)(char* text, int size);

constexpr const char* LIBRARY_FILE = "egbbdll.dll";
constexpr std::size_t MAX_PATH_CHARS = 255;

void* library = nullptr;
ProbeEntry probe_entry = nullptr;
DescribeEntry describe_entry = nullptr;

// How the last load went, for bitbase_describe.
enum class LoadOutcome { NONE, LOADED, PATH_TOO_LONG, NOT_FOUND, NOT_LOADABLE, NO_ENTRY_POINTS };
LoadOutcome last_outcome = LoadOutcome::NONE;
char last_path[MAX_PATH_CHARS + 1] = {};
bool lacks_load = false;
bool lacks_probe = false;

bool load_failed(LoadOutcome outcome) {
  last_outcome = outcome;
  return false;
}

// The library's last answers by the engine's position key: words of the
// key's high 48 bits and the answer, in a bucket found by the key's low bits
// (at least the low 16, so that the word and its bucket tell the whole
// key). A search asks again and again about the same positions; a bucket
// is one cache line, asked for by the parent node while it makes the move,
// and at hand when the child asks. The newest answer goes first in its
// bucket, the oldest drops out.
// Half a million answers (4 MiB): a search of a few seconds in a five-men
// ending asks about a few hundred thousand positions, and the eight ways
// keep the buckets that many fall into from forgetting the answers.
constexpr std::uint64_t MEMO_WAYS = 8;
constexpr std::uint64_t MEMO_BUCKETS = std::uint64_t{1} << 16;
constexpr std::uint64_t ANSWER_BITS = 0xFFFF;
struct alignas(64) MemoBucket {
  std::atomic<std::uint64_t> word[MEMO_WAYS];
};
MemoBucket answer_memo[MEMO_BUCKETS];

MemoBucket& memo_bucket(std::uint64_t key) { return answer_memo[key & (MEMO_BUCKETS - 1)]; }

void memo_clear() {
  for (MemoBucket& bucket : answer_memo)
    for (std::atomic<std::uint64_t>& word : bucket.word) word.store(0, std::memory_order_relaxed);
}

}  // namespace

bool bitbase_load(const char* folder, std::uint32_t cache_bytes) {
  bitbase_loaded = false;
  // Another folder or library may answer otherwise.
  memo_clear();
  probe_entry = nullptr;
  describe_entry = nullptr;
  if (library) {
    dynlib_close(library);
    library = nullptr;
  }
  char* path = last_path;
  int length = std::snprintf(path, sizeof last_path, "%s%s", folder, LIBRARY_FILE);
  if (length < 0 || static_cast<std::size_t>(length) > MAX_PATH_CHARS)
    return load_failed(LoadOutcome::PATH_TOO_LONG);
  library = dynlib_open(path);
  if (!library) {
    std::error_code error;
    return load_failed(std::filesystem::exists(path, error) ? LoadOutcome::NOT_LOADABLE
                                                            : LoadOutcome::NOT_FOUND);
  }
  auto load = reinterpret_cast<LoadEntry>(dynlib_symbol(library, "load_egbb_5men"));
  auto probe = reinterpret_cast<ProbeEntry>(dynlib_symbol(library, "probe_egbb_5men"));
  if (!load || !probe) {
    // Never called through a missing entry point: such a library is not loaded.
    dynlib_close(library);
    library = nullptr;
    lacks_load = !load;
    lacks_probe = !probe;
    return load_failed(LoadOutcome::NO_ENTRY_POINTS);
  }
  char folder_copy[MAX_PATH_CHARS + 1];
  std::snprintf(folder_copy, sizeof folder_copy, "%s", folder);
  load(folder_copy, static_cast<int>(cache_bytes), 1);
  probe_entry = probe;
  describe_entry = reinterpret_cast<DescribeEntry>(dynlib_symbol(library, "describe_egbb_5men"));
  last_outcome = LoadOutcome::LOADED;
  return true;
}

void bitbase_describe(char* text, std::size_t size) {
  const char* path = last_path;
  switch (last_outcome) {
    case LoadOutcome::NONE:
      std::snprintf(text, size, "no endgame library");
      return;
    case LoadOutcome::PATH_TOO_LONG:
      // last_path holds only a cut path here, so the limit is reported instead.
      std::snprintf(text, size, "no endgame library: its path is longer than %d characters",
                    static_cast<int>(MAX_PATH_CHARS));
      return;
    case LoadOutcome::NOT_FOUND:
      std::snprintf(text, size, "no endgame library: %s not found", path);
      return;
    case LoadOutcome::NOT_LOADABLE:
      std::snprintf(text, size, "no endgame library: %s cannot be loaded on this system", path);
      return;
    case LoadOutcome::NO_ENTRY_POINTS:
      std::snprintf(text, size, "no endgame library: %s lacks %s", path,
                    lacks_load && lacks_probe ? "load_egbb_5men and probe_egbb_5men"
                    : lacks_load              ? "load_egbb_5men"
                                              : "probe_egbb_5men");
      return;
    case LoadOutcome::LOADED:
      break;
  }
  char held[256] = {};
  if (describe_entry) {
    describe_entry(held, static_cast<int>(sizeof held));
    // The loop below needs a terminator even if the library filled the whole buffer.
    held[sizeof held - 1] = '\0';
    // The text goes into one protocol line: it ends at any control character.
    for (char* c = held; *c != '\0'; ++c)
      if (static_cast<unsigned char>(*c) < ' ') *c = '\0';
  }
  if (held[0] == '\0')
    std::snprintf(text, size, "endgame library %s", path);
  else
    std::snprintf(text, size, "endgame library %s: %s", path, held);
}

void bitbase_load_and_report(const char* folder, std::uint32_t cache_bytes) {
  bool loaded = bitbase_load(folder, cache_bytes);
  // Raised only after probe_entry is stored, so a thread that reads true also sees that pointer.
  bitbase_loaded = loaded;
  if (!loaded) std::printf("EgbbProbe not Loaded!\n");
}

namespace {

// The library's piece codes: queen 2, rook 3, bishop 4, knight 5, pawn 6 for
// white, six more for black.
std::int32_t library_piece_code(std::int32_t code) {
  // A white pawn, kind 0, gives 6; a black queen, kind 4, gives 6 - 4 + 6 = 8.
  return 6 - piece_kind6[code] + 6 * piece_colour(code);
}

// Each word holds key and answer together, so a thread that reads a word
// while another moves it sees a whole answer or one that does not match.
void memo_keep(MemoBucket& bucket, std::uint64_t word) {
  for (std::size_t way = MEMO_WAYS - 1; way > 0; --way)
    bucket.word[way].store(bucket.word[way - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
  bucket.word[0].store(word, std::memory_order_relaxed);
}

}  // namespace

bool bitbase_probe(const Board& board, std::int32_t& value) {
  // The library is told neither of an en-passant right nor of castling
  // rights: its answer for such a position could be wrong.
  if (board.ep_target != 0 || board.castle_rights != 0) {
    value = BITBASE_NO_ANSWER;
    return false;
  }
  MemoBucket& memo = memo_bucket(board.position_key);
  for (std::atomic<std::uint64_t>& word : memo.word) {
    const std::uint64_t held = word.load(std::memory_order_relaxed);
    if (held != 0 && ((held ^ board.position_key) & ~ANSWER_BITS) == 0) {
      value = static_cast<std::int16_t>(held & ANSWER_BITS);
      return true;
    }
  }
  int men[3][2] = {};
  int slot = 0;
  auto add = [&](std::int32_t cell) {
    if (slot == 3) return;  // the library knows five men at most
    men[slot][0] = library_piece_code(board.squares[cell]);
    men[slot][1] = square_to_index[cell];
    ++slot;
  };
  for (int colour = WHITE; colour <= BLACK; ++colour) {
    for (int i = 1; i < board.piece_count[colour]; ++i) add(board.piece_list[colour][i]);
    for (int i = 0; i < board.pawn_count[colour]; ++i) add(board.pawn_list[colour][i]);
  }
  ProbeEntry probe = probe_entry;
  value = probe ? probe(board.side_to_move, square_to_index[board.piece_list[WHITE][0]],
                        square_to_index[board.piece_list[BLACK][0]], men[0][0], men[0][1],
                        men[1][0], men[1][1], men[2][0], men[2][1])
                : BITBASE_NO_ANSWER;
  if (value == BITBASE_NO_ANSWER) return false;
  if (value >= INT16_MIN && value <= INT16_MAX)
    memo_keep(memo, (board.position_key & ~ANSWER_BITS) | static_cast<std::uint16_t>(value));
  return true;
}

void bitbase_prefetch(std::uint64_t key) { __builtin_prefetch(&memo_bucket(key)); }

std::int32_t bitbase_score_to_search(std::int32_t value, std::int32_t ply) {
  // Large scores shrink toward zero as ply grows, so the search prefers quicker wins and slower
  // losses. At ply 3, 5000 becomes 4880, 29800 becomes 29797 and -5000 becomes -4880; exactly
  // 29744 and anything within 3000 of zero stay unchanged.
  if (value > 3000) {
    if (value < 29744) return value - 40 * ply;
    if (value > 29744) return value - ply;
    return value;
  }
  if (value < -3000) {
    if (value > -29744) return value + 40 * ply;
    if (value < -29744) return value + ply;
    return value;
  }
  return value;
}
