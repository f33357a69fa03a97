// Progress of a long operation on a terminal: one line, rewritten in place (a publication's
// files and bytes, an unattended update's step and figures).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvel {

class TTerminalProgress {
 public:
  // Writes to stream only when it is a terminal: in a log or a pipe the rewritten line would
  // be noise.
  explicit TTerminalProgress(std::FILE* stream);
  // Ends the progress line so that what follows starts on a line of its own.
  ~TTerminalProgress();
  TTerminalProgress(const TTerminalProgress&) = delete;
  TTerminalProgress& operator=(const TTerminalProgress&) = delete;

  void Report(std::size_t filesDone, std::size_t fileCount, std::uintmax_t bytesDone, std::uintmax_t byteCount);
  // Shows line in place of the last one; a line due within the redraw interval of the last is
  // skipped unless final.
  void Show(const std::string& line, bool final = false);
  // Ends the progress line, if one is shown, so that what follows starts on a line of its own.
  void EndLine();

  // "12/340 files, 45.1 MiB of 1.2 GiB"
  static std::string Text(std::size_t filesDone, std::size_t fileCount, std::uintmax_t bytesDone,
                          std::uintmax_t byteCount);

 private:
  std::FILE* m_stream;  // nullptr when not a terminal
  bool m_written = false;
  std::chrono::steady_clock::time_point m_lastWrite;
};

}  // namespace korvel
