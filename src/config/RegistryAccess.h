// Settings-store operations of the client over the user and machine settings stores.
#pragma once

#include <string>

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

}  // namespace korvel
