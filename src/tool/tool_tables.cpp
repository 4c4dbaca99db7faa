/*
 * Runs the endgame table commands: building sets, checking them against their own moves, and
 * reporting statistics, single answers and probe speed. The arguments after the command name
 * become one Arguments value, which the chosen run_ function reads; set names go through sets_of
 * to become Materials. The commands that read tables open a TableFolder first and query it
 * afterwards, and the two that go through whole sets have open_for_checks reopen it with a cache
 * fitted to the memory allowed. Results go to standard output, progress and errors to standard
 * error. The exit code is 2 for a bad command line and 1 for tables that are missing, damaged or
 * wrong.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/thread.h"
#include "tablebase/fen.h"
#include "tablebase/index.h"
#include "tablebase/parallel.h"
#include "tablebase/position.h"
#include "tablebase/probe.h"
#include "tablebase/table_builder.h"
#include "tablebase/table_check.h"
#include "tool/subcommands.h"

namespace {

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

// Returns the exit code for a bad command line, so that a caller can end with "return usage()".
int usage() {
  std::fprintf(stderr,
               "usage: vorn-tool tables generate [--threads N] [--dir DIR] [--memory MiB] WHAT...\n"
               "       vorn-tool tables verify [--threads N] [--dir DIR] [--memory MiB] [WHAT...]\n"
               "       vorn-tool tables stats [--threads N] [--dir DIR] [--memory MiB] SET\n"
               "       vorn-tool tables probe [--dir DIR] FEN\n"
               "       vorn-tool tables bench [--threads N] [--dir DIR] [--memory MiB] SET\n"
               "WHAT is a set such as KRBvKR or a number of men (5: every set of up to five men).\n");
  return 2;
}

// Zero in threads or memory means "not given" until parse puts a default there; memory is in
// bytes, though the option is in MiB.
struct Arguments {
  std::string folder = ".";
  int threads = 0;
  std::uint64_t memory = 0;
  // Tells a limit the user set from the default: open_for_checks refuses to exceed the first but
  // not the second, and run_bench ignores the second.
  bool memory_given = false;
  std::vector<std::string> rest;
};

// Takes a decimal number that fills the whole word, and leaves value alone on failure. A number
// too large for 64 bits comes back from strtoull as the largest value, which the callers' upper
// limits then refuse.
bool read_number(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  // The minus sign needs its own test because strtoull accepts it and wraps: "-1" would come out
  // as 2^64 - 1.
  if (!text[0] || *end || text[0] == '-') return false;
  value = parsed;
  return true;
}

// Options and plain words may come in any order; a word that is not one of the three options lands
// in rest, even if it starts with dashes.
bool parse(int argc, char** argv, Arguments& arguments) {
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    std::uint64_t number = 0;
    // An option at the very end has no value, and reading one would step past the last argument.
    if ((word == "--threads" || word == "--dir" || word == "--memory") && i + 1 >= argc) return false;
    if (word == "--dir") {
      arguments.folder = argv[++i];
    } else if (word == "--threads") {
      // The lower limit of 1 also keeps a typed 0 from being taken for "not given" below.
      if (!read_number(argv[++i], number) || number < 1 || number > 256) return false;
      arguments.threads = static_cast<int>(number);
    } else if (word == "--memory") {
      // Counted in MiB, so the range runs from 16 MiB to 16 TiB, and the multiplication by MIB
      // cannot overflow.
      if (!read_number(argv[++i], number) || number < 16 || number > (std::uint64_t{1} << 24)) return false;
      arguments.memory = number * MIB;
      arguments.memory_given = true;
    } else {
      arguments.rest.push_back(word);
    }
  }
  if (arguments.threads == 0) arguments.threads = usable_core_count();
  if (arguments.memory == 0) {
    // Half the machine, as much as a large set needs on most machines.
    const std::uint64_t physical = physical_memory_bytes();
    // A machine with 16 GiB gives 8 GiB, one with 384 MiB gives 256 MiB instead of 192, and 4 GiB
    // is assumed when the size reads as 0.
    arguments.memory = physical ? std::max<std::uint64_t>(physical / 2, 256 * MIB) : 4096 * MIB;
  }
  return true;
}

// Stops at the first bad word, with the message already printed, so callers just return 2.
bool sets_of(const std::vector<std::string>& words, std::vector<Material>& sets) {
  for (const std::string& word : words)
    if (!sets_from_text(word, sets)) {
      std::fprintf(stderr, "tables: \"%s\" is neither a set such as KRBvKR nor a number of men from 3 to 5\n",
                   word.c_str());
      return false;
    }
  return true;
}

// Must run after folder_open, which is what fills the list.
void print_refused(const TableFolder& folder) {
  for (const std::string& refused : folder.refused_at_open) std::fprintf(stderr, "tables: %s\n", refused.c_str());
}

int run_generate(const Arguments& arguments) {
  if (arguments.rest.empty()) return usage();
  BuildRequest request;
  request.folder = arguments.folder;
  request.threads = arguments.threads;
  request.memory_bytes = arguments.memory;
  if (!sets_of(arguments.rest, request.sets)) return 2;
  return build_tables(request);
}

// Where a set is checked whole, the folder's cache for the sets its moves
// lead to: what the memory leaves beside the largest set, up to 512 MiB.
// False, with the message, when --memory leaves too little.
bool open_for_checks(const Arguments& arguments, const std::vector<Material>& sets, const char* doing,
                     TableFolder& folder) {
  // The smallest cache is counted as part of the need: with a peak of 100 MiB, --memory 110 is
  // refused because 116 MiB are wanted.
  constexpr std::uint64_t SMALLEST_CACHE = 16 * MIB, LARGEST_CACHE = 512 * MIB;
  std::uint64_t peak = 0;
  // Starts at the first set so that the messages have a name to show even if no peak is above 0.
  Material largest = sets.empty() ? Material{} : sets.front();
  for (const Material& material : sets)
    if (set_check_memory(folder, material) > peak) {
      peak = set_check_memory(folder, material);
      largest = material;
    }
  if (arguments.memory_given && peak + SMALLEST_CACHE > arguments.memory) {
    std::fprintf(stderr, "tables: %s needs %" PRIu64 " MiB, more than --memory %" PRIu64 " MiB allows\n",
                 material_name(largest).c_str(), (peak + SMALLEST_CACHE + MIB - 1) / MIB, arguments.memory / MIB);
    return false;
  }
  // The comparison comes before the subtraction because the values are unsigned and would wrap.
  // With 1024 MiB and a peak of 300, the 724 left are cut to 512; a default limit below the peak
  // still gets 16.
  const std::uint64_t cache = std::clamp(arguments.memory > peak ? arguments.memory - peak : 0, SMALLEST_CACHE,
                                         LARGEST_CACHE);
  // Adding MIB - 1 before dividing rounds up, so the figure shown is not below the real one.
  std::fprintf(stderr, "tables: %s with %d threads, using up to %" PRIu64 " MiB (%s the most, with %" PRIu64
                       " MiB for reading the sets its moves lead to)\n",
               doing, arguments.threads, (peak + cache + MIB - 1) / MIB, material_name(largest).c_str(), cache / MIB);
  // The peak had to be asked of an open folder, and the cache size is set at opening, hence the
  // second opening.
  folder_close(folder);
  folder_open(folder, arguments.folder, static_cast<std::size_t>(cache));
  return true;
}

// Progress of a set's check on standard error, a line for each new percentage.
std::function<void(double)> progress_of(const std::string& name) {
  // The last percentage shown lives in the closure, so each call of progress_of starts afresh; -1
  // lets 0% be printed too.
  return [name, shown = -1](double share) mutable {
    // Rounds to the nearest: 0.124 shows as 12% and 0.126 as 13%.
    const int percent = static_cast<int>(100 * share + 0.5);
    if (percent == shown) return;
    shown = percent;
    std::fprintf(stderr, "%s: %d%%\n", name.c_str(), percent);
  };
}

// Without names it checks the sets the folder has; with names, a set that is absent counts as a
// failure. One bad set does not stop the others, and the exit code is 1 if anything failed.
int run_verify(const Arguments& arguments) {
  TableFolder folder;
  // This first opening serves to learn which sets are there and what they need; open_for_checks
  // sets the real cache size.
  folder_open(folder, arguments.folder, 16 * MIB);
  print_refused(folder);
  std::vector<Material> sets;
  if (arguments.rest.empty()) {
    for (const Material& material : material_sets(TB_MAX_MEN))
      if (folder_has(folder, material)) sets.push_back(material);
  } else if (!sets_of(arguments.rest, sets)) {
    return 2;
  }
  // Refused files make the whole run fail even if every set that did open is correct. This is read
  // before open_for_checks opens the folder again.
  int failed = folder.refused_at_open.empty() ? 0 : 1;
  // When files were refused and no set is left, the refusals are already printed, so this message
  // is skipped and the run ends with 1 below.
  if (sets.empty() && failed == 0) {
    std::fprintf(stderr, "tables: no table files in %s\n", arguments.folder.c_str());
    return 1;
  }
  const std::string doing = "verifying " + std::to_string(sets.size()) + " set" + (sets.size() == 1 ? "" : "s") +
                            " in " + arguments.folder;
  if (!sets.empty() && !open_for_checks(arguments, sets, doing.c_str(), folder)) return 1;
  for (const Material& material : sets) {
    const std::string name = material_name(material);
    if (!folder_has(folder, material)) {
      std::printf("%s: missing\n", name.c_str());
      failed = 1;
      continue;
    }
    const SetCheck check = check_set(folder, material, arguments.threads, progress_of(name));
    // Tested before the mismatches, since a set that cannot be read through gives no verdict on
    // its positions.
    if (!check.readable) {
      std::printf("%s: damaged (a block does not match its checksum)\n", name.c_str());
      failed = 1;
    } else if (check.mismatches) {
      std::printf("%s: %" PRIu64 " of %" PRIu64 " positions disagree with their moves, e.g. %s\n", name.c_str(),
                  check.mismatches, check.checked, check.examples.front().c_str());
      failed = 1;
    } else {
      std::printf("%s: ok, %" PRIu64 " positions agree with their moves\n", name.c_str(), check.checked);
    }
    // Standard output is usually buffered when sent to a file or pipe; flushing shows each verdict
    // as soon as its set is done.
    std::fflush(stdout);
  }
  return failed;
}

// Takes exactly one set; a number of men that stands for several ends with exit code 2.
int run_stats(const Arguments& arguments) {
  if (arguments.rest.size() != 1) return usage();
  std::vector<Material> sets;
  if (!sets_of(arguments.rest, sets) || sets.size() != 1) return 2;
  TableFolder folder;
  folder_open(folder, arguments.folder, 16 * MIB);
  print_refused(folder);
  const Material material = sets.front();
  if (!folder_has(folder, material)) {
    std::fprintf(stderr, "tables: no %s in %s\n", material_name(material).c_str(), arguments.folder.c_str());
    return 1;
  }
  const std::string doing = "reading " + material_name(material) + " whole";
  if (!open_for_checks(arguments, sets, doing.c_str(), folder)) return 1;
  const SetStats stats = set_stats(folder, material, arguments.threads, progress_of(material_name(material)));
  if (!stats.found) {
    std::fprintf(stderr, "tables: %s needs sets that are missing or damaged\n", material_name(material).c_str());
    return 1;
  }
  std::printf("%s\n", material_name(material).c_str());
  for (int side = 0; side < 2; ++side) {
    const SideStats& s = stats.side[side];
    std::printf("%s to move: %" PRIu64 " positions, %" PRIu64 " wins, %" PRIu64 " draws, %" PRIu64 " losses\n",
                side == 0 ? "white" : "black", s.positions, s.wins, s.draws, s.losses);
    // The distance is in plies, and rounding up suits both outcomes: a win in 5 plies is 3 moves,
    // a loss in 4 plies is 2.
    if (stats.mate_distance && s.longest > 0)
      std::printf("  longest mate: %d moves (%" PRIu64 " positions), e.g. %s\n", (s.longest + 1) / 2,
                  s.longest_count, s.longest_fen.c_str());
  }
  return 0;
}

int run_probe(const Arguments& arguments) {
  if (arguments.rest.empty()) return usage();
  std::string fen;
  // The shell splits an unquoted FEN at its blanks, so the words are joined again with one blank
  // between them.
  for (const std::string& word : arguments.rest) fen += (fen.empty() ? "" : " ") + word;
  TableMen men;
  std::string error;
  if (!men_from_fen(fen, men, error)) {
    std::fprintf(stderr, "tables: %s\n", error.c_str());
    return 1;
  }
  TableFolder folder;
  folder_open(folder, arguments.folder, 16 * MIB);
  print_refused(folder);
  const ProbeAnswer answer = folder_probe(folder, men);
  if (!answer.found) {
    // Names the set in its canonical form, which can differ from the men as the FEN has them.
    std::fprintf(stderr, "tables: no table in %s holds %s\n", arguments.folder.c_str(),
                 material_name(material_canonical(material_of(men))).c_str());
    return 1;
  }
  const TableResult& result = answer.result;
  const char* word = result.outcome > 0 ? "win" : result.outcome < 0 ? "loss" : "draw";
  // With more than four men just the outcome is printed. Below that, a win at distance 5 prints
  // "mate in 3", a loss at distance 4 "mate in 2", and a side already mated "mate in 0".
  if (result.outcome != 0 && material_of(men).men() <= 4) {
    // Moves until mate: a win in d plies is (d + 1) / 2 moves; a loss in d
    // plies is mate after d / 2 of the loser's moves.
    const int moves = result.outcome > 0 ? (result.distance + 1) / 2 : result.distance / 2;
    std::printf("%s, mate in %d\n", word, moves);
  } else {
    std::printf("%s\n", word);
  }
  return 0;
}

// Legal positions of the set drawn from its numbers, either side to move.
std::vector<TableMen> random_positions(const Material& material, std::size_t count) {
  // Needs the numbering of the set but no table file. Numbers without a position, or with the side
  // not to move in check, are drawn again until count is reached; the same position may come up
  // twice.
  const TableIndex index = table_index(material);
  std::vector<TableMen> positions;
  // A fixed start makes every run draw the same positions, so rates can be compared. It must not
  // be zero, because the shifts and xors below would then give zero for ever.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  while (positions.size() < count) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    TableMen men;
    // The side comes from the top bit, the number from the remainder by the index size.
    men.side = static_cast<int>(state >> 63);
    if (position_at(index, state % index.size, men) && !side_not_to_move_in_check(men)) positions.push_back(men);
  }
  return positions;
}

// Probes per second of `threads` threads, each through its share of the
// positions `rounds` times.
double probe_rate(TableFolder& folder, const std::vector<TableMen>& positions, int threads, int rounds,
                  std::uint64_t& unanswered) {
  // The job refers to the caller's folder and positions instead of copying them, so both must
  // outlast parallel_run.
  struct ProbeJob final : ParallelJob {
    TableFolder& folder;
    const std::vector<TableMen>& positions;
    std::size_t shares;
    int rounds;
    std::atomic<std::uint64_t> missing{0};
    ProbeJob(TableFolder& folder, const std::vector<TableMen>& positions, std::size_t shares, int rounds)
        : folder(folder), positions(positions), shares(shares), rounds(rounds) {}
    // The chunk number is the first position and the number of shares the step: of 8 positions in
    // 3 shares, share 1 takes 1, 4 and 7.
    void run_chunk(std::uint64_t share, int) override {
      std::uint64_t none = 0;
      for (int round = 0; round < rounds; ++round)
        for (std::size_t i = static_cast<std::size_t>(share); i < positions.size(); i += shares)
          if (!folder_probe(folder, positions[i]).found) ++none;
      // Added once at the end, so the threads do not contend for the shared counter while being
      // timed.
      missing += none;
    }
  };
  ProbeJob job(folder, positions, static_cast<std::size_t>(threads), rounds);
  // As many chunks as threads, one share for each.
  job.chunk_count = static_cast<std::uint64_t>(threads);
  const auto start = std::chrono::steady_clock::now();
  parallel_run(job, threads);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Counts failed probes, not distinct positions: one position without an answer adds 1 in every
  // round.
  unanswered = job.missing.load();
  // For example, 2000 positions in 200 rounds are 400000 probes; done in half a second, that is
  // 800000 a second.
  return static_cast<double>(positions.size()) * rounds / seconds;
}

// The probe rate of random positions of one set: first with the cache the
// engine gets by default and positions spread over the whole set (nearly
// every probe decodes a block), then a few positions probed again and again
// (their blocks and answers already in memory).
int run_bench(const Arguments& arguments) {
  if (arguments.rest.size() != 1) return usage();
  std::vector<Material> sets;
  if (!sets_of(arguments.rest, sets) || sets.size() != 1) return 2;
  const Material material = sets.front();
  // The machine-based default from parse is passed over here; a limit typed by the user becomes
  // the cache size itself.
  const std::uint64_t cache = arguments.memory_given ? arguments.memory : 16 * MIB;
  constexpr std::size_t SPREAD = 200000, FEW = 2000;
  const std::vector<TableMen> positions = random_positions(material, SPREAD);
  // Relies on FEW being no larger than SPREAD, as random_positions returns exactly the count asked
  // for.
  const std::vector<TableMen> few(positions.begin(), positions.begin() + FEW);
  for (int pass = 0; pass < 2; ++pass) {
    // A new folder for each pass, so the second does not start with what the first left in the
    // cache.
    TableFolder folder;
    folder_open(folder, arguments.folder, static_cast<std::size_t>(cache));
    if (pass == 0) print_refused(folder);
    if (!folder_has(folder, material)) {
      std::fprintf(stderr, "tables: no %s in %s\n", material_name(material).c_str(), arguments.folder.c_str());
      return 1;
    }
    std::uint64_t unanswered = 0;
    double rate = 0;
    if (pass == 0) {
      rate = probe_rate(folder, positions, arguments.threads, 1, unanswered);
    } else {
      // An untimed round on one thread fills the cache; its rate is dropped, and the next call
      // overwrites its unanswered count.
      probe_rate(folder, few, 1, 1, unanswered);
      rate = probe_rate(folder, few, arguments.threads, 200, unanswered);
    }
    // A rate that includes failed probes would mean little, so the run ends without printing it.
    if (unanswered > 0) {
      std::fprintf(stderr, "tables: %" PRIu64 " positions of %s unanswered: sets it needs are missing\n", unanswered,
                   material_name(material).c_str());
      return 1;
    }
    // The position counts are written out in these texts, so a change to SPREAD or FEW must be
    // made here too.
    std::printf("%s, %d thread%s, %" PRIu64 " MiB cache, %s: %.0f probes a second\n", material_name(material).c_str(),
                arguments.threads, arguments.threads == 1 ? "" : "s", cache / MIB,
                pass == 0 ? "200000 positions spread over the set" : "2000 positions probed again", rate);
  }
  return 0;
}

}  // namespace

// vorn-tool tables ...: make, check and read the endgame tables.
int tool_tables(int argc, char** argv) {
  if (argc < 1) return usage();
  Arguments arguments;
  // The command's name is left out of the parsing, and the options are checked before the command
  // is looked at.
  if (!parse(argc - 1, argv + 1, arguments)) return usage();
  const std::string command = argv[0];
  if (command == "generate") return run_generate(arguments);
  if (command == "verify") return run_verify(arguments);
  if (command == "stats") return run_stats(arguments);
  if (command == "probe") return run_probe(arguments);
  if (command == "bench") return run_bench(arguments);
  return usage();
}
