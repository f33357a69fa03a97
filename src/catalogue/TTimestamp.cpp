/*
 * Turns the text of a timestamp into the object's fields, or refuses it. The three numbers and the
 * expiry are held in optionals and stored once every check has passed, so a refused text leaves
 * those four fields as they were.
 */
#include "catalogue/TTimestamp.h"

#include <optional>

#include <pugixml.hpp>

#include "catalogue/TCatalogueStamp.h"
#include "common/StringUtils.h"
#include "common/WholeNumber.h"
#include "config/XmlValueReaders.h"

namespace korvel {

bool TTimestamp::ReadFrom(const std::string& text) {
  pugi::xml_document document;
  if (!LoadXmlText(text, document)) return false;
  const pugi::xml_node root = document.document_element();
  // pugixml gives an empty value for an absent attribute, so a missing number needs no test of its
  // own: it fails the check below like a malformed one.
  auto number = [&](const char* name) {
    return WholeNumber<std::uint64_t>(TrimBlanks(root.attribute(name).value()));
  };
  const std::optional<std::uint64_t> serial = number("Serial");
  const std::optional<std::uint64_t> size = number("CatalogueSize");
  const std::optional<std::uint64_t> catalogueSerial = number("CatalogueSerial");
  const std::optional<std::time_t> expires = ParseUtcTime(TrimBlanks(root.attribute("Expires").value()));
  CatalogueSHA256 = TrimBlanks(root.attribute("CatalogueSHA256").value());
  if (!serial || !size || !catalogueSerial || !expires || CatalogueSHA256.size() != 64) return false;
  Serial = *serial;
  CatalogueSize = *size;
  CatalogueSerial = *catalogueSerial;
  Expires = *expires;
  return true;
}

}  // namespace korvel
