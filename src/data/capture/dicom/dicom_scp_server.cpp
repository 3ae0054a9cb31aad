#include "data/capture/dicom/dicom_scp_server.h"

#include "core/utils/app_logger.h"
#include "core/utils/completer.h"
#include "core/utils/file_sync.h"
#include "data/capture/dicom/dicom_protocol.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>
#include <QtEndian>
#include <atomic>
#include <filesystem>
#include <functional>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("DicomScp");

struct ReceiverSetup {
  QString incomingFolder;
  QString aeTitle;
  DicomScpLimits limits;
  std::function<void(const QString&)> stored;
};

// A fallback SOP instance UID: never the same twice in this process, even
// within one microsecond.
QString fallbackUid() {
  static std::atomic<qint64> last{0};
  qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
  qint64 previous = last.load();
  qint64 next;
  do {
    next = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return QString::fromLatin1(dicom_ul::kImplementationClassUid) + u'.' + QString::number(next);
}

QString fileNameFor(const QString& uid) {
  QString name = uid;
  for (QChar& c : name) {
    const bool kept =
        (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'.' || c == u'-';
    if (!kept) c = u'_';
  }
  return name + QStringLiteral(".dcm");
}

// One sender's connection: PDUs assembled from the stream, answered in
// order, each object written to its ".part" file as its fragments arrive.
class Association : public QObject {
 public:
  Association(QTcpSocket* socket, const ReceiverSetup& setup, bool overLimit, QObject* parent)
      : QObject(parent), socket_(socket), setup_(setup), overLimit_(overLimit) {
    socket_->setParent(this);
    idle_.setSingleShot(true);
    idle_.setInterval(setup_.limits.idleMs);
    connect(&idle_, &QTimer::timeout, this,
            [this] { abortWith(QStringLiteral("no byte for %1 ms").arg(idle_.interval())); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { onBytes(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { finish(); });
    idle_.start();
  }
  ~Association() override { discardPart(); }

  bool counts() const { return !overLimit_; }

 private:
  enum class State { awaitingRequest, established, ended };

  void onBytes() {
    if (state_ == State::ended) return;
    idle_.start();
    buffer_.append(socket_->readAll());
    try {
      while (buffer_.size() - consumed_ >= 6) {
        const QByteArrayView head(buffer_.constData() + consumed_, 6);
        const qint64 length = qFromBigEndian<quint32>(head.data() + 2);
        if (length > setup_.limits.maxPduBytes) {
          throw DicomProtocolException(QStringLiteral("PDU of %1 bytes over the limit").arg(length));
        }
        if (buffer_.size() - consumed_ < 6 + length) break;
        const quint8 type = quint8(head[0]);
        const QByteArrayView payload(buffer_.constData() + consumed_ + 6, length);
        consumed_ += 6 + length;
        handlePdu(type, payload);
        if (state_ == State::ended) return;
      }
    } catch (const std::exception& e) {
      const auto* protocol = dynamic_cast<const DicomProtocolException*>(&e);
      abortWith(protocol ? protocol->text() : QString::fromUtf8(e.what()));
      return;
    }
    // The buffer is consumed by an offset; what was read goes at once only
    // when it is most of the buffer.
    if (consumed_ == buffer_.size()) {
      buffer_.clear();
      consumed_ = 0;
    } else if (consumed_ > buffer_.size() / 2) {
      buffer_.remove(0, consumed_);
      consumed_ = 0;
    }
  }

  void handlePdu(quint8 type, QByteArrayView payload) {
    switch (type) {
      case dicom_ul::associateRq: return onAssociateRequest(payload);
      case dicom_ul::pDataTf:
        if (state_ != State::established)
          throw DicomProtocolException(QStringLiteral("P-DATA-TF before the association"));
        for (const Pdv& pdv : parsePDataTf(payload)) {
          onPdv(pdv);
          if (state_ == State::ended) return;
        }
        return;
      case dicom_ul::releaseRq:
        if (state_ != State::established)
          throw DicomProtocolException(QStringLiteral("A-RELEASE-RQ before the association"));
        send(buildReleaseResponse());
        return end();
      case dicom_ul::aAbort: return end();
      default: throw DicomProtocolException(QStringLiteral("unexpected PDU type %1").arg(type));
    }
  }

  void onAssociateRequest(QByteArrayView payload) {
    if (state_ != State::awaitingRequest) throw DicomProtocolException(QStringLiteral("a second A-ASSOCIATE-RQ"));
    const AssociateRequest request = parseAssociateRequest(payload);
    if (request.calledAe.trimmed() != setup_.aeTitle.trimmed()) {
      AppLogger::info(
          kTag,
          QStringLiteral("refused %1 → %2: this node is %3").arg(request.callingAe, request.calledAe, setup_.aeTitle));
      send(buildAssociateReject(1, 1, 7));
      return end();
    }
    if (overLimit_) {
      AppLogger::info(kTag, QStringLiteral("refused %1: %2 associations at once already")
                                .arg(request.callingAe)
                                .arg(setup_.limits.maxAssociations));
      send(buildAssociateReject(2, 3, 2));
      return end();
    }
    const auto accepted = negotiate(request);
    for (const auto& context : accepted) {
      abstractSyntaxes_[context.id] = context.abstractSyntax;
      if (context.result == 0 && context.transferSyntax) transferSyntaxes_[context.id] = *context.transferSyntax;
    }
    AppLogger::info(kTag, QStringLiteral("association from %1 → %2: %3/%4 contexts accepted")
                              .arg(request.callingAe, request.calledAe)
                              .arg(transferSyntaxes_.size())
                              .arg(request.contexts.size()));
    state_ = State::established;
    send(buildAssociateAccept(request, accepted));
  }

  void onPdv(const Pdv& pdv) {
    if (pdv.isCommand) {
      command_.append(pdv.data);
      if (command_.size() > setup_.limits.maxCommandBytes) {
        throw DicomProtocolException(QStringLiteral("command set over %1 bytes").arg(setup_.limits.maxCommandBytes));
      }
      if (!pdv.isLast) return;
      const DicomCommand command = parseCommand(command_);
      command_.clear();
      if (command.hasDataSet) {
        pending_ = command;
        pendingContext_ = pdv.contextId;
        startObject(pdv.contextId, command);
      } else {
        pending_.reset();
        respond(pdv.contextId, command, 0x0000);
      }
      return;
    }
    if (!pending_) return;  // data without a command: dropped, unanswered
    objectBytes_ += pdv.data.size();
    if (objectBytes_ > setup_.limits.maxDataSetBytes) {
      respond(pendingContext_, *pending_, 0xA700);
      throw DicomProtocolException(QStringLiteral("data set over %1 bytes").arg(setup_.limits.maxDataSetBytes));
    }
    if (part_ && part_->write(pdv.data.data(), pdv.data.size()) != pdv.data.size()) {
      storeFailed(part_->errorString());
    }
    // The bytes go on to the disk while the rest arrives, so a film's flush
    // before its record waits for little, and no record's commit waits
    // behind a batch of films in the system's cache.
    if (part_ && (unsent_ += pdv.data.size()) >= kStartToDiskEvery) {
      startFileToDisk(*part_);
      unsent_ = 0;
    }
    if (!pdv.isLast) return;
    const DicomCommand command = *pending_;
    pending_.reset();
    respond(pendingContext_, command, finishObject() ? 0x0000 : 0xA700);
  }

  // The file and its meta group are known once the command is: the object's
  // fragments go straight to disk behind them.
  void startObject(quint8 contextId, const DicomCommand& command) {
    objectBytes_ = 0;
    unsent_ = 0;
    objectFailed_ = false;
    const QString syntax = transferSyntaxes_.value(contextId, QString::fromLatin1(dicom_ul::kImplicitLittle));
    QString sopClass = command.affectedSopClassUid.value_or(QString());
    if (sopClass.isEmpty()) sopClass = abstractSyntaxes_.value(contextId);
    if (sopClass.isEmpty()) sopClass = QString::fromLatin1(dicom_ul::kComputedRadiography);
    QString instance = command.affectedSopInstanceUid.value_or(QString()).trimmed();
    if (instance.isEmpty() || instance.size() > 64) instance = fallbackUid();
    finalPath_ = QDir(setup_.incomingFolder).filePath(fileNameFor(instance));
    if (!QDir().mkpath(setup_.incomingFolder)) return storeFailed(QStringLiteral("the folder cannot be made"));
    part_ = std::make_unique<QFile>(finalPath_ + QStringLiteral(".part"));
    if (!part_->open(QIODevice::WriteOnly | QIODevice::Truncate)) return storeFailed(part_->errorString());
    const QByteArray header = buildPart10Header(sopClass, instance, syntax);
    if (part_->write(header) != header.size()) storeFailed(part_->errorString());
  }

  bool finishObject() {
    if (objectFailed_ || !part_) {
      discardPart();
      return false;
    }
    const qint64 size = part_->size();
    // Answered as stored only once it is on the disk: a unit told so may
    // delete its own copy, and a film's record never waits for these bytes.
    if (!syncFileToDisk(*part_)) {
      storeFailed(QStringLiteral("the disk refused the file"));
      return false;
    }
    part_->close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(part_->fileName().toStdString()),
                            std::filesystem::path(finalPath_.toStdString()), error);
    if (error) {
      storeFailed(QString::fromStdString(error.message()));
      discardPart();
      return false;
    }
    part_.reset();
    AppLogger::info(kTag, QStringLiteral("stored %1 (%2 bytes)").arg(finalPath_).arg(size));
    if (setup_.stored) setup_.stored(finalPath_);
    return true;
  }

  void storeFailed(const QString& reason) {
    if (objectFailed_) return;
    objectFailed_ = true;
    const std::runtime_error error(reason.toStdString());
    AppLogger::failure(kTag, QStringLiteral("store failed"), error);
    discardPart();
  }

  void discardPart() {
    if (!part_) return;
    part_->close();
    part_->remove();
    part_.reset();
  }

  void respond(quint8 contextId, const DicomCommand& command, quint16 status) {
    const bool echo = command.commandField == 0x0030;
    QString sopClass = command.affectedSopClassUid.value_or(QString());
    if (!command.affectedSopClassUid && echo) sopClass = QString::fromLatin1(dicom_ul::kVerification);
    const std::optional<QString> instance = echo ? std::nullopt : command.affectedSopInstanceUid;
    send(buildPDataTf(contextId,
                      buildResponseCommand(sopClass, instance, echo ? 0x8030 : 0x8001, command.messageId, status)));
  }

  void send(const QByteArray& bytes) {
    if (socket_->write(bytes) != bytes.size()) {
      AppLogger::info(kTag, QStringLiteral("write failed: %1").arg(socket_->errorString()));
    }
  }

  void abortWith(const QString& reason) {
    if (state_ == State::ended) return;
    AppLogger::info(kTag, QStringLiteral("aborting: %1").arg(reason));
    send(buildAbort());
    end();
  }

  // The last answer still goes out: the socket closes once it is written,
  // and the association goes when the socket has.
  void end() {
    if (state_ == State::ended) return;
    state_ = State::ended;
    idle_.stop();
    discardPart();
    socket_->disconnectFromHost();
    if (socket_->state() == QAbstractSocket::UnconnectedState) finish();
  }

  void finish() {
    state_ = State::ended;
    idle_.stop();
    discardPart();
    if (!finished_) {
      finished_ = true;
      deleteLater();
    }
  }

  QTcpSocket* socket_;
  ReceiverSetup setup_;
  bool overLimit_;
  QTimer idle_;
  State state_ = State::awaitingRequest;
  bool finished_ = false;
  QByteArray buffer_;
  qint64 consumed_ = 0;
  QHash<quint8, QString> transferSyntaxes_;
  QHash<quint8, QString> abstractSyntaxes_;
  QByteArray command_;
  std::optional<DicomCommand> pending_;
  quint8 pendingContext_ = 0;
  std::unique_ptr<QFile> part_;
  QString finalPath_;
  qint64 objectBytes_ = 0;
  qint64 unsent_ = 0;  // written since the last start of writing to the disk
  static constexpr qint64 kStartToDiskEvery = 4 * 1024 * 1024;
  bool objectFailed_ = false;
};

}  // namespace

// The receiver's own thread: the listening socket and every association.
class DicomScpWorker : public QObject {
 public:
  explicit DicomScpWorker(ReceiverSetup setup) : setup_(std::move(setup)) {}

  std::optional<int> listen(const QHostAddress& address, int port) {
    if (server_) return server_->serverPort();
    if (!QDir().mkpath(setup_.incomingFolder)) {
      AppLogger::info(
          kTag,
          QStringLiteral("could not bind port %1: the folder %2 cannot be made").arg(port).arg(setup_.incomingFolder));
      return std::nullopt;
    }
    auto server = std::make_unique<QTcpServer>(this);
    if (!server->listen(address, quint16(port))) {
      AppLogger::info(kTag, QStringLiteral("could not bind port %1: %2").arg(port).arg(server->errorString()));
      return std::nullopt;
    }
    connect(server.get(), &QTcpServer::acceptError, this,
            [this] { AppLogger::info(kTag, QStringLiteral("listen error: %1").arg(server_->errorString())); });
    connect(server.get(), &QTcpServer::newConnection, this, [this] { accept(); });
    server_ = server.release();
    AppLogger::info(kTag, QStringLiteral("listening as %1 on %2 → %3")
                              .arg(setup_.aeTitle)
                              .arg(server_->serverPort())
                              .arg(setup_.incomingFolder));
    return server_->serverPort();
  }

  void stopListening() {
    if (!server_) return;
    server_->close();
    delete server_;
    server_ = nullptr;
  }

 private:
  void accept() {
    while (QTcpSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
      const int running = int(std::count_if(associations_.begin(), associations_.end(),
                                            [](const QPointer<Association>& a) { return a && a->counts(); }));
      auto* association = new Association(socket, setup_, running >= setup_.limits.maxAssociations, this);
      associations_.append(association);
      associations_.removeIf([](const QPointer<Association>& a) { return a.isNull(); });
    }
  }

  ReceiverSetup setup_;
  QTcpServer* server_ = nullptr;
  QList<QPointer<Association>> associations_;
};

DicomScpServer::DicomScpServer(QString incomingFolder, QString aeTitle, int port, DicomScpLimits limits,
                               QHostAddress bindAddress, QObject* parent)
    : QObject(parent),
      incomingFolder_(std::move(incomingFolder)),
      aeTitle_(std::move(aeTitle)),
      port_(port),
      bindAddress_(std::move(bindAddress)) {
  thread_.setObjectName(QStringLiteral("DicomScp"));
  QPointer<DicomScpServer> self(this);
  ReceiverSetup setup{incomingFolder_, aeTitle_, limits, [self](const QString& path) {
                        // Announced on the event loop, unless the receiver was disposed of.
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(),
                            [self, path] {
                              if (self && !self->disposed_) Q_EMIT self->imageReceived(path);
                            },
                            Qt::QueuedConnection);
                      }};
  worker_ = new DicomScpWorker(std::move(setup));
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

DicomScpServer::~DicomScpServer() {
  thread_.quit();
  thread_.wait();
}

QCoro::Task<bool> DicomScpServer::start() {
  if (boundPort_) co_return true;
  if (disposed_) co_return false;
  QPointer<DicomScpServer> self(this);
  Completer<std::optional<int>> done;
  const QHostAddress address = bindAddress_;
  const int port = port_;
  DicomScpWorker* worker = worker_;
  // The answer comes back through the application object, so that it
  // arrives even when this receiver has gone meanwhile.
  QMetaObject::invokeMethod(worker, [worker, address, port, done] {
    const auto bound = worker->listen(address, port);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, bound] { done.complete(bound); }, Qt::QueuedConnection);
  });
  // None when the worker went before it answered (this receiver destroyed).
  const std::optional<std::optional<int>> bound = co_await std::move(done).future();
  if (!self || !bound) co_return false;
  boundPort_ = *bound;
  co_return bound->has_value();
}

QCoro::Task<> DicomScpServer::stop() {
  QPointer<DicomScpServer> self(this);
  Completer<bool> done;
  DicomScpWorker* worker = worker_;
  QMetaObject::invokeMethod(worker, [worker, done] {
    worker->stopListening();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done] { done.complete(true); }, Qt::QueuedConnection);
  });
  co_await std::move(done).future();
  if (!self) co_return;
  boundPort_.reset();
}

QCoro::Task<> DicomScpServer::dispose() {
  QPointer<DicomScpServer> self(this);
  co_await stop();
  if (self) disposed_ = true;
}

QCoro::Task<QStringList> localLanAddresses() {
  co_return co_await QtConcurrent::run([]() -> QStringList {
    QStringList out;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
      if (address.isLoopback() || address.isLinkLocal()) continue;
      QHostAddress plain(address);
      plain.setScopeId(QString());
      out.append(plain.toString());
    }
    return out;
  });
}

}  // namespace qiv
