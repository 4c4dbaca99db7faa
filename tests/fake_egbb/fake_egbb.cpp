// A stand-in endgame library for the tests: it remembers how it was loaded
// and what it was asked, answers from a value the test sets, and describes
// itself with a fixed text.
#include <cstdio>
#include <cstring>

namespace {
char loaded_folder[256];
int loaded_cache = -1;
int loaded_flag = -1;
int last_args[9];
int answer = 99999;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int load_egbb_5men(char* folder, int cache_bytes, int flag) {
  std::strncpy(loaded_folder, folder, sizeof loaded_folder - 1);
  loaded_cache = cache_bytes;
  loaded_flag = flag;
  return 1;
}

__attribute__((visibility("default"))) int probe_egbb_5men(int side, int white_king, int black_king,
                                                           int piece1, int square1, int piece2,
                                                           int square2, int piece3, int square3) {
  int args[9] = {side, white_king, black_king, piece1, square1, piece2, square2, piece3, square3};
  std::memcpy(last_args, args, sizeof args);
  return answer;
}

__attribute__((visibility("default"))) int describe_egbb_5men(char* text, int size) {
  std::snprintf(text, static_cast<std::size_t>(size), "3 sets: stand-ins of the tests");
  return 1;
}

// Test-side controls, looked up with dlsym.
__attribute__((visibility("default"))) const char* fake_loaded(int* cache, int* flag) {
  *cache = loaded_cache;
  *flag = loaded_flag;
  return loaded_folder;
}
__attribute__((visibility("default"))) const int* fake_last_args() { return last_args; }
__attribute__((visibility("default"))) void fake_set_answer(int value) { answer = value; }
}
