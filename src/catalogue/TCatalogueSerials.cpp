#include "catalogue/TCatalogueSerials.h"

#include <sstream>

#include <pugixml.hpp>

#include "common/KvlLogging.h"
#include "common/WholeNumber.h"
#include "config/Folders.h"
#include "config/XmlValueReaders.h"
#include "platform/FileIo.h"

namespace korvel {

namespace {

constexpr const char* kSerialsFileName = "KorvelSerials.xml";

}  // namespace

TCatalogueSerials::TCatalogueSerials(std::string path) : m_path(std::move(path)) {}

TCatalogueSerials TCatalogueSerials::ForUser() {
  return TCatalogueSerials(GetUserDataFolder() + kSerialsFileName);
}

std::map<std::string, std::uint64_t> TCatalogueSerials::Read() const {
  std::map<std::string, std::uint64_t> serials;
  pugi::xml_document document;
  std::string error;
  if (!LoadXmlDocument(m_path, document, &error)) return serials;
  for (const pugi::xml_node server : document.document_element().children("Server")) {
    const std::string text = server.attribute("Serial").value();
    const std::optional<std::uint64_t> serial = WholeNumber<std::uint64_t>(text);
    if (!serial) continue;
    std::uint64_t& stored = serials[server.attribute("Address").value()];
    if (*serial > stored) stored = *serial;
  }
  return serials;
}

std::uint64_t TCatalogueSerials::Highest(const std::string& serverAddress) const {
  const auto serials = Read();
  const auto found = serials.find(serverAddress);
  return found == serials.end() ? 0 : found->second;
}

bool TCatalogueSerials::Raise(const std::string& serverAddress, std::uint64_t serial) const {
  auto serials = Read();
  const auto found = serials.find(serverAddress);
  if ((found == serials.end() ? 0 : found->second) >= serial) return true;
  serials[serverAddress] = serial;
  pugi::xml_document document;
  document.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
  pugi::xml_node root = document.append_child("CatalogueSerials");
  for (const auto& [address, value] : serials) {
    pugi::xml_node server = root.append_child("Server");
    server.append_attribute("Address") = address.c_str();
    server.append_attribute("Serial") = std::to_string(value).c_str();
  }
  std::ostringstream text;
  document.save(text, "  ");
  if (WriteFileAtomically(m_path, text.str(), 0600)) return true;
  LogInfoFmt("Cannot write the catalogue serial numbers to %s", m_path);
  return false;
}

}  // namespace korvel
