// Reading values out of parsed XML documents, and the one place that loads an XML file.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvel {

// A value in an XML document cannot be read as the caller asked (bad boolean, bad integer,
// missing element). Loaders catch it and treat the file as unreadable.
class TXmlReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text of the first child element named childName (even when empty; a blank text whose first
// sub-node is CDATA gives the CDATA text); defaultValue when there is no such child.
// Throws TXmlReadError when element is null.
std::string ReadElementText(const pugi::xml_node& element, const char* childName,
                            const std::string& defaultValue);

// The attribute's untrimmed value when it is not blank; otherwise defaultValue.
std::string ReadAttributeText(const pugi::xml_node& element, const char* attributeName,
                              const std::string& defaultValue);

// The element's own text with the CDATA rule of ReadElementText; defaultValue for a null node.
std::string ReadNodeText(const pugi::xml_node& elementOrNull, const std::string& defaultValue);

// The first child named childName judged by its first character, ignoring case: 0/F/N false,
// 1/T/Y true, anything else (empty included) throws TXmlReadError; defaultValue without child.
bool ReadElementBool(const pugi::xml_node& element, const char* childName, bool defaultValue);

// The first child named childName as a decimal integer (TXmlReadError if it is not one);
// defaultValue without child.
int ReadElementInteger(const pugi::xml_node& element, const char* childName, int defaultValue);

// Reads a whole data file (catalogue, validity list, feed, read state, configuration) into
// content. False, with a reason in *error when given and content empty, when it is no readable
// regular file or is larger than kDataFileCapBytes: a larger file is refused before it is read.
bool ReadDataFile(const std::string& path, std::string& content, std::string* error = nullptr);

// Opens a data file for ReadDataFile's rules: a file descriptor to close, with the size it has
// now in size; -1, with a reason in *error when given, when it is no readable regular file or is
// larger than kDataFileCapBytes.
int OpenDataFile(const std::string& path, std::uint64_t& size, std::string* error = nullptr);

// The reason given for a data file above kDataFileCapBytes.
std::string DataFileTooLarge(const std::string& path);

// Parses a UTF-8 file (a byte order mark is accepted) into document. False, with a reason in
// *error when given, when the file cannot be read (ReadDataFile) or is not a well-formed
// document with one root element.
bool LoadXmlDocument(const std::string& path, pugi::xml_document& document,
                     std::string* error = nullptr);

// The same for a large file, at about half the memory: the document is parsed in buffer itself
// (which must outlive it, and is emptied on failure) and an element's text is kept in the
// element, not in a node of its own. Read values with the readers above.
bool LoadLargeXmlDocument(const std::string& path, std::string& buffer, pugi::xml_document& document,
                          std::string* error = nullptr);

// The same rules for a document already in memory.
bool LoadXmlText(const std::string& text, pugi::xml_document& document,
                 std::string* error = nullptr);

}  // namespace korvel
