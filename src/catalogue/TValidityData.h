// One file on a server and its place in an installation.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace korvel {

class TValidityData {
 public:
  std::string FileName;
  std::string ServerPath;  // folder on the server with trailing separator (a whole path in download
                           // requests)
  std::string InstallPath;  // folder below the installation folder with trailing separator, empty
                            // for the top
  std::string MD5;          // 32 hex digits, either case
  // 64 hex digits, the stronger digest checked beside the MD5 when the list gives it; empty
  // for lists without it.
  std::string SHA256;
  std::string Size;  // bytes, decimal text
  // Permission bits in octal ("755") for files that must be executable; optional, written by
  // the publishing tool so that programs stay runnable after an update. Empty when absent.
  std::string Mode;

  // Copies FileName, ServerPath, InstallPath, MD5, SHA256 and Mode; Size stays.
  void Assign(const TValidityData& source);

  // Fills the fields from a file entry element: attribute "Name", children "ServerPath",
  // "InstallPath", "MD5", "Size" and the optional "SHA256" and "Mode" (absent ones give empty
  // fields). Throws TXmlReadError.
  void ReadFromElement(const pugi::xml_node& entry);
};

// Extension of package files in the cache, which are named after their digest.
inline constexpr const char* kPackageFileExt = ".PUT";

// folder + entry.InstallPath + entry.MD5 + ".PUT": the entry's package file in the cache.
std::string CachedFilePath(const std::string& folder, const TValidityData& entry);

// The size an entry lists, in bytes; 0 when it lists none that reads as a whole number.
std::uint64_t ListedBytesOf(const TValidityData& entry);

}  // namespace korvel
