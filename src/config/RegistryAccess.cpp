#include "config/RegistryAccess.h"

#include "platform/SettingsStore.h"

#include <optional>

namespace korvel {

const char* const kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

bool WriteUserRegistryString(const std::string& key, const std::string& name,
                             const std::string& value) {
  // The store's own verdict is returned: a setting that could not be written must not be
  // reported as remembered.
  return TSettingsStore::User().WriteString(key, name, value);
}

bool DeleteUserRegistryValue(const std::string& key, const std::string& name) {
  TSettingsStore& store = TSettingsStore::User();
  if (!store.KeyExists(key)) return false;
  return store.DeleteValue(key, name);
}

std::string ReadAppPathsFolder(const std::string& baseKey, const std::string& subKey) {
  const std::string key = (baseKey.empty() ? std::string(kAppPathsKey) + "\\" : baseKey) + subKey;
  // Programs installed for this user only register in the user store, so it is asked first.
  for (TSettingsStore* store : {&TSettingsStore::User(), &TSettingsStore::Machine()}) {
    const std::optional<std::string> path = store->ReadString(key, "Path");
    if (path && !path->empty()) {
      return path->back() == '/' ? *path : *path + "/";
    }
  }
  return "";
}

}  // namespace korvel
