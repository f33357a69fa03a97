// Hermetic test environment: every test gets its own HOME, XDG folders and TMPDIR.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace korvel::test {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR at
// fresh folders below one temporary root, and restores the previous values (and removes the
// root) when destroyed.
class ScopedTestHome {
 public:
  ScopedTestHome();
  ~ScopedTestHome();
  ScopedTestHome(const ScopedTestHome&) = delete;
  ScopedTestHome& operator=(const ScopedTestHome&) = delete;

  // The temporary root; everything the test writes should live below it.
  const std::filesystem::path& Root() const { return m_root; }

  // Sets (or, with std::nullopt, unsets) a variable and restores it on destruction.
  void SetVariable(const std::string& name, const std::optional<std::string>& value);

 private:
  std::filesystem::path m_root;
  std::map<std::string, std::optional<std::string>> m_saved;
};

// Base fixture for tests that touch files or the environment.
class HermeticTest : public ::testing::Test {
 protected:
  const std::filesystem::path& Root() const { return m_home.Root(); }
  void SetVariable(const std::string& name, const std::optional<std::string>& value) {
    m_home.SetVariable(name, value);
  }

 private:
  ScopedTestHome m_home;
};

// Writes text to a file, creating its parent folders; fails the test on error.
void WriteTextFile(const std::filesystem::path& path, const std::string& text);

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadTextFile(const std::filesystem::path& path);

// A file below tests/data of the source tree.
std::filesystem::path TestDataPath(const std::string& relative);

// The build folder (where the programs under test were built).
std::filesystem::path BuildDirPath();

}  // namespace korvel::test
