// KorvelPublish: the tool for people who release applications. It lays out an update
// repository that the client reads: the catalogue, one folder per version with its validity
// list, files and extras.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/ProgramInfo.h"
#include "publish/TPublishRepository.h"
#include "publish/TTerminalProgress.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  KorvelPublish add <repository folder> --app NAME --version V --from FOLDER\n"
    "                [--process EXE] [--description TEXT] [--changes FILE] [--setup FILE]\n"
    "                [--icon FILE] [--install-from V] [--name TEXT] [--release-date TEXT]\n"
    "  KorvelPublish verify <repository folder>\n"
    "\n"
    "Exit code 0 on success, 1 when publishing or verifying failed, 2 for a usage error.\n"
    "\n";

std::string UsageText() { return kUsage + korvel::InfoOptionsUsage(); }

// Usage errors go to standard error with exit code 2, so a script tells them from failures.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "KorvelPublish: %s\n", problem.c_str());
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

int Add(const std::string& repository, const std::vector<std::string>& options) {
  korvel::TPublishRequest request;
  const std::map<std::string, std::string*> fields = {
      {"--app", &request.AppName},           {"--version", &request.Version},
      {"--from", &request.FromFolder},       {"--process", &request.Process},
      {"--description", &request.Description}, {"--changes", &request.ChangesFile},
      {"--setup", &request.SetupFile},       {"--icon", &request.IconFile},
      {"--install-from", &request.InstallFrom}, {"--name", &request.VersionName},
      {"--release-date", &request.ReleaseDate}};
  for (size_t i = 0; i < options.size(); i += 2) {
    auto field = fields.find(options[i]);
    if (field == fields.end()) return Usage("unknown option " + options[i]);
    if (i + 1 >= options.size()) return Usage(options[i] + " needs a value");
    *field->second = options[i + 1];
  }
  if (request.AppName.empty() || request.Version.empty() || request.FromFolder.empty()) {
    return Usage("add needs --app, --version and --from");
  }
  std::string error;
  bool added = false;
  {
    // Ended before any message, which then starts on a line of its own.
    korvel::TTerminalProgress progress(stderr);
    korvel::TPublishRepository publisher(repository);
    publisher.SetProgress([&](std::size_t filesDone, std::size_t fileCount, std::uintmax_t bytesDone,
                              std::uintmax_t byteCount) { progress.Report(filesDone, fileCount, bytesDone, byteCount); });
    added = publisher.AddVersion(request, error);
  }
  if (!added) {
    std::fprintf(stderr, "KorvelPublish: %s\n", error.c_str());
    return 1;
  }
  std::printf("Published %s %s in %s\n", request.AppName.c_str(), request.Version.c_str(),
              repository.c_str());
  return 0;
}

int Verify(const std::string& repository) {
  const std::vector<std::string> problems = korvel::TPublishRepository(repository).Verify();
  for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
  if (!problems.empty()) return 1;
  std::printf("%s: every listed file is in place\n", repository.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    if (const auto answered = korvel::AnswerInfoOption(args[0], "KorvelPublish (KORVEL Connect)", UsageText())) {
      return *answered;
    }
  }
  if (args.empty()) return Usage("a command is needed");
  if (args.size() < 2) return Usage(args[0] + " needs the repository folder");
  const std::vector<std::string> options(args.begin() + 2, args.end());
  if (args[0] == "add") return Add(args[1], options);
  if (args[0] == "verify") {
    if (!options.empty()) return Usage("verify takes only the repository folder");
    return Verify(args[1]);
  }
  return Usage("unknown command " + args[0]);
}
