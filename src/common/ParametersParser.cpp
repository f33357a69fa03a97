/*
 * Splits the command line into "--key=value" pairs and a list of arguments that name existing
 * files, and answers typed lookups with a default for missing or unusable values. GetParser()
 * creates the shared parser under a mutex on first use; Initialize() fetches the raw arguments
 * through the virtual ReadSourceParameters() and then parses them once. After that the lookups
 * only read.
 */
#include "common/ParametersParser.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

#include "common/NumberFormat.h"
#include "common/StringUtils.h"
#include "platform/KnownFolders.h"

namespace korvel {

namespace {

std::mutex g_parserMutex;
std::unique_ptr<TParametersParser> g_parser;

// Arguments 0..n exactly as the program received them.
std::vector<std::string> ReadCommandLine() {
  // The system ends each argument with a NUL: "prog\0--a=1\0" gives "prog" and "--a=1". An empty
  // argument is kept as an empty string. If the file cannot be read, the list is empty.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// Anything but a folder counts, devices and pipes included. Relative paths are resolved against
// the working directory at the time of parsing.
bool IsExistingFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A parser over a fixed list of arguments instead of the process's command line.
class TFixedArgumentsParser : public TParametersParser {
 public:
  explicit TFixedArgumentsParser(std::vector<std::string> args)
      : TParametersParser(TConstruction{}), m_args(std::move(args)) {}

 protected:
  void ReadSourceParameters() override { FSourceParameters = m_args; }

 private:
  std::vector<std::string> m_args;
};

}  // namespace

TParametersParser::TParametersParser() {
  throw std::runtime_error("The parametes parser is supposed to behave like a singleton");
}

TParametersParser::TParametersParser(TConstruction) : FExeName(ExecutablePath()) {}

TParametersParser::~TParametersParser() = default;

// g_parser is set only after Initialize() succeeded, so an exception leaves it empty and the next
// call tries again. Initialize() runs under the lock and must not call GetParser().
TParametersParser& TParametersParser::GetParser() {
  std::lock_guard<std::mutex> lock(g_parserMutex);
  if (!g_parser) {
    std::unique_ptr<TParametersParser> parser(new TParametersParser(TConstruction{}));
    parser->Initialize();
    g_parser = std::move(parser);
  }
  return *g_parser;
}

// Destroys the previous parser, so references and pairs obtained from it are invalid afterwards.
void TParametersParser::ReplaceForTesting(std::vector<std::string> args) {
  auto parser = std::make_unique<TFixedArgumentsParser>(std::move(args));
  parser->Initialize();
  std::lock_guard<std::mutex> lock(g_parserMutex);
  g_parser = std::move(parser);
}

void TParametersParser::ResetForTesting() {
  std::lock_guard<std::mutex> lock(g_parserMutex);
  g_parser.reset();
}

void TParametersParser::ReadSourceParameters() {
  std::vector<std::string> arguments = ReadCommandLine();
  // Drops the program name, so index 0 is the first real argument.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  FSourceParameters = std::move(arguments);
}

// Kept out of the constructor: a virtual call there would not reach the override of a derived
// class, and fixed arguments would be ignored.
void TParametersParser::Initialize() {
  ReadSourceParameters();
  Parse();
}

void TParametersParser::Parse() {
  bool afterSeparator = false;
  for (int index = 0; index < SourceParametersCount(); ++index) {
    const std::string argument = GetSourceParameter(index);
    // Tested before the flag check, so an existing file is also listed when its name starts with
    // "--" or it follows the separator.
    if (IsExistingFile(argument)) FExistingFileNames.push_back(argument);
    // After a bare "--" arguments are values (an application named "--x"), never flags.
    if (afterSeparator || argument.compare(0, 2, "--") != 0) continue;
    if (argument == "--") {
      afterSeparator = true;
      continue;
    }
    const std::string rest = argument.substr(2);
    const std::size_t equals = rest.find('=');
    // "--=x" has "=" first: the whole rest is the key.
    if (equals != std::string::npos && equals > 0) {
      FParameterKeyValues.push_back(
          std::make_unique<TParameterKeyValue>(rest.substr(0, equals), rest.substr(equals + 1)));
    } else {
      FParameterKeyValues.push_back(std::make_unique<TParameterKeyValue>(rest, std::string()));
    }
  }
}

std::string TParametersParser::GetSourceParameter(int index) const {
  // at() throws std::out_of_range for a bad index; a negative one turns into a huge number and
  // throws as well.
  return FSourceParameters.at(static_cast<std::size_t>(index));
}

const TParameterKeyValue* TParametersParser::GetKeyValue(const std::string& key) const {
  // The first match wins: with "--x=1 --X=2" both spellings find 1. The pair stays owned by the
  // parser.
  for (const auto& pair : FParameterKeyValues) {
    if (SameTextAscii(pair->Key, key)) return pair.get();
  }
  return nullptr;
}

bool TParametersParser::HasKey(const std::string& key) const { return GetKeyValue(key) != nullptr; }

std::string TParametersParser::GetParamValue(const std::string& key,
                                             const std::string& defaultValue) const {
  const TParameterKeyValue* pair = GetKeyValue(key);
  // "--name=" counts as not given here, although HasKey() reports it.
  return (pair == nullptr || pair->Value.empty()) ? defaultValue : pair->Value;
}

bool TParametersParser::GetParamBoolValue(const std::string& key, bool defaultValue) const {
  const TParameterKeyValue* pair = GetKeyValue(key);
  if (pair == nullptr) return defaultValue;
  const std::string value = LowerAscii(TrimBlanks(pair->Value));
  for (const char* yes : {"1", "true", "yes", "on", "y", "t"}) {
    if (value == yes) return true;
  }
  for (const char* no : {"0", "false", "no", "off", "n", "f"}) {
    if (value == no) return false;
  }
  // A bare "--flag" ends up here too, since its value is empty. It therefore yields true only when
  // the default is true; HasKey() tells whether it was given.
  return defaultValue;
}

int TParametersParser::GetParamIntValue(const std::string& key, int defaultValue) const {
  const TParameterKeyValue* pair = GetKeyValue(key);
  if (pair == nullptr || pair->Value.empty()) return defaultValue;
  const std::string& text = pair->Value;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') {
    ++begin;  // from_chars takes '-' but not '+'; "+-1" stays invalid
    if (begin == end || *begin == '-') return defaultValue;
  }
  int value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, 10);
  // The whole value must be a decimal int: "12px", " 5" with its blank and 2147483648, which does
  // not fit 32 bits, all give defaultValue.
  if (error != std::errc() || stop != end) return defaultValue;
  return value;
}

double TParametersParser::GetParamFloatValue(const std::string& key, double defaultValue) const {
  const TParameterKeyValue* pair = GetKeyValue(key);
  if (pair == nullptr) return defaultValue;
  return DotStrToFloatDef(pair->Value, defaultValue);
}

std::string TParametersParser::GetFileNameByExt(const std::string& extension) const {
  std::string wanted = extension;
  // "xml" and ".xml" ask for the same. The first matching file in command line order is returned,
  // or an empty string if there is none.
  if (!wanted.empty() && wanted[0] != '.') wanted = "." + wanted;
  for (const std::string& name : FExistingFileNames) {
    if (SameTextAscii(ExtractFileExt(name), wanted)) return name;
  }
  return std::string();
}

}  // namespace korvel
