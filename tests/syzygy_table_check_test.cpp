// The check of a Syzygy file against its header: every real file of the
// test folder passes, and each fault written into a copy of one is named.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

  // The compression headers, one a sub-table (two a file of the leading pawn
  // in a split win/draw/loss file), then the distance maps, then the index
  // tables in the same order, then the size tables.
  std::vector<std::size_t> all_pairs() const {
    const bool split = kind == SyzygyFileKind::WIN_DRAW_LOSS && (bytes[4] & 1);
    std::size_t pos = 5 + (men + 1 + both_pawns) * (pawns ? 4 : 1);
    pos += pos & 1;
    std::vector<std::size_t> all;
    for (int t = 0; t < (pawns ? 4 : 1) * (split ? 2 : 1); t++) {
      all.push_back(pos);
      if (bytes[pos] & 0x80) {
        pos += 2;
        continue;
      }
      const std::size_t count = pos + 10 + 2 * (bytes[pos + 8] - bytes[pos + 9] + 1);
      const std::size_t symbols = bytes[count] | (bytes[count + 1] << 8);
      pos = count + 2 + 3 * symbols + (symbols & 1);
    }
    all.push_back(pos);
    return all;
  }
  std::size_t index_tables_at() const {
    std::vector<std::size_t> all = all_pairs();
    std::size_t pos = all.back();
    if (kind == SyzygyFileKind::DISTANCE_TO_ZERO) {
      for (std::size_t t = 0; t + 1 < all.size(); t++) {
        const std::uint8_t flags = bytes[all[t]];
        if (!(flags & 2)) continue;
        const bool wide = flags & 16;
        pos += wide ? pos & 1 : 0;
        for (int i = 0; i < 4; i++) pos += wide ? 2 + 2 * (bytes[pos] | (bytes[pos + 1] << 8)) : 1 + bytes[pos];
      }
      pos += pos & 1;
    }
    return pos;
  }
  // Only for the pawnless sets below, each of whose men is alone of its kind:
  // the first 3 men take 31332 placements, each further man the squares left.
  std::size_t size_tables_at() const {
    std::uint64_t positions = 31332;
    for (int k = 3; k < men; k++) positions *= 64 - k;
    std::vector<std::size_t> all = all_pairs();
    std::size_t pos = index_tables_at();
    for (std::size_t t = 0; t + 1 < all.size(); t++) {
      if (bytes[all[t]] & 0x80) continue;  // a constant sub-table has no index table
      const int bits = bytes[all[t] + 2];
      pos += 6 * ((positions + (std::uint64_t{1} << bits) - 1) >> bits);
    }
    return pos;
  }
};

enum Copies { EVERY_COPY, WIN_DRAW_LOSS_ONLY, DISTANCE_TO_ZERO_ONLY, PAWNLESS_ONLY, PAWNS_ONLY };

struct Fault {
  const char* name;
  const char* problem;  // what the problem found holds (nullptr: none found)
  void (*apply)(Copy&);
  Copies copies = EVERY_COPY;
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
    {"SplitFlagToggled", "damaged header: a sub-table", [](Copy& c) { c.bytes[4] ^= 1; }, WIN_DRAW_LOSS_ONLY},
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
    // The faults below pass the header's own sums, or may, the padding
    // before the blocks hiding the bytes they take or give; Fathom crashed
    // on each.
    {"IndexBitsOneMore", "damaged", [](Copy& c) { c.bytes[c.first_pairs() + 2]++; }},
    // One more size entry at the end of the last sub-table changes nothing
    // Fathom reads; before another, it moves that one's size table.
    {"ExtraBlocksOneMore", "",  // cut short or damaged, as the padding falls
     [](Copy& c) {
       std::vector<std::size_t> all = c.all_pairs();
       all.pop_back();
       std::erase_if(all, [&c](std::size_t at) { return c.bytes[at] & 0x80; });
       ASSERT_GE(all.size(), 2u) << "no sub-table followed by another";
       c.bytes[all[0] + 3]++;
     },
     PAWNS_ONLY},
    {"DistanceMapFlagToggled", "damaged", [](Copy& c) { c.bytes[c.first_pairs()] ^= 2; }, DISTANCE_TO_ZERO_ONLY},
    {"IndexEntryBlockOutOfRange", "damaged index table: entry 0",
     [](Copy& c) { std::fill_n(c.bytes.begin() + c.index_tables_at(), 4, 0xff); }},
    {"IndexEntryPlaceMoved", "damaged index table: entry 0", [](Copy& c) { c.bytes[c.index_tables_at() + 4] ^= 1; }},
    {"SizeEntryOneMore", "damaged size table", [](Copy& c) { c.bytes[c.size_tables_at()] ^= 1; }, PAWNLESS_ONLY},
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

  // Unique to the run, so that runs side by side keep to their own copies.
  const fs::path damaged = fs::temp_directory_path() / ("vorn_syzygy_check_" + std::to_string(std::random_device{}()) +
                                                        "_" + fault.name + "_" + source + extension);
  {
    std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(copy.bytes.data()), static_cast<std::streamsize>(copy.bytes.size()));
    ASSERT_TRUE(out.good()) << damaged;
  }
  const std::string problem = syzygy_file_problem(damaged.string(), copy.kind, copy.material);
  fs::remove(damaged);
  if (fault.problem) {
    EXPECT_NE(problem, "");
    EXPECT_NE(problem.find(fault.problem), std::string::npos) << problem;
  }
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
        if (fault.copies == EVERY_COPY || (fault.copies == WIN_DRAW_LOSS_ONLY && std::string(extension) == ".rtbw") ||
            (fault.copies == DISTANCE_TO_ZERO_ONLY && std::string(extension) == ".rtbz") ||
            (fault.copies == PAWNLESS_ONLY && std::string(source).find('P') == std::string::npos) ||
            (fault.copies == PAWNS_ONLY && std::string(source).find('P') != std::string::npos))
          all.emplace_back(source, extension, fault);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Copies, SyzygyTableFault, ::testing::ValuesIn(cases()), case_name);

}  // namespace
