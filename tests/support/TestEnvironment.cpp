/*
 * Gives a test a private set of folders and environment variables and undoes both afterwards. The
 * ScopedTestHome constructor makes the root and points the variables into it through SetVariable,
 * which remembers each earlier value; the destructor puts those values back and then deletes the
 * root. The free functions read and write files and locate the test data and build folders.
 */
#include "support/TestEnvironment.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvel::test {

namespace {

// Keeps an unset variable apart from one set to an empty string, so that each can be restored as
// it was.
std::optional<std::string> GetVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path MakeRoot() {
  // mkdtemp under the real temporary folder: the test's own TMPDIR does not exist yet.
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-test-XXXXXX").string();
  // mkdtemp fills in the X of the pattern in place, so the pattern is the folder's path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::path(pattern);
}

}  // namespace

ScopedTestHome::ScopedTestHome() : m_root(MakeRoot()) {
  const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                         {"XDG_CONFIG_HOME", "home/.config"},
                                                         {"XDG_DATA_HOME", "home/.local/share"},
                                                         {"XDG_CACHE_HOME", "home/.cache"},
                                                         {"XDG_RUNTIME_DIR", "run"},
                                                         {"TMPDIR", "tmp"}};
  for (const auto& [name, relative] : folders) {
    std::filesystem::path folder = m_root / relative;
    std::filesystem::create_directories(folder);
    SetVariable(name, folder.string());
  }
  // The XDG rules want the runtime folder accessible to its owner alone, so the default
  // permissions are replaced.
  std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
  // The machine's settings store: a test as root would otherwise write into /etc. Its writer
  // makes the folder, so a test that writes nothing there finds nothing new in its root.
  SetVariable("KORVEL_TEST_MACHINE_STORE", (m_root / "machine-store" / "settings.ini").string());
}

ScopedTestHome::~ScopedTestHome() {
  // An entry without a value was unset before the test and is unset again, not left empty.
  for (const auto& [name, value] : m_saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ignored;
  // Tests make folders read-only to provoke failures; give the owner rights back first.
  for (auto it = std::filesystem::recursive_directory_iterator(m_root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so links are excluded; otherwise the permissions of a target
    // outside the root could change. A folder is visited before the iterator descends into it, so
    // its rights are back in time for its contents to be listed.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(m_root, ignored);
}

void ScopedTestHome::SetVariable(const std::string& name, const std::optional<std::string>& value) {
  // Only the first change saves a value. Setting a variable to "1" and then "2" still restores
  // what it held before the test, not "1".
  if (!m_saved.contains(name)) m_saved[name] = GetVariable(name);
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed assertion returns from this function only; the caller carries on unless it checks for
  // the failure.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
  out << text;
}

// A missing file and an empty one give the same result, so a test that cares must check for
// existence itself.
std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The base folder is a macro fixed at build time, so the working directory of the test does not
// matter.
std::filesystem::path TestDataPath(const std::string& relative) {
  return std::filesystem::path(KORVEL_TEST_DATA_DIR) / relative;
}

std::filesystem::path BuildDirPath() { return std::filesystem::path(KORVEL_TEST_BUILD_DIR); }

}  // namespace korvel::test
