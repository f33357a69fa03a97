// The part file of a download that may be resumed: a fixed name beside its target, so that the
// next attempt finds what an interrupted one received, with the validator of that body beside it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace korvel {

// A part older than this is not resumed: the server's copy has most likely moved on.
inline constexpr std::int64_t kResumablePartMaxAgeSeconds = 7 * 24 * 3600;

// Whether a part file last written at info's time is too old to be resumed.
bool TooOldToResume(const struct stat& info);

// Whether name is the name of a resumable part file.
bool IsResumablePartName(const std::string& name);
// The validator file that belongs to the resumable part file of this name.
std::string ResumableValidatorNameOf(const std::string& partName);

// Not thread-safe; one transfer owns one. The part is locked (flock) while open, so a second
// transfer of the same target, in this process or another, never writes into it.
class TResumablePart {
 public:
  TResumablePart() = default;
  ~TResumablePart();
  TResumablePart(const TResumablePart&) = delete;
  TResumablePart& operator=(const TResumablePart&) = delete;

  // Opens (or creates) and locks the part of target, positioned at its end. What it holds is
  // dropped first when it has no usable validator, is older than kResumablePartMaxAgeSeconds or
  // larger than maxBytes. False when the part cannot be had (another live transfer holds it, the
  // name is too long, something not ours is in the way): the caller then uses a one-time part.
  bool Open(const std::string& target, std::uint64_t maxBytes);

  int Fd() const { return m_fd; }
  const std::string& Path() const { return m_path; }
  // Bytes held that a request may continue from (0: start afresh).
  std::uint64_t Size() const { return m_size; }
  // The validator of the body those bytes belong to ("" when none).
  const std::string& Validator() const { return m_validator; }

  // Empties the part for a body that starts at byte 0 and records its validator; with an empty
  // validator the part will not be resumed later. False when the file could not be reset.
  bool Restart(const std::string& validator);
  // Moves the finished part over target and forgets its validator. False when it cannot.
  bool CommitTo(const std::string& target);
  // Removes the part and its validator (the lock goes with Close).
  void Discard();
  // Closes the part, releasing its lock; false when the system reports the file may not have
  // been written completely.
  bool Close();

 private:
  std::string ValidatorPath() const;

  int m_fd = -1;
  std::string m_path;
  std::uint64_t m_size = 0;
  std::string m_validator;
};

}  // namespace korvel
