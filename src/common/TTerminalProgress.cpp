#include "common/TTerminalProgress.h"

#include <unistd.h>

#include <iterator>

namespace korvel {

namespace {

// Redrawing more often than this only costs time on a slow terminal.
constexpr std::chrono::milliseconds kRedrawInterval{100};

std::string Bytes(std::uintmax_t bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

TTerminalProgress::TTerminalProgress(std::FILE* stream)
    : m_stream(stream != nullptr && ::isatty(::fileno(stream)) ? stream : nullptr) {}

TTerminalProgress::~TTerminalProgress() { EndLine(); }

void TTerminalProgress::EndLine() {
  if (!m_written) return;
  std::fputc('\n', m_stream);
  std::fflush(m_stream);
  m_written = false;
}

std::string TTerminalProgress::Text(std::size_t filesDone, std::size_t fileCount, std::uintmax_t bytesDone,
                                    std::uintmax_t byteCount) {
  return std::to_string(filesDone) + "/" + std::to_string(fileCount) + " files, " + Bytes(bytesDone) +
         " of " + Bytes(byteCount);
}

void TTerminalProgress::Report(std::size_t filesDone, std::size_t fileCount, std::uintmax_t bytesDone,
                               std::uintmax_t byteCount) {
  Show("Copying " + Text(filesDone, fileCount, bytesDone, byteCount), filesDone >= fileCount);
}

void TTerminalProgress::Show(const std::string& line, bool final) {
  if (m_stream == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (m_written && !final && now - m_lastWrite < kRedrawInterval) return;
  m_lastWrite = now;
  m_written = true;
  // "\033[K" clears what a longer earlier line left behind.
  std::fprintf(m_stream, "\r%s\033[K", line.c_str());
  std::fflush(m_stream);
}

}  // namespace korvel
