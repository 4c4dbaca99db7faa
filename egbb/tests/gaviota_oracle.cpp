// Answers tablebase queries straight from Gaviota's probe, for the tests to
// compare the library against. Arguments: table folder, compression scheme.
// Each input line is a side to move and the men, such as "w Kg1 Qh1 ka2"
// (upper case white); each output line is "<found> <info> <plies>".

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include <gtb-probe.h>

namespace {

unsigned char piece_of(char letter) {
  switch (letter) {
    case 'K': return tb_KING;
    case 'Q': return tb_QUEEN;
    case 'R': return tb_ROOK;
    case 'B': return tb_BISHOP;
    case 'N': return tb_KNIGHT;
    case 'P': return tb_PAWN;
  }
  return tb_NOPIECE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <table folder> <scheme>\n", argv[0]);
    return 2;
  }
  const char** paths = tbpaths_add(tbpaths_init(), argv[1]);
  tb_init(0, std::atoi(argv[2]), paths);
  tbcache_init(std::size_t{4} << 20, 8);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string side, man;
    words >> side;
    unsigned squares[2][6];
    unsigned char pieces[2][6];
    int counts[2] = {0, 0};
    while (words >> man && man.size() == 3) {
      int colour = std::isupper(static_cast<unsigned char>(man[0])) ? 0 : 1;
      int& n = counts[colour];
      if (n >= 5) break;
      pieces[colour][n] = piece_of(static_cast<char>(std::toupper(man[0])));
      squares[colour][n] = static_cast<unsigned>((man[2] - '1') * 8 + (man[1] - 'a'));
      ++n;
    }
    for (int colour = 0; colour < 2; ++colour) {
      squares[colour][counts[colour]] = tb_NOSQUARE;
      pieces[colour][counts[colour]] = tb_NOPIECE;
    }
    unsigned info = tb_UNKNOWN, plies = 0;
    int found = tb_probe_hard(side == "b" ? tb_BLACK_TO_MOVE : tb_WHITE_TO_MOVE, tb_NOSQUARE,
                              tb_NOCASTLE, squares[0], squares[1], pieces[0], pieces[1], &info,
                              &plies);
    std::cout << found << ' ' << info << ' ' << plies << std::endl;
  }
  tbcache_done();
  tb_done();
  tbpaths_done(paths);
  return 0;
}
