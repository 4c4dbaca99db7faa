/*
 * Checks the option table through its public functions: option_store takes a name and a text, and
 * the typed readers interpret that text when asked. A malformed value therefore shows up in what a
 * reader returns, not as a refused store. The remaining tests cover the percentage conversion, the
 * name comparison and the fatal lookup.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/options.h"

namespace {

class OptionTable : public ::testing::Test {
 protected:
  // The table outlives a single test, so each one starts again from the defaults.
  void SetUp() override { option_table_init(); }
};

TEST_F(OptionTable, DefaultsAndTypedReaders) {
  EXPECT_STREQ(option_text("Hash"), "16");
  EXPECT_EQ(option_int("Number of Threads"), 1);
  EXPECT_TRUE(option_bool("OwnBook"));
  EXPECT_FALSE(option_bool("Ponder"));
  EXPECT_STREQ(option_text("Bitbases Path"), "c:/egbb/");
  EXPECT_STREQ(option_text("NullMove Pruning"), "Always");
}

TEST_F(OptionTable, NamesMatchIgnoringCaseOnly) {
  EXPECT_TRUE(option_store("hash", "64"));
  EXPECT_EQ(option_int("Hash"), 64);
  EXPECT_TRUE(option_store("NUMBER OF THREADS", "4"));
  EXPECT_EQ(option_int("Number of Threads"), 4);
  EXPECT_FALSE(option_store("Hash ", "8"));  // a trailing blank is part of the name
  EXPECT_FALSE(option_store("No Such Option", "1"));
  // The refused stores above left the earlier 64 untouched.
  EXPECT_EQ(option_int("Hash"), 64);
}

TEST_F(OptionTable, UnlistedRowsAreFullOptions) {
  EXPECT_TRUE(option_store("Vorn Exchange Bonus", "35"));
  EXPECT_EQ(option_int("Vorn Exchange Bonus"), 35);
  EXPECT_TRUE(option_store("vorn history threshold", "55"));
  EXPECT_EQ(option_int("Vorn History Threshold"), 55);
}

// Only "true", "yes" and "1" count as true, in any letter case and as the whole text: "yes " and
// "11" are false.
TEST_F(OptionTable, BooleanReadingTable) {
  struct Case {
    const char* text;
    bool value;
  } cases[] = {{"true", true}, {"TRUE", true}, {"YeS", true}, {"1", true},  {"false", false},
               {"on", false},  {"0", false},   {"", false},   {"yes ", false}, {"11", false}};
  for (const Case& c : cases) {
    option_store("Ponder", c.text);
    EXPECT_EQ(option_bool("Ponder"), c.value) << '"' << c.text << '"';
  }
}

// Leading blanks and a sign are accepted and reading stops at the first other character, so
// "12abc" gives 12 and "abc" gives 0. Numbers beyond 32 bits stop at the nearest limit.
TEST_F(OptionTable, IntegerReadingTable) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {{"32", 32},   {"  7", 7},  {"-3", -3},         {"+9", 9},
               {"12abc", 12}, {"abc", 0}, {"", 0},            {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) {
    option_store("Hash", c.text);
    EXPECT_EQ(option_int("Hash"), c.value) << '"' << c.text << '"';
  }
}

TEST_F(OptionTable, ValuesAreStoredAsGivenWithoutChecks) {
  EXPECT_TRUE(option_store("MultiPV", "500"));
  EXPECT_STREQ(option_text("MultiPV"), "500");
  EXPECT_TRUE(option_store("NullMove Pruning", "sometimes"));
  EXPECT_STREQ(option_text("NullMove Pruning"), "sometimes");
}

// Adding 50 before the division by 100 rounds to the nearest weight: 1 percent is 2.56 and becomes
// 3, where plain truncation would give 2.
TEST(OptionWeights, PercentagesBecomeWeightsOutOf256) {
  EXPECT_EQ(percent_to_weight(100), 256);
  EXPECT_EQ(percent_to_weight(50), 128);
  EXPECT_EQ(percent_to_weight(0), 0);
  EXPECT_EQ(percent_to_weight(1), 3);  // (256 + 50) / 100
  EXPECT_EQ(percent_to_weight(400), 1024);
}

TEST(OptionNames, EqualIgnoringCaseNeedsEqualLength) {
  EXPECT_TRUE(string_equal_nocase("Fail High", "fail high"));
  EXPECT_FALSE(string_equal_nocase("Fail High", "Fail Hig"));
  EXPECT_FALSE(string_equal_nocase("", "a"));
  EXPECT_TRUE(string_equal_nocase("", ""));
}

TEST(OptionDeathTest, ReadingAnUnknownOptionIsFatal) {
  // This test has no fixture, so it fills the table itself; the exit then comes from the unknown
  // name, not from an empty table.
  option_table_init();
  EXPECT_EXIT(option_get("Hash Size"), ::testing::ExitedWithCode(1),
              "option_get\\(\\): unknown option \"Hash Size\"");
}

}  // namespace
