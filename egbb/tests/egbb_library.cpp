/*
 * Opens the endgame library at run time and lets tests ask it about positions written as short
 * text. A position is parsed into nine numbers, which go to an entry point looked up by name. All
 * calls share one library and the folder it was last started on, so a load must come before the
 * probes that rely on it.
 */
#include "egbb_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>


namespace {

// White men get 2 to 6 and black men 8 to 12, so 'q' is 2 + 6 = 8. Code 0 stays free for an empty
// slot, and a king letter throws.
int engine_code(char letter) {
  int colour_offset = std::isupper(static_cast<unsigned char>(letter)) ? 0 : 6;
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'Q': return 2 + colour_offset;
    case 'R': return 3 + colour_offset;
    case 'B': return 4 + colour_offset;
    case 'N': return 5 + colour_offset;
    case 'P': return 6 + colour_offset;
  }
  throw std::invalid_argument("bad man letter");
}

}  // namespace

// Counts from a1 along the ranks: g1 is 0 * 8 + 6 = 6, a2 is 8.
int square_index(const std::string& name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

const EgbbLibrary& egbb_library() {
  // Built once, even when threads ask together; if opening throws, the next call tries again.
  static const EgbbLibrary library = [] {
    std::string path = std::string(EGBB_READY_DIR) + "egbbdll.dll";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    EgbbLibrary entries;
    entries.load = reinterpret_cast<LoadEgbb>(dlsym(handle, "load_egbb_5men"));
    entries.probe = reinterpret_cast<ProbeEgbb>(dlsym(handle, "probe_egbb_5men"));
    entries.describe = reinterpret_cast<DescribeEgbb>(dlsym(handle, "describe_egbb_5men"));
    if (!entries.load || !entries.probe || !entries.describe) throw std::runtime_error("entry point missing");
    return entries;
  }();
  return library;
}

bool egbb_load(const std::string& folder, int cache_bytes) {
  std::string text = folder;
  return egbb_library().load(text.data(), cache_bytes, 1) != 0;
}

ProbeArgs probe_args(const std::string& position) {
  std::istringstream words(position);
  std::string side, man;
  words >> side;
  ProbeArgs args;
  args.side = side == "b" ? 1 : 0;
  int slot = 0;
  while (words >> man) {
    int square = square_index(man.substr(1));
    if (man[0] == 'K') {
      args.white_king = square;
    } else if (man[0] == 'k') {
      args.black_king = square;
    } else {
      // at() throws on a fourth man besides the kings.
      args.codes.at(slot) = engine_code(man[0]);
      args.squares.at(slot) = square;
      ++slot;
    }
  }
  return args;
}

int egbb_probe(const ProbeArgs& a) {
  return egbb_library().probe(a.side, a.white_king, a.black_king, a.codes[0], a.squares[0],
                              a.codes[1], a.squares[1], a.codes[2], a.squares[2]);
}

int egbb_probe(const std::string& position) { return egbb_probe(probe_args(position)); }

std::string egbb_describe() {
  char text[256] = {};
  egbb_library().describe(text, sizeof text);
  return text;
}

FolderAnswers egbb_answers_from(const std::string& name, const std::vector<std::string>& files,
                                const std::vector<std::string>& positions) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const std::string& file : files) fs::create_symlink(file, folder / fs::path(file).filename());
  FolderAnswers answers;
  answers.loaded = egbb_load(folder.string() + "/");
  for (const std::string& position : positions) answers.values.push_back(egbb_probe(position));
  answers.text = egbb_describe();
  // Removes the links, not the tables they point to. The library stays started on the vanished
  // folder, so a later test has to load its own.
  fs::remove_all(folder);
  return answers;
}
