#include "transfer/EntityValidators.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "common/StringUtils.h"
#include "platform/FileIo.h"

namespace korvel {

namespace {

constexpr std::size_t kMaxRecordBytes = 4096;

// What binds a record to one stored copy: replacing or rewriting the copy changes at least one.
std::string Identity(const struct stat& info) {
  std::ostringstream text;
  text << info.st_dev << ':' << info.st_ino << ':' << info.st_size << ':' << info.st_mtim.tv_sec << '.'
       << info.st_mtim.tv_nsec;
  return text.str();
}

bool IdentityOf(const std::string& path, std::string& identity) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = Identity(info);
  return true;
}

}  // namespace

std::string TEntityValidators::RangeValidator() const {
  if (!ETag.empty() && ETag.front() == '"') return ETag;
  return LastModified;
}

std::optional<std::string> CleanValidator(std::string_view text) {
  const std::string value = TrimBlanks(text);
  if (value.empty() || value.size() > kMaxValidatorLength) return std::nullopt;
  for (const char c : value) {
    if (c < 0x20 || c > 0x7e) return std::nullopt;
  }
  return value;
}

void ReadValidatorHeader(std::string_view line, TEntityValidators& validators, std::string& contentRange) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = line.substr(colon + 1);
  if (SameTextAscii(name, "etag")) {
    validators.ETag = CleanValidator(value).value_or("");
  } else if (SameTextAscii(name, "last-modified")) {
    validators.LastModified = CleanValidator(value).value_or("");
  } else if (SameTextAscii(name, "content-range")) {
    contentRange = CleanValidator(value).value_or("");
  }
}

std::string CachedValidatorsPath(const std::string& target) {
  return FolderOf(target) + ".korvel-cached." + FileNameOf(target) + ".validators";
}

std::optional<TEntityValidators> ReadCachedValidators(const std::string& target, const std::string& origin) {
  std::string identity;
  if (!IdentityOf(target, identity)) return std::nullopt;
  std::string record;
  if (!ReadWholeFile(CachedValidatorsPath(target), record) || record.size() > kMaxRecordBytes) return std::nullopt;
  std::istringstream lines(record);
  std::string recordedOrigin;
  std::string recordedIdentity;
  std::string etag;
  std::string lastModified;
  if (!std::getline(lines, recordedOrigin) || !std::getline(lines, recordedIdentity) || !std::getline(lines, etag) ||
      !std::getline(lines, lastModified)) {
    return std::nullopt;
  }
  if (recordedOrigin != origin || recordedIdentity != identity) return std::nullopt;
  // The record is a file on disk like any other: it is checked again before it goes into a header.
  TEntityValidators validators;
  validators.ETag = CleanValidator(etag).value_or("");
  validators.LastModified = CleanValidator(lastModified).value_or("");
  if (validators.Empty()) return std::nullopt;
  return validators;
}

bool WriteCachedValidators(const std::string& target, const std::string& origin, const TEntityValidators& validators) {
  RemoveCachedValidators(target);
  if (validators.Empty()) return true;
  std::string identity;
  // An origin with a line break could not be read back as one line; such a copy goes unrecorded.
  if (origin.find_first_of("\r\n") != std::string::npos || !IdentityOf(target, identity)) return false;
  const std::string record = origin + '\n' + identity + '\n' + validators.ETag + '\n' + validators.LastModified + '\n';
  return WriteFileAtomically(CachedValidatorsPath(target), record, 0644);
}

void RemoveCachedValidators(const std::string& target) { ::unlink(CachedValidatorsPath(target).c_str()); }

}  // namespace korvel
