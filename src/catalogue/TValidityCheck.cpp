#include "catalogue/TValidityCheck.h"

#include "config/XmlValueReaders.h"

#include <filesystem>
#include <stdexcept>

namespace korvel {

bool TValidityCheck::LoadAppValidityData(const std::string& filePath) {
  std::error_code ec;
  if (!std::filesystem::exists(filePath, ec)) return false;
  // The list stays on disk when it cannot be read: the caller reports it and may keep the
  // file for a later look.
  // Lists of tens of thousands of files: the compact form of the tree.
  std::string text;
  pugi::xml_document document;
  if (!LoadLargeXmlDocument(filePath, text, document)) return false;
  try {
    const pugi::xml_node root = document.document_element();
    if (const pugi::xml_node application = root.child("Application")) {
      AppValid.AppName = ReadElementText(application, "AppName", "");
      AppValid.Version = ReadElementText(application, "Version", "");
    }
    if (const pugi::xml_node files = root.child("ValidityData")) {
      for (pugi::xml_node entry = files.first_child(); entry; entry = entry.next_sibling()) {
        if (entry.type() != pugi::node_element) continue;
        auto data = std::make_shared<TValidityData>();
        data->ReadFromElement(entry);
        ValidityData.push_back(std::move(data));
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

int TValidityCheck::Count() const { return static_cast<int>(ValidityData.size()); }

TValidityData* TValidityCheck::Items(int index) const {
  return ValidityData.at(static_cast<size_t>(index)).get();
}

}  // namespace korvel
