/*
 * Gives the worker its process services on POSIX systems: protocol output, input, files, time,
 * crash reporting and exit. takeStdout() moves the protocol to a private descriptor, and
 * writeLine() uses it from then on; before that call, or when the descriptor cannot be copied,
 * lines go through stdout. A fault signal runs onFault(), which passes a Windows-style code to the
 * stored report function and then lets the signal end the process.
 */
#ifndef _WIN32

#include "posix_platform.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "native_platform.h"
#include "twain_session.h"

namespace twain_worker {

namespace {

void (*crashReport)(unsigned long) = nullptr;

// The codes a Windows build would report for the same faults, so that the
// app reads one set of crash messages.
unsigned long faultCode(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS: return 0xC0000005ul;  // access violation
    case SIGFPE: return 0xC0000094ul;  // integer division by zero
    case SIGILL: return 0xC000001Dul;  // illegal instruction
    default: return 0x40000015ul;      // fatal application exit (abort)
  }
}

void onFault(int signal) {
  if (crashReport) crashReport(faultCode(signal));
  // The default action is restored first, so that raising the signal again ends the process
  // instead of entering this handler once more.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

std::string ansi_to_utf8(const char* text, std::size_t size) {
  // No ANSI code page here: the bytes are read as Latin-1.
  std::string out;
  // A Latin-1 byte takes at most two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void PosixProcessIo::takeStdout() {
  // Text still in the stdio buffer has to leave before descriptor 1 is redirected, or it would end
  // in the null device.
  std::fflush(stdout);
  // The copy gets number 3 or higher, clear of the three standard streams, and is closed on exec.
  protocolOut_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (protocolOut_ < 0) return;
  // Whatever else prints to the standard output goes to the null device.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

void PosixProcessIo::writeLine(std::string_view lineWithLf) {
  if (protocolOut_ < 0) {
    std::fwrite(lineWithLf.data(), 1, lineWithLf.size(), stdout);
    std::fflush(stdout);
    return;
  }
  const char* at = lineWithLf.data();
  std::size_t left = lineWithLf.size();
  while (left > 0) {
    // write() may take only part of the line, so the loop goes on from where it stopped; an error
    // ends it without a report.
    ssize_t n = write(protocolOut_, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::size_t PosixProcessIo::readInput(char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    // End of input and a read error both come back as 0.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

bool PosixProcessIo::writeFile(const std::string& utf8Path, const std::vector<std::uint8_t>& bytes) {
  int fd = open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // close() runs in either case, and its own failure counts too, as a write error may show only
  // there.
  return close(fd) == 0 && ok;
}

std::uint64_t PosixProcessIo::ticksMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PosixProcessIo::sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void PosixProcessIo::installCrashHook(void (*report)(unsigned long code)) {
  crashReport = report;
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, onFault);
}

NativePlatform makeNativePlatform() {
  NativePlatform platform;
  platform.io = std::make_unique<PosixProcessIo>();
  platform.memory = std::make_unique<HeapGlobalMem>();
  platform.messages = std::make_unique<CondvarMessages>();
  platform.windows = std::make_unique<NoDriverWindows>();
  platform.dsm = std::make_unique<NoDsmLoader>();
  platform.dib = std::make_unique<NoDibEncoder>();
  return platform;
}

void endProcess(int status) {
  // _Exit runs no destructors or exit handlers and may leave stdio buffers unwritten, hence the
  // flush.
  std::fflush(stdout);
  std::_Exit(status);
}

}  // namespace twain_worker

#endif
