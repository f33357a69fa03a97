// What an update server sends to a fleet refreshing an unchanged repository: 1,000 simulated
// refreshes (the catalogue and both feeds, as the client fetches them) against nginx on loopback,
// once downloading everything and once with conditional requests. The counts come from nginx's
// access log. Usage: conditional_refresh_bench [refreshes] [threads] [time limit in seconds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/NginxServer.h"
#include "support/PublishedRepository.h"
#include "support/TestEnvironment.h"
#include "transfer/DownloadTask.h"
#include "transfer/TProxyServer.h"

namespace korvel::bench {
namespace {

namespace fs = std::filesystem;

// One client's three downloads, each into that client's own folder.
struct Download {
  std::string address;
  std::string relativePath;
  std::string fileName;
};

// A feed of the size a real news site serves: items with a paragraph or two of HTML each.
void WriteFeed(const fs::path& repository, int items) {
  fs::create_directories(repository / "feed");
  std::ofstream out(repository / "feed" / "index.html", std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" "
         "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel><title>News</title>";
  for (int i = 0; i < items; ++i) {
    out << "<item><title>Release note " << i << "</title><link>http://127.0.0.1/news/" << i << "</link>"
        << "<guid>http://127.0.0.1/?p=" << i << "</guid><pubDate>Mon, 07 Dec 2026 10:00:00 +0000</pubDate>"
        << "<description>What changed in this release and why it matters to you.</description>"
        << "<content:encoded><![CDATA[<p>";
    for (int line = 0; line < 12; ++line) out << "This release improves the designer's drawing speed and fixes rare faults. ";
    out << "</p>]]></content:encoded></item>";
  }
  out << "</channel></rss>";
}

struct Totals {
  int refreshes = 0;
  int failedDownloads = 0;
  double seconds = 0;
  bool timedOut = false;
};

// Runs one refresh per client folder, spread over threads, until all are done or the limit passes.
Totals RefreshAll(const std::vector<fs::path>& clients, const std::vector<Download>& downloads, bool conditional,
                  int threads, std::chrono::seconds limit) {
  Totals totals;
  std::mutex mutex;
  std::size_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // Every simulated client is a process of its own in reality: its own lock and connection.
      THttpClient client;
      std::recursive_mutex lock;
      TTransferReuse reuse;
      reuse.Conditional = conditional;
      for (;;) {
        std::size_t index = 0;
        {
          std::lock_guard guard(mutex);
          if (next >= clients.size()) return;
          if (std::chrono::steady_clock::now() > deadline) {
            totals.timedOut = true;
            return;
          }
          index = next++;
        }
        int failed = 0;
        for (const Download& download : downloads) {
          TCredentials credentials;
          credentials.ServerAddress = download.address;
          const int result = DownloadToFile(lock, credentials, download.relativePath,
                                            (clients[index] / download.fileName).string(), &client,
                                            kDataFileCapBytes, reuse);
          failed += result != kDownloadFetched;
        }
        std::lock_guard guard(mutex);
        ++totals.refreshes;
        totals.failedDownloads += failed;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  totals.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return totals;
}

struct Served {
  std::size_t requests = 0;
  std::size_t whole = 0;      // 200
  std::size_t confirmed = 0;  // 304
  std::uint64_t bodyBytes = 0;
  std::uint64_t bytesSent = 0;
};

Served ServedSince(const test::NginxServer& nginx, std::size_t& seen) {
  const std::vector<test::NginxAnswer> answers = nginx.Answers();
  Served served;
  for (std::size_t i = seen; i < answers.size(); ++i) {
    ++served.requests;
    served.whole += answers[i].Status == 200;
    served.confirmed += answers[i].Status == 304;
    served.bodyBytes += answers[i].BodyBytes;
    served.bytesSent += answers[i].BytesSent;
  }
  seen = answers.size();
  return served;
}

void PrintRow(const char* mode, const Totals& totals, const Served& served) {
  std::printf("%-12s %9d %8zu %6zu %6zu %14llu %14llu %10.0f %8.2f%s\n", mode, totals.refreshes, served.requests,
              served.whole, served.confirmed, static_cast<unsigned long long>(served.bodyBytes),
              static_cast<unsigned long long>(served.bytesSent),
              totals.refreshes > 0 ? static_cast<double>(served.bytesSent) / totals.refreshes : 0.0, totals.seconds,
              totals.timedOut ? "  (time limit reached)" : "");
}

int Run(int refreshes, int threads, std::chrono::seconds limit) {
  test::ScopedTestHome home;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) home.SetVariable(name, std::nullopt);
  TProxyServer::ResetInstanceForTesting();
  test::PublishedRepository repository(home.Root() / "server");
  for (const char* app : {"Beam Designer", "Frame Analyst", "Section Tables"}) {
    for (const char* version : {"1.0.0.0", "1.1.0.0", "2.0.0.0"}) {
      repository.Publish(app, version, {{"bin/program.txt", std::string(app) + " " + version}});
    }
  }
  WriteFeed(repository.Repository(), 20);
  // A repository that is not being rewritten: the client keeps no validators of a file written
  // within the last seconds, as the next write could still fall in the same second.
  repository.Backdate(std::chrono::minutes(1));
  test::NginxServer nginx(repository.Repository(), home.Root() / "nginx", true);
  home.SetVariable("KORVEL_SITE_URL", nginx.BaseUrl());
  const std::vector<Download> downloads = {
      {nginx.BaseUrl(), "KorvelApps.xml", "KorvelApps.xml"},
      {nginx.BaseUrl() + "feed/", "", "News.xml"},
      {KnowledgeBaseFeedAddress(), "", "KB.xml"},
  };
  std::printf("catalogue %llu bytes, each feed %llu bytes; %d refreshes over %d threads, at most %lld s per mode\n",
              static_cast<unsigned long long>(fs::file_size(repository.Repository() / "KorvelApps.xml")),
              static_cast<unsigned long long>(fs::file_size(repository.Repository() / "feed" / "index.html")),
              refreshes, threads, static_cast<long long>(limit.count()));
  std::printf("%-12s %9s %8s %6s %6s %14s %14s %10s %8s\n", "mode", "refreshes", "requests", "200", "304",
              "body bytes", "bytes sent", "per refresh", "seconds");

  std::size_t seen = 0;
  Served rows[2];
  for (const bool conditional : {false, true}) {
    std::vector<fs::path> clients;
    for (int i = 0; i < refreshes; ++i) {
      clients.push_back(home.Root() / (conditional ? "conditional" : "whole") / std::to_string(i));
      fs::create_directories(clients.back());
    }
    // Each client has refreshed once before, so it holds the current copies; only the refresh
    // after that one is counted.
    const Totals warm = RefreshAll(clients, downloads, conditional, threads, limit);
    ServedSince(nginx, seen);
    const Totals totals = RefreshAll(clients, downloads, conditional, threads, limit);
    rows[conditional] = ServedSince(nginx, seen);
    PrintRow(conditional ? "conditional" : "whole", totals, rows[conditional]);
    if (warm.failedDownloads + totals.failedDownloads > 0) {
      std::printf("  %d downloads failed\n", warm.failedDownloads + totals.failedDownloads);
      return 1;
    }
  }
  if (rows[0].bytesSent > 0) {
    std::printf("conditional requests send %.1f%% of the bytes (%.0fx less)\n",
                100.0 * static_cast<double>(rows[1].bytesSent) / static_cast<double>(rows[0].bytesSent),
                static_cast<double>(rows[0].bytesSent) / static_cast<double>(std::max<std::uint64_t>(rows[1].bytesSent, 1)));
  }
  TProxyServer::ResetInstanceForTesting();
  return 0;
}

}  // namespace
}  // namespace korvel::bench

int main(int argc, char** argv) {
  const int refreshes = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  const int limit = argc > 3 ? std::atoi(argv[3]) : 120;
  if (refreshes <= 0 || refreshes > 100000 || threads <= 0 || threads > 64 || limit <= 0) {
    std::fprintf(stderr, "usage: conditional_refresh_bench [refreshes 1..100000] [threads 1..64] [seconds]\n");
    return 2;
  }
  return korvel::bench::Run(refreshes, threads, std::chrono::seconds(limit));
}
