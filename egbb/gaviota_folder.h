#pragma once

#include <string>
#include <vector>

// Where the tablebase files of a folder are and how they are compressed.
// The probe reads one compression scheme at a time.
struct GaviotaFiles {
  int scheme = 0;                    // the probe's scheme number: 0 plain, 1..4 compressed
  int file_count = 0;                // files of that scheme found; 0 when none
  std::vector<std::string> paths;    // the folders that hold them
};

// Looks in the folder and in the folders directly inside it (so both a
// prepared folder of links and the installed tree of one folder per scheme
// work). The scheme with the most files wins; on a tie the higher number,
// the best compressed, wins.
GaviotaFiles find_gaviota_files(const std::string& folder);
