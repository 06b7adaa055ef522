#include "engine/stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/embedded.h"

// A stream reads through a buffer of its own; the kinds differ only in how
// they fill it and where writes go.
struct TStream {
  virtual ~TStream() = default;
  // Reads up to cap bytes into dst: the count read, 0 at the end of the data,
  // -1 on failure.
  virtual long Fill(std::uint8_t* dst, std::size_t cap) = 0;
  // Takes all n bytes (possibly into a buffer); false on failure.
  virtual bool Put(const std::uint8_t* src, std::size_t n) = 0;
  // Hands buffered writes to the system; false on failure.
  virtual bool Flush() { return true; }
  // Flushes and releases the system's handle; false when either failed.
  virtual bool Close() { return true; }

  bool canRead = false;
  bool canWrite = false;
  bool failed = false;
  int error = 0;       // errno of the first refusal by the system, 0 if none
  bool ended = false;  // no byte will ever come again
  std::vector<std::uint8_t> in = std::vector<std::uint8_t>(4096);
  std::size_t pos = 0, len = 0;
  std::size_t filled = 0;  // bytes brought into the buffer so far
};

namespace {

int g_connectLimitMs = kConnectLimitMs;
bool g_printQuiet = false;
int g_readLimitMs = kReadLimitMs;
int g_relativeRefused = 0;  // errno for every relative path, 0 while they are allowed

// True (errno set) when path names a file in the current folder while those
// are refused.
bool RelativeRefused(std::string_view path) {
  if (g_relativeRefused == 0 || path.empty() || path.front() == '/') return false;
  errno = g_relativeRefused;
  return true;
}

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

class FileStream : public TStream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override { Close(); }

  bool Close() override {
    if (fd_ < 0) return true;
    bool ok = Flush();
    // close() can report a write the system accepted earlier but could not complete.
    if (::close(fd_) != 0 && ok) ok = Refused();
    fd_ = -1;
    return ok;
  }

  long Fill(std::uint8_t* dst, std::size_t cap) override {
    for (;;) {
      const ssize_t n = ::read(fd_, dst, cap);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) return -1;
    }
  }

  bool Put(const std::uint8_t* src, std::size_t n) override {
    out_.insert(out_.end(), src, src + n);
    return out_.size() < kFlushAt || Flush();
  }

  bool Flush() override {
    std::size_t done = 0;
    while (done < out_.size()) {
      const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        out_.clear();
        return Refused();
      }
      done += static_cast<std::size_t>(n);
    }
    out_.clear();
    return true;
  }

 private:
  // Keeps the first reason the system gave; always false.
  bool Refused() {
    if (error == 0) error = errno;
    return false;
  }

  static constexpr std::size_t kFlushAt = 64 * 1024;
  int fd_;
  std::vector<std::uint8_t> out_;
};

class MemoryStream : public TStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  long Fill(std::uint8_t* dst, std::size_t cap) override {
    const std::size_t n = std::min(cap, bytes_.size() - next_);
    if (n > 0) std::memcpy(dst, bytes_.data() + next_, n);
    next_ += n;
    return static_cast<long>(n);
  }

  bool Put(const std::uint8_t*, std::size_t) override { return false; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

// Waits until fd is ready for events or ms have passed; false on timeout or error.
bool WaitReady(int fd, short events, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A TCP connection. The socket is non-blocking; every wait goes through poll
// and ends at the read deadline, so no peer can hold the game for ever.
class SocketStream : public TStream {
 public:
  SocketStream(int fd, int readMs) : fd_(fd), deadline_(Clock::now() + std::chrono::milliseconds(readMs)) {}
  ~SocketStream() override { ::close(fd_); }

  long Fill(std::uint8_t* dst, std::size_t cap) override {
    for (;;) {
      if (MillisLeft(deadline_) == 0) return -1;
      const ssize_t n = ::recv(fd_, dst, cap, 0);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!WaitReady(fd_, POLLIN, MillisLeft(deadline_))) return -1;
    }
  }

  bool Put(const std::uint8_t* src, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t k = ::send(fd_, src + done, n - done, MSG_NOSIGNAL);
      if (k > 0) {
        done += static_cast<std::size_t>(k);
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd_, POLLOUT, MillisLeft(deadline_))) continue;
      return false;
    }
    return true;
  }

 private:
  int fd_;
  Clock::time_point deadline_;
};

// True when a byte is waiting in the buffer, refilling it if needed.
bool Available(TStream* s) {
  if (s->pos < s->len) return true;
  if (s->ended || s->failed || !s->canRead) return false;
  const long n = s->Fill(s->in.data(), s->in.size());
  if (n > 0) {
    s->pos = 0;
    s->len = static_cast<std::size_t>(n);
    s->filled += s->len;
    return true;
  }
  s->ended = true;
  if (n < 0) s->failed = true;
  return false;
}

// Reads exactly n bytes; on a short read marks the stream failed and fills dst with zeros.
bool ReadBytes(TStream* s, std::uint8_t* dst, std::size_t n) {
  std::size_t done = 0;
  if (s != nullptr && !s->failed) {
    while (done < n && Available(s)) {
      const std::size_t k = std::min(n - done, s->len - s->pos);
      std::memcpy(dst + done, s->in.data() + s->pos, k);
      s->pos += k;
      done += k;
    }
    if (done < n) s->failed = true;
  }
  if (done == n) return true;
  std::memset(dst, 0, n);
  return false;
}

void WriteBytes(TStream* s, const std::uint8_t* src, std::size_t n) {
  if (s == nullptr || s->failed) return;
  if (!s->canWrite || !s->Put(src, n)) s->failed = true;
}

template <class T>
T ReadLittleEndian(TStream* s) {
  std::uint8_t b[sizeof(T)];
  if (!ReadBytes(s, b, sizeof b)) return 0;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof b; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  return static_cast<T>(v);
}

template <class T>
void WriteLittleEndian(TStream* s, T value) {
  std::uint8_t b[sizeof(T)];
  const auto v = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof b; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  WriteBytes(s, b, sizeof b);
}

// The addresses of host, or null when the lookup fails or takes longer than
// limitMs. The system's lookup cannot be interrupted, so it runs on a thread
// of its own; one that is given up on finishes later and frees its result.
addrinfo* Lookup(const std::string& host, const std::string& port, int limitMs) {
  struct Pending {
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    addrinfo* list = nullptr;
  };
  auto pending = std::make_shared<Pending>();
  std::thread([pending, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0) list = nullptr;
    std::lock_guard<std::mutex> lock(pending->m);
    if (pending->abandoned) {
      if (list != nullptr) ::freeaddrinfo(list);
      return;
    }
    pending->list = list;
    pending->finished = true;
    pending->done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(pending->m);
  if (!pending->done.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return pending->finished; })) {
    pending->abandoned = true;
    return nullptr;
  }
  return pending->list;
}

// Connects to host:port: the lookup, then each address in turn, get limitMs
// each. -1 when no address answers in time.
int Connect(const std::string& host, const std::string& port, int limitMs) {
  addrinfo* list = Lookup(host, port, limitMs);
  if (list == nullptr) return -1;
  int result = -1;
  for (addrinfo* a = list; a != nullptr && result < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    bool ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
      int err = 0;
      socklen_t errLen = sizeof err;
      ok = WaitReady(fd, POLLOUT, limitMs) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
    }
    if (ok) {
      result = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(list);
  return result;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

void SetNetworkLimits(int connectMs, int readMs) {
  g_connectLimitMs = std::max(connectMs, 1);
  g_readLimitMs = std::max(readMs, 1);
}

TStream* OpenForReading(std::string_view path) {
  if (StartsWith(path, kEmbeddedPrefix)) {
    const EmbeddedFile file = FindEmbeddedFile(path.substr(kEmbeddedPrefix.size()));
    if (!file.found) return nullptr;
    return OpenMemoryForReading(file.bytes);
  }
  if (RelativeRefused(path)) return nullptr;
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto* s = new FileStream(fd);
  s->canRead = true;
  return s;
}

TStream* OpenMemoryForReading(std::span<const std::uint8_t> bytes) {
  auto* s = new MemoryStream(bytes);
  s->canRead = true;
  return s;
}

TStream* OpenForWriting(std::string_view path) {
  if (StartsWith(path, kEmbeddedPrefix) || RelativeRefused(path)) return nullptr;
  const int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  auto* s = new FileStream(fd);
  s->canWrite = true;
  return s;
}

TStream* OpenTempForWriting(std::string_view path) {
  if (StartsWith(path, kEmbeddedPrefix) || RelativeRefused(path)) return nullptr;
  const std::string file(path);
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return nullptr;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  auto* s = new FileStream(fd);
  s->canWrite = true;
  return s;
}

TStream* OpenStreamUrl(std::string_view url, int readable, int writable) {
  constexpr std::string_view kTcp = "tcp::";
  if (!StartsWith(url, kTcp)) return nullptr;
  const std::string_view address = url.substr(kTcp.size());
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return nullptr;
  std::string_view host = address.substr(0, colon);
  const std::string_view port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return nullptr;
  }
  const int portNumber = std::stoi(std::string(port));
  if (portNumber < 1 || portNumber > 65535) return nullptr;
  const int fd = Connect(std::string(host), std::string(port), g_connectLimitMs);
  if (fd < 0) return nullptr;
  auto* s = new SocketStream(fd, g_readLimitMs);
  s->canRead = readable != 0;
  s->canWrite = writable != 0;
  return s;
}

int CloseStreamHandle(TStream* stream) {
  if (stream == nullptr) return 0;
  const bool ok = stream->Close() && !stream->failed;
  const int error = stream->error;
  delete stream;
  if (!ok && error != 0) errno = error;
  return ok ? 1 : 0;
}

int CommitFile(std::string_view tmpPath, std::string_view finalPath) {
  if (RelativeRefused(tmpPath) || RelativeRefused(finalPath)) return 0;
  const std::string tmp(tmpPath);
  const std::string target(finalPath);
  const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced) {
    errno = error;
    return 0;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) return 0;
  // The folder is synced so that the rename itself survives a crash. The new
  // file is already in place, so a folder that cannot be synced (some file
  // systems refuse) does not count as a failure.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return 1;
}

int StreamAtEnd(TStream* stream) {
  if (stream == nullptr || !stream->canRead) return 1;
  return Available(stream) ? 0 : 1;
}

int StreamFailed(TStream* stream) { return (stream == nullptr || stream->failed) ? 1 : 0; }

std::int32_t ReadInt32(TStream* stream) { return ReadLittleEndian<std::int32_t>(stream); }
std::int64_t ReadInt64(TStream* stream) { return ReadLittleEndian<std::int64_t>(stream); }
void WriteInt32(TStream* stream, std::int32_t value) { WriteLittleEndian(stream, value); }
void WriteInt64(TStream* stream, std::int64_t value) { WriteLittleEndian(stream, value); }

std::string ReadChars(TStream* stream, int count) {
  if (count <= 0) return {};
  std::string text(static_cast<std::size_t>(count), '\0');
  if (!ReadBytes(stream, reinterpret_cast<std::uint8_t*>(text.data()), text.size())) return {};
  return text;
}

void WriteChars(TStream* stream, std::string_view text) {
  WriteBytes(stream, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string ReadTextLine(TStream* stream, std::size_t keepAtMost) {
  std::string line;
  if (stream == nullptr || stream->failed) return line;
  while (Available(stream)) {
    const std::uint8_t b = stream->in[stream->pos++];
    if (b == 10 || b == 0) break;
    if (b != 13 && line.size() < keepAtMost) line.push_back(static_cast<char>(b));
  }
  return line;
}

std::size_t StreamBytesRead(TStream* stream) {
  if (stream == nullptr) return 0;
  return stream->filled - (stream->len - stream->pos);
}

void WriteTextLine(TStream* stream, std::string_view text) {
  WriteChars(stream, text);
  WriteChars(stream, "\r\n");
}

int DeleteFileAt(std::string_view path) {
  if (StartsWith(path, kEmbeddedPrefix)) return FindEmbeddedFile(path.substr(kEmbeddedPrefix.size())).found ? 0 : 1;
  if (RelativeRefused(path)) return 0;
  const std::string p(path);
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? 1 : 0;
  if (S_ISREG(st.st_mode)) ::chmod(p.c_str(), st.st_mode | S_IWUSR);
  if (!S_ISDIR(st.st_mode)) ::unlink(p.c_str());
  return (::lstat(p.c_str(), &st) != 0 && errno == ENOENT) ? 1 : 0;
}

void SetPrintLineQuiet(bool quiet) { g_printQuiet = quiet; }

void RefuseRelativePaths(int error) { g_relativeRefused = error; }

int MakeFolderAt(std::string_view path) {
  if (RelativeRefused(path)) return 0;
  const std::string p(path);
  if (::mkdir(p.c_str(), 0755) == 0) return 1;
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 1;
  errno = error == EEXIST ? ENOTDIR : error;
  return 0;
}

std::vector<std::string> FilesInFolder(std::string_view path) {
  std::vector<std::string> names;
  if (RelativeRefused(path)) return names;
  const std::string p(path);
  DIR* dir = ::opendir(p.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    const std::string name = entry->d_name;
    if (::lstat((p + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void PrintLine(std::string_view text) {
  if (g_printQuiet) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
