/*
 * Checks how paths written in a catalogue become paths relative to the repository: backslashes
 * turn into slashes, and whatever is absolute or climbs out is refused with nullopt. Folders come
 * back with a trailing slash, files without one.
 */
#include "publish/RepositoryPaths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvel {
namespace {

TEST(RepositoryPaths, VersionFolderIsTheLocationAsTheClientCompletesIt) {
  const struct {
    const char* location;
    // An empty string is a valid result here and differs from nullopt. "A/../../B/" is refused
    // because its second ".." climbs above the repository.
    std::optional<std::string> folder;
  } cases[] = {
      {"A\\1.0", "A/1.0/"},
      {"A\\1.0\\", "A/1.0/"},
      {"A/1.0", "A/1.0/"},
      {"A/1.0/", "A/1.0/"},
      {"Tool\\sub/1.0", "Tool/sub/1.0/"},
      {"", ""},  // the repository's own folder, as the client reads an empty location
      {"..\\B", std::nullopt},
      {"A/../../B/", std::nullopt},
      {"\\A\\1.0", std::nullopt},
      {"/srv/A", std::nullopt},
      {"C:\\A\\1.0", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionFolderInRepository(c.location), c.folder) << c.location;
  }
}

TEST(RepositoryPaths, FileMustNameAFileInsideTheRepository) {
  const struct {
    const char* serverPath;
    std::optional<std::string> file;
  } cases[] = {
      {"A\\1.0\\extras\\changes.txt", "A/1.0/extras/changes.txt"},
      {"changes.txt", "changes.txt"},
      {"", std::nullopt},
      {"A\\1.0\\", std::nullopt},
      {"..\\changes.txt", std::nullopt},
      {"/etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileInRepository(c.serverPath), c.file) << c.serverPath;
  }
}

}  // namespace
}  // namespace korvel
