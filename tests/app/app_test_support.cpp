/*
 * Runs the controller against an HTTP server in the same process, whose answers the test decides.
 * Requests are handled on server threads while the test changes statuses and holds, so both sides
 * share that state under m_mutex. SetUp points the settings at this server and at the test's own
 * folders before Controller() first creates the controller. TearDown lets blocked requests finish
 * before it takes the controller and the server down.
 */
#include "app_test_support.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "common/MessageDialogs.h"
#include "config/AppContext.h"
#include "config/TextCompare.h"
#include "platform/KnownFolders.h"
#include "startup/HiddenSettings.h"
#include "transfer/TProxyServer.h"

namespace korvel::test {

std::vector<TAppFrame*> TFakeMainView::RebuildApplicationFrames(
    const std::vector<TKorvelApplication*>& applications, int captionCount) {
  // Destroys the frames of the previous rebuild, so pointers to them, including each AppFrame set
  // back then, must not be used any more.
  Frames.clear();
  std::vector<TAppFrame*> made;
  for (TKorvelApplication* application : applications) {
    Frames.push_back(std::make_unique<TFakeFrame>(application->Name));
    application->AppFrame = Frames.back().get();
    made.push_back(Frames.back().get());
  }
  CaptionCount = captionCount;
  ++RebuildCount;
  return made;
}

TFakeFrame* TFakeMainView::Frame(const std::string& name) const {
  for (const auto& frame : Frames) {
    if (SameTextTrimmed(frame->AppName(), name)) return frame.get();
  }
  return nullptr;
}

std::vector<std::string> TFakeMainView::FrameNames() const {
  std::vector<std::string> names;
  for (const auto& frame : Frames) names.push_back(frame->AppName());
  return names;
}

void ControllerTest::SetUp() {
  // Removed so that a proxy configured on the machine cannot catch requests meant for the local
  // server.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
    SetVariable(name, std::nullopt);
  }
  TProxyServer::ResetInstanceForTesting();
  server.Server.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
    std::string path = request.matches[1];
    // A folder request is mapped to a file: "/feed/" becomes "feed/index", which is also the
    // spelling Answer and Hold need.
    if (path.empty() || path.back() == '/') path += "index";
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Waiting gives up the mutex, so the test can still call Answer and ReleaseHeld. The status
      // is looked up afterwards, so one set while the request was held applies to it.
      if (m_held.count(path) != 0) m_releasedChanged.wait(lock, [this] { return m_released; });
      const auto status = m_statuses.find(path);
      if (status != m_statuses.end()) {
        response.status = status->second;
        return;
      }
    }
    std::ifstream file(Repository() / path, std::ios::binary);
    // A directory can open as a stream on some platforms, so it is checked separately. A path
    // containing ".." gets a 404, even if such a file exists.
    if (path.find("..") != std::string::npos || !file || std::filesystem::is_directory(Repository() / path)) {
      response.status = 404;
      return;
    }
    std::ostringstream content;
    content << file.rdbuf();
    response.set_content(content.str(), "application/octet-stream");
  });
  server.Start();
  std::filesystem::create_directories(Repository());
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
  SetVariable("KORVEL_DEFAULT_SERVER_URL", server.Url("/"));
  SetVariable("KORVEL_SITE_URL", server.Url("/"));
  SetVariable("KORVEL_PROBE_URL", server.Url("/probe"));
  SetSharedCacheRootForTesting((Root() / "shared").string() + "/");
  SetRuntimeFlagsFolderForTesting((Root() / "Toggles").string() + "/");
  ResetStartFlagsForTesting();
  // Drops a configuration loaded earlier in the process, so that the next read uses the variables
  // set above.
  AppContext::FreeConfiguration();
  presenter = std::make_shared<TRecordingPresenter>();
  InstallMessagePresenter(presenter);
  // Feeds that load, so that a batch fails only where a test makes it fail.
  WriteTextFile(Repository() / "feed" / "index", ReadTextFile(TestDataPath("servers/news_feed.xml")));
}

void ControllerTest::TearDown() {
  // Comes first, because a request still waiting would keep its server thread, and whatever waits
  // for its answer, from ending.
  ReleaseHeld();
  m_controller.reset();
  InstallMessagePresenter(nullptr);
  SetSharedCacheRootForTesting("");
  SetRuntimeFlagsFolderForTesting("");
  ResetStartFlagsForTesting();
  AppContext::FreeConfiguration();
  server.Stop();
}

TMainController& ControllerTest::Controller() {
  if (!m_controller) m_controller = std::make_unique<TMainController>(view, timer, dispatcher);
  return *m_controller;
}

bool ControllerTest::PumpUntil(const std::function<bool()>& predicate) {
  return dispatcher.RunUntil(predicate, std::chrono::seconds(60));
}

bool ControllerTest::PumpUntilQuit() {
  return PumpUntil([this] { return view.QuitCode.has_value(); });
}

void ControllerTest::Answer(const std::string& path, int status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (status == 0) {
    m_statuses.erase(path);
  } else {
    m_statuses[path] = status;
  }
}

void ControllerTest::Hold(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held.insert(path);
}

void ControllerTest::ReleaseHeld() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stays set for the rest of the test, so a later Hold no longer makes requests wait.
    m_released = true;
  }
  m_releasedChanged.notify_all();
}

void ControllerTest::Serve(const std::string& path, const std::string& content) {
  // The handler opens the file anew for each request, so new content is served from the next
  // request on.
  WriteTextFile(Repository() / path, content);
}

void ControllerTest::SetFlag(const std::string& name) { WriteTextFile(Root() / "Toggles" / name, ""); }

std::filesystem::path ControllerTest::UserDataFolder() const {
  return Root() / "home" / ".local" / "share" / "Korvel" / "Connect";
}

// Names and versions are inserted without escaping, so they must contain no XML markup characters.
// An application without versions gets an empty Versions element.
std::string CatalogueXml(const std::vector<std::pair<std::string, std::vector<std::string>>>& applications) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Applications>\n";
  for (const auto& [name, versions] : applications) {
    xml += "  <Application>\n    <AppName>" + name + "</AppName>\n    <Versions>\n";
    for (const std::string& version : versions) {
      xml += "      <Version value=\"" + version + "\">\n        <ServerLocation>" + name + "/" + version +
             "/</ServerLocation>\n      </Version>\n";
    }
    xml += "    </Versions>\n  </Application>\n";
  }
  return xml + "</Applications>\n";
}

}  // namespace korvel::test
