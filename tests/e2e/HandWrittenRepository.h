// Repositories in the catalogue format as other tools write them, not KorvelPublish: backslash
// locations without a trailing separator, backslash server and install paths.
//
// Kept in a header: the e2e executable is built from the *_test.cpp files of this folder.
#pragma once

#include <filesystem>
#include <string>

#include "engine/HashCalculator.h"
#include "support/TestEnvironment.h"

namespace korvel::e2e {

// Places the files of `from` below "<app>/<version>/files" in the repository and lists them in
// the version's validity list. Returns the version's location as the catalogue gives it.
inline std::string WriteHandWrittenVersion(const std::filesystem::path& repository,
                                           const std::string& app, const std::string& version,
                                           const std::filesystem::path& from) {
  namespace fs = std::filesystem;
  const std::string location = app + "\\" + version;
  std::string entries;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), from);
    std::string installPath = relative.parent_path().string();
    if (!installPath.empty()) installPath += "\\";
    const fs::path served = repository / app / version / "files" / relative;
    fs::create_directories(served.parent_path());
    fs::copy_file(entry.path(), served, fs::copy_options::overwrite_existing);
    entries += "    <File Name=\"" + relative.filename().string() + "\">\n      <ServerPath>" +
               location + "\\files\\" + installPath + "</ServerPath>\n      <InstallPath>" +
               installPath + "</InstallPath>\n      <MD5>" + GetFileMD5(entry.path().string()) +
               "</MD5>\n      <Size>" + std::to_string(fs::file_size(entry.path())) +
               "</Size>\n    </File>\n";
  }
  test::WriteTextFile(
      repository / app / version / "ValidityCheck.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ValidityCheck>\n  <Application>\n"
      "    <AppName>" +
          app + "</AppName>\n    <Version>" + version +
          "</Version>\n  </Application>\n  <ValidityData>\n" + entries +
          "  </ValidityData>\n</ValidityCheck>\n");
  return location;
}

// A catalogue that lists one version of app, at the location WriteHandWrittenVersion gave it.
inline std::string HandWrittenCatalogue(const std::string& app, const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvelApps>\n  <Application>\n    "
         "<AppName>" +
         app + "</AppName>\n    <Versions>\n      <Version value=\"" + version +
         "\">\n        <ServerLocation>" + app + "\\" + version +
         "</ServerLocation>\n        <Availability>True</Availability>\n      </Version>\n"
         "    </Versions>\n  </Application>\n</KorvelApps>\n";
}

}  // namespace korvel::e2e
