#include "platform/LogonStart.h"

#include "platform/FileIo.h"
#include "platform/KnownFolders.h"

#include <cerrno>
#include <sstream>
#include <unistd.h>

namespace korvel {

namespace {

bool NeedsQuoting(const std::string& argument) {
  return argument.empty() ||
         argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
}

// One argument of an Exec line as the desktop-entry rules want it: quoted when it holds a
// reserved character (with ", `, $ and \ escaped inside the quotes), '%' doubled so it is not
// read as a field code, and then the string-value escapes of the file format on top.
std::string ExecArgument(const std::string& argument) {
  std::string quoted;
  if (NeedsQuoting(argument)) {
    quoted += '"';
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = argument;
  }
  std::string result;
  for (char c : quoted) {
    switch (c) {
      case '%': result += "%%"; break;
      case '\\': result += "\\\\"; break;
      case '\n': result += "\\n"; break;
      case '\t': result += "\\t"; break;
      case '\r': result += "\\r"; break;
      default: result += c;
    }
  }
  return result;
}

std::string ExecLine(const std::string& executablePath) {
  return "Exec=" + ExecArgument(executablePath) + " -s";
}

}  // namespace

std::string AutostartEntryPath(const std::string& executablePath) {
  std::string root = UserConfigRoot();
  std::string name = FileNameOf(executablePath);
  if (root.empty() || name.empty()) return "";
  return root + "autostart/" + name + ".desktop";
}

bool ApplyRunAtLogon(bool enabled, const std::string& executablePath) {
  std::string path = AutostartEntryPath(executablePath);
  if (path.empty()) return false;
  if (!enabled) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (!MakeFolders(FolderOf(path), 0700)) return false;
  std::string content =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=KORVEL Connect\n" +
      ExecLine(executablePath) + "\n";
  return WriteFileAtomically(path, content, 0644);
}

bool IsRunAtLogonEnabled(const std::string& executablePath) {
  std::string path = AutostartEntryPath(executablePath);
  std::string content;
  if (path.empty() || !ReadWholeFile(path, content)) return false;
  const std::string expected = ExecLine(executablePath);
  bool execMatches = false;
  bool inMainGroup = false;
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    if (line == expected) execMatches = true;
    // Desktops switch an entry off by hiding it rather than deleting it.
    if (line == "Hidden=true") return false;
  }
  return execMatches;
}

}  // namespace korvel
