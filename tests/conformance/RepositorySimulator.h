// A signed repository that a test can attack: versions published and signed with KorvelPublish,
// served by nginx with an access log, mutated between runs of the unattended update. Each test
// checks what the run answered, what trust state it left in the user's data folder and which
// files it asked the server for.
//
// Kept in a header: the conformance executable is built from the *_test.cpp files of this folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Ed25519.h"
#include "config/Folders.h"
#include "e2e/E2eFixture.h"

namespace korvel::conformance {

namespace fs = std::filesystem;
using e2e::BinaryPath;
using e2e::FolderDigests;
using e2e::TChildProcess;

class RepositorySimulator : public e2e::E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    for (const char* version : {"1", "2", "3"}) {
      test::WriteTextFile(Content(version) / "readme.txt", std::string("Demo ") + version + "\n");
      test::WriteTextFile(Content(version) / "data" / "settings.ini",
                          std::string("[demo]\nrelease=") + version + "\n");
    }
    m_key = Root() / "keys" / "release.pem";
    m_publicKey = e2e::NewKey(m_key);
    Serve(true);
    ClientEnvironment["KORVEL_TRUSTED_KEYS"] = m_publicKey;
  }

  // The files of release "1", "2" or "3".
  fs::path Content(const std::string& release) const { return Root() / ("v" + release); }
  fs::path Install(const std::string& app = "DemoApp") const { return Root() / "install" / app; }
  fs::path Catalogue() const { return Repository() / "KorvelApps.xml"; }
  fs::path Signature(const fs::path& file) const { return fs::path(file.string() + ".sig"); }
  fs::path VersionFolder(const std::string& app, const std::string& version) const {
    return Repository() / app / version;
  }
  fs::path ValidityList(const std::string& app, const std::string& version) const {
    return VersionFolder(app, version) / "ValidityCheck.xml";
  }
  const fs::path& Key() const { return m_key; }

  // KorvelPublish with arguments; the test fails when it does not succeed.
  void RunPublish(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {BinaryPath("KorvelPublish").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    TChildProcess publish(argv, {}, Logs(), "publish-" + std::to_string(++m_publications));
    ASSERT_EQ(publish.Wait(), 0) << publish.Err() << publish.Out();
  }

  // Publishes a release of app as version, signed with the release key, into the served
  // repository or another folder.
  void PublishSigned(const std::string& app, const std::string& version, const std::string& release,
                     const fs::path& repository = {}) {
    RunPublish({"add", (repository.empty() ? Repository() : repository).string(), "--app", app,
                "--version", version, "--from", Content(release).string(), "--sign",
                m_key.string()});
  }

  // Runs the unattended update of app into its folder; its exit code. Marks where Requests()
  // starts.
  std::optional<int> RunUpdate(const std::string& logName, const std::string& app = "DemoApp") {
    m_answersBefore = Answers().size();
    m_run =
        Start(BinaryPath("KorvelUpdater"), {app, "Internal-RC", Install(app).string()}, logName);
    return m_run->Wait();
  }
  // What the last run wrote to standard error.
  std::string RunErr() const { return m_run ? m_run->Err() : std::string(); }

  // The files the last run asked for, below the repository, without their query.
  std::vector<std::string> Requests() const {
    const std::vector<test::NginxAnswer> answers = Answers();
    std::vector<std::string> files;
    const std::string prefix = "/updates/";
    for (std::size_t i = m_answersBefore; i < answers.size(); ++i) {
      std::string uri = answers[i].Uri.substr(0, answers[i].Uri.find('?'));
      if (uri.rfind(prefix, 0) == 0) files.push_back(uri.substr(prefix.size()));
    }
    return files;
  }
  // Whether the last run asked for nothing but the catalogue, the timestamp and their
  // signatures: a refused repository must not lead the client to any file it lists.
  bool OnlyCatalogueRequested() const {
    const std::vector<std::string> files = Requests();
    for (const std::string& file : files) {
      if (file != "KorvelApps.xml" && file != "KorvelApps.xml.sig" &&
          file != "KorvelTimestamp.xml" && file != "KorvelTimestamp.xml.sig") {
        return false;
      }
    }
    return !files.empty();
  }
  // The bytes nginx sent for each file the last run asked for, summed per file.
  std::map<std::string, std::uint64_t> BytesSent() const {
    const std::vector<test::NginxAnswer> answers = Answers();
    std::map<std::string, std::uint64_t> bytes;
    for (std::size_t i = m_answersBefore; i < answers.size(); ++i) {
      bytes[answers[i].Uri.substr(0, answers[i].Uri.find('?'))] += answers[i].BytesSent;
    }
    return bytes;
  }

  // The store of the catalogue serials the client keeps, and its backup.
  static fs::path SerialStore() { return fs::path(GetUserDataFolder()) / "KorvelSerials.xml"; }
  static fs::path SerialBackup() { return fs::path(SerialStore().string() + ".backup"); }

  // The catalogue and its signature as they are now, to be served again later.
  std::map<fs::path, std::string> SaveFiles(const std::vector<fs::path>& files) const {
    std::map<fs::path, std::string> saved;
    for (const fs::path& file : files) saved[file] = test::ReadTextFile(file);
    return saved;
  }
  static void RestoreFiles(const std::map<fs::path, std::string>& saved) {
    for (const auto& [file, text] : saved) test::WriteTextFile(file, text);
  }

  // The refusal the client prints for a file of the repository.
  std::string Refused(const std::string& file, const std::string& reason) const {
    return file + " from the server " + BaseUrl() + "updates/ was refused: " + reason;
  }

 private:
  fs::path m_key;
  std::string m_publicKey;
  int m_publications = 0;
  std::size_t m_answersBefore = 0;
  std::unique_ptr<TChildProcess> m_run;
};

}  // namespace korvel::conformance
