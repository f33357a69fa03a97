// The general entities a feed declares in its own document type declaration.
#pragma once

#include <string>

namespace korvel {

// Replaces every reference to a general entity that the internal subset of text's document
// type declaration defines with that entity's text, in element content and attribute values
// (comments, CDATA sections and processing instructions stay as written). Character references
// and XML's five named entities stay for the parser, so they always read as text. The XML
// parser does no document type processing at all and would keep such a reference literally.
//
// False, with the reason in why, when the feed cannot be read safely: while it has an internal
// subset, it refers to an entity whose text that subset does not give (an external entity,
// which is never fetched, or one that a parameter entity, which is never expanded, may have
// declared); an entity refers to itself; the expansion goes beyond fixed bounds of nesting,
// number of references and added size; or the subset cannot be read. text is then unchanged.
bool ExpandInternalEntities(std::string& text, std::string& why);

}  // namespace korvel
