#include "catalogue/TValidityCheck.h"

#include "config/XmlListStream.h"
#include "config/XmlValueReaders.h"

#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace korvel {

bool TValidityCheck::LoadAppValidityData(const std::string& filePath) {
  std::error_code ec;
  if (!std::filesystem::exists(filePath, ec)) return false;
  // The list stays on disk when it cannot be read: the caller reports it and may keep the
  // file for a later look. Lists of tens of thousands of files are read piece by piece, and
  // nothing is taken over unless the whole file is sound.
  std::vector<std::shared_ptr<TValidityData>> entries;
  std::optional<TApplicationValid> application;
  try {
    const bool read = StreamXmlList(
        filePath, "ValidityData",
        [&](const pugi::xml_node& entry) {
          auto data = std::make_shared<TValidityData>();
          data->ReadFromElement(entry);
          entries.push_back(std::move(data));
        },
        [&](const pugi::xml_node& root) {
          if (const pugi::xml_node element = root.child("Application")) {
            application.emplace();
            application->AppName = ReadElementText(element, "AppName", "");
            application->Version = ReadElementText(element, "Version", "");
          }
        });
    if (!read) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (application) AppValid = std::move(*application);
  ValidityData.insert(ValidityData.end(), std::make_move_iterator(entries.begin()),
                      std::make_move_iterator(entries.end()));
  return true;
}

int TValidityCheck::Count() const { return static_cast<int>(ValidityData.size()); }

TValidityData* TValidityCheck::Items(int index) const {
  return ValidityData.at(static_cast<size_t>(index)).get();
}

}  // namespace korvel
