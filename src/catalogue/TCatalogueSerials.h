// The highest catalogue serial number seen per server, kept in the user's data folder so that a
// server (or anyone in between) cannot bring back an older, validly signed catalogue.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace korvel {

class TCatalogueSerials {
 public:
  // The store in the file at path (its folder must exist when Raise writes).
  explicit TCatalogueSerials(std::string path);
  // The store of this user: "KorvelSerials.xml" in the user's data folder.
  static TCatalogueSerials ForUser();

  // The highest serial stored for the server's address; 0 for a server never seen and when the
  // file is missing or unreadable.
  std::uint64_t Highest(const std::string& serverAddress) const;
  // Stores serial for the server unless a higher or equal one is stored already. The file is
  // replaced whole through a rename, so a crash leaves the old or the new store. False when it
  // could not be written.
  bool Raise(const std::string& serverAddress, std::uint64_t serial) const;

 private:
  std::map<std::string, std::uint64_t> Read() const;

  std::string m_path;
};

}  // namespace korvel
