/*
 * Fills a file entry from its XML element and derives two things from it: its place in the cache
 * and its size as a number. The size stays text in the entry and is converted at each call.
 */
#include "catalogue/TValidityData.h"

#include "common/StringUtils.h"
#include "common/WholeNumber.h"
#include "config/XmlValueReaders.h"

namespace korvel {

void TValidityData::Assign(const TValidityData& source) {
  FileName = source.FileName;
  ServerPath = source.ServerPath;
  InstallPath = source.InstallPath;
  MD5 = source.MD5;
  SHA256 = source.SHA256;
  Mode = source.Mode;
}

void TValidityData::ReadFromElement(const pugi::xml_node& entry) {
  FileName = ReadAttributeText(entry, "Name", "");
  ServerPath = ReadElementText(entry, "ServerPath", "");
  InstallPath = ReadElementText(entry, "InstallPath", "");
  MD5 = ReadElementText(entry, "MD5", "");
  SHA256 = ReadElementText(entry, "SHA256", "");
  Size = ReadElementText(entry, "Size", "");
  Mode = ReadElementText(entry, "Mode", "");
}

// Plain joining, with no separator added: folder must end in one, as InstallPath does unless
// empty. "/cache/" and "bin/" give "/cache/bin/<MD5>.PUT".
std::string CachedFilePath(const std::string& folder, const TValidityData& entry) {
  return folder + entry.InstallPath + entry.MD5 + kPackageFileExt;
}

// A listed size of 0 and an unreadable one give the same result.
std::uint64_t ListedBytesOf(const TValidityData& entry) {
  return WholeNumber<std::uint64_t>(TrimBlanksView(entry.Size)).value_or(0);
}

}  // namespace korvel
