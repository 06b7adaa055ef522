/*
 * Tests the engine's stream layer through its C-style functions: little-endian integer and text
 * input and output on files, on embedded "incbin::" files and on "tcp::host:port" connections,
 * plus the results of failure, end of data, close, commit and delete. File tests work in a TempDir
 * made for the test alone. Network tests pair a LoopbackServer thread, which accepts one
 * connection and runs a session lambda on it, with a client stream opened by OpenStreamUrl. Tests
 * that shorten a network limit hold a RestoreNetworkLimits, so the defaults come back even when an
 * assertion leaves the test early.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/embedded.h"
#include "engine/stream.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer; the directory
  // it creates has owner-only permissions.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zorbex-stream-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Owner permissions are added back first so remove_all can enter anything a test made
    // read-only; the error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  // Joins a name under the directory, e.g. dir / "out.bin" gives <dir>/out.bin; dir / "" names the
  // directory itself with a trailing separator.
  std::string operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// A file that cannot be opened yields an empty vector, because the iterator over a bad stream
// starts at its end.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file and writes the bytes exactly, to set up the input that the stream
// code then reads.
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A TCP server on 127.0.0.1 that accepts one connection and runs a session on it.
class LoopbackServer {
 public:
  // Port 0 lets the kernel pick a free port, which getsockname then reports, so tests do not
  // depend on a fixed number. The listener is already listening when the constructor returns, so a
  // client may connect at once. With a null session no thread starts and nothing is accepted,
  // which the refused-port and full-queue tests rely on.
  explicit LoopbackServer(std::function<void(int)> session, int backlog = 4) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, backlog);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (session) {
      thread_ = std::thread([this, session] {
        pollfd p{listener_, POLLIN, 0};
        // A bounded wait keeps a client that never connects from hanging the join in the
        // destructor.
        if (::poll(&p, 1, 10000) <= 0) return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        // The session runs on the server thread, and the socket is closed after it returns; that
        // close is the end of data the client sees.
        session(fd);
        ::close(fd);
      });
    }
  }
  ~LoopbackServer() {
    // Joining before closing the listener lets a session finish with the socket it accepted.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::string url(const std::string& host = "127.0.0.1") const { return "tcp::" + host + ":" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Reads from fd until the bytes end with "\r\n\r\n" or the peer closes.
std::string ReadRequest(int fd) {
  std::string got;
  char c;
  // The request is read byte by byte so nothing past the blank line that ends its head is
  // consumed; each byte waits at most 5 s, and a timeout or a closed peer returns what arrived so
  // far.
  while (got.size() < 4 || got.compare(got.size() - 4, 4, "\r\n\r\n") != 0) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0 || ::recv(fd, &c, 1, 0) != 1) break;
    got.push_back(c);
  }
  return got;
}

// MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
// would end the test process.
void SendAll(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Waits (bounded) until the peer closes its end.
void WaitForClose(int fd) {
  char c;
  pollfd p{fd, POLLIN, 0};
  // Reads and discards bytes until recv reports 0 (an orderly close) or an error, or until 5 s
  // pass with nothing arriving.
  while (::poll(&p, 1, 5000) > 0 && ::recv(fd, &c, 1, 0) > 0) {
  }
}

struct RestoreNetworkLimits {
  // The destructor puts the default connect and read limits back when the holding test leaves its
  // scope, including through a failed ASSERT.
  ~RestoreNetworkLimits() { SetNetworkLimits(kConnectLimitMs, kReadLimitMs); }
};

}  // namespace

TEST(Stream, IntegersAndTextAreWrittenLittleEndianByteForByte) {
  TempDir dir;
  const std::string path = dir / "out.bin";
  TStream* out = OpenForWriting(path);
  ASSERT_NE(out, nullptr);
  WriteInt32(out, 0x12345678);
  WriteInt32(out, -2);
  WriteInt64(out, INT64_MIN + 5);
  WriteChars(out, std::string("A\0\xff", 3));
  WriteTextLine(out, "hi");
  EXPECT_EQ(StreamFailed(out), 0);
  CloseStreamHandle(out);

  // Integers are little-endian two's complement, e.g. -2 is FE FF FF FF, and INT64_MIN + 5 has 05
  // in its lowest byte and 80 in its highest. WriteChars emits exactly three bytes, the zero
  // included, and WriteTextLine appends CR LF.
  const std::vector<std::uint8_t> expected = {
      0x78, 0x56, 0x34, 0x12,                          // 0x12345678
      0xFE, 0xFF, 0xFF, 0xFF,                          // -2
      0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  // INT64_MIN + 5
      'A',  0x00, 0xFF,                                // characters as bytes, no terminator
      'h',  'i',  13,   10,
  };
  EXPECT_EQ(FileBytes(path), expected);

  TStream* in = OpenForReading(path);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadInt32(in), 0x12345678);
  EXPECT_EQ(ReadInt32(in), -2);
  EXPECT_EQ(ReadInt64(in), INT64_MIN + 5);
  EXPECT_EQ(ReadChars(in, 3), std::string("A\0\xff", 3));
  EXPECT_EQ(ReadTextLine(in), "hi");
  // After the last line the stream reports its end without having failed.
  EXPECT_EQ(StreamAtEnd(in), 1);
  EXPECT_EQ(StreamFailed(in), 0);
  CloseStreamHandle(in);

  // Opening for writing truncates.
  CloseStreamHandle(OpenForWriting(path));
  EXPECT_TRUE(FileBytes(path).empty());
}

TEST(Stream, TextLinesEndAtLineFeedOrZeroAndDropCarriageReturns) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // read until the stream is at its end
  };
  // Each case's bytes become an embedded file, so line splitting is checked without touching the
  // disk.
  const Case cases[] = {
      {"crlf", "AB\r\nCD", {"AB", "CD"}},
      {"zero byte ends a line", std::string("x\0y\n", 4), {"x", "y"}},
      {"carriage return inside", "a\rb\n\n", {"ab", ""}},
      {"high bytes kept", "\xe9t\xe9", {"\xe9t\xe9"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("lines\\") + c.name;
    RegisterEmbeddedFile(name, reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    TStream* s = OpenForReading("incbin::" + name);
    ASSERT_NE(s, nullptr) << c.name;
    // The cap of ten lines stops the loop should the end of data never be reported.
    std::vector<std::string> got;
    while (!StreamAtEnd(s) && got.size() < 10) got.push_back(ReadTextLine(s));
    EXPECT_EQ(got, c.lines) << c.name;
    // At the end of the data a line reads as empty text without failing.
    EXPECT_EQ(ReadTextLine(s), "") << c.name;
    EXPECT_EQ(StreamFailed(s), 0) << c.name;
    CloseStreamHandle(s);
  }
}

TEST(Stream, ReadingPastTheEndFailsForGoodAndYieldsZeros) {
  TempDir dir;
  const std::string path = dir / "short.dat";
  WriteFileBytes(path, {1, 0, 0, 0, 7, 7, 7});  // one int and three stray bytes

  TStream* s = OpenForReading(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadInt32(s), 1);
  EXPECT_EQ(StreamFailed(s), 0);
  EXPECT_EQ(ReadInt32(s), 0);  // only three bytes left
  // A short read yields 0 and marks the stream failed. Every later read then gives zero or empty
  // text, and the failure stays.
  EXPECT_EQ(StreamFailed(s), 1);
  EXPECT_EQ(StreamAtEnd(s), 1);
  EXPECT_EQ(ReadChars(s, 1), "");
  EXPECT_EQ(ReadInt64(s), 0);
  EXPECT_EQ(ReadTextLine(s), "");
  EXPECT_EQ(StreamFailed(s), 1);
  CloseStreamHandle(s);

  // A fresh stream shows that ReadChars is all or nothing: asking for 8 of the 7 bytes returns
  // empty text, not the 7 bytes.
  s = OpenForReading(path);
  EXPECT_EQ(ReadChars(s, 8), "");  // exactly count bytes or nothing
  EXPECT_EQ(StreamFailed(s), 1);
  CloseStreamHandle(s);
}

TEST(Stream, UnavailableFilesOpenAsNullAndNullStreamsAreHarmless) {
  TempDir dir;
  static const std::uint8_t kData[] = {1, 2, 3, 4};
  RegisterEmbeddedFile("ro\\data.bin", kData, sizeof kData);

  EXPECT_EQ(OpenForReading(dir / "missing.dat"), nullptr);
  EXPECT_EQ(OpenForReading(dir / ""), nullptr);  // a directory
  EXPECT_EQ(OpenForWriting(dir / "no/such/dir/file"), nullptr);
  EXPECT_EQ(OpenForReading("incbin::ro\\missing.bin"), nullptr);
  EXPECT_EQ(OpenForWriting("incbin::ro\\data.bin"), nullptr);  // embedded files are read-only

  TStream* embedded = OpenForReading("incbin::ro\\data.bin");
  ASSERT_NE(embedded, nullptr);
  // Embedded bytes are read little-endian too, so 01 02 03 04 gives 0x04030201. A write to this
  // read-only stream marks it failed.
  EXPECT_EQ(ReadInt32(embedded), 0x04030201);
  WriteInt32(embedded, 5);
  EXPECT_EQ(StreamFailed(embedded), 1);
  CloseStreamHandle(embedded);

  // Every call accepts a null stream. Reads give zero or empty text, a null stream counts as both
  // at its end and failed, and writing to it or closing it does nothing visible.
  EXPECT_EQ(ReadInt32(nullptr), 0);
  EXPECT_EQ(ReadChars(nullptr, 4), "");
  EXPECT_EQ(ReadTextLine(nullptr), "");
  EXPECT_EQ(StreamAtEnd(nullptr), 1);
  EXPECT_EQ(StreamFailed(nullptr), 1);
  WriteTextLine(nullptr, "x");
  CloseStreamHandle(nullptr);
}

TEST(Stream, WriteThatTheDeviceRefusesMarksTheStreamFailed) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TStream* s = OpenForWriting("/dev/full");
  ASSERT_NE(s, nullptr);
  const std::string block(100000, 'x');  // more than the write buffer holds
  WriteChars(s, block);
  // The block overflows the write buffer, so bytes reach /dev/full, which refuses every write with
  // ENOSPC; the failure shows before any close.
  EXPECT_EQ(StreamFailed(s), 1);
  // Later writes leave the stream failed.
  WriteInt32(s, 1);
  EXPECT_EQ(StreamFailed(s), 1);
  CloseStreamHandle(s);
}

TEST(Stream, CloseTellsWhetherEverythingReachedTheSystem) {
  TempDir dir;
  TStream* ok = OpenForWriting(dir / "ok.bin");
  WriteInt32(ok, 7);
  // A close returns 1 when every buffered byte was written out; the file then holds exactly the
  // little-endian 7.
  EXPECT_EQ(CloseStreamHandle(ok), 1);
  EXPECT_EQ(FileBytes(dir / "ok.bin"), (std::vector<std::uint8_t>{7, 0, 0, 0}));

  // A small write only sits in the buffer; the device refuses it at the close.
  if (fs::exists("/dev/full")) {
    TStream* full = OpenForWriting("/dev/full");
    ASSERT_NE(full, nullptr);
    WriteInt32(full, 7);
    // The four bytes are still buffered, so no failure shows until the close flushes them. errno
    // is cleared first so that ENOSPC can only come from that flush.
    EXPECT_EQ(StreamFailed(full), 0);
    errno = 0;
    EXPECT_EQ(CloseStreamHandle(full), 0);
    EXPECT_EQ(errno, ENOSPC);
  }

  WriteFileBytes(dir / "short.bin", {1, 2});
  TStream* in = OpenForReading(dir / "short.bin");
  // A read stream that failed also closes with 0.
  ReadInt32(in);  // past the end
  EXPECT_EQ(CloseStreamHandle(in), 0);

  EXPECT_EQ(CloseStreamHandle(nullptr), 0);
}

TEST(Stream, CommitFileReplacesTheTargetOrLeavesItAlone) {
  TempDir dir;
  const std::string target = dir / "scores.dat";
  const std::string tmp = dir / "scores.dat.tmp";
  WriteFileBytes(target, {1, 1, 1});
  WriteFileBytes(tmp, {2, 2});
  // A successful commit moves the temporary file over the target, and the temporary name no longer
  // exists.
  EXPECT_EQ(CommitFile(tmp, target), 1);
  EXPECT_EQ(FileBytes(target), (std::vector<std::uint8_t>{2, 2}));
  EXPECT_FALSE(fs::exists(tmp));

  // No temporary file: nothing happens to the target.
  errno = 0;
  // With no temporary file the commit fails with ENOENT and the target keeps its bytes.
  EXPECT_EQ(CommitFile(tmp, target), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(FileBytes(target), (std::vector<std::uint8_t>{2, 2}));

  // A target that cannot be replaced: the temporary file stays for the caller.
  const std::string folder = dir / "folder";
  fs::create_directory(folder);
  WriteFileBytes(folder + "/inside", {3});
  WriteFileBytes(tmp, {4});
  // A non-empty directory cannot be replaced. The commit fails, and both the directory's contents
  // and the temporary file survive, so the caller still holds the data.
  EXPECT_EQ(CommitFile(tmp, folder), 0);
  EXPECT_TRUE(fs::exists(folder + "/inside"));
  EXPECT_EQ(FileBytes(tmp), (std::vector<std::uint8_t>{4}));
}

TEST(Stream, DeleteFileAtRemovesReadOnlyFilesAndReportsWhatRemains) {
  TempDir dir;
  const std::string ro = dir / "locked.hsf";
  WriteFileBytes(ro, {1, 2, 3});
  ::chmod(ro.c_str(), 0444);
  // A file with mode 0444 is still deleted and reported with 1.
  EXPECT_EQ(DeleteFileAt(ro), 1);
  EXPECT_FALSE(fs::exists(ro));

  // A path that is already absent counts as deleted.
  EXPECT_EQ(DeleteFileAt(dir / "never-there"), 1);

  fs::create_directory(dir / "sub");
  EXPECT_EQ(DeleteFileAt(dir / "sub"), 0);  // not a file, still there

  static const std::uint8_t kByte[] = {0};
  RegisterEmbeddedFile("del\\fixed.bin", kByte, 1);
  // An embedded file cannot be deleted, so the result is 0.
  EXPECT_EQ(DeleteFileAt("incbin::del\\fixed.bin"), 0);
}

TEST(Stream, TcpConnectionCarriesARequestAndItsReply) {
  std::string request;
  LoopbackServer server([&](int fd) {
    request = ReadRequest(fd);
    SendAll(fd, "HTTP/1.0 200 OK\r\n\r\nbof\r\nalpha,01,0001234\nomega");
  });
  // Both flags are set, so the request is written on the same stream the reply is read from.
  TStream* s = OpenStreamUrl(server.url("localhost"), 1, 1);
  ASSERT_NE(s, nullptr);
  WriteTextLine(s, "GET /zorbex/getScores.php HTTP/1.0");
  WriteTextLine(s, "");
  EXPECT_EQ(StreamAtEnd(s), 0);  // waits for the reply's first byte
  std::vector<std::string> lines;
  while (!StreamAtEnd(s) && lines.size() < 10) lines.push_back(ReadTextLine(s));
  // The reply splits at a lone LF as well as at CR LF, and the blank line after the status line
  // arrives as an empty string.
  EXPECT_EQ(lines, (std::vector<std::string>{"HTTP/1.0 200 OK", "", "bof", "alpha,01,0001234", "omega"}));
  EXPECT_EQ(StreamFailed(s), 0);
  CloseStreamHandle(s);
  // Each WriteTextLine ended with CR LF, so the two writes form a request head that ReadRequest
  // stops at.
  EXPECT_EQ(request, "GET /zorbex/getScores.php HTTP/1.0\r\n\r\n");
}

TEST(Stream, TcpPeerClosingMidValueFailsTheRead) {
  // Sends 42 as a little-endian int and then only two more bytes. When the session returns, the
  // socket closes in the middle of the second value.
  LoopbackServer server([](int fd) { SendAll(fd, std::string("\x2a\0\0\0\x01\x02", 6)); });
  TStream* s = OpenStreamUrl(server.url(), 1, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadInt32(s), 42);
  EXPECT_EQ(ReadInt32(s), 0);  // two bytes, then the peer closed
  EXPECT_EQ(StreamFailed(s), 1);
  EXPECT_EQ(StreamAtEnd(s), 1);
  WriteInt32(s, 1);  // not opened for writing; nothing happens beyond the failure
  CloseStreamHandle(s);
}

TEST(Stream, SilentServerEndsTheStreamAtTheReadLimit) {
  RestoreNetworkLimits restore;
  // Only the read limit is cut, to 200 ms; the connect limit keeps its default.
  SetNetworkLimits(kConnectLimitMs, 200);
  LoopbackServer server([](int fd) { WaitForClose(fd); });  // accepts, never answers
  TStream* s = OpenStreamUrl(server.url(), 1, 1);
  ASSERT_NE(s, nullptr);
  WriteTextLine(s, "anyone there?");
  EXPECT_EQ(StreamFailed(s), 0);
  const auto start = std::chrono::steady_clock::now();
  // The read waits for a reply that never comes until the limit ends it; it then gives empty text,
  // and the stream is failed and at its end.
  EXPECT_EQ(ReadTextLine(s), "");
  EXPECT_EQ(StreamFailed(s), 1);
  EXPECT_EQ(StreamAtEnd(s), 1);
  // It gave up because of the limit, not at once for some other reason.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  CloseStreamHandle(s);
}

// The read limit covers the whole reply: a peer that keeps sending a little,
// or never stops, cannot keep a read going.
TEST(Stream, AReplyThatNeverEndsIsCutOffAtTheReadLimit) {
  RestoreNetworkLimits restore;
  SetNetworkLimits(kConnectLimitMs, 400);
  // One peer trickles a byte every 20 ms, which a limit restarted on each arrival would never
  // reach; the other floods 4096-byte chunks, so the data never stops.
  for (const bool flood : {false, true}) {
    // Setting stop ends the sender once the read is done, so the server thread can finish and be
    // joined when the server leaves its scope; the 10 s bound ends it anyway.
    std::atomic<bool> stop{false};
    LoopbackServer server([&](int fd) {
      const std::string chunk = flood ? std::string(4096, 'x') : std::string("x");
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!stop && std::chrono::steady_clock::now() < until) {
        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
        if (!flood) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    TStream* s = OpenStreamUrl(server.url(), 1, 0);
    ASSERT_NE(s, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const std::string line = ReadTextLine(s, 10);  // one endless line, of which 10 bytes are kept
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    EXPECT_EQ(line.size(), 10u) << flood;
    EXPECT_EQ(StreamFailed(s), 1) << flood;
    // Between 300 and 3000 ms: the 400 ms limit was reached, with room left for scheduling delays.
    EXPECT_GE(took, std::chrono::milliseconds(300)) << flood;
    EXPECT_LT(took, std::chrono::milliseconds(3000)) << flood;
    EXPECT_GT(StreamBytesRead(s), 10u) << "the rest of the line was read and dropped";
    CloseStreamHandle(s);
  }
}

TEST(Stream, LinesKeepAtMostWhatIsAskedAndTheBytesReadAreCounted) {
  TempDir dir;
  const std::string path = dir / "lines.txt";
  WriteFileBytes(path, {'a', 'b', 'c', 'd', 'e', '\r', '\n', 'x', 'y', '\n', 'z'});
  TStream* in = OpenForReading(path);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(StreamBytesRead(in), 0u);
  // Only three characters are kept, yet the whole line and its CR LF are consumed: 5 + 2 = 7 bytes
  // read.
  EXPECT_EQ(ReadTextLine(in, 3), "abc");
  EXPECT_EQ(StreamBytesRead(in), 7u);
  EXPECT_EQ(ReadTextLine(in), "xy");
  // A maximum of 0 keeps nothing but still consumes the final "z", which makes 10 + 1 = 11 bytes
  // read, the whole file.
  EXPECT_EQ(ReadTextLine(in, 0), "");
  EXPECT_EQ(StreamBytesRead(in), 11u);
  EXPECT_EQ(StreamAtEnd(in), 1);
  CloseStreamHandle(in);
}

TEST(Stream, SlowServerWithinTheReadLimitIsWaitedFor) {
  RestoreNetworkLimits restore;
  // A 3 s limit against a 300 ms delay: the read must wait rather than give up.
  SetNetworkLimits(kConnectLimitMs, 3000);
  LoopbackServer server([](int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SendAll(fd, "late\n");
  });
  TStream* s = OpenStreamUrl(server.url(), 1, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadTextLine(s), "late");
  // The server closes after "late\n", so the stream ends without a failure.
  EXPECT_EQ(StreamAtEnd(s), 1);
  EXPECT_EQ(StreamFailed(s), 0);
  CloseStreamHandle(s);
}

TEST(Stream, ConnectionsThatCannotBeMadeOpenAsNull) {
  // A port that was just free: nothing listens there.
  int freePort = 0;
  { LoopbackServer probe(nullptr); freePort = probe.port(); }
  // The probe bound this port and then closed, so nothing listens there and a connect is refused.
  const std::string refused = "tcp::127.0.0.1:" + std::to_string(freePort);

  // Each URL must fail to open: a refused port, no port, no host, port 0, a port above 65535, a
  // port that is not a number, a scheme other than tcp::, and a name under .invalid, which never
  // resolves.
  for (const std::string& url : {refused, std::string("tcp::127.0.0.1"), std::string("tcp:::80"),
                                std::string("tcp::127.0.0.1:0"), std::string("tcp::127.0.0.1:70000"),
                                std::string("tcp::127.0.0.1:8x"), std::string("http://127.0.0.1:80"),
                                std::string("tcp::no-such-host.invalid:80")}) {
    TStream* s = OpenStreamUrl(url, 1, 1);
    EXPECT_EQ(s, nullptr) << url;
    // Closing a null stream does nothing, so the call is harmless whatever OpenStreamUrl returned.
    CloseStreamHandle(s);
  }
}

TEST(Stream, ConnectGivesUpAtTheConnectLimit) {
  RestoreNetworkLimits restore;
  // Only the connect limit is cut, to 300 ms.
  SetNetworkLimits(300, kReadLimitMs);
  // A listener that never accepts, with its queue filled: further handshakes
  // get no answer at all.
  LoopbackServer server(nullptr, 0);
  // Non-blocking sockets start their handshakes without waiting, and together they fill the queue
  // of the backlog-0 listener.
  std::vector<int> fillers;
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }
  // A short pause lets those handshakes settle before the timing starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  TStream* s = OpenStreamUrl(server.url(), 1, 1);
  const auto waited = std::chrono::steady_clock::now() - start;
  for (int fd : fillers) ::close(fd);
  // If the system completes the connection anyway, the timing proves nothing, so the test is
  // skipped after the stream is closed.
  if (s != nullptr) {
    CloseStreamHandle(s);
    GTEST_SKIP() << "this system accepted a handshake beyond the listen queue";
  }
  // At least 250 ms shows the connect ran to the 300 ms limit; under 5 s shows it did not hang
  // beyond it.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(Stream, PrintLineWritesOneLineToStandardOutput) {
  // gtest's internal capture collects stdout. Each PrintLine adds one LF, so the empty call gives
  // just "\n".
  testing::internal::CaptureStdout();
  PrintLine("new rock: x=1");
  PrintLine("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "new rock: x=1\n\n");
}
