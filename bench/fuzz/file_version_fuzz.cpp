// The version query on an installed program: any file may sit where a program is registered,
// PE or ELF, damaged or built to mislead.
#include "FuzzWorkspace.h"
#include "platform/FileVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = korvel::fuzz::FuzzWorkspace::Get().WriteInput("program", data, size);
  korvel::GetFileVersionString(path);
  return 0;
}
