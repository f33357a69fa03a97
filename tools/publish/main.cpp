// KorvelPublish: the tool for people who release applications. It lays out an update
// repository that the client reads: the catalogue, one folder per version with its validity
// list, files and extras; and it signs what clients read first, so that they can tell the
// publisher's repository from anything else served under its address.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Ed25519.h"
#include "common/ProgramInfo.h"
#include "common/WholeNumber.h"
#include "publish/CatalogueStamp.h"
#include "publish/TPublishRepository.h"
#include "common/TTerminalProgress.h"

namespace {

// The defaults 30 and 24 are plain text here, while the parsers take theirs from
// kDefaultExpiresInDays and kDefaultTimestampHours, so the text and the constants have to be
// changed together.
constexpr const char* kUsage =
    "usage:\n"
    "  KorvelPublish add <repository folder> --app NAME --version V --from FOLDER\n"
    "                [--process EXE] [--description TEXT] [--changes FILE] [--setup FILE]\n"
    "                [--icon FILE] [--install-from V] [--name TEXT] [--release-date TEXT]\n"
    "                [--sign PRIVATE-KEY-FILE] [--expires-in DAYS]\n"
    "  KorvelPublish init <repository folder> --repository NAME [--sign PRIVATE-KEY-FILE]\n"
    "                [--expires-in DAYS]\n"
    "  KorvelPublish sign <repository folder> --key PRIVATE-KEY-FILE [--expires-in DAYS]\n"
    "  KorvelPublish timestamp <repository folder> --key PRIVATE-KEY-FILE [--expires-in HOURS]\n"
    "  KorvelPublish verify <repository folder> [--public-key BASE64]\n"
    "  KorvelPublish keygen <private key file>\n"
    "\n"
    "keygen creates a new Ed25519 key pair: the private key in a new file readable only by you,\n"
    "the public key (for the clients' trusted keys) printed as the only line of output.\n"
    "add --sign and sign write a signature beside the catalogue and each validity list\n"
    "(<file>.sig); sign re-signs a whole repository. Every write of the catalogue raises its\n"
    "serial number and sets its expiry to DAYS from now (default 30); clients that trust the\n"
    "key refuse the catalogue after that. verify --public-key also checks every signature.\n"
    "init names the repository inside its catalogue: a client that trusts the key keeps to the\n"
    "repository first seen at its server and refuses any other signed with the same key.\n"
    "timestamp signs a small file naming the current catalogue that expires in HOURS (default\n"
    "24); run it from cron well within that time. Once a client has seen a timestamp it refuses\n"
    "the repository without a valid one; add and sign renew it.\n"
    "\n"
    "Exit code 0 on success, 1 when publishing, signing or verifying failed, 2 for a usage error.\n"
    "\n";

// kUsage ends with an empty line, which sets the information options apart as a paragraph of their
// own.
std::string UsageText() { return kUsage + korvel::InfoOptionsUsage(); }

// Usage errors go to standard error with exit code 2, so a script tells them from failures.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "KorvelPublish: %s\n", problem.c_str());
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

// For work that was tried and did not succeed; the usage text is left out so that the message
// stays visible.
int Failure(const std::string& error) {
  std::fprintf(stderr, "KorvelPublish: %s\n", error.c_str());
  return 1;
}

// Fills fields from "--option value" pairs; a usage problem otherwise.
std::optional<std::string> ParseOptions(const std::vector<std::string>& options,
                                        const std::map<std::string, std::string*>& fields) {
  // Names stand at even positions and values at odd ones. With {"--app", "X", "--version"}, i = 0
  // stores "X" and i = 2 finds the field but no position 3, so the result is "--version needs a
  // value". A value is taken as it stands, even one that begins with "--", and a repeated option
  // keeps its last value. Fields filled before a problem stay filled, so callers return at once on
  // a problem.
  for (size_t i = 0; i < options.size(); i += 2) {
    auto field = fields.find(options[i]);
    // Checked before the missing value, so a misspelt last option is reported as unknown.
    if (field == fields.end()) return "unknown option " + options[i];
    if (i + 1 >= options.size()) return options[i] + " needs a value";
    *field->second = options[i + 1];
  }
  return std::nullopt;
}

// An --expires-in value: a whole number from 1 to most (fallback when not given).
std::optional<int> ParseExpiry(const std::string& text, int fallback, int most) {
  // Empty text stands for an option that was not given, so --expires-in "" also gets the fallback.
  if (text.empty()) return fallback;
  const std::optional<int> value = korvel::WholeNumber<int>(text);
  // Text that is no whole number and a number out of range end the same way: "0" and most + 1 both
  // give nullopt, which the caller turns into a usage error.
  if (!value || *value < 1 || *value > most) return std::nullopt;
  return value;
}

// The --expires-in value of the catalogue: days.
std::optional<int> ParseDays(const std::string& text) {
  return ParseExpiry(text, korvel::kDefaultExpiresInDays, korvel::kMaxExpiresInDays);
}

// The rejected text is quoted in the message: for "0" and "days" it ends in: not "0".
std::string ExpiryProblem(const std::string& text, const char* unit, int most) {
  return std::string("--expires-in needs a whole number of ") + unit + " from 1 to " +
         std::to_string(most) + ", not \"" + text + "\"";
}

std::string DaysProblem(const std::string& text) {
  return ExpiryProblem(text, "days", korvel::kMaxExpiresInDays);
}

int Add(const std::string& repository, const std::vector<std::string>& options) {
  korvel::TPublishRequest request;
  std::string signingKey;
  std::string expiresIn;
  // The map points into request and the two local strings, so ParseOptions fills them directly. A
  // new option needs an entry here and a line in kUsage.
  const std::map<std::string, std::string*> fields = {
      {"--app", &request.AppName},           {"--version", &request.Version},
      {"--from", &request.FromFolder},       {"--process", &request.Process},
      {"--description", &request.Description}, {"--changes", &request.ChangesFile},
      {"--setup", &request.SetupFile},       {"--icon", &request.IconFile},
      {"--install-from", &request.InstallFrom}, {"--name", &request.VersionName},
      {"--release-date", &request.ReleaseDate}, {"--sign", &signingKey},
      {"--expires-in", &expiresIn}};
  if (const auto problem = ParseOptions(options, fields)) return Usage(*problem);
  // An option given with an empty value counts as missing, because only the text is looked at.
  if (request.AppName.empty() || request.Version.empty() || request.FromFolder.empty()) {
    return Usage("add needs --app, --version and --from");
  }
  // Parsed before the repository object exists, so a bad expiry ends the command with nothing
  // written.
  const std::optional<int> days = ParseDays(expiresIn);
  if (!days) return Usage(DaysProblem(expiresIn));
  std::string error;
  bool added = false;
  {
    // Ended before any message, which then starts on a line of its own.
    korvel::TTerminalProgress progress(stderr);
    // Declared after progress and so destroyed before it: the callback set below holds a reference
    // to progress and must not outlive it.
    korvel::TPublishRepository publisher(repository);
    // Without --sign the path is empty, which makes a signer that writes no signatures.
    publisher.SetSigner(korvel::TRepositorySigner(signingKey));
    publisher.SetExpiresInDays(*days);
    publisher.SetProgress([&](std::size_t filesDone, std::size_t fileCount, std::uintmax_t bytesDone,
                              std::uintmax_t byteCount) { progress.Report(filesDone, fileCount, bytesDone, byteCount); });
    added = publisher.AddVersion(request, error);
  }
  // error and added live outside the block above, so the result can be reported once the progress
  // display is gone.
  if (!added) return Failure(error);
  std::printf("Published %s %s in %s%s\n", request.AppName.c_str(), request.Version.c_str(),
              repository.c_str(), signingKey.empty() ? "" : " (signed)");
  return 0;
}

// Unlike add and init, this command has no unsigned form, so the key is required.
int Sign(const std::string& repository, const std::vector<std::string>& options) {
  std::string key;
  std::string expiresIn;
  // The map is a temporary that lasts until ParseOptions returns; the values remain in key and
  // expiresIn.
  if (const auto problem = ParseOptions(options, {{"--key", &key}, {"--expires-in", &expiresIn}})) {
    return Usage(*problem);
  }
  if (key.empty()) return Usage("sign needs --key");
  const std::optional<int> days = ParseDays(expiresIn);
  if (!days) return Usage(DaysProblem(expiresIn));
  korvel::TPublishRepository publisher(repository);
  publisher.SetSigner(korvel::TRepositorySigner(key));
  publisher.SetExpiresInDays(*days);
  std::string error;
  if (!publisher.Sign(error)) return Failure(error);
  std::printf("Signed %s\n", repository.c_str());
  return 0;
}

// Signing is optional here as it is in Add, and an empty --sign value means unsigned.
int Init(const std::string& repository, const std::vector<std::string>& options) {
  std::string name;
  std::string signingKey;
  std::string expiresIn;
  if (const auto problem = ParseOptions(
          options, {{"--repository", &name}, {"--sign", &signingKey}, {"--expires-in", &expiresIn}})) {
    return Usage(*problem);
  }
  if (name.empty()) return Usage("init needs --repository");
  const std::optional<int> days = ParseDays(expiresIn);
  if (!days) return Usage(DaysProblem(expiresIn));
  korvel::TPublishRepository publisher(repository);
  publisher.SetSigner(korvel::TRepositorySigner(signingKey));
  publisher.SetExpiresInDays(*days);
  std::string error;
  // This can fail on a repository that already has a different name, which ends with exit code 1
  // and not as a usage error.
  if (!publisher.NameRepository(name, error)) return Failure(error);
  std::printf("Named %s \"%s\"%s\n", repository.c_str(), name.c_str(),
              signingKey.empty() ? "" : " (signed)");
  return 0;
}

int Timestamp(const std::string& repository, const std::vector<std::string>& options) {
  std::string key;
  std::string expiresIn;
  if (const auto problem = ParseOptions(options, {{"--key", &key}, {"--expires-in", &expiresIn}})) {
    return Usage(*problem);
  }
  if (key.empty()) return Usage("timestamp needs --key");
  // Shares the option name --expires-in with the other commands but counts hours, with its own
  // default and upper limit. The value goes straight to WriteTimestamp, so SetExpiresInDays is not
  // called.
  const std::optional<int> hours =
      ParseExpiry(expiresIn, korvel::kDefaultTimestampHours, korvel::kMaxTimestampHours);
  if (!hours) return Usage(ExpiryProblem(expiresIn, "hours", korvel::kMaxTimestampHours));
  korvel::TPublishRepository publisher(repository);
  publisher.SetSigner(korvel::TRepositorySigner(key));
  std::string error;
  if (!publisher.WriteTimestamp(*hours, error)) return Failure(error);
  std::printf("Timestamped %s for %d hours\n", repository.c_str(), *hours);
  return 0;
}

int Verify(const std::string& repository, const std::vector<std::string>& options) {
  std::string publicKey;
  if (const auto problem = ParseOptions(options, {{"--public-key", &publicKey}})) return Usage(*problem);
  // Once ParseOptions has succeeded, any options present must be --public-key with a value.
  // Testing options and not publicKey means that an empty value is checked as a key too, and does
  // not silently turn into a run without signature checks.
  if (!options.empty() && !korvel::IsEd25519PublicKey(publicKey)) {
    return Usage("--public-key needs the base64 text of an Ed25519 public key (as keygen prints it)");
  }
  // Needs no signer: checking takes the public key alone, and an empty one leaves the signatures
  // out.
  const std::vector<std::string> problems = korvel::TPublishRepository(repository).Verify(publicKey);
  // The problems are the result of this command, so they go to standard output, one per line, and
  // not through Failure. A script can read the list there and the outcome from the exit code.
  for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
  if (!problems.empty()) return 1;
  std::printf("%s: every listed file is in place%s\n", repository.c_str(),
              publicKey.empty() ? "" : " and every signature matches");
  return 0;
}

int Keygen(const std::string& privateKeyFile) {
  std::string publicKey;
  std::string error;
  if (!korvel::GenerateEd25519Key(privateKeyFile, publicKey, error)) return Failure(error);
  // Printed without a label, so a script can capture the output as the key; errors go to standard
  // error through Failure.
  std::printf("%s\n", publicKey.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    // Only the first argument is tried as an information option. An answer carries the exit code
    // and ends the program before any command is looked at.
    if (const auto answered = korvel::AnswerInfoOption(args[0], "KorvelPublish (KORVEL Connect)", UsageText())) {
      return *answered;
    }
  }
  if (args.empty()) return Usage("a command is needed");
  // Handled before the folder check below, because its argument is a key file and it takes no
  // options.
  if (args[0] == "keygen") {
    if (args.size() != 2) return Usage("keygen needs the private key file, and nothing else");
    return Keygen(args[1]);
  }
  // Guarantees the two elements that the next line skips. A single unknown word also stops here,
  // and is told that it needs a folder.
  if (args.size() < 2) return Usage(args[0] + " needs the repository folder");
  // For {"sign", "repo", "--key", "k"} this leaves {"--key", "k"}; with just a command and a
  // folder it is empty, and each command decides whether that is enough.
  const std::vector<std::string> options(args.begin() + 2, args.end());
  if (args[0] == "add") return Add(args[1], options);
  if (args[0] == "init") return Init(args[1], options);
  if (args[0] == "timestamp") return Timestamp(args[1], options);
  if (args[0] == "sign") return Sign(args[1], options);
  if (args[0] == "verify") return Verify(args[1], options);
  return Usage("unknown command " + args[0]);
}
