// What a publisher says about one version to add to an update repository.
#pragma once

#include <string>

namespace korvel {

struct TPublishRequest {
  std::string AppName;       // catalogue name of the application
  std::string Version;       // dotted version number, also the folder name on the server
  std::string FromFolder;    // the version's installed files, as they must land on a workstation
  std::string Process;       // main executable file name(s), comma separated
  std::string Description;   // display text; the catalogue falls back to the name
  std::string ChangesFile;   // change-log document to publish with the version
  std::string SetupFile;     // setup program, for applications installed by running a setup
  std::string IconFile;      // icon shown beside the application
  std::string InstallFrom;   // oldest installed version that may be updated file by file
  std::string VersionName;   // display name of the version
  std::string ReleaseDate;   // shown as written
};

}  // namespace korvel
