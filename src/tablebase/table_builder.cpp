#include "tablebase/table_builder.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/files.h"
#include "platform/memory.h"
#include "tablebase/encode.h"
#include "tablebase/generate.h"
#include "tablebase/index.h"
#include "tablebase/probe.h"

namespace fs = std::filesystem;

namespace {

// The sets a generation reads go through the prober.
class FolderSource final : public ResultSource {
 public:
  explicit FolderSource(TableFolder& folder) : folder_(folder) {}
  // Throws when there is no answer, because a default TableResult reads as a draw and would spread
  // into the new table unnoticed. build_tables catches the exception and ends the run with code 1.
  TableResult result_of(const TableMen& men) const override {
    const ProbeAnswer answer = folder_probe(folder_, men);
    if (!answer.found)
      throw std::runtime_error("a set this one needs cannot be read: " + material_name(material_of(men)));
    return answer.result;
  }

 private:
  // Not owned: it is the folder build_tables adds finished sets to, so lookups reach them without
  // a new source.
  TableFolder& folder_;
};

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

constexpr std::size_t SMALLEST_CACHE = 16 * MIB;

// A cache larger than 192 MiB makes a five-men set no faster (KRPvKR with
// 6 threads: 71 s, and the same processor time, with 192 or 512 MiB), while
// the largest sets' analysis and such a cache stay within 1 GiB.
std::uint64_t cache_bytes_for(std::uint64_t memory) {
  return std::clamp<std::uint64_t>(memory / 8, SMALLEST_CACHE, 192 * MIB);
}

// Rounds to whole seconds before choosing the units, so 59.6 becomes 1m00s and not 60s. From an
// hour on the seconds are dropped: 3725 gives 1h02m.
std::string duration_text(double seconds) {
  char text[32];
  const long total = static_cast<long>(seconds + 0.5);
  if (total >= 3600) std::snprintf(text, sizeof text, "%ldh%02ldm", total / 3600, total / 60 % 60);
  else if (total >= 60) std::snprintf(text, sizeof text, "%ldm%02lds", total / 60, total % 60);
  else std::snprintf(text, sizeof text, "%lds", total);
  return text;
}

// Shows progress on the log: one line a second at most, rewritten in place
// on a terminal.
struct Progress {
  std::FILE* log = stderr;
  bool terminal = false;
  std::uint64_t total_work = 0;  // positions of every set to make
  std::uint64_t done_work = 0;   // of the sets finished
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last{};
  std::string current;
  std::uint64_t current_work = 0;

  // share_of_set runs from 0 to 1 over both phases of the current set. Unless forced, a call
  // within a second of the last line shown does nothing, so callers may report as often as they
  // like.
  void show(double share_of_set, const char* phase, bool force = false) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last < std::chrono::seconds(1)) return;
    last = now;
    // Sets weigh by their positions: with 300 of 1000 done and a set of 200 half made, done is 400
    // and the whole stands at 40%.
    const double done = static_cast<double>(done_work) + share_of_set * static_cast<double>(current_work);
    const double share = total_work ? done / static_cast<double>(total_work) : 1.0;
    const double elapsed = std::chrono::duration<double>(now - start).count();
    // Assumes the rest goes at the average pace so far: 30 s for a share of 0.25 means 120 s in
    // all, so 1m30s left. The lower limit on share also keeps the division away from zero.
    std::string left = share > 0.002 && elapsed > 2 ? duration_text(elapsed / share - elapsed) + " left" : "";
    std::fprintf(log, "%s%s %s %3.0f%%, all %3.0f%%%s%s%s", terminal ? "\r" : "", current.c_str(), phase,
                 100 * share_of_set, 100 * share, left.empty() ? "" : ", ", left.c_str(),
                 terminal ? "   " : "\n");
    // On a terminal the line has no newline, so without the flush it could sit in the stream's
    // buffer.
    std::fflush(log);
  }
};

}  // namespace

// Appends to sets without clearing it, so several texts can be gathered in one list; when it
// returns false the list is unchanged.
bool sets_from_text(const std::string& text, std::vector<Material>& sets) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int men = std::atoi(text.c_str());
    if (men < 3 || men > TB_MAX_MEN) return false;
    for (const Material& material : material_sets(men)) sets.push_back(material);
    return true;
  }
  const auto material = material_parse(text);
  if (!material || material->men() < 3) return false;
  sets.push_back(material_canonical(*material));
  return true;
}

std::uint64_t build_memory(const Material& material) {
  const std::uint64_t positions = table_index(material).size;
  // With mate distances, generation takes 4 bytes a position and side and
  // coding then holds one byte a position of one side more. Without, the
  // outcome byte of both sides and, while coding, that of one side.
  if (stores_mate_distance(material)) return positions * 9 + positions / 2;
  return positions * 3;
}

int build_tables(const BuildRequest& request) {
  std::FILE* log = request.log;
  std::error_code error;
  if (!fs::is_directory(request.folder, error)) {
    std::fprintf(log, "tables: %s is not a folder\n", request.folder.c_str());
    return 1;
  }
  // A file half written by a run that was stopped is of no use.
  for (fs::directory_iterator it(request.folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(std::string(TABLE_FILE_SUFFIX) + ".part")) fs::remove(it->path(), error);
  }
  const std::uint64_t cache = cache_bytes_for(request.memory_bytes);
  // The folder is first read with the smallest cache: a run that finds
  // every set made ends without filling a large one.
  TableFolder folder;
  folder_open(folder, request.folder, SMALLEST_CACHE);
  for (const std::string& refused : folder.refused_at_open)
    std::fprintf(log, "tables: %s: made again\n", refused.c_str());

  // The sets asked for and all they need, in the order of making.
  std::vector<Material> wanted;
  std::vector<Material> stack = request.sets;
  while (!stack.empty()) {
    const Material material = stack.back();
    stack.pop_back();
    if (std::find(wanted.begin(), wanted.end(), material) != wanted.end()) continue;
    wanted.push_back(material);
    for (const Material& next : material_successors(material)) stack.push_back(next);
  }
  std::vector<Material> todo;
  for (const Material& material : material_sets(TB_MAX_MEN))
    if (std::find(wanted.begin(), wanted.end(), material) != wanted.end() && !folder_has(folder, material))
      todo.push_back(material);
  if (todo.empty()) {
    std::fprintf(log, "tables: every set asked for is in %s\n", request.folder.c_str());
    return 0;
  }
  folder_close(folder);
  folder_open(folder, request.folder, static_cast<std::size_t>(cache));
  folder_forget_pages(folder);
  std::uint64_t peak = 0, total = 0;
  Material largest = todo.front();
  for (const Material& material : todo) {
    total += table_index(material).size;
    if (build_memory(material) > peak) {
      peak = build_memory(material);
      largest = material;
    }
  }
  std::fprintf(log, "tables: %zu sets to make in %s with %d threads, using up to %" PRIu64
                    " MiB (%s the most, with %" PRIu64 " MiB for reading the sets it needs)\n",
               todo.size(), request.folder.c_str(), request.threads, (peak + cache) / MIB,
               material_name(largest).c_str(), cache / MIB);
  if (peak + cache > request.memory_bytes) {
    std::fprintf(log, "tables: %s needs %" PRIu64 " MiB, more than --memory %" PRIu64 " MiB allows\n",
                 material_name(largest).c_str(), (peak + cache + MIB - 1) / MIB, request.memory_bytes / MIB);
    return 1;
  }

  Progress progress;
  progress.log = log;
  progress.terminal = file_is_terminal(log);
  progress.total_work = total;
  FolderSource source(folder);
  for (std::size_t i = 0; i < todo.size(); ++i) {
    const Material& material = todo[i];
    char label[64];
    std::snprintf(label, sizeof label, "[%zu/%zu] %s", i + 1, todo.size(), material_name(material).c_str());
    progress.current = label;
    progress.current_work = table_index(material).size;
    progress.show(0, "generating", true);
    const auto set_start = std::chrono::steady_clock::now();
    try {
      GenerateProgress generate_progress;
      generate_progress.threads = request.threads;
      generate_progress.report = [&](double share) { progress.show(0.85 * share, "generating"); };
      const GeneratedSet set = generate_set(material, source, generate_progress);
      EncodeProgress encode_progress;
      encode_progress.threads = request.threads;
      encode_progress.report = [&](double share) { progress.show(0.85 + 0.15 * share, "compressing"); };
      const EncodedTable encoded = encode_set(set, encode_progress);
      const std::string path = (fs::path(request.folder) / table_file_name(material)).string();
      std::string write_error;
      if (!table_file_write(path, material, set.mate_distance, encoded.sides, write_error)) {
        std::fprintf(log, "%stables: %s\n", progress.terminal ? "\n" : "", write_error.c_str());
        return 1;
      }
      if (!folder_add(folder, path, write_error)) {
        std::fprintf(log, "%stables: %s: %s\n", progress.terminal ? "\n" : "", path.c_str(), write_error.c_str());
        return 1;
      }
    } catch (const std::exception& failure) {
      std::fprintf(log, "%stables: %s\n", progress.terminal ? "\n" : "", failure.what());
      return 1;
    }
    // Between sets, what this one read of the files, and the coder's many
    // small blocks, freed but kept by the allocator, go back to the system:
    // else a run of many sets holds more with every set.
    folder_forget_pages(folder);
    memory_return_freed();
    progress.done_work += progress.current_work;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - set_start).count();
    std::fprintf(log, "%s%s done in %s\n", progress.terminal ? "\r" : "", label, duration_text(seconds).c_str());
  }
  std::fprintf(log, "tables: %zu sets made in %s\n", todo.size(),
               duration_text(std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count()).c_str());
  return 0;
}
