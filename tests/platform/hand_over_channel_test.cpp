/*
 * Checks a local socket channel on which one process hands a number to another. The listener opens
 * first, senders connect and write, and each AcceptOne call then takes one waiting connection.
 * Both sides derive the socket path from the channel name, so a test needs no other shared state.
 * Well-formed numbers are sent with SendHandOver, while broken input and a sender of another user
 * go through a raw socket writer.
 */
#include "platform/HandOverChannel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/OrdinaryUser.h"
#include "platform/InstanceLock.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

constexpr char kChannel[] = "Korvel__Updater_01";

class HandOverChannelTest : public test::HermeticTest {};

// Connects to the channel and writes raw bytes, as a peer that does not use SendHandOver.
bool SendRaw(const std::string& bytes, std::string path = "") {
  if (path.empty()) path = InstanceRuntimePath(kChannel, ".sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is never written, so the path stays terminated. A
  // longer path would be cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // MSG_NOSIGNAL turns a closed peer into an error result instead of a signal that would end the
  // test program. A partial send counts as failure.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                      static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

TEST_F(HandOverChannelTest, ValuesArriveInOrderFromOurOwnUser) {
  THandOverListener listener(kChannel);
  ASSERT_TRUE(listener.Listen());
  EXPECT_GE(listener.Descriptor(), 0);
  // With nobody connected the call has to return at once, since the same thread does the sending
  // further down.
  EXPECT_EQ(listener.AcceptOne().Status, THandOverStatus::hoNone);

  // The receiver judges the range; the channel carries any number.
  const std::int64_t values[] = {0, 1, 2, 3, -1, 4, 9000000000};
  // All seven connections wait in the queue before the first is accepted, which is what puts their
  // order to the test. 9000000000 does not fit into 32 bits.
  for (std::int64_t value : values) ASSERT_TRUE(SendHandOver(kChannel, value));
  for (std::int64_t value : values) {
    const THandOverRequest request = listener.AcceptOne();
    EXPECT_EQ(request.Status, THandOverStatus::hoReceived) << value;
    EXPECT_EQ(request.Value, value);
    EXPECT_EQ(request.PeerUid, ::getuid());
  }
  EXPECT_EQ(listener.AcceptOne().Status, THandOverStatus::hoNone);
}

TEST_F(HandOverChannelTest, MalformedRequestsAreReportedNotGuessed) {
  THandOverListener listener(kChannel);
  ASSERT_TRUE(listener.Listen());
  // In turn: no bytes at all, a letter before and after the digit, a bare line end, a sign without
  // digits, a number beyond the 64-bit range, and a run of 100 digits without a line end.
  const std::string inputs[] = {"", "x1\n", "1x\n", "\n", "-\n", "99999999999999999999\n",
                                std::string(100, '1')};
  for (const std::string& input : inputs) {
    ASSERT_TRUE(SendRaw(input) || input.empty());
    const THandOverRequest request = listener.AcceptOne();
    EXPECT_EQ(request.Status, THandOverStatus::hoMalformed) << "\"" << input << "\"";
    // The value stays 0, so a partly read number such as the 1 in "1x" never reaches the caller.
    EXPECT_EQ(request.Value, 0);
  }
  ASSERT_TRUE(SendRaw("2"));
  EXPECT_EQ(listener.AcceptOne().Value, 2) << "a value without line end is complete at close";
}

TEST_F(HandOverChannelTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  THandOverListener listener(kChannel);
  ASSERT_TRUE(listener.Listen());
  // Open the way to the socket, which the private folder normally closes to everyone else,
  // so that the peer check itself is what refuses.
  const fs::path socketPath = InstanceRuntimePath(kChannel, ".sock");
  test::OpenForOrdinaryUser(Root(), socketPath);
  ::chmod(socketPath.c_str(), 0777);

  // Changing the user cannot be undone in the test program itself, so a child does it. It leaves
  // through _exit to keep the test framework's own shutdown from running twice.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Codes 3 and 4 tell a failed change of user from a failed connection.
    if (!test::BecomeOrdinaryUser()) ::_exit(3);
    // By path: as another user the runtime folder is no longer "ours", so the name would not
    // lead there.
    ::_exit(SendRaw("2\n", socketPath.string()) ? 0 : 4);
  }
  int status = 0;
  // Once the child has ended, its connection is already queued. Accepting earlier could find
  // nothing and report hoNone.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect";
  const THandOverRequest request = listener.AcceptOne();
  EXPECT_EQ(request.Status, THandOverStatus::hoForeignPeer);
  EXPECT_EQ(request.PeerUid, 65534u);
  // The request "2\n" is well formed, yet its number is withheld because of who sent it.
  EXPECT_EQ(request.Value, 0);
}

TEST_F(HandOverChannelTest, StaleSocketIsReplacedButOtherFilesAreLeftAlone) {
  const std::string path = InstanceRuntimePath(kChannel, ".sock");
  {
    // Leave a socket file behind by binding one ourselves.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // Binding creates the file and closing the descriptor does not remove it, so the path remains
    // with no listener behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  EXPECT_FALSE(SendHandOver(kChannel, 1)) << "nobody listens on a stale socket";
  THandOverListener listener(kChannel);
  // A plain bind on an existing path fails, so Listen has to clear the stale socket first.
  ASSERT_TRUE(listener.Listen());
  ASSERT_TRUE(SendHandOver(kChannel, 1));
  EXPECT_EQ(listener.AcceptOne().Value, 1);
  listener.Close();
  EXPECT_FALSE(fs::exists(path));

  test::WriteTextFile(path, "not a socket");
  THandOverListener blocked(kChannel);
  // Only a socket may be replaced. Anything else at the path makes Listen fail and keeps its
  // content.
  EXPECT_FALSE(blocked.Listen());
  EXPECT_EQ(test::ReadTextFile(path), "not a socket");
}

}  // namespace
}  // namespace korvel
