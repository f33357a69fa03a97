// Well-formedness rules of XML that the parser itself lets pass.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>

namespace korvel {

// The byte offset in text of the first reference that is neither one of XML's five named
// entities nor a character reference to a character XML allows, or the offset of the first
// element that carries an attribute name twice (from document, parsed from text without
// conversion); std::string::npos when there is neither.
std::size_t FindMalformedMarkup(const std::string& text, const pugi::xml_document& document);

}  // namespace korvel
