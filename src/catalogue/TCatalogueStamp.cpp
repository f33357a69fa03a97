/*
 * Turns the root attributes of catalogue text into a serial, an expiry time and a repository name,
 * and writes the expiry back as text for people. ReadFrom hands the Expires text to ParseUtcTime,
 * which checks the layout and the range of each field before it builds a time. A malformed Serial
 * or Expires fails the whole read, while an absent one leaves 0 or nullopt.
 */
#include "catalogue/TCatalogueStamp.h"

#include <pugixml.hpp>

#include "common/StringUtils.h"
#include "common/WholeNumber.h"
#include "config/XmlValueReaders.h"

namespace korvel {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::optional<std::time_t> ParseUtcTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ, nothing else: a lenient reader would let a typo push the expiry
  // anywhere.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto year = WholeNumber<int>(text.substr(0, 4));
  const auto month = WholeNumber<int>(text.substr(5, 2));
  const auto day = WholeNumber<int>(text.substr(8, 2));
  const auto hour = WholeNumber<int>(text.substr(11, 2));
  const auto minute = WholeNumber<int>(text.substr(14, 2));
  const auto second = WholeNumber<int>(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (*month < 1 || *month > 12 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  // The month indexes the table, so its range check has to come first. For 2028-02-29 the table
  // gives 28 and the leap year adds 1, so the day passes; in 2027 the limit stays 28.
  const int monthDays = kMonthDays[*month - 1] + (*month == 2 && IsLeapYear(*year) ? 1 : 0);
  if (*day < 1 || *day > monthDays) return std::nullopt;
  std::tm parts{};
  parts.tm_year = *year - 1900;
  parts.tm_mon = *month - 1;
  parts.tm_mday = *day;
  parts.tm_hour = *hour;
  parts.tm_min = *minute;
  parts.tm_sec = *second;
  // timegm takes the parts as UTC, where mktime would shift the result by the machine's time zone.
  return timegm(&parts);
}

bool TCatalogueStamp::ReadFrom(const std::string& catalogue) {
  // Clearing first keeps values of an earlier catalogue out of a reused stamp, even when parsing
  // fails.
  Serial = 0;
  Expires.reset();
  Repository.clear();
  pugi::xml_document document;
  if (!LoadXmlText(catalogue, document)) return false;
  const pugi::xml_node root = document.document_element();
  if (const pugi::xml_attribute serial = root.attribute("Serial")) {
    const auto value = WholeNumber<std::uint64_t>(TrimBlanks(serial.value()));
    if (!value) return false;
    Serial = *value;
  }
  if (const pugi::xml_attribute expires = root.attribute("Expires")) {
    Expires = ParseUtcTime(TrimBlanks(expires.value()));
    if (!Expires) return false;
  }
  Repository = TrimBlanks(root.attribute("Repository").value());
  return true;
}

std::string TCatalogueStamp::ExpiresText() const {
  if (!Expires) return std::string();
  std::tm parts{};
  gmtime_r(&*Expires, &parts);
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return std::string();
  return text;
}

}  // namespace korvel
