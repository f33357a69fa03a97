// The body of an error answer is bounded like any other: a server that sends an endless error
// page must not keep a transfer reading for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "transfer/THttpClient.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kCap = 1u << 20;
// Far past the cap, yet finite, so that a client that does not stop ends the test anyway.
constexpr std::size_t kServedAtMost = 64u << 20;
constexpr std::size_t kChunk = 64u << 10;

class HttpClientErrorBodyTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) SetVariable(name, std::nullopt);
  }
};

TEST_F(HttpClientErrorBodyTest, AnEndlessErrorPageStopsAtTheCap) {
  for (const int status : {404, 500, 503}) {
    SCOPED_TRACE(status);
    std::atomic<std::uint64_t> sent{0};
    test::TestHttpServer server;
    server.Server.Get("/page", [&](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_chunked_content_provider("text/html",
                                            [&](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset >= kServedAtMost) {
                                                sink.done();
                                                return true;
                                              }
                                              const std::string chunk(kChunk, 'x');
                                              if (!sink.write(chunk.data(), chunk.size()))
                                                return false;
                                              sent += chunk.size();
                                              return true;
                                            });
    });
    server.Start();
    const fs::path target = Root() / "page.html";

    THttpClient client;
    const THttpOutcome outcome =
        client.GetToFile(server.Url("/page"), target.string(), THttpRoute{}, kCap);
    server.Stop();

    EXPECT_EQ(outcome.Status, status);
    EXPECT_TRUE(outcome.TooLarge);
    EXPECT_FALSE(outcome.Saved);
    EXPECT_FALSE(fs::exists(target));
    // What the server got out before it noticed the client had gone: socket buffers, not the page.
    EXPECT_LT(sent.load(), kServedAtMost / 4);
  }
}

}  // namespace
}  // namespace korvel
