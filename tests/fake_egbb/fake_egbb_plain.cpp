// A stand-in endgame library with the two entry points only: it cannot say
// what it holds, and answers nothing.
extern "C" {
__attribute__((visibility("default"))) int load_egbb_5men(char*, int, int) { return 1; }
__attribute__((visibility("default"))) int probe_egbb_5men(int, int, int, int, int, int, int, int, int) {
  return 99999;
}
}
