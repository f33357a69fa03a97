// The private folder a harness works in: inputs for readers that take a path, and the user
// folders the readers reach (HOME, XDG_*, TMPDIR), so fuzzing never touches the real ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/TestEnvironment.h"

namespace korvel::fuzz {

class FuzzWorkspace {
 public:
  // The process's one workspace, made on first use and removed when the process ends.
  static FuzzWorkspace& Get();

  // Writes the input to path (made below Root() when relative) and returns the full path.
  std::string WriteInput(const std::filesystem::path& path, const std::uint8_t* data,
                         std::size_t size) const;

  const std::filesystem::path& Root() const { return m_home.Root(); }

 private:
  FuzzWorkspace() = default;
  korvel::test::ScopedTestHome m_home;
};

}  // namespace korvel::fuzz
