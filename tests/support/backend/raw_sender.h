#pragma once

// What the hostile callers' tests send and measure with: raw connections
// that send from one shared buffer (a client's own copies would count
// against the memory measured), and the process's resident memory.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <algorithm>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace qiv::test {

inline constexpr qint64 kMiB = 1024 * 1024;

// AddressSanitizer holds freed blocks in its quarantine (256 MiB by default)
// before it hands them out again: resident memory then grows by as much more
// than the program keeps.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kFreedHeldBySanitizer = 256 * kMiB;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr qint64 kFreedHeldBySanitizer = 256 * kMiB;
#else
inline constexpr qint64 kFreedHeldBySanitizer = 0;
#endif
#else
inline constexpr qint64 kFreedHeldBySanitizer = 0;
#endif

// The process's resident memory now, in bytes.
inline qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// The most resident memory seen since it began, sampled at every look.
class ResidentPeak {
 public:
  ResidentPeak() : start_(residentBytes()), peak_(start_) {}
  void look() { peak_ = std::max(peak_, residentBytes()); }
  qint64 growth() {
    look();
    return peak_ - start_;
  }

 private:
  qint64 start_;
  qint64 peak_;
};

// A connection that sends from one shared buffer without copying it (a
// client's own buffers would count against the memory measured), while the
// server, on this thread, reads it.
class RawSender {
 public:
  // `from`: the loopback address it comes from (another stands for another computer).
  explicit RawSender(quint16 port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &own.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) closeNow();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The server accepts on its loop: the connection completes in the kernel.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) closeNow();
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~RawSender() { closeNow(); }
  RawSender(const RawSender&) = delete;
  RawSender& operator=(const RawSender&) = delete;

  // Queues bytes to send: `bytes` must outlive the sending.
  void queue(const char* bytes, qint64 length) { pending_.push_back({bytes, length}); }
  // Sends what the socket takes now; false once the server closed it.
  bool pump() {
    while (fd_ >= 0 && !pending_.empty()) {
      auto& [bytes, length] = pending_.front();
      const ssize_t sent = ::send(fd_, bytes, size_t(std::min<qint64>(length, 256 * 1024)), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        closeNow();
        return false;
      }
      bytes += sent;
      length -= sent;
      if (length == 0) pending_.erase(pending_.begin());
    }
    return fd_ >= 0;
  }
  bool drained() const { return pending_.empty(); }
  bool open() const { return fd_ >= 0; }
  // What the server answered so far (read without waiting); the connection
  // counts as closed once the server ended it.
  const QByteArray& answer() {
    char buffer[4096];
    for (;;) {
      if (fd_ < 0) break;
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        answer_.append(buffer, got);
        continue;
      }
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closeNow();
      break;
    }
    return answer_;
  }
  int status() {
    const QByteArray& text = answer();
    return text.startsWith("HTTP/1.1 ") ? text.mid(9, 3).toInt() : 0;
  }

 private:
  void closeNow() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::vector<std::pair<const char*, qint64>> pending_;
  QByteArray answer_;
};

}  // namespace qiv::test
