// setoption: how a line becomes a name and a value, and what each option
// sets in motion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitbase/bitbase.h"
#include "board/tables.h"
#include "platform/dynlib.h"
#include "search/threads.h"
#include "search/tt.h"
#include "support/engine_process.h"
#include "uci/loop.h"
#include "base/options.h"
#include "uci/setoption_command.h"

namespace {

void setoption(const std::string& text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  parse_setoption_command(line.data());
}

// Every option still at its default except the one named.
void expect_only_changed(const char* name, const char* value) {
  for (const UciOption* option = option_table; option->name; ++option) {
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
    option_table_init();
    setoption(c.line);
    SCOPED_TRACE(c.line);
    expect_only_changed(c.name, c.value);
  }
  option_table_init();
}

TEST(SetoptionParse, BitbaseOptionsReloadTheLibraryWithTheCacheInBytes) {
  option_table_init();
  const std::string fake = std::string(VORN_FAKE_EGBB_DIR) + "egbbdll.dll";
  void* library = dynlib_open(fake.c_str());
  ASSERT_NE(library, nullptr);
  auto loaded = reinterpret_cast<const char* (*)(int*, int*)>(dynlib_symbol(library, "fake_loaded"));
  ASSERT_NE(loaded, nullptr);
  int cache = 0, flag = 0;

  ::testing::internal::CaptureStdout();
  setoption(std::string("setoption name Bitbases Path value ") + VORN_FAKE_EGBB_DIR);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(bitbase_loaded.load());
  EXPECT_STREQ(loaded(&cache, &flag), VORN_FAKE_EGBB_DIR);
  EXPECT_EQ(cache, 16 << 20);
  EXPECT_EQ(flag, 1);

  setoption("setoption name bitbases cache size value 32");
  EXPECT_EQ(loaded(&cache, &flag), std::string(VORN_FAKE_EGBB_DIR));
  EXPECT_EQ(cache, 32 << 20);

  ::testing::internal::CaptureStdout();
  setoption("setoption name Bitbases Path value /no/such/folder/");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "EgbbProbe not Loaded!\n");
  EXPECT_FALSE(bitbase_loaded.load());
  dynlib_close(library);
  option_table_init();
}

// The table and thread changes act only once the engine is initialised; run
// in a child process so that the initialised engine does not outlive the test.
TEST(SetoptionEngineDeathTest, HashAndThreadCountFollowTheirRules) {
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
