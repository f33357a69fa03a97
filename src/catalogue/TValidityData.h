// One file on a server and its place in an installation.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace korvel {

class TValidityData {
 public:
  std::string FileName;
  std::string ServerPath;   // folder on the server with trailing separator (a whole path in download requests)
  std::string InstallPath;  // folder below the installation folder with trailing separator, empty for the top
  std::string MD5;          // 32 hex digits, either case
  std::string Size;         // bytes, decimal text

  // Copies FileName, ServerPath, InstallPath and MD5; Size stays.
  void Assign(const TValidityData& source);

  // Fills the fields from a file entry element: attribute "Name", children "ServerPath",
  // "InstallPath", "MD5", "Size" (absent ones give empty fields). Throws TXmlReadError.
  void ReadFromElement(const pugi::xml_node& entry);
};

}  // namespace korvel
