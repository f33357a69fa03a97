// A version's validity list from a server, loaded and put through the path checks that guard
// every entry before it can touch the disk.
#include "FuzzWorkspace.h"
#include "catalogue/SafePaths.h"
#include "catalogue/TValidityCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::string path = fuzz::FuzzWorkspace::Get().WriteInput("ValidityCheck.xml", data, size);
  TValidityCheck list;
  if (list.LoadAppValidityData(path)) {
    AllEntriesSafe(list);
    for (const auto& entry : list.ValidityData) NormaliseSeparators(entry->InstallPath + entry->FileName);
  }
  return 0;
}
