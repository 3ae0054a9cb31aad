#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

// The largest film file the app takes in: the receiver accepts no object
// whose file would be larger, and the intake refuses larger files.
inline constexpr qint64 kMaxFilmFileBytes = qint64(512) << 20;

// A clock the receiver's deadlines can run on instead of Qt's timers, so that
// a test reaches a deadline by moving its clock, not by waiting.
class DicomScpClock {
 public:
  virtual ~DicomScpClock() = default;
  // Calls `fire` on `context`'s thread once `ms` have passed on this clock,
  // unless cleared first. Safe from any thread.
  virtual quint64 arm(QObject* context, qint64 ms, std::function<void()> fire) = 0;
  // Once it returns, nothing more is sent to the deadline's context for it.
  virtual void disarm(quint64 id) = 0;
};

// What one sender may spend of the receiver. Constructor values, so that
// tests use small ones.
struct DicomScpLimits {
  qint64 maxPduBytes = qint64(1) << 20;
  qint64 maxCommandBytes = qint64(64) << 10;
  // The stored file, meta group included.
  qint64 maxFileBytes = kMaxFilmFileBytes;
  // From the connection to the whole A-ASSOCIATE-RQ.
  int associationRequestMs = 10000;
  // From a PDU's first byte until a PDU that carries something is whole: a
  // PDU trickled a byte at a time, or PDUs that carry nothing, hold no slot.
  int pduMs = 30000;
  // Between PDUs, and for answers the peer leaves unread.
  int idleMs = 60000;
  // Unread answers after which the association stops reading the peer, and
  // the most it lets pile up before it drops the peer.
  qint64 pauseAtUnreadBytes = qint64(64) << 10;
  qint64 maxUnreadBytes = qint64(1) << 20;
  // Connections over this are refused as they are accepted.
  int maxAssociations = 8;
  // Qt's timers when none.
  std::shared_ptr<DicomScpClock> clock = nullptr;
};

class DicomScpWorker;

// The workstation's DICOM storage node: X-ray units and their software send
// their images here (C-STORE) and test the link (C-ECHO). Each received
// object is written as a Part 10 file "<SOP instance UID>.dcm" into the
// incoming folder, streamed to a temporary file of its own as it arrives,
// and renamed into place and announced once whole and on the disk; an
// instance UID already stored keeps its file, and the new object is stored
// beside it as "<UID>~2.dcm" (then ~3, ...). A UID the file system could
// not take as it is (over 64 characters, a device name of Windows such as
// CON or NUL, a leading dot) gets a safe name of its own. Associations
// addressed to another AE title are refused, as are objects other than
// storage classes. Answers keep to the peer's maximum PDU length.
//
// The network work runs on a thread of its own, so that a 12 MB object never
// holds a frame of the screens; announcements arrive on the event loop.
class DicomScpServer : public QObject {
  Q_OBJECT
 public:
  DicomScpServer(QString incomingFolder, QString aeTitle, int port, DicomScpLimits limits = {},
                 QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4), QObject* parent = nullptr);
  ~DicomScpServer() override;

  // True when listening (also when it already was).
  QCoro::Task<bool> start();
  // Stops listening; associations already running go on until they end.
  QCoro::Task<> stop();
  // Stops, refuses every object a running association ends from now on (the
  // sender keeps its copy), and announces nothing more.
  QCoro::Task<> dispose();
  std::optional<int> boundPort() const { return boundPort_; }
  const QString& incomingFolder() const { return incomingFolder_; }

 Q_SIGNALS:
  void imageReceived(const QString& path);

 private:
  QString incomingFolder_;
  QString aeTitle_;
  int port_;
  QHostAddress bindAddress_;
  QThread thread_;
  DicomScpWorker* worker_ = nullptr;
  std::optional<int> boundPort_;
  bool disposed_ = false;
  // Read by the worker's associations as each object ends.
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

// Makes a new receiver, not yet started: the radiology workspace's shared one
// and the setup wizard's test one come from the composition root through it.
using DicomReceiverFactory =
    std::function<std::unique_ptr<DicomScpServer>(const QString& incomingFolder, const QString& aeTitle, int port)>;

// The computer's addresses a sending device can be told: loopback and
// link-local left out; empty when they cannot be read. Off the event loop.
QCoro::Task<QStringList> localLanAddresses();

}  // namespace qiv
