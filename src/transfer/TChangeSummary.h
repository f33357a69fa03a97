// What an install or update changes in an installation folder, file by file, and what it
// downloads for it: told to a script after the run, or instead of the run by a dry run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

struct TChangeSummary {
  // Paths relative to the installation folder.
  std::vector<std::string> Added;     // no file there yet
  std::vector<std::string> Replaced;  // a file there with other content
  std::vector<std::string> Removed;   // listed by the installed version, not by the new one
  // Package files not in the download cache, and their listed bytes.
  std::uint64_t DownloadFiles = 0;
  std::uint64_t DownloadBytes = 0;
};

}  // namespace korvel
