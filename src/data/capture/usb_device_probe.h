#pragma once

#include "data/capture/windows_pnp_devices.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace qiv {

// What a child process gave: its exit code (-1 when it could not start or
// was stopped at its time limit) and its standard output.
struct ProcessRun {
  int exitCode = -1;
  QByteArray output;
};

// Runs a program directly (no shell) and waits for it at most `limit`; the
// output is kept up to `maxOutput` bytes.
using ProcessRunner = std::function<QCoro::Task<ProcessRun>(QString program, QStringList arguments,
                                                            std::chrono::milliseconds limit, qsizetype maxOutput)>;
// The real one, over QProcess: a child still running at its limit is killed.
ProcessRunner childProcessRunner();

// Lists the USB devices present, through Windows PowerShell run by its full
// path in the system folder (never a "powershell" found elsewhere), each
// run stopped after 20 s. Never fails: without PowerShell (any system but
// Windows), or on any failure, the list is empty.
class UsbDeviceProbe {
 public:
  static constexpr std::chrono::seconds kRunLimit{20};
  static constexpr qsizetype kMaxOutput = kMaxPnpOutputBytes;

  // The system folder from %SystemRoot%; none when unset.
  explicit UsbDeviceProbe(ProcessRunner runner = childProcessRunner(),
                          QString systemRoot = qEnvironmentVariable("SystemRoot"));

  QCoro::Task<QList<UsbDevice>> list() const;
  // The program it runs; empty without a system folder.
  QString powershellPath() const;

 private:
  ProcessRunner runner_;
  QString systemRoot_;
};

}  // namespace qiv
