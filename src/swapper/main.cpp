// FileSwapper: started by the client with the path of its own executable and of the new one
// it downloaded; waits until the client has ended, puts the new file in place and starts the
// client again.
#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/ProgramInfo.h"
#include "startup/ProgramLog.h"
#include "swapper/SwapperSteps.h"
#include "swapper/TfrmSplash.h"

namespace {

constexpr char kUsage[] =
    "Usage: FileSwapper TARGET SOURCE [s]\n"
    "\n"
    "Started by KORVEL Connect to replace its own program: waits until TARGET (the client's\n"
    "program) can be written, copies SOURCE (the new program from the download cache) over it\n"
    "and starts TARGET again. \"s\" keeps the window hidden, for a client that ran in the\n"
    "notification area. Gives up after 100 attempts, about 100 seconds.\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    const std::string usage = kUsage + korvel::ProgramLogUsage("FileSwapper") + "\n" + korvel::InfoOptionsUsage();
    if (const auto answered = korvel::AnswerInfoOption(argv[1], "FileSwapper (KORVEL Connect)", usage)) {
      return *answered;
    }
  }
  // Our arguments are read before Qt sees any: Qt takes options such as -platform out of the
  // command line, and a path must never be read as one of them.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const korvel::TSwapperArguments parsed = korvel::ParseSwapperArguments(arguments);

  // A silent run never shows its window, and an update may run where no display exists (an
  // unattended update from a service or a terminal): neither needs a display connection.
  std::vector<std::string> qtArguments = {argc > 0 ? argv[0] : "FileSwapper"};
  const bool noDisplay = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
  if ((parsed.Silent || noDisplay) && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    qtArguments.push_back("-platform");
    qtArguments.push_back("offscreen");
  }
  std::vector<char*> qtArgv;
  for (std::string& argument : qtArguments) qtArgv.push_back(argument.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArguments.size());

  korvel::StartProgramLog("FileSwapper", argc, argv);
  int exitCode = 0;
  {
    QApplication application(qtArgc, qtArgv.data());
    korvel::TfrmSplash frmSplash(parsed);
    frmSplash.Start();
    exitCode = application.exec();
  }
  korvel::EndProgramLog(exitCode);
  return exitCode;
}
