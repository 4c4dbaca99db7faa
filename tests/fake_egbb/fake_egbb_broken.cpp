// A library with the right file name but only one of the two entry points.
extern "C" __attribute__((visibility("default"))) int load_egbb_5men(char*, int, int) { return 1; }
