// The command loop as a GUI sees it, through the real binary over pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/bookless_engine.h"
#include "support/engine_process.h"
#include "support/uci_text.h"

namespace {

// Splits at each newline and keeps blank lines as empty strings, since the tests count lines
// exactly. A final newline adds no extra entry: "a\n\nb\n" gives "a", "" and "b". Text after the
// last newline still counts as a line, and empty text gives an empty list.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

const std::vector<std::string> OPTION_LINES = {
    "option name Hash type spin default 16 min 4 max 1024",
    "option name Search Time type spin default 0 min 0 max 3600",
    "option name Search Depth type spin default 0 min 0 max 20",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name BookFile type string default performance.bin",
    "option name Bitbases Path type string default c:/egbb/",
    "option name Bitbases Cache Size type spin default 16 min 16 max 1024",
    "option name MultiPV type spin default 1 min 1 max 10",
    "option name NullMove Pruning type combo default Always var Always var Fail High var Never",
    "option name NullMove Reduction type spin default 3 min 1 max 4",
    "option name Verification Search type combo default Always var Always var Endgame var Never",
    "option name Verification Reduction type spin default 5 min 1 max 6",
    "option name History Pruning type check default true",
    "option name History Threshold type spin default 70 min 0 max 100",
    "option name Futility Pruning type check default true",
    "option name Futility Margin type spin default 100 min 0 max 500",
    "option name Extended Futility Margin type spin default 200 min 0 max 900",
    "option name Delta Pruning type check default true",
    "option name Delta Margin type spin default 50 min 0 max 500",
    "option name Quiescence Check Plies type spin default 1 min 0 max 2",
    "option name Material type spin default 100 min 0 max 400",
    "option name Piece Activity type spin default 100 min 0 max 400",
    "option name Piece Square Activity type spin default 100 min 0 max 400",
    "option name King Safety type spin default 100 min 0 max 400",
    "option name Pawn Structure type spin default 100 min 0 max 400",
    "option name Passed Pawns type spin default 100 min 0 max 400",
    "option name Vorn Lazy Eval type check default true",
    "option name Vorn Lazy Eval Margin type spin default 200 min 0 max 900",
    "option name Vorn Lazy Eval Mobility Margin type spin default 125 min 0 max 900",
    "option name Vorn Extended History Pruning type check default false",
    "option name Vorn King Pawn Endgame Bonus type spin default 30 min 0 max 100",
    "option name Vorn Rook Pawn Endgame Penalty type spin default 10 min 0 max 100",
    "option name Number of Threads type spin default 1 min 1 max 16",
    "option name UCI_Chess960 type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1700 min 1350 max 2100",
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name Syzygy50MoveRule type check default true",
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
};

// Expects the complete answer to "uci", so a stray or missing line anywhere in the output fails
// the test, not only a wrong option.
TEST(Shell, UciAnnouncesIdentityAndEveryListedOption) {
  RunResult run = run_program(VORN_BINARY, {}, "uci\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = lines_of(run.out);
  // Three start-up lines, two id lines, the options and "uciok": with the 41 options above that
  // makes 47 lines, the options at indexes 5 to 45. This has to be an ASSERT, as the fixed indexes
  // below would run past the end of a shorter output.
  ASSERT_EQ(lines.size(), 3 + 2 + OPTION_LINES.size() + 1) << run.out;
  // Two banner lines and the bitbase line come before anything is read.
  EXPECT_EQ(lines[0].rfind("Vorn", 0), 0u);
  EXPECT_EQ(lines[2], "EgbbProbe not Loaded!");
  EXPECT_EQ(lines[3], "id name Vorn");
  EXPECT_EQ(lines[4].rfind("id author ", 0), 0u);
  for (size_t i = 0; i < OPTION_LINES.size(); ++i) EXPECT_EQ(lines[5 + i], OPTION_LINES[i]);
  EXPECT_EQ(lines.back(), "uciok");
}

// End of input works like "quit": the process leaves with code 0, having printed only the three
// lines that precede the first read.
TEST(Shell, EmptyInputEndsAfterTheBanner) {
  RunResult run = run_program(VORN_BINARY, {}, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(lines_of(run.out).size(), 3u) << run.out;
}

// A blank before or after a command, or other letter case, makes it a different and unknown text.
// The bare "go" and "stop" with no search running must stay silent too, otherwise the line count
// below would be higher than six.
TEST(Shell, CommandsMatchExactlyAndCaseSensitively) {
  // Each of these is ignored; the final isready shows the loop is still alive
  // and that nothing else was answered.
  RunResult run = run_program(VORN_BINARY, {},
                              "isready \nIsready\n isready\ngo\ndebug\nUCI\nstop\nponderhit\n"
                              "ucinewgame\nsomething else\n\nisready\n");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> lines = lines_of(run.out);
  // Banner, start-up failure line, the book and library lines of the first
  // isready, readyok.
  ASSERT_EQ(lines.size(), 6u) << run.out;
  // These two lines belong to the one exact "isready" at the end of the input. Had one of the near
  // misses been accepted, they would still come first, but a second "readyok" would follow and
  // break the count.
  EXPECT_EQ(lines[3].rfind("info string ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("info string ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "readyok");
}

// Option names match in any letter case while the listing keeps its own spelling, so "hash"
// changes "Hash". A check value is echoed as it was typed, here "YES" and not "true". The unknown
// name must neither stop the loop nor change the exit code.
TEST(Shell, SetoptionChangesTheAnnouncedDefault) {
  RunResult run = run_program(VORN_BINARY, {},
                              "setoption name hash value 64\n"
                              "setoption name Ponder value YES\n"
                              "setoption name Vorn Exchange Bonus value 40\n"
                              "setoption name No Such Option value 1\n"
                              "uci\n");
  EXPECT_EQ(run.exit_code, 0);
  // The newlines at both ends of the searched text make it match a whole line, so a longer line
  // that merely contains these words does not count.
  EXPECT_NE(run.out.find("\noption name Hash type spin default 64 min 4 max 1024\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("\noption name Ponder type check default YES\n"), std::string::npos);
  EXPECT_EQ(run.out.find("Vorn Exchange Bonus"), std::string::npos);  // unlisted
}

// The doubled blank keeps the name from matching "Hash", so the value is dropped and the listing
// still shows the default of 16 instead of 64.
TEST(Shell, SetoptionNameWithTwoBlanksMatchesNothing) {
  RunResult run = run_program(VORN_BINARY, {}, "setoption name Hash  value 64\nuci\n");
  EXPECT_NE(run.out.find("option name Hash type spin default 16 "), std::string::npos);
}

TEST(Shell, OverlongLinesAreReadInPieces) {
  // 65,535 characters fill one piece; the rest of the line is a command of its own.
  std::string input = std::string(65535, 'x') + "isready\n";
  // The count of x's pins the piece size exactly. With pieces one character shorter the remainder
  // would read "xisready", with pieces one longer "sready", and neither is a command that answers
  // "readyok".
  RunResult run = run_program(VORN_BINARY, {}, input);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("\nreadyok\n"), std::string::npos);
}

// The "isready" after "quit" is already waiting in the pipe, so its missing answer shows that the
// loop does not go on to read what follows.
TEST(Shell, QuitEndsAtOnceWithExitCodeZero) {
  RunResult run = run_program(VORN_BINARY, {}, "quit\nisready\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.find("readyok"), std::string::npos);
}

TEST(Shell, BitbaseLibraryLoadsThroughTheOption) {
  // The folder value is joined directly with the file name in the expected text below, so the path
  // has to bring its own trailing slash. A successful load prints nothing when the option is set;
  // it shows only in the library line of the first "isready".
  RunResult run = run_program(VORN_BINARY, {},
                              std::string("setoption name Bitbases Path value ") +
                                  VORN_FAKE_EGBB_DIR + "\nisready\n");
  std::vector<std::string> lines = lines_of(run.out);
  // Banner, start-up failure line, the book and library lines, readyok.
  ASSERT_EQ(lines.size(), 6u) << run.out;
  EXPECT_EQ(lines[4], std::string("info string endgame library ") + VORN_FAKE_EGBB_DIR +
                          "egbbdll.dll: 3 sets: stand-ins of the tests");
  EXPECT_EQ(lines[5], "readyok");

  // Each failed load reports at once, which adds two lines to the usual six. The library line at
  // index 6 then names the folder set last, not the broken library tried before it. The lower-case
  // option name is accepted here as well.
  run = run_program(VORN_BINARY, {},
                    std::string("setoption name bitbases path value ") + VORN_BROKEN_EGBB_DIR +
                        "\nsetoption name Bitbases Path value /no/such/folder/\nisready\n");
  lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 8u) << run.out;
  EXPECT_EQ(lines[3], "EgbbProbe not Loaded!");  // only one entry point
  EXPECT_EQ(lines[4], "EgbbProbe not Loaded!");
  EXPECT_EQ(lines[6], "info string no endgame library: /no/such/folder/egbbdll.dll not found");
}

}  // namespace

namespace {

// The legal moves of a position, from the perft tool's per-move lines.
std::vector<std::string> legal_moves(const std::string& fen) {
  // Perft to depth 1 prints a line such as "e2e4: 1" for each legal move. Lines without a colon
  // and blank are skipped, so a summary line in that form would be taken for a move.
  RunResult run = run_program(VORN_TOOL_BINARY, {"perft", "1", fen}, "");
  std::vector<std::string> moves;
  for (const std::string& line : lines_of(run.out))
    if (line.find(": ") != std::string::npos) moves.push_back(line.substr(0, line.find(':')));
  return moves;
}

// Returns only the move of the first bestmove line, or "" when there is none, which no list of
// legal moves contains.
std::string bestmove_of(const std::string& input) {
  RunResult run = run_program(VORN_BINARY, {}, input);
  // In "bestmove e2e4 ponder e7e5" the next blank is at 13, so 4 characters are taken. Without a
  // ponder move the search for a blank gives npos, and substr cuts the huge length at the end of
  // the line.
  for (const std::string& line : lines_of(run.out))
    if (line.rfind("bestmove ", 0) == 0) return line.substr(9, line.find(' ', 9) - 9);
  return "";
}

TEST(PositionCommand, ReplayStopsAtTheFirstUnreadableMove) {
  // Everything after "xx" is dropped: Black is to move after 1.e4 e5 2.Nf3.
  std::vector<std::string> legal =
      legal_moves("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  // 14 pawn moves, 5 knight, 5 bishop, 4 queen and 1 king move. The fixed number guards the
  // comparison list itself, since an empty or misread perft listing would make the checks below
  // meaningless.
  ASSERT_EQ(legal.size(), 29u);
  // Each list breaks off right after g1f3 for its own reason: unreadable text, a move no longer
  // legal, a lone letter after repeated blanks, and a promotion that cannot be played. Repeated
  // blanks between moves do not stop the replay.
  for (const char* line : {"position startpos moves e2e4 e7e5 g1f3 xx b8c6 d2d4",
                           "position startpos moves e2e4 e7e5 g1f3 e2e4 b8c6",
                           "position startpos moves e2e4  e7e5   g1f3 b",
                           "position startpos moves e2e4 e7e5 g1f3 e7e8Q"}) {
    std::string best = bestmove_of(std::string("setoption name OwnBook value false\n") + line +
                                   "\ngo depth 2\n");
    EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << line << ": " << best;
  }
}

TEST(PositionCommand, AMoveTheReplayStopsAtIsNamedAndTheMovesBeforeItStand) {
  constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  constexpr const char* AFTER_E4_E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
  constexpr const char* AFTER_NF3 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2";
  // White can both castle and promote from here, so one position covers a promotion without its
  // piece letter, one with a letter too many, and a correct one after castling.
  constexpr const char* PROMOTION = "4k3/1P6/8/8/8/8/8/4K2R w K - 0 1";
  struct Case {
    std::string command;
    std::string refused;  // the text and place named, empty for a list played whole
    std::string reached;  // the position the engine then searches
  };
  const Case cases[] = {
      {"position startpos moves e2e4 zz99 e7e5", "move 2 of the list (zz99)",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"position startpos moves e2e5", "move 1 of the list (e2e5)", START},
      {"position startpos moves e2e4 d2d4", "move 2 of the list (d2d4)",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"position startpos moves e2e4 e7e5 e1h1 b8c6", "move 3 of the list (e1h1)", AFTER_E4_E5},
      {"position startpos moves e2e4 e7e5 g1f3 e7e8Q", "move 4 of the list (e7e8Q)", AFTER_NF3},
      {std::string("position fen ") + PROMOTION + " moves b7b8 e1g1", "move 1 of the list (b7b8)",
       PROMOTION},
      {std::string("position fen ") + PROMOTION + " moves e1g1 e8d7 b7b8nq d7c7",
       "move 3 of the list (b7b8nq)", "8/1P1k4/8/8/8/8/8/5RK1 w - - 2 2"},
      {"position startpos moves e2e4  e7e5   g1f3 ", "", AFTER_NF3},
      {std::string("position fen ") + PROMOTION + " moves e1g1 e8d7 b7b8n", "",
       "1N6/3k4/8/8/8/8/8/5RK1 b - - 0 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A new engine for each case keeps the position and the output of one command list out of the
    // next.
    BooklessEngine engine;
    engine.process.send(c.command);
    engine.process.send("isready");
    std::vector<std::string> seen;
    ASSERT_EQ(engine.process.wait_for("readyok", 10000, &seen), "readyok");
    std::vector<std::string> expected;
    if (!c.refused.empty())
      expected.push_back("info string " + c.refused +
                         " is not a legal move in the position reached;"
                         " the moves before it stand, it and the rest are ignored");
    expected.push_back("readyok");
    // The whole output up to "readyok" is compared, so a list played to its end must print
    // nothing. It also requires that the start-up lines and those of the first "isready" were read
    // before the command was sent.
    EXPECT_EQ(seen, expected);
    // The message alone does not prove where the replay stopped, so a short search shows the
    // position: its move must be legal in the one expected.
    engine.process.send("go depth 1");
    const std::vector<std::string> best = words_of(engine.process.wait_for("bestmove", 10000));
    ASSERT_GE(best.size(), 2u);
    const std::vector<std::string> legal = legal_moves(c.reached);
    EXPECT_NE(std::find(legal.begin(), legal.end(), best[1]), legal.end()) << best[1];
  }
}

TEST(PositionCommand, WithoutFenEveryLineIsTheStartPosition) {
  std::vector<std::string> legal = legal_moves(
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  for (const char* line : {"position startpos", "position", "position whatever"}) {
    // The FEN is set first so that a line which changes nothing can be told from one that sets up
    // the start position. White has only a king on g1 and a queen on h1 there, and none of their
    // moves is legal at the start of a game.
    std::string best = bestmove_of(std::string("setoption name OwnBook value false\n"
                                               "position fen 8/8/8/8/8/8/k7/6KQ w - - 0 1\n") +
                                   line + "\ngo depth 1\n");
    if (std::string(line) == "position") {
      // "position" without its blank is no command: the FEN stays.
      EXPECT_EQ(std::find(legal.begin(), legal.end(), best), legal.end()) << best;
    } else {
      EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << line << ": " << best;
    }
  }
}

// The position counts characters of the FEN from zero: seven times "8/" takes 0 to 13, "K6k" 14 to
// 16, the blank 17, so the bad side letter "x" is at 18.
TEST(PositionCommand, BadFenEndsTheEngineWithItsMessage) {
  RunResult run = run_program(VORN_BINARY, {}, "position fen 8/8/8/8/8/8/8/K6k x - -\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "board_from_fen(): bad FEN (pos=18)\n");
}

}  // namespace
