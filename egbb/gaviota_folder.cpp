/*
 * Counts table files by their compression suffix in a folder and its direct subfolders, then
 * settles on one scheme for all of them. The counts of each folder are kept from the first pass,
 * so the last one can list the folders that hold the chosen scheme without reading the disk again.
 * A filesystem error ends a scan quietly, and what was counted before it still counts.
 */
#include "gaviota_folder.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int SCHEME_COUNT = 5;
constexpr std::array<std::string_view, SCHEME_COUNT> SUFFIX = {".gtb", ".gtb.cp1", ".gtb.cp2",
                                                               ".gtb.cp3", ".gtb.cp4"};

int scheme_of(std::string_view name) {
  for (int scheme = 0; scheme < SCHEME_COUNT; ++scheme)
    if (name.size() > SUFFIX[scheme].size() && name.ends_with(SUFFIX[scheme])) return scheme;
  return -1;
}

using Counts = std::array<int, SCHEME_COUNT>;

Counts count_files(const fs::path& folder) {
  Counts counts{};
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    // With its own error code, an entry whose type cannot be read is skipped without ending the
    // scan.
    if (!it->is_regular_file(type_error)) continue;  // follows links
    int scheme = scheme_of(it->path().filename().native());
    if (scheme >= 0) ++counts[scheme];
  }
  return counts;
}

}  // namespace

GaviotaFiles find_gaviota_files(const std::string& folder) {
  std::vector<std::pair<fs::path, Counts>> found;
  std::error_code error;
  fs::path top(folder);
  if (folder.empty() || !fs::is_directory(top, error)) return {};
  found.emplace_back(top, count_files(top));
  for (fs::directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    if (it->is_directory(type_error)) found.emplace_back(it->path(), count_files(it->path()));
  }

  Counts total{};
  for (const auto& [path, counts] : found)
    for (int scheme = 0; scheme < SCHEME_COUNT; ++scheme) total[scheme] += counts[scheme];
  GaviotaFiles result;
  // Totals of 3, 0, 0, 5, 5 pick scheme 3, then 4 on the tie; the test for more than 0 keeps an
  // empty scheme from winning.
  for (int scheme = 0; scheme < SCHEME_COUNT; ++scheme)
    if (total[scheme] > 0 && total[scheme] >= result.file_count) {
      result.scheme = scheme;
      result.file_count = total[scheme];
    }
  if (result.file_count == 0) return {};
  for (const auto& [path, counts] : found)
    if (counts[result.scheme] > 0) result.paths.push_back(path.string());
  return result;
}
