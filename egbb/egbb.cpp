// The endgame library's entry points. It answers from the engine's own
// tables in the folder it is given, and, for positions those do not hold,
// from Debian's Gaviota tables where the folder has them.

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine_value.h"
#include "library_position.h"
#include "tablebase/probe.h"
#ifdef EGBB_WITH_GAVIOTA
#include "gaviota_tables.h"
#endif

namespace {

// Cache for a caller that asks for none; the engine never asks for less than 16 MiB.
constexpr int FALLBACK_CACHE_BYTES = 16 << 20;

TableFolder tables;
std::string folder_loaded;
bool gaviota_ready = false;

// One line for the engine's client, written whole.
void tell_client(const char* text) {
  char line[512];
  const int length = std::snprintf(line, sizeof line, "info string %s\n", text);
  if (length <= 0) return;
  std::fwrite(line, 1, static_cast<std::size_t>(length < static_cast<int>(sizeof line) ? length : sizeof line - 1),
              stdout);
  std::fflush(stdout);
}

std::string describe() {
  int by_men[6] = {};
  for (const auto& set : tables.sets) ++by_men[set->table.material.men()];
  std::string text;
  if (!tables.sets.empty()) {
    text = std::to_string(tables.sets.size()) + " sets: " + std::to_string(by_men[3]) + " of 3 men, " +
           std::to_string(by_men[4]) + " of 4 men, " + std::to_string(by_men[5]) + " of 5 men";
  }
#ifdef EGBB_WITH_GAVIOTA
  if (gaviota_ready) {
    if (!text.empty()) text += "; ";
    text += "Gaviota tables (" + std::to_string(gaviota_file_count()) + " files)";
  }
#endif
  if (text.empty()) text = "no tables in " + folder_loaded;
  if (!tables.refused_at_open.empty())
    text += "; " + std::to_string(tables.refused_at_open.size()) + " files refused";
  return text;
}

}  // namespace

extern "C" {

// Opens the tables in the folder with cache_bytes for decoded data,
// replacing any opened before. The flag is not used. Returns 1 when some
// tables answer, 0 otherwise (probes then answer 99999).
[[gnu::visibility("default")]] int load_egbb_5men(char* folder, int cache_bytes, int /*flag*/) {
  try {
    folder_close(tables);
#ifdef EGBB_WITH_GAVIOTA
    gaviota_stop();
    gaviota_ready = false;
#endif
    folder_loaded = folder ? folder : "";
    if (!folder) return 0;
    const int cache = cache_bytes > 0 ? cache_bytes : FALLBACK_CACHE_BYTES;
    folder_open(tables, folder_loaded, static_cast<std::size_t>(cache));
    tables.on_refused = tell_client;
    for (const std::string& refused : tables.refused_at_open)
      tell_client(("endgame table refused: " + refused).c_str());
#ifdef EGBB_WITH_GAVIOTA
    gaviota_ready = gaviota_start(folder, tables.sets.empty() ? cache : cache / 4);
#endif
    return !tables.sets.empty() || gaviota_ready ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The value for the side to move (0 white, 1 black) of the position with
// the two kings and up to three men given as code and square (code 0:
// none): a mate score where the distance is known, a win-band value for
// other wins and losses, 0 for a draw, 99999 when no table holds it.
[[gnu::visibility("default")]] int probe_egbb_5men(int side, int white_king, int black_king, int piece1,
                                                   int square1, int piece2, int square2, int piece3,
                                                   int square3) {
  try {
    const std::uint64_t key = question_key(side, white_king, black_king, {piece1, piece2, piece3},
                                           {square1, square2, square3});
    const auto men = library_position(side, white_king, black_king, {piece1, piece2, piece3},
                                      {square1, square2, square3});
    if (!men) return ENGINE_NO_ANSWER;
    ProbeAnswer answer;
    std::int16_t recalled;
    if (key == NO_QUESTION_KEY)
      answer = folder_probe(tables, *men);
    else if (folder_recall_or_probe(tables, key, *men, recalled, answer))
      return recalled;
    int value = ENGINE_NO_ANSWER;
    if (answer.found) value = engine_value(*men, answer);
#ifdef EGBB_WITH_GAVIOTA
    else if (gaviota_ready) value = gaviota_probe(*men);
#endif
    if (value != ENGINE_NO_ANSWER && key != NO_QUESTION_KEY && value >= INT16_MIN && value <= INT16_MAX)
      folder_remember(tables, key, static_cast<std::int16_t>(value));
    return value;
  } catch (...) {
    return ENGINE_NO_ANSWER;
  }
}

// A line saying what the library holds, cut to fit size; 1 when it holds
// some tables.
[[gnu::visibility("default")]] int describe_egbb_5men(char* text, int size) {
  if (!text || size <= 0) return 0;
  try {
    std::snprintf(text, static_cast<std::size_t>(size), "%s", describe().c_str());
  } catch (...) {
    text[0] = 0;
  }
  return !tables.sets.empty() || gaviota_ready ? 1 : 0;
}

}  // extern "C"
