// Settings-store operations of the client over the user and machine settings stores.
#pragma once

#include <string>
#include <vector>

namespace korvel {

// The key under which programs register their installation folder when a catalogue names no
// key of its own.
extern const char* const kAppPathsKey;

// Writes a string value into the user store, creating the key when needed. Returns whether
// the value was stored.
bool WriteUserRegistryString(const std::string& key, const std::string& name,
                             const std::string& value);

// Deletes a value from the user store. True only when a value was deleted; false when the key
// does not exist.
bool DeleteUserRegistryValue(const std::string& key, const std::string& name);

// The key of one program: baseKey followed by subKey, an empty baseKey meaning kAppPathsKey.
std::string AppPathsKey(const std::string& baseKey, const std::string& subKey);

// What the settings stores say about one installed program.
struct TAppPathsRecord {
  std::string Folder;   // with a trailing separator; empty when nothing is registered
  std::string Version;  // the version the client recorded when it installed it, or empty
};

// The record of the key AppPathsKey(baseKey, subKey) from the first store with a non-empty
// "Path": the user store, then the machine store. Both values come from that same store.
TAppPathsRecord ReadAppPathsRecord(const std::string& baseKey, const std::string& subKey);

// Writes "Path" = folder and "Version" = version under key, into the machine store when
// machineStore is set (only root can), else into the user store. False when either value was
// not stored.
bool WriteAppPathsRecord(const std::string& key, const std::string& folder,
                         const std::string& version, bool machineStore);

// An installation the client made, as its index lists it per server: enough to find its record
// when no catalogue of the server is at hand.
struct TRegisteredInstallation {
  std::string Application;    // the application's name in the catalogue
  std::string Program;        // the program whose record holds folder and version
  std::string RegistrySetup;  // the catalogue's registration key; empty for kAppPathsKey
};

// Adds or replaces the application in the index of the server (by its channel name), in the
// machine store when machineStore is set, else in the user store.
bool WriteInstallationIndexEntry(const std::string& serverName,
                                 const TRegisteredInstallation& installation, bool machineStore);

// The installations the index lists for the server: the user store's, then those of the
// machine store that the user store does not name.
std::vector<TRegisteredInstallation> ReadInstallationIndex(const std::string& serverName);

}  // namespace korvel
