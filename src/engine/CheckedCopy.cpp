/*
 * Checks packages against their list entries and copies those that match. Each package is opened
 * once: its size is compared first, then the digests of the whole batch are computed together, and
 * the copy reads the same descriptor that was checked. A single package goes through as a batch of
 * one. Separate helpers give a file a second name by link or copy, and work out the bits and
 * staged name of a placed file.
 */
#include "engine/CheckedCopy.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/TValidityData.h"
#include "common/StringUtils.h"
#include "common/WholeNumber.h"
#include "engine/DescriptorDigests.h"
#include "engine/FileModes.h"
#include "engine/HashCalculator.h"
#include "platform/FileIo.h"

namespace korvel {
namespace {

// The listed size, or -1 when the list gives none that can be read.
long long ListedSize(const std::string& text) {
  return WholeNumber<long long>(TrimBlanks(text)).value_or(-1);
}

// The file starts with 0600 and gets its final bits through fchmod, which the process umask does
// not cut as it would the mode given to open.
int CreateTarget(const std::string& target, mode_t mode) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(target.c_str(), flags, 0600);
  // O_EXCL refuses an existing name, symbolic links included; the leftover is unlinked and
  // creation tried once more.
  if (fd < 0 && errno == EEXIST && ::unlink(target.c_str()) == 0) fd = ::open(target.c_str(), flags, 0600);
  if (fd >= 0 && ::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(target.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

// Copies the checked package into a new target; no target is left behind on failure.
TCheckedCopy CopyOpenPackage(int source, const std::string& target, mode_t mode, int& error) {
  const int output = CreateTarget(target, mode);
  if (output < 0) {
    error = errno;
    return TCheckedCopy::Failed;
  }
  bool ok = CopyFileData(source, output);
  if (!ok) error = errno;
  // Closing may report a write error that came late, so it counts as a failed copy; an earlier
  // error is kept.
  if (::close(output) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(target.c_str());
    return TCheckedCopy::Failed;
  }
  return TCheckedCopy::Copied;
}

}  // namespace

TCheckedCopy CopyCheckedPackage(const std::string& package, const TValidityData& entry,
                                const std::string& target, mode_t mode, int& error) {
  std::vector<TCheckedCopyJob> jobs{{package, &entry, target, mode}};
  CopyCheckedPackages(jobs);
  error = jobs.front().Error;
  return jobs.front().Outcome;
}

void CopyCheckedPackages(std::vector<TCheckedCopyJob>& jobs) {
  std::vector<TDigestRequest> requests;
  // opened[k] belongs to requests[k], and its pointers lead into jobs, which must not grow or
  // shrink meanwhile.
  std::vector<TCheckedCopyJob*> opened;
  requests.reserve(jobs.size());
  opened.reserve(jobs.size());
  for (TCheckedCopyJob& job : jobs) {
    job.Error = 0;
    job.Outcome = TCheckedCopy::Failed;
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test below then
    // refuses.
    const int source = ::open(job.Package.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) {
      job.Error = errno;
      continue;
    }
    struct stat info {};
    const long long listed = ListedSize(job.Entry->Size);
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode) ||
        (listed >= 0 && info.st_size != listed)) {
      ::close(source);
      job.Outcome = TCheckedCopy::Damaged;
      continue;
    }
    requests.push_back({source, !job.Entry->SHA256.empty()});
    opened.push_back(&job);
  }
  const std::vector<TDigestResult> digests = DigestDescriptors(requests);
  for (std::size_t k = 0; k < opened.size(); ++k) {
    const int source = requests[k].Fd;
    TCheckedCopyJob& job = *opened[k];
    if (!HasDigests(digests[k], job.Entry->MD5, job.Entry->SHA256)) {
      ::close(source);
      job.Outcome = TCheckedCopy::Damaged;
      continue;
    }
    job.Outcome = CopyOpenPackage(source, job.Target, job.Mode, job.Error);
    ::close(source);
  }
}

bool LinkOrCopyFile(const std::string& source, const std::string& target) {
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) return false;
  if (::link(source.c_str(), target.c_str()) == 0) return true;
  const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (input < 0) return false;
  struct stat info {};
  if (::fstat(input, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(input);
    // A successful fstat sets no errno, so the caller's reason is set here.
    errno = EINVAL;
    return false;
  }
  // The mask drops the file type bits: 0100755 becomes 0755.
  const int output = CreateTarget(target, info.st_mode & 07777);
  bool ok = output >= 0 && CopyFileData(input, output);
  const int error = errno;
  if (output >= 0 && ::close(output) != 0) ok = false;
  ::close(input);
  if (!ok) {
    ::unlink(target.c_str());
    errno = error;
  }
  return ok;
}

mode_t PlacedFileMode(const TValidityData& entry, const std::string& package, long existingMode,
                      mode_t umask) {
  if (existingMode >= 0) return static_cast<mode_t>(existingMode) & 07777;
  return NewFileMode(entry.Mode, package, umask);
}

std::string StagedCopyName(const std::string& fileName) {
  // Eight characters of prefix, 16 of digest and 4 of suffix make 28, however long fileName is.
  return ".korvel-" + GetBufferMD5(fileName.data(), fileName.size()).substr(0, 16) + ".new";
}

}  // namespace korvel
