/*
 * Keeps the highest catalogue and timestamp serials seen, by server address and by repository
 * name, together with the repository first named at each address. The data lives in an XML file
 * with a backup beside it, and each lookup or raise reads it afresh. Raise and RaiseTimestamp
 * change the copy they read and write it back only when something changed. An unreadable store is
 * reported as an empty optional or false, so callers can tell it from a server not seen before.
 */
#include "catalogue/TCatalogueSerials.h"

#include <algorithm>
#include <sstream>

#include <pugixml.hpp>

#include "common/KvlLogging.h"
#include "common/WholeNumber.h"
#include "config/Folders.h"
#include "config/XmlValueReaders.h"
#include "platform/FileIo.h"

namespace korvel {

namespace {

constexpr const char* kSerialsFileName = "KorvelSerials.xml";
constexpr const char* kRootName = "CatalogueSerials";

// Missing and Damaged stay apart because Read takes two missing files for a first use, but not a
// damaged one.
enum class TStoreState : std::uint8_t { Missing, Read, Damaged };

// Keeps the higher of a stored and a read serial.
void KeepHighest(std::map<std::string, std::uint64_t>& serials, const std::string& key,
                 std::uint64_t serial) {
  // A new key starts at 0. If a store lists one key with 5 and then 3, 5 stays.
  std::uint64_t& stored = serials[key];
  stored = std::max(stored, serial);
}

}  // namespace

TCatalogueSerials::TCatalogueSerials(std::string path) : m_path(std::move(path)) {}

TCatalogueSerials TCatalogueSerials::ForUser() {
  return TCatalogueSerials(GetUserDataFolder() + kSerialsFileName);
}

std::string TCatalogueSerials::BackupPathOf(const std::string& path) { return path + ".backup"; }

namespace {

// Every entry must read: a store with one unreadable entry is as damaged as a truncated one,
// since the lost entry may be the very server being checked.
template <typename TStore>
TStoreState ReadStore(const std::string& path, TStore& store) {
  // Read passes the same object for the main file and the backup, so entries from a half-read
  // damaged file must be cleared first.
  store = TStore();
  if (!RegularFileExists(path)) return TStoreState::Missing;
  pugi::xml_document document;
  std::string error;
  if (!LoadXmlDocument(path, document, &error) ||
      std::string(document.document_element().name()) != kRootName) {
    LogInfoFmt("The catalogue serial store %s is damaged: %s", path, error);
    return TStoreState::Damaged;
  }
  for (const pugi::xml_node entry : document.document_element().children()) {
    const std::string kind = entry.name();
    // Empty when the attribute is no whole number; the serial-bearing kinds then fall through to
    // the damaged case.
    const std::optional<std::uint64_t> serial =
        WholeNumber<std::uint64_t>(entry.attribute("Serial").value());
    const std::string address = entry.attribute("Address").value();
    const std::string name = entry.attribute("Name").value();
    if (kind == "Server" && serial) {
      KeepHighest(store.ByAddress, address, *serial);
    } else if (kind == "Repository" && serial && !name.empty()) {
      KeepHighest(store.ByRepository, name, *serial);
    } else if (kind == "Timestamp" && serial) {
      KeepHighest(store.TimestampAt, address, *serial);
    } else if (kind == "Identity" && !name.empty()) {
      // Identities have no order, so a repeated address takes the last name, unlike the serials.
      store.RepositoryAt[address] = name;
    } else {
      LogInfoFmt("The catalogue serial store %s has an unreadable entry", path);
      return TStoreState::Damaged;
    }
  }
  return TStoreState::Read;
}

// The element and attribute names must match those ReadStore accepts, since an unknown element
// makes the whole store count as damaged.
template <typename TStore>
std::string StoreText(const TStore& store) {
  pugi::xml_document document;
  document.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
  pugi::xml_node root = document.append_child(kRootName);
  for (const auto& [address, value] : store.ByAddress) {
    pugi::xml_node server = root.append_child("Server");
    server.append_attribute("Address") = address.c_str();
    server.append_attribute("Serial") = std::to_string(value).c_str();
  }
  for (const auto& [name, value] : store.ByRepository) {
    pugi::xml_node repository = root.append_child("Repository");
    repository.append_attribute("Name") = name.c_str();
    repository.append_attribute("Serial") = std::to_string(value).c_str();
  }
  for (const auto& [address, value] : store.TimestampAt) {
    pugi::xml_node timestamp = root.append_child("Timestamp");
    timestamp.append_attribute("Address") = address.c_str();
    timestamp.append_attribute("Serial") = std::to_string(value).c_str();
  }
  for (const auto& [address, name] : store.RepositoryAt) {
    pugi::xml_node identity = root.append_child("Identity");
    identity.append_attribute("Address") = address.c_str();
    identity.append_attribute("Name") = name.c_str();
  }
  std::ostringstream text;
  document.save(text, "  ");
  return text.str();
}

// Looks up without inserting, so asking about an unknown server leaves the map unchanged.
template <typename TMap>
auto ValueOr(const TMap& map, const std::string& key, typename TMap::mapped_type fallback) {
  const auto found = map.find(key);
  return found == map.end() ? fallback : found->second;
}

}  // namespace

std::optional<TCatalogueSerials::TStore> TCatalogueSerials::Read() const {
  TStore store;
  const TStoreState state = ReadStore(m_path, store);
  if (state == TStoreState::Read) return store;
  // Tried when the main file is missing as well as when it is damaged; only the latter is logged.
  const TStoreState backup = ReadStore(BackupPathOf(m_path), store);
  if (backup == TStoreState::Read) {
    if (state == TStoreState::Damaged) LogInfoFmt("Using the backup of %s", m_path);
    return store;
  }
  // An empty store is returned only when neither file exists. If one is damaged and the other is
  // missing or damaged too, the serials are unknown and the caller gets nothing.
  if (state == TStoreState::Missing && backup == TStoreState::Missing) return TStore();
  return std::nullopt;
}

std::optional<std::uint64_t> TCatalogueSerials::Highest(const std::string& serverAddress) const {
  // The empty repository name makes Recall return the serial kept for the address itself.
  const std::optional<TServerRecord> record = Recall(serverAddress, std::string());
  if (!record) return std::nullopt;
  return record->Serial;
}

std::optional<TServerRecord> TCatalogueSerials::Recall(const std::string& serverAddress,
                                                       const std::string& repository) const {
  const std::optional<TStore> store = Read();
  if (!store) return std::nullopt;
  TServerRecord record;
  record.Repository = ValueOr(store->RepositoryAt, serverAddress, std::string());
  // An address without an entry leaves TimestampSerial at its initial value, which keeps it apart
  // from a stored 0.
  if (const auto found = store->TimestampAt.find(serverAddress); found != store->TimestampAt.end()) {
    record.TimestampSerial = found->second;
  }
  const std::uint64_t ofAddress = ValueOr(store->ByAddress, serverAddress, std::uint64_t{0});
  if (repository.empty()) {
    record.Serial = ofAddress;
  } else {
    // The first named catalogue at an address follows the unnamed ones served there: it may
    // not go below them either.
    record.Serial = ValueOr(store->ByRepository, repository, std::uint64_t{0});
    // With 7 stored for the address and 5 for the repository, the result is 7 while the address
    // has no recorded name, and 5 once Raise has recorded one.
    if (record.Repository.empty()) record.Serial = std::max(record.Serial, ofAddress);
  }
  return record;
}

// Returns true when the store already holds enough or was written, and false when it could not be
// read or saved. A lower serial never replaces a higher one.
bool TCatalogueSerials::Raise(const std::string& serverAddress, std::uint64_t serial,
                              const std::string& repository) const {
  std::optional<TStore> store = Read();
  if (!store) return false;
  bool changed = false;
  if (repository.empty()) {
    changed = ValueOr(store->ByAddress, serverAddress, std::uint64_t{0}) < serial;
    if (changed) store->ByAddress[serverAddress] = serial;
  } else {
    // The first name recorded for an address stays; a later call with another name raises that
    // repository's serial but does not rename the address.
    if (store->RepositoryAt.count(serverAddress) == 0) {
      store->RepositoryAt[serverAddress] = repository;
      changed = true;
    }
    if (ValueOr(store->ByRepository, repository, std::uint64_t{0}) < serial) {
      store->ByRepository[repository] = serial;
      changed = true;
    }
  }
  // An unchanged store is not written again, so repeating a known serial causes no disk write.
  return !changed || Write(*store);
}

bool TCatalogueSerials::RaiseTimestamp(const std::string& serverAddress,
                                       std::uint64_t serial) const {
  std::optional<TStore> store = Read();
  if (!store) return false;
  const auto found = store->TimestampAt.find(serverAddress);
  // Tests for the entry itself instead of taking 0 as default, so a first timestamp serial of 0 is
  // still recorded.
  if (found != store->TimestampAt.end() && found->second >= serial) return true;
  store->TimestampAt[serverAddress] = serial;
  return Write(*store);
}

bool TCatalogueSerials::Write(const TStore& store) const {
  const std::string text = StoreText(store);
  // The backup goes first, and the main file is not touched if that fails. If the second write
  // fails, Read still prefers the older main file as long as it is readable. Mode 0600 limits both
  // files to their owner.
  if (WriteFileAtomically(BackupPathOf(m_path), text, 0600) &&
      WriteFileAtomically(m_path, text, 0600)) {
    return true;
  }
  LogInfoFmt("Cannot write the catalogue serial numbers to %s", m_path);
  return false;
}

}  // namespace korvel
