// The settings store that takes the place of the registry. Key paths keep their registry form
// ("Software\\Korvel\\Language"); keys and value names compare
// ignoring (ASCII) case, and leading or trailing backslashes of a key do not matter.
//
// User store: $XDG_CONFIG_HOME/Korvel/settings.ini (re-located whenever the environment changes).
// Machine store: /etc/xdg/Korvel/settings.ini, read-only.
// The file is re-read on every call, so changes by other processes are seen at once; a write
// replaces it through a temporary file and a rename (mode 0600). A damaged file reads as empty
// and the next write rewrites it whole. All operations are thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

class TSettingsStore {
 public:
  // The current user's store.
  static TSettingsStore& User();
  // The machine-wide store (read-only).
  static TSettingsStore& Machine();
  // The same file, for the one writer it has: a client running as root (the elevated run),
  // recording what it installed. Everyone may read what it writes; writing fails for others.
  static TSettingsStore& MachineWriter();
  // Points the machine store at another file; "" restores the system location.
  static void SetMachineStorePathForTesting(const std::string& iniPath);

  // The value, or nullopt when the key or the value does not exist.
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
  // Creates the key when needed and stores the value. False for the machine store, for a key or
  // name that cannot be stored (empty key, line breaks in the key) and when the file cannot be
  // written.
  bool WriteString(const std::string& key, const std::string& name, const std::string& value);
  // True when a value was deleted; false when the key or value did not exist (or for the
  // machine store). The key itself stays.
  bool DeleteValue(const std::string& key, const std::string& name);
  // Every value of the key as name and data, in stored order; empty when the key does not exist.
  std::vector<std::pair<std::string, std::string>> ReadValues(const std::string& key) const;
  // True when the key exists, either itself or because a key below it exists.
  bool KeyExists(const std::string& key) const;

  // Path of the file behind this store at this moment.
  std::string FilePath() const;

  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

 private:
  TSettingsStore(std::function<std::string()> pathProvider, bool writable, bool sharedFile);

  std::function<std::string()> m_pathProvider;
  bool m_writable;
  bool m_sharedFile;
  mutable std::mutex m_mutex;
};

}  // namespace korvel
