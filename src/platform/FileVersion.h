// The file version of an executable.
#pragma once

#include <string>

namespace korvel {

// The text that marks "no version": not installed, not determinable, nothing listed.
inline constexpr const char* kNoVersion = "0.0.0.0";

// Four dot-separated numbers: for a PE file, the file version of its VERSIONINFO resource; for
// an ELF file, the "version" of the package note (".note.package", owner "FDO") when it is dotted
// numbers (padded to four parts). kNoVersion for anything else: no such file, no version, a
// damaged or hostile file. Never reads beyond the end of the file.
std::string GetFileVersionString(const std::string& path);

// "1", "1.2", "1.2.3" or "1.2.3.4" (decimal numbers that fit a signed 32-bit field) as four
// parts; kNoVersion for anything else, which is not a version that can be compared.
std::string NormaliseDottedVersion(const std::string& text);

}  // namespace korvel
