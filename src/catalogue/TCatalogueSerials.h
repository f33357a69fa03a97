// The highest catalogue serial number seen per server, kept in the user's data folder so that a
// server (or anyone in between) cannot bring back an older, validly signed catalogue. A
// catalogue that names its repository is counted by that name, and the name first seen at a
// server address is remembered, so that another repository signed with the same key can
// neither be served there nor raise the genuine repository's serial.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace korvel {

// What the store knows of one server address.
struct TServerRecord {
  // The highest serial seen of the repository asked about (or of the address for a catalogue
  // that names none).
  std::uint64_t Serial = 0;
  // The repository name first seen at the address; "" when none was.
  std::string Repository;
  // The highest timestamp serial seen at the address; nullopt when it never served one, and
  // then it need not: a repository that did must go on.
  std::optional<std::uint64_t> TimestampSerial;
};

class TCatalogueSerials {
 public:
  // The store in the file at path (its folder must exist when Raise writes); its backup copy
  // lies beside it under BackupPathOf(path).
  explicit TCatalogueSerials(std::string path);
  // The store of this user: "KorvelSerials.xml" in the user's data folder.
  static TCatalogueSerials ForUser();
  // Where the backup copy of the store at path lies.
  static std::string BackupPathOf(const std::string& path);

  const std::string& Path() const { return m_path; }

  // The highest serial stored for the server's address; 0 for a server never seen and when
  // neither the store nor its backup exists yet. A damaged store is read from its backup;
  // nullopt when both are damaged (or the store is gone and its backup damaged): a damaged
  // store must never read as an empty one, which would accept any older catalogue.
  std::optional<std::uint64_t> Highest(const std::string& serverAddress) const;
  // The record of serverAddress for a catalogue naming repository ("" for none): the serial of
  // that repository (for a repository not yet named at the address also at least the
  // address's own), and the name first seen there. nullopt as for Highest.
  std::optional<TServerRecord> Recall(const std::string& serverAddress,
                                      const std::string& repository) const;
  // Stores serial for the server (for the repository when it has a name, which becomes the
  // address's repository unless one was seen before) unless a higher or equal one is stored
  // already. The backup is written first and then the store, each replaced whole through a
  // rename, so a crash or a damaged file always leaves one copy with the newest or the one
  // before. False when it could not be written or the store cannot be read.
  bool Raise(const std::string& serverAddress, std::uint64_t serial,
             const std::string& repository = std::string()) const;
  // Stores the serial of a timestamp accepted from the server, as Raise does.
  bool RaiseTimestamp(const std::string& serverAddress, std::uint64_t serial) const;

 private:
  struct TStore {
    std::map<std::string, std::uint64_t> ByAddress;
    std::map<std::string, std::uint64_t> ByRepository;
    std::map<std::string, std::string> RepositoryAt;
    std::map<std::string, std::uint64_t> TimestampAt;
  };
  std::optional<TStore> Read() const;
  bool Write(const TStore& store) const;

  std::string m_path;
};

}  // namespace korvel
