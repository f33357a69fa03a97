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

// The value "Path" of the key baseKey followed by subKey (an empty baseKey means kAppPathsKey),
// with a trailing separator; the user store is consulted first, then the machine store.
// Empty when neither has a non-empty "Path".
std::string ReadAppPathsFolder(const std::string& baseKey, const std::string& subKey);

}  // namespace korvel
