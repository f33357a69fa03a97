// The validators a server gives a body (ETag, Last-Modified), read from its headers as untrusted
// text, and the side files that keep them beside what we stored.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The longest validator we keep; anything longer is not used at all.
inline constexpr std::size_t kMaxValidatorLength = 256;

// How much older than the answer's Date a Last-Modified must be before the validators are kept:
// the server's clock and the clock that stamped the file may differ a little.
inline constexpr std::time_t kValidatorSafetySeconds = 2;

struct TEntityValidators {
  std::string ETag;          // as sent, quotes included; may be weak (W/"...")
  std::string LastModified;  // an HTTP date, as sent
  std::string Date;          // the answer's own Date, as sent; judges the two above

  bool Empty() const { return ETag.empty() && LastModified.empty(); }
  // Whether a later change of the body is bound to change these validators. Last-Modified has a
  // resolution of one second (and the common ETag is made of it and the size), so a body
  // rewritten within the second it was last written keeps them: only a Last-Modified at least
  // kValidatorSafetySeconds older than the Date shows that second had passed when the body was
  // sent. Without both dates nothing shows it.
  bool SafeToKeep() const;
  // The one that can stand in an If-Range: a strong ETag, else Last-Modified, else "" (a weak
  // ETag never matches there, so a range asked with it would always come back whole).
  std::string RangeValidator() const;
};

// The header value trimmed of blanks when it is fit to be sent back in a header of ours: 1 to
// kMaxValidatorLength printable ASCII characters (no CR, LF or other control character);
// nullopt otherwise.
std::optional<std::string> CleanValidator(std::string_view value);

// Records one response header line into validators when it is ETag, Last-Modified or Date with a
// clean value; returns the value of a Content-Range header through contentRange.
void ReadValidatorHeader(std::string_view line, TEntityValidators& validators,
                         std::string& contentRange);

// The validators kept beside the cached copy at target, when its side file exists, came from
// origin and still describes that very file (same size, modification time and file); nullopt
// otherwise, so a copy restored or replaced behind our back is never taken for the one the
// server validated, and a side file without its copy counts for nothing.
std::optional<TEntityValidators> ReadCachedValidators(const std::string& target,
                                                      const std::string& origin);
// Seconds since the epoch of an HTTP date in any of its three forms (IMF-fixdate, the obsolete
// RFC 850 and asctime forms), read without regard to the locale; nullopt for anything else.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

// Records validators for the copy now at target (replacing any earlier record); a body without
// validators, or with validators that are not SafeToKeep, only removes the record, so that the
// next request fetches the body whole. False when it could not be written.
bool WriteCachedValidators(const std::string& target, const std::string& origin,
                           const TEntityValidators& validators);
// Removes the record kept beside target.
void RemoveCachedValidators(const std::string& target);
// The path of the record kept beside target.
std::string CachedValidatorsPath(const std::string& target);

}  // namespace korvel
