/*
 * Saves each fuzz input as a file for readers that take a path, using one home shared
 * process-wide.
 */
#include "FuzzWorkspace.h"

#include <fstream>
#include <stdexcept>

namespace korvel::fuzz {

FuzzWorkspace& FuzzWorkspace::Get() {
  static FuzzWorkspace workspace;
  return workspace;
}

std::string FuzzWorkspace::WriteInput(const std::filesystem::path& path, const std::uint8_t* data,
                                      std::size_t size) const {
  // Absolute paths, such as the config location a reader reports, are used unchanged.
  const std::filesystem::path full = path.is_absolute() ? path : Root() / path;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes buffered bytes, so a late write failure still reaches the check below.
  out.close();
  // A workspace that cannot take the input would make every run look clean.
  if (!out) throw std::runtime_error("cannot write fuzz input " + full.string());
  return full.string();
}

}  // namespace korvel::fuzz
