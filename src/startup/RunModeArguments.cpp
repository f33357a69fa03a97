#include "startup/RunModeArguments.h"

#include <filesystem>

namespace korvel {

bool IsSilentUpdateArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() != 3) return false;
  for (const std::string& argument : arguments) {
    if (argument.empty()) return false;
  }
  return true;
}

TRunMode OneArgumentRunMode(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || arguments[0].size() < 2) return runBasic;
  switch (arguments[0][1]) {
    case 'S':
    case 's':
      return runSilent;
    case 'C':
    case 'c':
      return runClearCache;
    default:
      return runBasic;
  }
}

TRunMode StartRunMode(const std::vector<std::string>& arguments) {
  return IsSilentUpdateArguments(arguments) ? runSilentUpdate : OneArgumentRunMode(arguments);
}

std::int64_t HandOverModeValue(const std::vector<std::string>& arguments) {
  return static_cast<std::int64_t>(OneArgumentRunMode(arguments));
}

TSilentUpdateConfig SilentUpdateConfigFromArguments(const std::vector<std::string>& arguments) {
  TSilentUpdateConfig config;
  if (!IsSilentUpdateArguments(arguments)) return config;
  config.ApplicationName = arguments[0];
  config.ServerName = arguments[1];
  // A relative folder means the one below the folder the client was started in; made absolute
  // now, because the workers must not depend on the process's current folder.
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(arguments[2], ignored);
  config.UpdateLocation = absolute.empty() ? arguments[2] : absolute.string();
  if (config.UpdateLocation.back() != '/') config.UpdateLocation += '/';
  return config;
}

std::vector<std::string> ArgumentsOf(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return arguments;
}

}  // namespace korvel
