// The check of a Syzygy file against its header: every real file of the
// test folder passes, and each fault written into a copy of one is named.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "syzygy/table_check.h"

namespace {

namespace fs = std::filesystem;

const fs::path TABLES = VORN_SYZYGY_TEST_DIR;

using Bytes = std::vector<std::uint8_t>;

SyzygyFileKind kind_of(const fs::path& file) {
  return file.extension() == ".rtbw" ? SyzygyFileKind::WIN_DRAW_LOSS : SyzygyFileKind::DISTANCE_TO_ZERO;
}

TEST(SyzygyTableCheck, EveryFileOfTheFolderPasses) {
  if (!fs::is_directory(TABLES)) GTEST_SKIP() << "no Syzygy test tables at " << TABLES;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(TABLES)) {
    const fs::path& file = entry.path();
    if (file.extension() != ".rtbw" && file.extension() != ".rtbz") continue;
    EXPECT_EQ(syzygy_file_problem(file.string(), kind_of(file), file.stem().string()), "") << file;
    files++;
  }
  EXPECT_GE(files, 2 * 35);
}

TEST(SyzygyTableCheck, AMissingFileCannotBeRead) {
  EXPECT_EQ(syzygy_file_problem((TABLES / "KvK.rtbw").string(), SyzygyFileKind::WIN_DRAW_LOSS, "KvK"),
            "cannot be read");
}

// What a fault changes: the bytes of the copy, or the kind and material it is
// checked as. Offsets are those of the Syzygy format.
struct Copy {
  Bytes bytes;
  SyzygyFileKind kind;
  std::string material;
  int men = static_cast<int>(material.size()) - 1;
  bool pawns = material.find('P') != std::string::npos;
  bool both_pawns = pawns && material.find('P') < material.find('v') && material.back() == 'P';

  // The piece bytes: an order byte (two with pawns of both colours), then one
  // byte a man, for each sub-table (four with pawns, one for each file).
  std::size_t first_piece() const { return 5 + (both_pawns ? 2 : 1); }
  // The first compression header that is not of a constant sub-table.
  std::size_t first_pairs() const {
    std::size_t pos = 5 + (men + 1 + both_pawns) * (pawns ? 4 : 1);
    pos += pos & 1;
    while (bytes[pos] & 0x80) pos += 2;
    return pos;
  }
  std::size_t symbol_count_at() const {
    return first_pairs() + 12 + 2 * (bytes[first_pairs() + 8] - bytes[first_pairs() + 9]);
  }
  std::size_t symbols() const { return bytes[symbol_count_at()] | (bytes[symbol_count_at() + 1] << 8); }
};

struct Fault {
  const char* name;
  const char* problem;  // what the problem found says (nullptr: none found)
  void (*apply)(Copy&);
  bool win_draw_loss_only = false;
};

void cut_to(Copy& c, std::size_t size) { c.bytes.resize(size); }

const Fault FAULTS[] = {
    {"Untouched", nullptr, [](Copy&) {}},
    {"CutBy64Bytes", "cut short", [](Copy& c) { cut_to(c, c.bytes.size() - 64); }},
    {"CutToHalf", "cut short", [](Copy& c) { cut_to(c, c.bytes.size() / 2); }},
    // Past Fathom's own size test: only the sections' ends show it.
    {"CutToHalfKeeping16PastA64Multiple", "cut short", [](Copy& c) { cut_to(c, c.bytes.size() / 2 / 64 * 64 + 16); }},
    {"CutTo16Bytes", "cut short", [](Copy& c) { cut_to(c, 16); }},
    {"CutTo0Bytes", "cut short", [](Copy& c) { cut_to(c, 0); }},
    {"LongerThanItsSections", "damaged header", [](Copy& c) { c.bytes.resize(c.bytes.size() + 64, 0); }},
    {"MagicChanged", "not a ", [](Copy& c) { c.bytes[1] ^= 0x10; }},
    {"PieceMadeAKnight", "not a table of",  // none of the sets below has one
     [](Copy& c) { c.bytes[c.first_piece() + 1] = (c.bytes[c.first_piece() + 1] & 0xf0) | 2; }},
    {"PieceMadeAnotherManOfTheSet", "not a table of",
     [](Copy& c) {
       const std::size_t at = c.first_piece();
       c.bytes[at] = (c.bytes[at] & 0xf0) | (c.bytes[at + 1] & 0x0f);
     }},
    // Fathom would probe a missing sub-table for black to move.
    {"SplitFlagToggled", "damaged header: a sub-table", [](Copy& c) { c.bytes[4] ^= 1; }, true},
    {"OrderOutOfRange", "damaged header: order", [](Copy& c) { c.bytes[5] |= 0x0f; }},
    {"IndexBitsTooMany", "damaged header: index bits", [](Copy& c) { c.bytes[c.first_pairs() + 2] = 40; }},
    {"BlockSizeTooLarge", "damaged header: block size", [](Copy& c) { c.bytes[c.first_pairs() + 1] = 40; }},
    {"MinimumLengthAboveMaximum", "damaged header: code lengths",
     [](Copy& c) { c.bytes[c.first_pairs() + 9] = c.bytes[c.first_pairs() + 8] + 1; }},
    {"TooManySymbols", "damaged header: 4096 symbols",
     [](Copy& c) {
       c.bytes[c.symbol_count_at()] = 0x00;
       c.bytes[c.symbol_count_at() + 1] = 0x10;
     }},
    {"SymbolPairPointsAtItself", "damaged header: symbol pairs in a cycle",
     [](Copy& c) {
       const std::size_t pairs = c.symbol_count_at() + 2;
       for (std::size_t s = 0; s < c.symbols(); s++) {
         std::uint8_t* w = &c.bytes[pairs + 3 * s];
         if (((w[2] << 4) | (w[1] >> 4)) == 0xfff) continue;  // a value, not a pair
         w[0] = s & 0xff;
         w[1] = (w[1] & 0xf0) | (s >> 8);
         return;
       }
       FAIL() << "no symbol pair";
     }},
    {"CheckedAsTheOtherKind", "not a ",
     [](Copy& c) {
       c.kind =
           c.kind == SyzygyFileKind::WIN_DRAW_LOSS ? SyzygyFileKind::DISTANCE_TO_ZERO : SyzygyFileKind::WIN_DRAW_LOSS;
     }},
    {"CheckedAsAnotherSet", "not a table of",
     [](Copy& c) { c.material[1] = c.material[1] == 'P'   ? 'N'
                                   : c.material[1] == 'Q' ? 'R'
                                                          : 'Q'; }},
    {"CheckedWithAKnightMore", "not a table of",
     [](Copy& c) {
       std::size_t at = c.material.find('v') + 1;
       while (at < c.material.size() && c.material[at] != 'P') at++;
       c.material.insert(at, 1, 'N');
     }},
};

// A pawnless set, one with pawns of one colour, one with pawns of both.
const char* const SOURCES[] = {"KRvK", "KQvKR", "KPvK", "KPvKP"};
const char* const EXTENSIONS[] = {".rtbw", ".rtbz"};

Bytes read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SyzygyTableFault : public ::testing::TestWithParam<std::tuple<const char*, const char*, Fault>> {};

TEST_P(SyzygyTableFault, IsNamed) {
  const auto& [source, extension, fault] = GetParam();
  const fs::path original = TABLES / (std::string(source) + extension);
  if (!fs::exists(original)) GTEST_SKIP() << "no " << original;

  Copy copy{read_all(original), kind_of(original), source};
  ASSERT_EQ(copy.bytes.size(), fs::file_size(original));
  fault.apply(copy);
  if (::testing::Test::HasFatalFailure()) return;

  const fs::path damaged =
      fs::temp_directory_path() / ("vorn_syzygy_check_" + std::string(fault.name) + "_" + source + extension);
  {
    std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(copy.bytes.data()), static_cast<std::streamsize>(copy.bytes.size()));
    ASSERT_TRUE(out.good()) << damaged;
  }
  const std::string problem = syzygy_file_problem(damaged.string(), copy.kind, copy.material);
  fs::remove(damaged);
  if (fault.problem)
    EXPECT_NE(problem.find(fault.problem), std::string::npos) << problem;
  else
    EXPECT_EQ(problem, "");
}

std::string case_name(const ::testing::TestParamInfo<SyzygyTableFault::ParamType>& info) {
  const auto& [source, extension, fault] = info.param;
  return std::string(source) + "_" + (extension + 1) + "_" + fault.name;
}

std::vector<SyzygyTableFault::ParamType> cases() {
  std::vector<SyzygyTableFault::ParamType> all;
  for (const char* source : SOURCES)
    for (const char* extension : EXTENSIONS)
      for (const Fault& fault : FAULTS)
        if (!fault.win_draw_loss_only || std::string(extension) == ".rtbw") all.emplace_back(source, extension, fault);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Copies, SyzygyTableFault, ::testing::ValuesIn(cases()), case_name);

}  // namespace
