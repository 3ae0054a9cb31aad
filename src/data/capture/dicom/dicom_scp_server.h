#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

// What one sender may spend of the receiver. Constructor values, so that
// tests use small ones.
struct DicomScpLimits {
  qint64 maxPduBytes = qint64(1) << 20;
  qint64 maxCommandBytes = qint64(64) << 10;
  qint64 maxDataSetBytes = qint64(1) << 30;
  int idleMs = 60000;
  int maxAssociations = 8;
};

class DicomScpWorker;

// The workstation's DICOM storage node: X-ray units and their software send
// their images here (C-STORE) and test the link (C-ECHO). Each received
// object is written as a Part 10 file "<SOP instance UID>.dcm" into the
// incoming folder, streamed to disk as it arrives, and announced once whole.
// Associations addressed to another AE title are refused.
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
  // Stops and announces nothing more.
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
};

// Makes a new receiver, not yet started: the radiology workspace's shared one
// and the setup wizard's test one come from the composition root through it.
using DicomReceiverFactory =
    std::function<std::unique_ptr<DicomScpServer>(const QString& incomingFolder, const QString& aeTitle, int port)>;

// The computer's addresses a sending device can be told: loopback and
// link-local left out; empty when they cannot be read. Off the event loop.
QCoro::Task<QStringList> localLanAddresses();

}  // namespace qiv
