// The log target of both programs: timestamped lines appended to one file, which is rotated
// when it reaches its size limit (the previous file kept as "<file>.1").
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/KvlLogging.h"

namespace korvel {

class TFileLogTarget : public TLogTarget {
 public:
  // 1 MiB: a month of a resident client's lines, small enough to attach to a support request.
  static constexpr std::uintmax_t kDefaultRotateSize = 1024 * 1024;

  // path: the log file; its folder is created (mode 0700) on the first write when missing.
  explicit TFileLogTarget(std::string path, std::uintmax_t rotateSize = kDefaultRotateSize);
  ~TFileLogTarget() override;
  TFileLogTarget(const TFileLogTarget&) = delete;
  TFileLogTarget& operator=(const TFileLogTarget&) = delete;

  // Called from any thread. One line per message: local time with milliseconds and zone
  // offset, the level, and the text as Sanitized makes it. False when it cannot be written.
  bool WriteMessage(TLogLevel level, const std::string& text) override;

  const std::string& Path() const { return m_path; }

  // The text as it is written: on one line (line breaks become kLineSeparator), every other
  // control character escaped, the account part of every address ("scheme://user:password@host")
  // replaced by "***".
  static std::string Sanitized(const std::string& text);

 private:
  bool OpenLocked();
  // Moves a full file aside, and lets go of a file that another process moved aside.
  void RotateLocked();

  const std::string m_path;
  const std::uintmax_t m_rotateSize;
  std::mutex m_mutex;
  int m_fd = -1;
};

}  // namespace korvel
