// One file of an application's package to fetch into the package cache.
#pragma once

#include <string>

namespace korvel {

// An install can queue tens of thousands of these, so each holds only what the package batch
// reads; the digests stay with the validity list, which checks the files afterwards.
struct TPackageFile {
  std::string ServerPath;  // folder and file name, relative to the server address
  std::string Target;      // the file in the package cache
  std::string FileName;    // for progress texts
  std::string Size;        // listed bytes, decimal text
};

}  // namespace korvel
