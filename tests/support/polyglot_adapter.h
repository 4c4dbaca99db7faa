#pragma once

// Debian's polyglot adapter between a test that speaks xboard and the real
// engine: where the adapter is, its ini file, how to start it, and the words
// that mark a fault.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string find_polyglot() {
  for (const char* candidate : {"/usr/games/polyglot", "/usr/bin/polyglot", "/usr/local/bin/polyglot"})
    if (std::filesystem::exists(candidate)) return candidate;
  return "";
}

// What polyglot must never say about the engine or a move.
inline bool reports_a_fault(const std::string& line) {
  for (const char* word : {"Illegal", "illegal", "Error", "error", "tellusererror"})
    if (line.find(word) != std::string::npos) return true;
  return false;
}

// The ini file: the engine under test, started in the folder; both sides of
// the talk logged to log; no book, no resigning.
inline void write_polyglot_ini(const std::filesystem::path& folder, const std::string& ini,
                               const std::string& log) {
  std::ofstream out(ini);
  out << "[PolyGlot]\n"
      << "EngineDir = " << folder.string() << "\n"
      << "EngineCommand = " << VORN_BINARY << "\n"
      << "Log = true\n"
      << "LogFile = " << log << "\n"
      << "Book = false\n"
      << "Resign = false\n"
      << "[Engine]\n"
      << "Hash = 16\n";
}

// Arguments for /bin/sh that run the adapter inside the folder, where it
// writes its own files.
inline std::vector<std::string> polyglot_in_folder(const std::string& polyglot,
                                                   const std::filesystem::path& folder,
                                                   const std::string& ini) {
  return {"-c", "cd '" + folder.string() + "' && exec '" + polyglot + "' '" + ini + "'"};
}
