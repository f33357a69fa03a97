/*
 * Turns list entries into paths, hashes the files there and sorts each into match, missing or
 * wrong; it also loads the lists that supply those entries. The batch functions hash a half-open
 * range in one call and then write results at the entries' own indices, so callers must size the
 * result vectors beforehand. Loading normalises separators and trims MD5 values, which the path
 * building and the comparisons then build on. A list that is refused as unsafe is emptied.
 */
#include "engine/ValidationTool.h"

#include "catalogue/SafePaths.h"
#include "catalogue/TFileCheck.h"
#include "catalogue/TValidityCheck.h"
#include "catalogue/TValidityData.h"
#include "common/StringUtils.h"
#include "engine/HashCalculator.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace korvel {

std::string InstalledFilePath(const std::string& root, const TValidityData& entry) {
  return root + entry.InstallPath + entry.FileName;
}

namespace {

// An absent digest means the file was not present, which is kept apart from a file that is there
// with other content.
TFileCompare Compared(const std::optional<std::string>& digest, const std::string& listed) {
  if (!digest) return fcMissing;
  return SameDigest(*digest, listed) ? fcMatch : fcWrong;
}

// The package cache and an installation place the same entry differently; this is the one point
// where the comparisons choose between them.
std::string EntryPath(const TValidityData& entry, const std::string& folder, bool downloadedForm) {
  return downloadedForm ? CachedFilePath(folder, entry) : InstalledFilePath(folder, entry);
}

// The files of entries[first, last) below folder, into paths, and the MD5 of each one present,
// hashed side by side.
std::vector<std::optional<std::string>> DigestsOfRun(const TValidityEntries& entries,
                                                     std::size_t first, std::size_t last,
                                                     const std::string& folder, bool downloadedForm,
                                                     std::vector<std::string>& paths) {
  paths.clear();
  paths.reserve(last - first);
  for (std::size_t i = first; i < last; ++i)
    paths.push_back(EntryPath(*entries[i], folder, downloadedForm));
  return GetPresentFilesMD5(paths);
}

}  // namespace

void CheckInstalledFiles(const TValidityEntries& entries, std::size_t first, std::size_t last,
                         const std::string& root, std::vector<std::unique_ptr<TFileCheck>>& checks,
                         std::vector<TFileCompare>& outcomes) {
  std::vector<std::string> paths;
  const std::vector<std::optional<std::string>> digests =
      DigestsOfRun(entries, first, last, root, false, paths);
  // Results use the list index, paths and digests the offset in the run: for the run [100, 104),
  // entry 102 fills checks[102] from paths[2] and digests[2].
  for (std::size_t i = first; i < last; ++i) {
    const TValidityData& entry = *entries[i];
    checks[i] = std::make_unique<TFileCheck>();
    TFileCheck& check = *checks[i];
    check.FileName = entry.FileName;
    // The path can be moved out because hashing is already done and each element is used once.
    check.LocalFilePath = std::move(paths[i - first]);
    check.ExpectedMD5 = TrimBlanks(entry.MD5);
    const std::optional<std::string>& digest = digests[i - first];
    check.FoundMD5 = digest ? TrimBlanks(*digest) : std::string();
    outcomes[i] = Compared(digest, check.ExpectedMD5);
  }
}

TFileCompare CompareFileMD5(const TValidityData& entry, const std::string& folder,
                            bool downloadedForm) {
  return Compared(GetPresentFileMD5(EntryPath(entry, folder, downloadedForm)), entry.MD5);
}

void CompareFilesMD5(const TValidityEntries& entries, std::size_t first, std::size_t last,
                     const std::string& folder, bool downloadedForm,
                     std::vector<TFileCompare>& outcomes) {
  std::vector<std::string> paths;
  const std::vector<std::optional<std::string>> digests =
      DigestsOfRun(entries, first, last, folder, downloadedForm, paths);
  for (std::size_t i = first; i < last; ++i)
    outcomes[i] = Compared(digests[i - first], entries[i]->MD5);
}

TFileCompare CompareFileDigests(const TValidityData& entry, const std::string& folder,
                                bool downloadedForm) {
  // An entry without a SHA-256 can be judged by its MD5 alone.
  if (entry.SHA256.empty()) return CompareFileMD5(entry, folder, downloadedForm);
  const std::string path = EntryPath(entry, folder, downloadedForm);
  // Three results in one value: no value for a file that is not present, true when the digests
  // agree, false when they do not.
  const std::optional<bool> same = PresentFileHasDigests(path, entry.MD5, entry.SHA256);
  return !same ? fcMissing : (*same ? fcMatch : fcWrong);
}

namespace {

// Where an entry lands below its folder, with empty and "." components dropped: "a//b", "./a/b"
// and "a/./b" are one file on disk however the list spells it.
std::string LandingPath(const TValidityData& entry) {
  // An empty root leaves the path relative, so the comparison does not depend on where the
  // installation is.
  const std::string joined = InstalledFilePath("", entry);
  std::string landing;
  landing.reserve(joined.size());
  std::size_t start = 0;
  while (start < joined.size()) {
    // The last component has no slash after it; the limit turns "not found" into the end of the
    // text. "./a//b" yields ".", "a", "" and "b", of which "a" and "b" are kept, giving "a/b".
    const std::size_t slash = std::min(joined.find('/', start), joined.size());
    const std::string_view part(joined.data() + start, slash - start);
    if (!part.empty() && part != ".") {
      if (!landing.empty()) landing += '/';
      landing += part;
    }
    start = slash + 1;
  }
  return landing;
}

// Two entries for one file would be copied side by side into the same staged name, and which
// of their contents ended up installed would be left to chance.
bool NamesEveryFileOnce(const TValidityCheck& list) {
  std::unordered_set<std::string> seen;
  seen.reserve(list.ValidityData.size());
  for (const auto& entry : list.ValidityData) {
    // insert reports false in second when the path is already in the set, so the first duplicate
    // ends the search.
    if (!seen.insert(LandingPath(*entry)).second) return false;
  }
  return true;
}

}  // namespace

TListLoad LoadCheckedValidityList(const std::string& path, TValidityCheck& list) {
  if (!list.LoadAppValidityData(path)) return TListLoad::Unreadable;
  if (!AllEntriesSafe(list)) {
    // Emptied so that a caller still holding the list has no entries to act on.
    list.ValidityData.clear();
    return TListLoad::Unsafe;
  }
  // In place: tens of thousands of entries are not copied for the few that change.
  for (auto& entry : list.ValidityData) {
    // Must come before NamesEveryFileOnce: LandingPath splits only at '/', so one file spelled
    // with different separators would otherwise count as two.
    NormaliseSeparatorsInPlace(entry->InstallPath);
    NormaliseSeparatorsInPlace(entry->ServerPath);
    // A view avoids building a string for each entry; the text is rewritten only if trimming
    // shortened it.
    const std::string_view md5 = TrimBlanksView(entry->MD5);
    if (md5.size() != entry->MD5.size()) entry->MD5 = std::string(md5);
  }
  if (!NamesEveryFileOnce(list)) {
    list.ValidityData.clear();
    return TListLoad::Unsafe;
  }
  return TListLoad::Loaded;
}

}  // namespace korvel
