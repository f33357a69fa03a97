// Copying a package file only after it proved to be what its list entry promises.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

class TValidityData;

enum class TCheckedCopy : std::uint8_t { Copied, Damaged, Failed };

// Opens the package once, checks its size against the entry's listed Size (when the list gives
// one) and its MD5 (and SHA-256, when listed, from the same read) against the entry's digests,
// then copies that same open file into `target`,
// created exclusively with the given bits (a file of that name left by an earlier crash of ours
// is replaced). What is copied is therefore exactly what was checked, even if the package is
// swapped on disk meanwhile. Damaged: the package is of another size or digest (nothing is
// written); Failed: `error` holds the system's reason (a missing package among them) and no
// target is left behind.
// Nothing is flushed: callers flush the file system once for many files.
TCheckedCopy CopyCheckedPackage(const std::string& package, const TValidityData& entry,
                                const std::string& target, mode_t mode, int& error);

struct TCheckedCopyJob {
  std::string Package;
  const TValidityData* Entry = nullptr;
  std::string Target;
  mode_t Mode = 0;
  TCheckedCopy Outcome = TCheckedCopy::Failed;  // answers
  int Error = 0;
};

// CopyCheckedPackage for each job, with the packages of all of them read side by side for
// their checks.
void CopyCheckedPackages(std::vector<TCheckedCopyJob>& jobs);

// Makes `target` a second name of `source` (a hard link, costing no copy, which is enough for
// a file that is later replaced by a rename rather than written into) or, where the file
// system refuses that, a plain copy with the same bits; a file already at `target` is
// replaced. Nothing is flushed. False with errno set on failure.
bool LinkOrCopyFile(const std::string& source, const std::string& target);

// The bits a file gets in place of `existingMode` (its permission bits when it exists, -1 when
// it does not): an existing file keeps its bits, a new one gets those of the entry's Mode, or
// the program/plain-file default judged from the package's content, less `umask`.
mode_t PlacedFileMode(const TValidityData& entry, const std::string& package, long existingMode,
                      mode_t umask);

// The name our staged copy of a file gets beside it, fixed per file name so that a journal
// can find it again after a crash and so that long names stay within the name limit.
std::string StagedCopyName(const std::string& fileName);

}  // namespace korvel
