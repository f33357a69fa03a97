// Handing programs, documents and web addresses to the system.
#pragma once

#include <string>
#include <vector>

namespace korvel {

// Show commands; on this platform they are accepted and have no effect on the started program.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1;

// Opens file: an address (anything that begins with a scheme, "https:", "mailto:") goes to the
// desktop's opener and is never looked up as a file; an absolute path to an executable regular
// file is started directly with the parameters as its own arguments (never through a shell);
// other absolute paths (documents, folders) go to the opener (parameters are not passed to it).
// A relative path is never started or opened: it counts as not found. Returns above 32 when the
// launch was accepted, 2 when the file was not found, 5 when access was denied, 31 when no
// opener is available.
// Never throws. Does not wait for the started program.
int ShellLaunch(const std::string& file, const std::vector<std::string>& parameters,
                int showCommand);
int ShellLaunch(const std::string& file, const std::vector<std::string>& parameters);
int ShellLaunch(const std::string& file);

// Joins the non-empty entries with one blank, quoting every entry that contains a blank.
std::string JoinParameters(const std::vector<std::string>& parameters);

}  // namespace korvel
