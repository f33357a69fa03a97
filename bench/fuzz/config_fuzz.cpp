// config.xml as any program or person may have left it in the user data folder.
#include "FuzzWorkspace.h"
#include "config/TConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const fuzz::FuzzWorkspace& workspace = fuzz::FuzzWorkspace::Get();
  TConfiguration configuration;
  const std::string path = configuration.ConfigFilePath();
  if (path.empty()) return 0;
  workspace.WriteInput(path, data, size);
  configuration.LoadConfigData();
  return 0;
}
