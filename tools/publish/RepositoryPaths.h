// Where the files a catalogue or a validity list names lie in a repository on disk, found the
// way the client finds them on the server, so that the tool signs and checks exactly the files
// clients will fetch, whoever wrote the catalogue.
#pragma once

#include <optional>
#include <string>

namespace korvel {

// The folder of a version relative to the repository, '/'-terminated (empty for the
// repository's own folder): the location completed as the client completes it, '\' read as
// '/'. nullopt for a location that could lead out of the repository.
std::optional<std::string> VersionFolderInRepository(const std::string& serverLocation);

// A file relative to the repository from its server path (a change log; a file entry's
// ServerPath followed by its FileName), '\' read as '/'. nullopt for an empty path, one that
// names a folder, or one that could lead out of the repository.
std::optional<std::string> FileInRepository(const std::string& serverPath);

}  // namespace korvel
