// Reading a list document of tens of thousands of entries without holding its whole tree.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace korvel {

// Big enough that the parser's set-up per piece does not count, small enough to stay a
// fraction of the entries read from it.
inline constexpr std::size_t kListPieceBytes = 256 * 1024;

using TXmlNodeVisitor = std::function<void(const pugi::xml_node&)>;

// Reads the data file at path (ReadDataFile's rules), a document whose root holds a list
// element named listName: onEntry gets every element child of the first such child of the root,
// in file order, and then onRoot gets the root element, that list emptied. The list's content
// is read in pieces of a few hundred KiB, so memory follows a piece, not the file. The rules
// of LoadXmlDocument hold for the whole document; when it breaks one the result is false, with
// a reason in *error when given, and whatever onEntry got must be thrown away. A document
// whose pieces cannot be cut safely (a document type declaration, an encoding other than UTF-8)
// is read whole instead. What the visitors throw passes through. A piece ends at the first
// entry end at or after pieceBytes.
bool StreamXmlList(const std::string& path, const std::string& listName,
                   const TXmlNodeVisitor& onEntry, const TXmlNodeVisitor& onRoot,
                   std::string* error = nullptr, std::size_t pieceBytes = kListPieceBytes);

}  // namespace korvel
