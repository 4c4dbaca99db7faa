// setoption: how a line becomes a name and a value, and what each option
// sets in motion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bitbase/bitbase.h"
#include "board/tables.h"
#include "platform/dynlib.h"
#include "search/threads.h"
#include "search/tt.h"
#include "support/book_file.h"
#include "support/engine_process.h"
#include "support/uci_text.h"
#include "uci/loop.h"
#include "base/options.h"
#include "uci/setoption_command.h"

namespace {

// Sends setoption lines to the engine and checks what each one leaves behind. The parsing tests
// call the command in this process and compare the whole option table, or the values a loaded
// endgame library received, with what the line asked for. The report test drives the real binary,
// where the book and library in use are read from the answers to isready. The last tests
// initialise the engine in a child process and judge it by its stderr. The option table is shared
// state, so the in-process tests reset it before sending a line, which the parser gets as a
// zero-terminated char buffer.
void setoption(const std::string& text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  parse_setoption_command(line.data());
}

// Every option still at its default except the one named.
void expect_only_changed(const char* name, const char* value) {
  // The table ends at a row whose name is null. With a null name argument no row is exempt, so the
  // whole table must still hold its defaults.
  for (const UciOption* option = option_table; option->name; ++option) {
    // This comparison is case-sensitive although option names in a command are not: a case that
    // sends "hash" must still name the row "Hash".
    if (name && std::strcmp(option->name, name) == 0)
      EXPECT_STREQ(option->value, value) << option->name;
    else
      EXPECT_STREQ(option->value, option->default_value) << option->name;
  }
}

TEST(SetoptionParse, NameAndValueAreCutAtTheBlankBeforeValue) {
  const struct {
    const char* line;
    const char* name;  // the row that changes, or none
    const char* value;
  } cases[] = {
      {"setoption name Hash value 64", "Hash", "64"},
      {"setoption name hash value 32", "Hash", "32"},
      {"setoption name Number of Threads value 4", "Number of Threads", "4"},
      {"setoption name BookFile value my book.bin ", "BookFile", "my book.bin "},
      {"setoption name BookFile value ", "BookFile", ""},
      {"setoption name Ponder value YES", "Ponder", "YES"},
      {"setoption  name Ponder value on", "Ponder", "on"},
      {"setoption name Hash  value 64", nullptr, nullptr},    // name "Hash " matches nothing
      {"setoption name  Hash value 64", nullptr, nullptr},    // name " Hash"
      {"setoption name Hash", nullptr, nullptr},              // no value
      {"setoption name Hash value", nullptr, nullptr},        // "value" without its blank
      {"setoption value 64 name Hash", nullptr, nullptr},     // value before name
      {"setoption Hash value 64", nullptr, nullptr},          // no name
      {"setoption name value 64", nullptr, nullptr},          // empty name
      {"setoption name No Such Option value 1", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Without a reset for each case, a value set by the case before would count as an unexpected
    // change.
    option_table_init();
    setoption(c.line);
    SCOPED_TRACE(c.line);
    expect_only_changed(c.name, c.value);
  }
  option_table_init();
}

// The test opens the fake library itself and asks it, through fake_loaded, which folder, cache
// size and flag it was last given. That works only because this handle and the engine's own refer
// to the same loaded image.
TEST(SetoptionParse, BitbaseOptionsReloadTheLibraryWithTheCacheInBytes) {
  option_table_init();
  // The folder macro has to end in a slash, since the file name is appended directly.
  const std::string fake = std::string(VORN_FAKE_EGBB_DIR) + "egbbdll.dll";
  void* library = dynlib_open(fake.c_str());
  ASSERT_NE(library, nullptr);
  auto loaded = reinterpret_cast<const char* (*)(int*, int*)>(dynlib_symbol(library, "fake_loaded"));
  ASSERT_NE(loaded, nullptr);
  int cache = 0, flag = 0;

  ::testing::internal::CaptureStdout();
  // A failed load prints a line on stdout, so empty output is part of the proof that this one
  // worked.
  setoption(std::string("setoption name Bitbases Path value ") + VORN_FAKE_EGBB_DIR);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(bitbase_loaded.load());
  EXPECT_STREQ(loaded(&cache, &flag), VORN_FAKE_EGBB_DIR);
  // No cache size has been set yet, so the default of 16 megabytes arrives, as 16 << 20 =
  // 16,777,216 bytes.
  EXPECT_EQ(cache, 16 << 20);
  EXPECT_EQ(flag, 1);

  // Only the size changes here. The library must be loaded again with the folder set earlier,
  // which shows that a reload takes both options from the table.
  setoption("setoption name bitbases cache size value 32");
  // The std::string on the right makes this compare the text and not two pointers.
  EXPECT_EQ(loaded(&cache, &flag), std::string(VORN_FAKE_EGBB_DIR));
  EXPECT_EQ(cache, 32 << 20);

  ::testing::internal::CaptureStdout();
  // A failed load also has to clear bitbase_loaded, which the successful load above had set.
  setoption("setoption name Bitbases Path value /no/such/folder/");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "EgbbProbe not Loaded!\n");
  EXPECT_FALSE(bitbase_loaded.load());
  // The handle stays open until here because the function pointer loaded leads into the library.
  dynlib_close(library);
  option_table_init();
}

// The "info string" lines of one "isready", in order.
std::vector<std::string> isready_strings(EngineProcess& engine) {
  std::vector<std::string> seen, strings;
  // A change is reported by one isready only, so each call uses up the pending lines and the next
  // call starts from nothing.
  engine.send("isready");
  EXPECT_EQ(engine.wait_for("readyok", 20000, &seen), "readyok");
  for (const std::string& line : seen)
    if (starts_with(line, "info string ")) strings.push_back(line.substr(12));
  return strings;
}

// After start-up and after a change of the book or the library, "isready"
// says what is in use, one line each; after anything else it says nothing.
TEST(SetoptionReport, IsreadyTellsWhichBookAndLibraryAreInUse) {
  namespace fs = std::filesystem;
  // The random suffix keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vorn-in-use-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "not-a-library");
  const std::string folder = dir.string() + "/";
  const std::string book = folder + "book.bin";
  // Three entries under two keys: the expected "3 entries" counts entries, not positions.
  write_book(book, {{START_KEY, book_move(sq("e2"), sq("e4")), 1}, {START_KEY, book_move(sq("d2"), sq("d4")), 1},
                    {START_KEY + 1, book_move(sq("g1"), sq("f3")), 1}});
  const std::string garbage = folder + "not-a-library/";
  // The file exists but is no library, which separates "cannot be loaded" from "not found". The
  // temporary stream closes at the end of the statement, so the text is on disk before the engine
  // looks.
  std::ofstream(garbage + "egbbdll.dll") << "not a shared library\n";
  const std::string fake = VORN_FAKE_EGBB_DIR, plain = VORN_PLAIN_EGBB_DIR, broken = VORN_BROKEN_EGBB_DIR;

  EngineProcess engine(VORN_BINARY);
  // At start-up: the default names, found or not in the folder the engine runs in.
  std::vector<std::string> strings = isready_strings(engine);
  // The checks below index both strings, so a wrong count has to stop the test here.
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_NE(strings[0].find("performance.bin"), std::string::npos) << strings[0];
  EXPECT_NE(strings[1].find("c:/egbb/egbbdll.dll"), std::string::npos) << strings[1];

  // The steps share one engine and build on each other, so their order matters. The first is empty
  // because the start-up lines were just reported. A step that changes book and library together
  // expects the book line first.
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> expected;
  } steps[] = {
      {{}, {}},
      {{"Hash value 32", "MultiPV value 2", "Bitbases Cache Size value 8"}, {}},
      {{"BookFile value " + book}, {"book " + book + ": 3 entries"}},
      {{"OwnBook value false"}, {"no book: OwnBook is off"}},
      {{"OwnBook value true", "BookFile value " + folder + "missing.bin"},
       {"no book: " + folder + "missing.bin not found"}},
      {{"BookFile value " + book, "Bitbases Path value " + fake},
       {"book " + book + ": 3 entries", "endgame library " + fake + "egbbdll.dll: 3 sets: stand-ins of the tests"}},
      {{"bitbases path value " + plain}, {"endgame library " + plain + "egbbdll.dll"}},
      {{"Bitbases Path value " + broken}, {"no endgame library: " + broken + "egbbdll.dll lacks probe_egbb_5men"}},
      {{"Bitbases Path value " + garbage},
       {"no endgame library: " + garbage + "egbbdll.dll cannot be loaded on this system"}},
      {{"Bitbases Path value /no/such/folder/"}, {"no endgame library: /no/such/folder/egbbdll.dll not found"}},
  };
  for (const auto& step : steps) {
    std::string trace;
    for (const std::string& option : step.options) {
      engine.send("setoption name " + option);
      trace += option + "; ";
    }
    SCOPED_TRACE(trace);
    // Comparing the whole vector also catches a surplus line, such as a book reported again when
    // only the library changed.
    EXPECT_EQ(isready_strings(engine), step.expected);
  }
  // A folder given as the book.
  engine.send("setoption name BookFile value " + folder);
  strings = isready_strings(engine);
  ASSERT_EQ(strings.size(), 1u);
  // Only the start is compared, because the reason in the brackets is left open.
  EXPECT_TRUE(starts_with(strings[0], "no book: " + folder + " cannot be read (")) << strings[0];
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(20000), 0);
  fs::remove_all(dir);
}

// The table and thread changes act only once the engine is initialised; run
// in a child process so that the initialised engine does not outlive the test.
TEST(SetoptionEngineDeathTest, HashAndThreadCountFollowTheirRules) {
  // EXPECT_EXIT matches the pattern against the child's stderr, so every result is printed there.
  // The entry counts are a power of two plus three: 2^18 + 3 = 262147 for Hash 4 and 2^19 + 3 =
  // 524291 for Hash 8. Hash 2 leaves the existing table alone. A request for 20 threads gives 16.
  // Asking for 16 again keeps the mark 7, while asking for 20 again resets it to 10000 although
  // the count stays 16.
  EXPECT_EXIT(
      {
        tables_init();
        option_table_init();
        setoption("setoption name Hash value 4");
        setoption("setoption name Number of Threads value 2");
        std::fprintf(stderr, "threads before init %d\n", thread_count);
        engine_init();
        engine_ready = true;
        std::fprintf(stderr, "entries %u threads %d\n", trans_table.entry_count, thread_count);

        const TransEntry* entries = trans_table.entries;
        setoption("setoption name Hash value 2");
        std::fprintf(stderr, "Hash 2 keeps the table: %d %u\n", trans_table.entries == entries,
                     trans_table.entry_count);
        setoption("setoption name hash value 8");
        std::fprintf(stderr, "Hash 8: %u\n", trans_table.entry_count);

        setoption("setoption name Number of Threads value 20");
        std::fprintf(stderr, "threads %d\n", thread_count);
        // A changed count clears the search state; mark it to see whether it ran.
        thread_controls[1].poll_period = 7;
        setoption("setoption name Number of Threads value 16");
        std::fprintf(stderr, "16 again: %d\n", thread_controls[1].poll_period);
        setoption("setoption name Number of Threads value 20");
        std::fprintf(stderr, "20 again: %d %d\n", thread_count, thread_controls[1].poll_period);
        workers_shutdown();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^threads before init [01]\n"
      "entries 262147 threads 2\n"
      "Hash 2 keeps the table: 1 262147\n"
      "Hash 8: 524291\n"
      "threads 16\n"
      "16 again: 7\n"
      "20 again: 16 10000\n$");
}

TEST(SetoptionEngineDeathTest, HashBelowFourBeforeInitialisationGivesTheDefaultTable) {
  // 1048579 is 2^20 + 3, the table of the default Hash 16. After initialisation the same value
  // keeps the current table instead, but here there is none to keep.
  EXPECT_EXIT(
      {
        tables_init();
        option_table_init();
        setoption("setoption name Hash value 2");
        engine_init();
        std::fprintf(stderr, "entries %u\n", trans_table.entry_count);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^entries 1048579\n$");
}

}  // namespace
