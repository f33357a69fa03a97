// The checks of a validity list that has just been downloaded, before any of its entries is read.
#pragma once

#include <string>

namespace korvel {

class TCredentials;
class TValidityData;

// Empty when the list at localList may be read; otherwise the refusal message naming the
// server and the reason. listed is the list as the catalogue gives it: ServerPath, and the
// SHA-256 and Size the catalogue pins for it, each checked when present. With trusted keys
// configured, the signature fetched from ServerPath + ".sig" on the server of credentials must
// be valid over the list's bytes (the fetched signature is removed again), and a list the
// catalogue does not pin must name appName and version as its owner: a genuine list of another
// version or application is refused. Blocks the calling worker thread for the signature's
// download.
// Whether the file at path has the Size and SHA-256 that listed gives (each when given); false
// when it cannot be read.
bool MatchesListedSizeAndSha256(const std::string& path, const TValidityData& listed);

std::string CheckValidityList(const TCredentials& credentials, const TValidityData& listed,
                              const std::string& appName, const std::string& version,
                              const std::string& localList);

}  // namespace korvel
