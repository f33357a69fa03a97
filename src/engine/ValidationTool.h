// Comparing the files of an installation or of the package cache with their list entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/TValidityData.h"

namespace korvel {

class TFileCheck;
class TValidityCheck;

// Outcome of comparing one file with its list entry.
enum TFileCompare : std::uint8_t { fcMatch = 0, fcMissing = 1, fcWrong = 2 };

// root + entry.InstallPath + entry.FileName: where the entry lives below a folder.
std::string InstalledFilePath(const std::string& root, const TValidityData& entry);

using TValidityEntries = std::vector<std::shared_ptr<TValidityData>>;

// Hashes the installed files of entries[first, last) below root, side by side, and fills
// checks[i] (FileName, LocalFilePath, trimmed ExpectedMD5, FoundMD5 — empty for a missing file)
// and outcomes[i] for each. Size is not consulted.
void CheckInstalledFiles(const TValidityEntries& entries, std::size_t first, std::size_t last,
                         const std::string& root, std::vector<std::unique_ptr<TFileCheck>>& checks,
                         std::vector<TFileCompare>& outcomes);

// Compares the entry's file below folder by MD5: its package file when downloadedForm, else its
// installed file. Enough to decide what to fetch: every file is checked with all its digests
// again before it goes into an installation.
TFileCompare CompareFileMD5(const TValidityData& entry, const std::string& folder, bool downloadedForm);
// CompareFileMD5 for entries[first, last), side by side, into outcomes[i].
void CompareFilesMD5(const TValidityEntries& entries, std::size_t first, std::size_t last,
                     const std::string& folder, bool downloadedForm,
                     std::vector<TFileCompare>& outcomes);
// The same comparison by SHA-256 too when the entry lists one, for a file that is handed on
// without another check (the client's own program, which the file swapper copies).
TFileCompare CompareFileDigests(const TValidityData& entry, const std::string& folder, bool downloadedForm);

enum class TListLoad : std::uint8_t { Loaded, Unreadable, Unsafe };

// Loads a validity list that came from a server and refuses it whole when any entry could
// point outside the folder it is meant for (see AllEntriesSafe), or when two entries name the
// same file. A loaded list has its
// InstallPath and ServerPath written with '/' and its digests trimmed, so every path built from
// it stays inside its folder on this platform. An unsafe list leaves `list` empty.
TListLoad LoadCheckedValidityList(const std::string& path, TValidityCheck& list);

}  // namespace korvel
