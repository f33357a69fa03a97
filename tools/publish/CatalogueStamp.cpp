/*
 * Works out the next serial from the root element's present one before writing either attribute,
 * so a refusal leaves the element as it was; saving and signing the document is the caller's part.
 */
#include "publish/CatalogueStamp.h"
#include "common/WholeNumber.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace korvel {

namespace {

constexpr const char* kSerialAttribute = "Serial";
constexpr const char* kExpiresAttribute = "Expires";

void SetAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  // Reusing an attribute that is there keeps its place and avoids a second one of the same name.
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(value.c_str());
}

}  // namespace

bool StampCatalogue(pugi::xml_node root, int expiresInDays, std::time_t now, std::string& error) {
  std::uint64_t serial = 1;
  if (pugi::xml_attribute present = root.attribute(kSerialAttribute)) {
    const std::optional<std::uint64_t> previous = WholeNumber<std::uint64_t>(present.value());
    if (!previous || *previous == std::numeric_limits<std::uint64_t>::max()) {
      error = std::string("The catalogue's serial number cannot be increased: \"") + present.value() + "\"";
      return false;
    }
    serial = *previous + 1;
  }
  SetAttribute(root, kSerialAttribute, std::to_string(serial));
  // The cast comes before the multiplication: 36500 days are 3,153,600,000 seconds, more than a
  // 32-bit int holds.
  SetAttribute(root, kExpiresAttribute, FormatCatalogueTime(now + static_cast<std::time_t>(expiresInDays) * 86400));
  return true;
}

std::string FormatCatalogueTime(std::time_t time) {
  std::tm parts {};
  char text[32];
  if (::gmtime_r(&time, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
    return std::string();
  }
  return text;
}

}  // namespace korvel
