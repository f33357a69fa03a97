#include "config/RegistryAccess.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <optional>

namespace korvel {

const char* const kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

namespace {

// One value per application below the server's key: the name is the application's, the data
// the program's file name and the registration key, on two lines (a safe file name holds no
// line break).
const char kInstallationIndexKey[] = "Software\\Korvel\\Connect\\Installations\\";

}  // namespace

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

std::string AppPathsKey(const std::string& baseKey, const std::string& subKey) {
  return (baseKey.empty() ? std::string(kAppPathsKey) + "\\" : baseKey) + subKey;
}

TAppPathsRecord ReadAppPathsRecord(const std::string& baseKey, const std::string& subKey) {
  const std::string key = AppPathsKey(baseKey, subKey);
  // Programs installed for this user only register in the user store, so it is asked first.
  for (TSettingsStore* store : {&TSettingsStore::User(), &TSettingsStore::Machine()}) {
    const std::optional<std::string> path = store->ReadString(key, "Path");
    if (path && !path->empty()) {
      // A version from the other store would describe another installation.
      return {path->back() == '/' ? *path : *path + "/",
              store->ReadString(key, "Version").value_or("")};
    }
  }
  return {};
}

bool WriteAppPathsRecord(const std::string& key, const std::string& folder,
                         const std::string& version, bool machineStore) {
  TSettingsStore& store = machineStore ? TSettingsStore::MachineWriter() : TSettingsStore::User();
  return store.WriteString(key, "Path", folder) && store.WriteString(key, "Version", version);
}

bool WriteInstallationIndexEntry(const std::string& serverName,
                                 const TRegisteredInstallation& installation, bool machineStore) {
  if (installation.Program.find('\n') != std::string::npos) return false;
  TSettingsStore& store = machineStore ? TSettingsStore::MachineWriter() : TSettingsStore::User();
  return store.WriteString(kInstallationIndexKey + serverName, installation.Application,
                           installation.Program + "\n" + installation.RegistrySetup);
}

std::vector<TRegisteredInstallation> ReadInstallationIndex(const std::string& serverName) {
  std::vector<TRegisteredInstallation> installations;
  for (const TSettingsStore* store : {&TSettingsStore::User(), &TSettingsStore::Machine()}) {
    for (const auto& [application, data] : store->ReadValues(kInstallationIndexKey + serverName)) {
      const std::size_t lineBreak = data.find('\n');
      if (lineBreak == std::string::npos) continue;
      const bool known = std::any_of(
          installations.begin(), installations.end(),
          [&](const TRegisteredInstallation& seen) { return seen.Application == application; });
      if (!known) {
        installations.push_back(
            {application, data.substr(0, lineBreak), data.substr(lineBreak + 1)});
      }
    }
  }
  return installations;
}

}  // namespace korvel
