#pragma once

// Reading the engine's output lines in the protocol tests.

#include <set>
#include <sstream>
#include <string>
#include <vector>

// The twenty legal first moves of White.
inline const std::set<std::string> START_MOVES = {
    "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
    "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

inline bool starts_with(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

inline std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The word after `key` in a line, or "".
inline std::string field(const std::string& line, const std::string& key) {
  const std::vector<std::string> words = words_of(line);
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == key) return words[i + 1];
  return "";
}

// The lines that must repeat exactly: everything but the clock figures and
// the lines that the clock brings (once a second, after the first second).
inline std::vector<std::string> without_times(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (starts_with(line, "info time ") || starts_with(line, "info hashfull ") ||
        starts_with(line, "info currmove "))
      continue;
    std::vector<std::string> words = words_of(line);
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
      if ((words[i] == "time" || words[i] == "nps") && i + 1 < words.size()) {
        ++i;
        continue;
      }
      text += words[i] + " ";
    }
    kept.push_back(text);
  }
  return kept;
}
