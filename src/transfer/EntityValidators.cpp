#include "transfer/EntityValidators.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "common/StringUtils.h"
#include "platform/FileIo.h"

namespace korvel {

namespace {

constexpr std::size_t kMaxRecordBytes = 4096;

// What binds a record to one stored copy: replacing or rewriting the copy changes at least one.
std::string Identity(const struct stat& info) {
  std::ostringstream text;
  text << info.st_dev << ':' << info.st_ino << ':' << info.st_size << ':' << info.st_mtim.tv_sec
       << '.' << info.st_mtim.tv_nsec;
  return text.str();
}

bool IdentityOf(const std::string& path, std::string& identity) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = Identity(info);
  return true;
}

// 1..12 for an English month abbreviation, 0 otherwise; the server's dates are never localised.
int MonthNumber(const char* name) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int index = 0; index < 12; ++index) {
    if (SameTextAscii(name, kMonths[index])) return index + 1;
  }
  return 0;
}

}  // namespace

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  const std::string value = TrimBlanks(text);
  const int length = static_cast<int>(value.size());
  int day = 0;
  int year = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  char month[4] = {};
  // %n counts what a form consumed: the whole text must be that form, nothing after it. It is
  // read once sscanf has returned.
  int used = -1;
  auto whole = [&](int scanned) { return scanned == 6 && used == length; };
  // Digits and ASCII letters only: sscanf reads them alike in every locale, unlike strptime.
  bool parsed = whole(std::sscanf(value.c_str(), "%*[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n",
                                  &day, month, &year, &hour, &minute, &second, &used));
  if (!parsed) {
    used = -1;
    parsed = whole(std::sscanf(value.c_str(), "%*[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n",
                               &day, month, &year, &hour, &minute, &second, &used));
    if (parsed) year += year < 70 ? 2000 : 1900;
  }
  if (!parsed) {
    used = -1;
    parsed = whole(std::sscanf(value.c_str(), "%*[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", month,
                               &day, &hour, &minute, &second, &year, &used));
  }
  const int monthNumber = MonthNumber(month);
  if (!parsed || monthNumber == 0 || day < 1 || day > 31 || year < 1970 || hour > 23 ||
      minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = monthNumber - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return ::timegm(&parts);
}

bool TEntityValidators::SafeToKeep() const {
  const std::optional<std::time_t> modified = ParseHttpDate(LastModified);
  const std::optional<std::time_t> sent = ParseHttpDate(Date);
  return modified && sent && *modified <= *sent - kValidatorSafetySeconds;
}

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

void ReadValidatorHeader(std::string_view line, TEntityValidators& validators,
                         std::string& contentRange) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = line.substr(colon + 1);
  if (SameTextAscii(name, "etag")) {
    validators.ETag = CleanValidator(value).value_or("");
  } else if (SameTextAscii(name, "last-modified")) {
    validators.LastModified = CleanValidator(value).value_or("");
  } else if (SameTextAscii(name, "date")) {
    validators.Date = CleanValidator(value).value_or("");
  } else if (SameTextAscii(name, "content-range")) {
    contentRange = CleanValidator(value).value_or("");
  }
}

std::string CachedValidatorsPath(const std::string& target) {
  return FolderOf(target) + ".korvel-cached." + FileNameOf(target) + ".validators";
}

std::optional<TEntityValidators> ReadCachedValidators(const std::string& target,
                                                      const std::string& origin) {
  std::string identity;
  if (!IdentityOf(target, identity)) return std::nullopt;
  std::string record;
  if (!ReadWholeFile(CachedValidatorsPath(target), record) || record.size() > kMaxRecordBytes)
    return std::nullopt;
  std::istringstream lines(record);
  std::string recordedOrigin;
  std::string recordedIdentity;
  std::string etag;
  std::string lastModified;
  std::string date;
  if (!std::getline(lines, recordedOrigin) || !std::getline(lines, recordedIdentity) ||
      !std::getline(lines, etag) || !std::getline(lines, lastModified) ||
      !std::getline(lines, date)) {
    return std::nullopt;
  }
  if (recordedOrigin != origin || recordedIdentity != identity) return std::nullopt;
  // The record is a file on disk like any other: it is checked again before it goes into a header.
  TEntityValidators validators;
  validators.ETag = CleanValidator(etag).value_or("");
  validators.LastModified = CleanValidator(lastModified).value_or("");
  validators.Date = CleanValidator(date).value_or("");
  // Records written before validators were judged may hold ones that cannot tell a change.
  if (validators.Empty() || !validators.SafeToKeep()) return std::nullopt;
  return validators;
}

bool WriteCachedValidators(const std::string& target, const std::string& origin,
                           const TEntityValidators& validators) {
  RemoveCachedValidators(target);
  if (validators.Empty() || !validators.SafeToKeep()) return true;
  std::string identity;
  // An origin with a line break could not be read back as one line; such a copy goes unrecorded.
  if (origin.find_first_of("\r\n") != std::string::npos || !IdentityOf(target, identity))
    return false;
  const std::string record = origin + '\n' + identity + '\n' + validators.ETag + '\n' +
                             validators.LastModified + '\n' + validators.Date + '\n';
  return WriteFileAtomically(CachedValidatorsPath(target), record, 0644);
}

void RemoveCachedValidators(const std::string& target) {
  ::unlink(CachedValidatorsPath(target).c_str());
}

}  // namespace korvel
