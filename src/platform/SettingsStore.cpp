/*
 * Keeps settings as named values under key paths in a text file, with no copy in memory between
 * calls. A read asks the path provider where the file is, parses it into a list of keys and
 * searches that list; a change edits the list and writes the whole file back. Lookups go through
 * FindKey, or a prefix test in KeyExists, after NormaliseKey has trimmed the caller's key. Each
 * store object holds its own mutex during file work, and the machine path has a separate one that
 * is taken second.
 */
#include "platform/SettingsStore.h"

#include <cstdlib>

#include "platform/AsciiText.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"

#include <vector>

namespace korvel {

// File format: "[key path]" starts a key; "name=value" lines belong to the key above them.
// Names and values escape '\' as "\\", line breaks as "\n"/"\r", NUL as "\0"; names also
// escape '=' and a leading '[', ';', '#' with a backslash. Blank lines and lines starting
// with ';' or '#' are comments. Any other line makes the whole file damaged.

namespace {

const char kSystemMachineStore[] = "/etc/xdg/Korvel/settings.ini";

// Guards the override below. Store methods reach it through FilePath with their own mutex already
// held, so code holding this one must not call back into a store.
std::mutex g_machinePathMutex;
std::string g_machinePathOverride;

// Name and data are held decoded; escapes exist only in the file's text.
struct Value {
  std::string name;
  std::string data;
};

struct Key {
  std::string path;
  std::vector<Value> values;
};

using Document = std::vector<Key>;

// Trims backslashes at both ends only: "\Software\Korvel\" becomes "Software\Korvel", while
// doubled ones inside stay. A key of nothing but backslashes becomes "".
std::string NormaliseKey(const std::string& key) {
  size_t first = key.find_first_not_of('\\');
  if (first == std::string::npos) return "";
  size_t last = key.find_last_not_of('\\');
  return key.substr(first, last - first + 1);
}

std::string Escape(const std::string& text, bool isName) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      result += "\\\\";
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\0') {
      result += "\\0";
    } else if (isName && (c == '=' || (i == 0 && (c == '[' || c == ';' || c == '#')))) {
      result += '\\';
      result += c;
    } else {
      result += c;
    }
  }
  return result;
}

// Decodes an escaped text up to the first unescaped stop character (or the end). Returns false
// for a dangling backslash.
bool Unescape(const std::string& text, size_t& position, char stop, std::string& out) {
  out.clear();
  while (position < text.size()) {
    char c = text[position];
    if (c == stop) return true;
    if (c == '\\') {
      if (position + 1 >= text.size()) return false;
      char next = text[position + 1];
      // An unknown escape stands for the character itself, which is how "\\", "\=" and "\[" are
      // undone. In "a\=b=c" the name reads as "a=b" and position stops at index 4, the bare '='.
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == '0' ? '\0' : next;
      position += 2;
      continue;
    }
    out += c;
    ++position;
  }
  return true;
}

bool Parse(const std::string& content, Document& document) {
  document.clear();
  // Escape writes NUL as backslash and zero, so a raw one can't come from Serialise.
  if (content.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    // For a last line without a line break this goes one past the size, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // This also refuses a lone "[", so the size minus 2 below can't wrap around.
      if (line.back() != ']') return false;
      document.push_back(Key{NormaliseKey(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    if (document.empty()) return false;
    size_t position = 0;
    Value value;
    // Unescape also succeeds when it reaches the end without a stop character; the position test
    // turns that into a line without '='.
    if (!Unescape(line, position, '=', value.name) || position >= line.size()) return false;
    ++position;
    // The line holds no '\n', so this stop character means "take everything left", further '='
    // included.
    if (!Unescape(line, position, '\n', value.data)) return false;
    document.back().values.push_back(std::move(value));
  }
  return true;
}

std::string Serialise(const Document& document) {
  std::string content;
  for (const Key& key : document) {
    content += "[" + key.path + "]\n";
    for (const Value& value : key.values) {
      content += Escape(value.name, true) + "=" + Escape(value.data, false) + "\n";
    }
    content += "\n";
  }
  return content;
}

// A missing or damaged file reads as an empty document.
Document Load(const std::string& path) {
  Document document;
  std::string content;
  // Parse may fail after it has added keys, so the clear keeps a half-read document from getting
  // out.
  if (path.empty() || !ReadWholeFile(path, content) || !Parse(content, document)) document.clear();
  return document;
}

// The first match wins when a file repeats a key. The pointer goes into the vector and is valid
// only until keys are added or removed.
Key* FindKey(Document& document, const std::string& key) {
  for (Key& candidate : document) {
    if (SameTextAscii(candidate.path, key)) return &candidate;
  }
  return nullptr;
}

std::string UserStorePath() {
  std::string root = UserConfigRoot();
  return root.empty() ? "" : root + "Korvel/settings.ini";
}

std::string MachineStorePath() {
  std::lock_guard<std::mutex> lock(g_machinePathMutex);
  if (!g_machinePathOverride.empty()) return g_machinePathOverride;
  // Tests run as root, and so do the programs they start: without this they would record
  // their installations in the machine's own store.
  const char* test = std::getenv("KORVEL_TEST_MACHINE_STORE");
  // A relative path in the variable is ignored and the system path applies.
  return test != nullptr && test[0] == '/' ? std::string(test) : std::string(kSystemMachineStore);
}

}  // namespace

// The provider is kept as a function and called again for each operation, so a changed environment
// or test override reaches stores that already exist.
TSettingsStore::TSettingsStore(std::function<std::string()> pathProvider, bool writable,
                               bool sharedFile)
    : m_pathProvider(std::move(pathProvider)), m_writable(writable), m_sharedFile(sharedFile) {}

TSettingsStore& TSettingsStore::User() {
  static TSettingsStore store(UserStorePath, true, false);
  return store;
}

TSettingsStore& TSettingsStore::Machine() {
  static TSettingsStore store(MachineStorePath, false, true);
  return store;
}

TSettingsStore& TSettingsStore::MachineWriter() {
  static TSettingsStore store(MachineStorePath, true, true);
  return store;
}

void TSettingsStore::SetMachineStorePathForTesting(const std::string& iniPath) {
  std::lock_guard<std::mutex> lock(g_machinePathMutex);
  g_machinePathOverride = iniPath;
}

std::string TSettingsStore::FilePath() const { return m_pathProvider(); }

std::optional<std::string> TSettingsStore::ReadString(const std::string& key,
                                                      const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  Document document = Load(FilePath());
  const Key* found = FindKey(document, NormaliseKey(key));
  if (found == nullptr) return std::nullopt;
  for (const Value& value : found->values) {
    if (SameTextAscii(value.name, name)) return value.data;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> TSettingsStore::ReadValues(
    const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  Document document = Load(FilePath());
  std::vector<std::pair<std::string, std::string>> values;
  if (const Key* found = FindKey(document, NormaliseKey(key)); found != nullptr) {
    for (const Value& value : found->values) values.emplace_back(value.name, value.data);
  }
  return values;
}

bool TSettingsStore::WriteString(const std::string& key, const std::string& name,
                                 const std::string& value) {
  if (!m_writable) return false;
  // Trimming comes before the check, so a key of only backslashes is refused as empty.
  std::string normalised = NormaliseKey(key);
  // A key path is stored as a section header line, so it cannot hold line breaks or NULs.
  if (normalised.empty() ||
      normalised.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
    return false;
  }
  // Held from load to write, so two threads using this object can't overwrite each other's change.
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string path = FilePath();
  // The machine store is read by every user, the user store by its owner only.
  const mode_t folderMode = m_sharedFile ? 0755 : 0700;
  if (path.empty() || !MakeFolders(FolderOf(path), folderMode)) return false;
  Document document = Load(path);
  Key* target = FindKey(document, normalised);
  if (target == nullptr) {
    document.push_back(Key{normalised, {}});
    // Taken after push_back, which may move the keys.
    target = &document.back();
  }
  bool replaced = false;
  for (Value& existing : target->values) {
    if (SameTextAscii(existing.name, name)) {
      // Only the data changes; the name keeps its stored spelling and place.
      existing.data = value;
      replaced = true;
      break;
    }
  }
  if (!replaced) target->values.push_back(Value{name, value});
  // Comments and blank lines are dropped by Parse, so they don't survive a write.
  return WriteFileAtomically(path, Serialise(document), m_sharedFile ? 0644 : 0600);
}

bool TSettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  if (!m_writable) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string path = FilePath();
  Document document = Load(path);
  Key* target = FindKey(document, NormaliseKey(key));
  if (target == nullptr) return false;
  for (auto it = target->values.begin(); it != target->values.end(); ++it) {
    if (SameTextAscii(it->name, name)) {
      // The erase invalidates the iterator, so the loop must end here. The result is that of the
      // write: false means the file could not be replaced.
      target->values.erase(it);
      return WriteFileAtomically(path, Serialise(document), m_sharedFile ? 0644 : 0600);
    }
  }
  return false;
}

bool TSettingsStore::KeyExists(const std::string& key) const {
  std::string normalised = NormaliseKey(key);
  if (normalised.empty()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  Document document = Load(FilePath());
  // The added backslash makes the prefix end at a whole step: "Software\Kor" is not found through
  // "Software\Korvel", but "Software" is.
  std::string prefix = LowerAscii(normalised) + "\\";
  for (const Key& candidate : document) {
    if (SameTextAscii(candidate.path, normalised)) return true;
    if (LowerAscii(candidate.path).rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace korvel
