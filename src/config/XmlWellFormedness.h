// Well-formedness rules of XML that the parser itself lets pass.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// The byte offset in text of the first reference that is neither one of XML's five named
// entities nor a character reference to a character XML allows, or the offset of the first
// element that carries an attribute name twice (from document, parsed from text without
// conversion); std::string::npos when there is neither.
std::size_t FindMalformedMarkup(const std::string& text, const pugi::xml_document& document);

// The two halves of that check, for a document parsed in place (which rewrites its text, so
// the references are checked before parsing): the first malformed reference in text, and the
// first element that carries an attribute name twice; std::string::npos when there is none.
std::size_t FindBadReference(std::string_view text);

// Where the markup that starts at text[at] == '<' ends, for the kinds whose content may hold a
// bare '&' (comment, CDATA section, processing instruction, document type declaration); the
// end of text when it is not closed, std::string::npos when it is another kind (a tag).
std::size_t SkipLiteralMarkup(std::string_view text, std::size_t at);

// The offset of the first zero byte, which no XML document holds and which the parser takes for
// the end of its text (so what follows would go unread); std::string::npos when there is none.
std::size_t FindZeroByte(std::string_view text);

// The reasons given for a zero byte, and for a malformed reference or a repeated attribute, at
// that offset.
std::string ZeroByteAt(std::size_t offset);
std::string MalformedMarkupAt(std::size_t offset);
std::size_t FindDuplicateAttribute(const pugi::xml_document& document);

}  // namespace korvel
