#include "common/TFileLogTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/StringUtils.h"
#include "platform/FileIo.h"

namespace korvel {

namespace {

std::string LevelName(TLogLevel level) {
  switch (level) {
    case llDebug:
      return "DEBUG";
    case llInfo:
      return "INFO ";
    case llAlert:
      return "ALERT";
    default:
      return "L" + std::to_string(static_cast<int>(level));
  }
}

std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char date[32];
  char zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d %s", date, static_cast<int>(millis), zone);
  return text;
}

// Where the account part of an address ends: a '@' before the host's end.
std::size_t AccountEnd(const std::string& text, std::size_t start) {
  for (std::size_t at = start; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '@') return at;
    if (c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
        static_cast<unsigned char>(c) <= ' ') {
      break;
    }
  }
  return std::string::npos;
}

}  // namespace

TFileLogTarget::TFileLogTarget(std::string path, std::uintmax_t rotateSize)
    : m_path(std::move(path)), m_rotateSize(rotateSize) {}

TFileLogTarget::~TFileLogTarget() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string TFileLogTarget::Sanitized(const std::string& text) {
  // Escaped first, so that a control character cannot end an account early and leave the rest
  // of it readable.
  const std::string line = SingleLine(text, kLineSeparator);
  std::string result;
  result.reserve(line.size());
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    result += c;
    // A proxy or server address may carry its account; the log never shows it.
    if (c == '/' && at >= 2 && line.compare(at - 2, 3, "://") == 0) {
      const std::size_t end = AccountEnd(line, at + 1);
      if (end != std::string::npos) {
        result += "***";
        at = end - 1;
      }
    }
  }
  return result;
}

bool TFileLogTarget::OpenLocked() {
  if (m_fd >= 0) return true;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  // The log names the user's folders and applications: for the user's eyes only. O_APPEND
  // keeps each line whole when another copy of the program writes to the same file.
  m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  return m_fd >= 0;
}

void TFileLogTarget::RotateLocked() {
  struct stat opened {};
  struct stat named {};
  if (::fstat(m_fd, &opened) != 0) return;
  const bool replaced = ::stat(m_path.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
                        named.st_dev != opened.st_dev;
  const bool full = static_cast<std::uintmax_t>(opened.st_size) >= m_rotateSize;
  if (!replaced && !full) return;
  ::close(m_fd);
  m_fd = -1;
  // Another copy of the program may have rotated the file already; then we only follow it.
  // Only one old file is kept: the previous one is replaced.
  if (!replaced) ::rename(m_path.c_str(), (m_path + ".1").c_str());
}

bool TFileLogTarget::WriteMessage(TLogLevel level, const std::string& text) {
  const std::string line = Timestamp() + " " + LevelName(level) + " " + Sanitized(text) + "\n";
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!OpenLocked()) return false;
  RotateLocked();
  if (!OpenLocked()) return false;
  return WriteAll(m_fd, line);
}

}  // namespace korvel
