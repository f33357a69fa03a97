#include "transfer/TResumablePart.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/FileIo.h"
#include "transfer/EntityValidators.h"

namespace korvel {

namespace {

constexpr std::string_view kPrefix = ".korvel-resume.";
constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kValidatorSuffix = ".validator";

}  // namespace

bool TooOldToResume(const struct stat& info) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - info.st_mtim.tv_sec > kResumablePartMaxAgeSeconds;
}

bool IsResumablePartName(const std::string& name) {
  return name.size() > kPrefix.size() + kPartSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kPartSuffix);
}

std::string ResumableValidatorNameOf(const std::string& partName) {
  return partName.substr(0, partName.size() - kPartSuffix.size()) + std::string(kValidatorSuffix);
}

TResumablePart::~TResumablePart() { Close(); }

bool TResumablePart::Open(const std::string& target, std::uint64_t maxBytes) {
  const std::string name = FileNameOf(target);
  const std::string longestName = std::string(kPrefix) + name + std::string(kValidatorSuffix);
  if (name.empty() || longestName.size() > NAME_MAX) return false;
  const std::string path = FolderOf(target) + std::string(kPrefix) + name + std::string(kPartSuffix);
  // A sweep may remove the name between our open and our lock: then open again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat opened {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || opened.st_nlink != 1) {
      ::close(fd);
      return false;
    }
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
      ::close(fd);
      continue;
    }
    m_fd = fd;
    m_path = path;
    std::string recorded;
    if (ReadWholeFile(ValidatorPath(), recorded) && recorded.size() <= kMaxValidatorLength + 1) {
      m_validator = CleanValidator(recorded).value_or("");
    }
    const auto size = static_cast<std::uint64_t>(opened.st_size);
    if (m_validator.empty() || size > maxBytes || TooOldToResume(opened)) {
      if (!Restart("")) {
        Close();
        return false;
      }
      return true;
    }
    m_size = size;
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
      Close();
      return false;
    }
    return true;
  }
  return false;
}

bool TResumablePart::Restart(const std::string& validator) {
  // The old validator goes before the bytes do, so that a crash in between never pairs the new
  // bytes with the old validator.
  ::unlink(ValidatorPath().c_str());
  m_validator.clear();
  m_size = 0;
  if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) return false;
  if (validator.empty()) return true;
  // Not flushed: a validator lost in a crash only means starting that file afresh, and a part
  // joined wrongly is refused by the digest check, so one flush per downloaded file buys nothing.
  if (!ReplaceFileUnflushed(ValidatorPath(), validator, 0644)) return false;
  m_validator = validator;
  return true;
}

bool TResumablePart::CommitTo(const std::string& target) {
  ::unlink(ValidatorPath().c_str());
  if (::rename(m_path.c_str(), target.c_str()) != 0) return false;
  m_path.clear();
  return true;
}

void TResumablePart::Discard() {
  if (m_path.empty()) return;
  ::unlink(ValidatorPath().c_str());
  ::unlink(m_path.c_str());
  m_path.clear();
}

bool TResumablePart::Close() {
  if (m_fd < 0) return true;
  const bool closed = ::close(m_fd) == 0;
  m_fd = -1;
  return closed;
}

std::string TResumablePart::ValidatorPath() const {
  return FolderOf(m_path) + ResumableValidatorNameOf(FileNameOf(m_path));
}

}  // namespace korvel
