/*
 * Turns the argument list into a run mode, the fields of an unattended update, or one usage error.
 * ParseCommandLine sorts the arguments into options, mode arguments and positional ones in a
 * single pass, and only then picks the mode from how many of each there are, so options may stand
 * before or after the values they belong to. The small query functions each parse the whole list
 * again and share no state, so they agree as long as they are given the same arguments.
 */
#include "startup/RunModeArguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "startup/HiddenSettings.h"
#include "startup/ProgramLog.h"

namespace korvel {

namespace {

constexpr char kSeparator[] = "--";
// A day is already far beyond any cron interval; the bound keeps the figure in an int.
constexpr int kLongestWaitSeconds = 7 * 24 * 3600;

// Compares without regard to case, so --JSON and --json are the same option. The cast to unsigned
// char is needed because tolower is undefined for negative char values, which bytes outside ASCII
// can have.
bool SameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Keys other parts of the program read from the command line (runtime flags, language).
bool IsProgramKey(const std::string& key) {
  for (const char* known :
       {kTranslationOff, kAutoRefreshOff, kDefaultCheckInterval30Sec, kKvlInternalUser,
        kKvlBetaUser, kConnectForTesting, kDebugUpdater, "language"}) {
    if (SameKey(key, known)) return true;
  }
  return false;
}

TRunMode ModeFromSecondCharacter(const std::string& argument) {
  // The first character is not looked at, so -s and xs both give runSilent; a lone - has no second
  // character and gives runBasic.
  if (argument.size() < 2) return runBasic;
  switch (argument[1]) {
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

// Reads one option of the unattended update into silent; recognised tells whether key is one
// of them. Returns the usage error, or "" when the option was taken or is not one of them.
std::string TakeUnattendedOption(const std::string& key, const std::string* value,
                                 TSilentUpdateConfig& silent, bool& recognised) {
  // Set up front, so that an option with a bad value still counts as recognised and is reported
  // for its value, not as unknown.
  recognised = true;
  const auto noValue = [&](bool& field) -> std::string {
    if (value != nullptr) return "the option --" + key + " takes no value";
    field = true;
    return std::string();
  };
  if (SameKey(key, "json")) return noValue(silent.Json);
  if (SameKey(key, "dry-run")) return noValue(silent.DryRun);
  bool flag = false;
  if (SameKey(key, "quiet") || SameKey(key, "verbose")) {
    std::string error = noValue(flag);
    if (!error.empty()) return error;
    const TUnattendedTalk talk =
        SameKey(key, "quiet") ? TUnattendedTalk::Quiet : TUnattendedTalk::Verbose;
    // Repeating the same option is accepted; only the other one of the pair is refused, whichever
    // comes first.
    if (silent.Talk != TUnattendedTalk::Normal && silent.Talk != talk)
      return "--quiet and --verbose exclude each other";
    silent.Talk = talk;
    return std::string();
  }
  if (SameKey(key, "wait")) {
    silent.Wait = true;
    // A bare --wait leaves WaitSeconds untouched, which by default is -1, no limit.
    if (value == nullptr) return std::string();
    int seconds = -1;
    const auto [end, error] =
        std::from_chars(value->data(), value->data() + value->size(), seconds);
    // from_chars stops at the first character that does not fit, so 60s is caught by the
    // comparison with the end. An empty value and one too large for int give an error code; 604800
    // is the last figure accepted.
    if (error != std::errc() || end != value->data() + value->size() || seconds < 0 ||
        seconds > kLongestWaitSeconds) {
      return "--wait=SECONDS needs a whole number of seconds from 0 to " +
             std::to_string(kLongestWaitSeconds);
    }
    silent.WaitSeconds = seconds;
    return std::string();
  }
  if (SameKey(key, "version")) {
    if (value == nullptr || value->empty()) return "--version=VERSION needs the version to install";
    silent.Version = *value;
    return std::string();
  }
  recognised = false;
  return std::string();
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine line;
  std::vector<std::string> positional;
  std::vector<std::string> modeArguments;
  std::string firstUnattendedOption;
  bool afterSeparator = false;
  // Keeps the first error only. An empty text changes nothing, so results can be passed in without
  // a check.
  const auto fail = [&line](const std::string& error) {
    if (line.UsageError.empty()) line.UsageError = error;
  };
  for (const std::string& argument : arguments) {
    if (afterSeparator) {
      positional.push_back(argument);
    } else if (argument == kSeparator) {
      afterSeparator = true;
    } else if (argument.rfind("--", 0) == 0) {
      const std::size_t equals = argument.find('=', 2);
      // "--=x" names the key "=x", as the parser reads it.
      const bool hasValue = equals != std::string::npos && equals > 2;
      // For --wait=60 the equals sign is at index 6: the key is the 4 characters from index 2,
      // wait, and the value is 60.
      const std::string key = hasValue ? argument.substr(2, equals - 2) : argument.substr(2);
      const std::string value = hasValue ? argument.substr(equals + 1) : std::string();
      bool recognised = false;
      fail(TakeUnattendedOption(key, hasValue ? &value : nullptr, line.Silent, recognised));
      if (recognised) {
        // Remembered because the mode is not known yet; the first such option is named later if
        // this turns out not to be an unattended update.
        if (firstUnattendedOption.empty()) firstUnattendedOption = "--" + key;
      } else if (!IsProgramKey(key)) {
        fail("unknown option " + argument.substr(0, hasValue ? equals : argument.size()));
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      modeArguments.push_back(argument);
    } else {
      // A lone - and an empty argument also land here and count as positional.
      positional.push_back(argument);
    }
  }

  const std::size_t count = positional.size() + modeArguments.size();
  // A mode argument beside the three values spoils the form: -s APPLICATION SERVER FOLDER has a
  // count of 4 and ends as a usage error. After the bare separator -s is positional and counts as
  // one of the three.
  if (positional.size() == 3 && modeArguments.empty()) {
    line.Mode = runSilentUpdate;
    if (std::any_of(positional.begin(), positional.end(),
                    [](const std::string& a) { return a.empty(); })) {
      fail("APPLICATION, SERVER and FOLDER must not be empty");
    }
  } else if (count == 1) {
    line.Mode = ModeFromSecondCharacter(positional.empty() ? modeArguments[0] : positional[0]);
  } else if (count != 0) {
    fail(std::to_string(count) +
         " arguments where one run mode or APPLICATION SERVER FOLDER is expected");
  }
  if (line.Mode != runSilentUpdate && !firstUnattendedOption.empty()) {
    fail("the option " + firstUnattendedOption +
         " belongs to the unattended update (APPLICATION SERVER FOLDER)");
  }
  if (!line.UsageError.empty()) {
    // Drops whatever was gathered before the error, so callers that look only at Mode or Silent
    // see the defaults and not a half-filled update.
    line.Mode = runBasic;
    line.Silent = TSilentUpdateConfig();
    return line;
  }
  if (line.Mode != runSilentUpdate) {
    line.Silent = TSilentUpdateConfig();
    return line;
  }
  line.Silent.ApplicationName = positional[0];
  line.Silent.ServerName = positional[1];
  // A relative folder means the one below the folder the client was started in; made absolute
  // now, because the workers must not depend on the process's current folder.
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(positional[2], ignored);
  // absolute gives an empty path when it fails, and then the folder is used as typed. Either way
  // the text is not empty, since an empty folder was refused above, so back() is valid on the next
  // line.
  line.Silent.UpdateLocation = absolute.empty() ? positional[2] : absolute.string();
  if (line.Silent.UpdateLocation.back() != '/') line.Silent.UpdateLocation += '/';
  return line;
}

bool IsSilentUpdateArguments(const std::vector<std::string>& arguments) {
  return ParseCommandLine(arguments).Mode == runSilentUpdate;
}

TRunMode StartRunMode(const std::vector<std::string>& arguments) {
  return ParseCommandLine(arguments).Mode;
}

std::int64_t HandOverModeValue(const std::vector<std::string>& arguments) {
  const TRunMode mode = ParseCommandLine(arguments).Mode;
  // -s hands over 1 and -c hands over 2; a usage error has already become runBasic, so it hands
  // over 0 like the unattended update.
  return static_cast<std::int64_t>(mode == runSilentUpdate ? runBasic : mode);
}

TSilentUpdateConfig SilentUpdateConfigFromArguments(const std::vector<std::string>& arguments) {
  return ParseCommandLine(arguments).Silent;
}

std::string ShortUsage(const std::string& programName) {
  return "Usage: " + programName +
         " [-s | -c] [--FLAG[=VALUE]...]\n"
         "       " +
         programName +
         " [OPTION...] [--] APPLICATION SERVER FOLDER\n"
         "Options of the unattended update: --json --dry-run --quiet --verbose\n"
         "  --wait[=SECONDS] --version=VERSION\n"
         "Try '" +
         programName + " --help' for more.\n";
}

std::vector<std::string> ArgumentsOf(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return arguments;
}

}  // namespace korvel
