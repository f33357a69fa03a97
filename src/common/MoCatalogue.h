// Reader of compiled message catalogues (.mo files): a table from English source texts to
// their translations, loaded whole into memory.
#pragma once

#include <string>
#include <unordered_map>

namespace korvel {

class TMoCatalogue {
 public:
  // Reads the file; false (and an empty catalogue) when it is missing, too large or damaged.
  bool LoadFromFile(const std::string& path);
  // Parses catalogue bytes; false (and an empty catalogue) when they are damaged.
  bool LoadFromBytes(const std::string& bytes);

  // The translation of a source text, or nullptr when the catalogue has none.
  const std::string* Find(const std::string& source) const;
  // Number of translated texts (the header entry not counted).
  std::size_t Count() const { return m_entries.size(); }
  void Clear() { m_entries.clear(); }

 private:
  std::unordered_map<std::string, std::string> m_entries;
};

}  // namespace korvel
