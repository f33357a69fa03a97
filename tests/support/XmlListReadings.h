// What the piece-by-piece list reader and the whole-tree reader make of the same file, in a
// form that compares: the list reader must read exactly what the tree reads.
#pragma once

#include "config/XmlListStream.h"
#include "config/XmlValueReaders.h"

#include <ostream>
#include <sstream>
#include <string>

namespace korvel::test {

// Refused, or the list's entries and the rest of the root, each printed raw.
struct TListReading {
  bool Read = false;
  std::string Entries;  // one line per entry
  std::string Root;
  bool operator==(const TListReading&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TListReading& reading) {
  return out << (reading.Read ? "read: " : "refused: ") << reading.Entries << " | " << reading.Root;
}

inline std::string PrintedRaw(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

inline TListReading StreamedList(const std::string& path, const std::string& listName,
                                 std::size_t pieceBytes = kListPieceBytes,
                                 std::string* error = nullptr) {
  TListReading reading;
  reading.Read = StreamXmlList(
      path, listName,
      [&](const pugi::xml_node& entry) { reading.Entries += PrintedRaw(entry) + "\n"; },
      [&](const pugi::xml_node& root) { reading.Root = PrintedRaw(root); }, error, pieceBytes);
  if (!reading.Read) reading = TListReading();
  return reading;
}

inline TListReading WholeList(const std::string& path, const std::string& listName) {
  TListReading reading;
  std::string text;
  pugi::xml_document document;
  if (!LoadLargeXmlDocument(path, text, document)) return reading;
  reading.Read = true;
  pugi::xml_node list = document.document_element().child(listName.c_str());
  for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element) reading.Entries += PrintedRaw(node) + "\n";
  }
  if (list) {
    // The list's own text sits in the element itself: a bare copy replaces it.
    pugi::xml_node bare = document.document_element().insert_child_before(pugi::node_element, list);
    bare.set_name(list.name());
    for (const pugi::xml_attribute attribute : list.attributes()) bare.append_copy(attribute);
    document.document_element().remove_child(list);
  }
  reading.Root = PrintedRaw(document.document_element());
  return reading;
}

}  // namespace korvel::test
