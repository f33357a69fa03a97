// An update repository published with the real KorvelPublish tool and served by a loopback
// nginx: what an update server looks like to the client, for end-to-end tests and screenshots.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/NginxServer.h"

namespace korvel::test {

// What a run of the real KorvelPublish left: its exit code (-1 when it could not be run or did
// not exit) and everything it wrote.
struct ToolRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs the KorvelPublish of this build with arguments; throws when the program is missing.
ToolRun RunPublishTool(std::vector<std::string> arguments);

class PublishedRepository {
 public:
  // The repository, its sources and the server's work files live below folder.
  explicit PublishedRepository(std::filesystem::path folder);

  // Publishes one version of app with the given files (relative path -> content); options are
  // further KorvelPublish arguments ("--changes", file, ...). Throws std::runtime_error when the
  // tool is missing or refuses. Signed when a signing key is set.
  void Publish(const std::string& app, const std::string& version,
               const std::map<std::string, std::string>& files, const std::vector<std::string>& options = {});
  // Creates a new key pair (file `name` in the folder) and signs every later Publish with it;
  // returns the public key as clients are given it (base64). Throws when it cannot.
  std::string CreateSigningKey(const std::string& name = "publisher.pem");
  // Every later Publish signs with this private key (KorvelPublish add --sign); an empty path
  // publishes unsigned, the default.
  // Re-signs the whole repository with privateKey (KorvelPublish sign), the catalogue with a new
  // serial; options are further arguments ("--expires-in", "2"). Throws when the tool refuses.
  void Sign(const std::filesystem::path& privateKey, const std::vector<std::string>& options = {});
  // Serves one small RSS feed at feed/ (the news and knowledge-base addresses of a site whose
  // address is this server's), so that a refresh against the server succeeds.
  void PublishFeed();
  // Moves the modification time of every file in the repository back by age, as if nobody had
  // written to it for that long: a server's validators of a file written within the last
  // seconds are not kept by the client.
  void Backdate(std::chrono::seconds age);
  // Starts nginx on a free loopback port (once), sending each answer at most bytesPerSecond
  // when above 0; throws when it cannot.
  void Serve(std::uint64_t bytesPerSecond = 0);
  // Stops nginx, as a server that went down; its address then refuses connections.
  void Stop();
  // "http://127.0.0.1:<port>/" once served.
  std::string BaseUrl() const;
  // The published folder (the server's root).
  std::filesystem::path Repository() const { return m_folder / "repository"; }

 private:
  std::filesystem::path m_folder;
  std::filesystem::path m_signingKey;
  std::unique_ptr<NginxServer> m_server;
};

// A minimal ELF file whose package note names version: a program file the client reads that
// version from, as it does from a real installed program.
std::string VersionedProgram(const std::string& version);

// The small icon the demo application is published with.
std::filesystem::path DemoIconPath();

}  // namespace korvel::test
