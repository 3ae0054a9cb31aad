/*
 * Stands in for the setup wizard's device layer so a test can decide what each answer is and when
 * it arrives. The test fills the public fields first; the overrides then read them, and the
 * counters and capturedFrom show afterwards what was asked. With a hold flag set, a listing or
 * capture parks on a completer until the matching release call. The free functions below run a
 * task without awaiting it and build listing results.
 */
#pragma once

#include "core/utils/completer.h"
#include "core/utils/detached_task.h"
#include "presentation/features/radiology/setup/sensor_setup_devices.h"

#include <QHostAddress>
#include <deque>

namespace qiv::test {

// The wizard's devices, scripted: listings and captures answer at once, or
// wait until the test lets them go (hold*), and every call is counted.
class ScriptedSetupDevices final : public SensorSetupDevices {
 public:
  bool worker = true;
  bool available = false;
  // Each listing takes the next of these; the last one stays.
  std::deque<SourceEnumeration> listings{SourceEnumeration{}};
  bool holdListing = false;
  std::optional<Completer<SourceEnumeration>> heldListing;
  QList<TwainSourceDetail> details;
  std::deque<QList<UsbDevice>> usbLists{QList<UsbDevice>{}};
  std::optional<QByteArray> captureResult;
  std::optional<QString> captureError;
  QList<SensorCaptureStage> stages;
  bool holdCapture = false;
  std::optional<Completer<std::optional<QByteArray>>> heldCapture;
  QList<FolderCandidate> folders;
  bool discoveryFails = false;
  QStringList addresses{QStringLiteral("192.168.1.20")};

  int enumerations = 0;
  int captures = 0;
  int cancels = 0;
  std::optional<QString> capturedFrom;

  bool workerPresent() const override { return worker; }
  QCoro::Task<bool> captureAvailable() override { co_return available; }
  QCoro::Task<SourceEnumeration> enumerateSources() override {
    ++enumerations;
    const SourceEnumeration next = listings.front();
    // With {A, B} the first call gives A and later ones B. The deque must never be emptied, as
    // front() needs an entry.
    if (listings.size() > 1) listings.pop_front();
    // The entry is already taken here, so a held listing uses up one too; it is the answer if the
    // future ends without a value.
    if (holdListing) {
      heldListing.emplace();
      // A local copy, because releaseListing() empties the member while this coroutine still
      // waits.
      const Completer<SourceEnumeration> held = *heldListing;
      const std::optional<SourceEnumeration> given = co_await held.future();
      co_return given.value_or(next);
    }
    co_return next;
  }
  void releaseListing(const SourceEnumeration& listing) {
    // The member is emptied before completing, so a second release does nothing and a new listing
    // can hold its own completer.
    std::optional<Completer<SourceEnumeration>> held = std::exchange(heldListing, std::nullopt);
    if (held) held->complete(listing);
  }
  // Copies: QCoro's co_return moves out of a member.
  QCoro::Task<QList<TwainSourceDetail>> listSourceDetails() override {
    const QList<TwainSourceDetail> copy = details;
    co_return copy;
  }
  QCoro::Task<std::optional<QByteArray>> capture(std::function<void(SensorCaptureStage)> onStage,
                                                 std::optional<QString> source) override {
    ++captures;
    capturedFrom = source;
    // Stages are reported before the hold, so a test sees them while the capture is still pending.
    for (SensorCaptureStage stage : stages) onStage(stage);
    if (holdCapture) {
      heldCapture.emplace();
      const Completer<std::optional<QByteArray>> held = *heldCapture;
      const std::optional<std::optional<QByteArray>> given = co_await held.future();
      // A held capture returns what releaseCapture() was given; captureResult is not consulted.
      co_return given ? *given : std::nullopt;
    }
    const std::optional<QByteArray> copy = captureResult;
    co_return copy;
  }
  void releaseCapture(const std::optional<QByteArray>& bytes) {
    auto held = std::exchange(heldCapture, std::nullopt);
    if (held) held->complete(bytes);
  }
  // Only counts: a held capture keeps waiting until releaseCapture().
  void cancelCapture() override { ++cancels; }
  std::optional<QString> lastCaptureError() const override { return captureError; }
  QString engineDiagnostics() const override {
    return QStringLiteral("engine: /opt/qiv/qiv_twain_worker.exe (present: NO)");
  }
  QCoro::Task<QList<UsbDevice>> listUsb() override {
    const QList<UsbDevice> next = usbLists.front();
    if (usbLists.size() > 1) usbLists.pop_front();
    co_return next;
  }
  QCoro::Task<QList<FolderCandidate>> discoverFolders() override {
    // Thrown inside a coroutine, so it reaches the caller at co_await, not at the call.
    if (discoveryFails) throw std::runtime_error("walk failed");
    const QList<FolderCandidate> copy = folders;
    co_return copy;
  }
  std::unique_ptr<DicomScpServer> makeReceiver(const QString& folder, const QString& aeTitle, int port) override {
    // A real server object, not a scripted one.
    return std::make_unique<DicomScpServer>(folder, aeTitle, port, DicomScpLimits{},
                                            QHostAddress(QHostAddress::AnyIPv4));
  }
  QCoro::Task<QStringList> localAddresses() override {
    const QStringList copy = addresses;
    co_return copy;
  }
};

// The task is taken by value so that this coroutine's frame owns it while it runs. If it throws,
// done stays false.
inline QCoro::Task<> markWhenDone(QCoro::Task<> task, bool* done) {
  co_await std::move(task);
  *done = true;
}
// Runs a task nobody awaits; `done` (which outlives it) turns true at its end.
inline void startDetachedForTest(QCoro::Task<> task, bool& done) {
  startDetached(markWhenDone(std::move(task), &done), QStringLiteral("test"), QStringLiteral("a task"));
}

inline SourceEnumeration listed(QStringList names) { return SourceEnumeration{false, std::move(names), std::nullopt}; }
inline SourceEnumeration listingFailed() { return SourceEnumeration{true, {}, QStringLiteral("timeout")}; }

}  // namespace qiv::test
