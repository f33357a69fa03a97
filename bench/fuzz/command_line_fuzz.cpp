// The command line (arguments separated by NUL bytes): the run-mode rule, the unattended
// update's arguments, and the named values of the parameter parser.
#include "FuzzInput.h"
#include "common/ParametersParser.h"
#include "startup/RunModeArguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::vector<std::string> arguments = fuzz::SplitAtNul(data, size);
  StartRunMode(arguments);
  HandOverModeValue(arguments);
  SilentUpdateConfigFromArguments(arguments);

  TParametersParser::ReplaceForTesting(arguments);
  const TParametersParser& parser = TParametersParser::GetParser();
  for (const std::string& argument : arguments) {
    std::string key = argument.substr(0, argument.find('='));
    key.erase(0, key.find_first_not_of('-'));
    parser.HasKey(key);
    parser.GetParamValue(key, "");
    parser.GetParamBoolValue(key, false);
    parser.GetParamIntValue(key, 0);
    parser.GetParamFloatValue(key, 0.0);
  }
  parser.GetFileNameByExt("xml");
  TParametersParser::ResetForTesting();
  return 0;
}
