#include "data/capture/dicom/dicom_scp_server.h"

#include "core/utils/app_logger.h"
#include "core/utils/completer.h"
#include "core/utils/file_sync.h"
#include "data/capture/dicom/dicom_protocol.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QtConcurrentRun>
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
  // Set once the receiver was disposed of: an object that ends after it is
  // refused, since nobody would be told of its file.
  std::shared_ptr<const std::atomic<bool>> closed;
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

// The longest UID the standard allows; a longer one is named by its head and a hash.
constexpr qsizetype kNamedUidChars = 64;

QString baseNameFor(const QString& uid) {
  QString name = uid;
  for (QChar& c : name) {
    const bool kept =
        (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'.' || c == u'-';
    if (!kept) c = u'_';
  }
  // Two long UIDs that share their head keep names of their own.
  if (name.size() > kNamedUidChars)
    name = name.left(40) + u'-' +
           QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
  // Windows keeps these names for its devices, whatever follows their first
  // dot; a leading dot hides a file elsewhere.
  static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (name.startsWith(u'.') || reserved.match(name.section(u'.', 0, 0)).hasMatch()) name.prepend(u'_');
  return name;
}

const QString kPartSuffix = QStringLiteral(".part");

// The temporary files this process is writing, in any receiver: a sweep of
// leftovers (a killed process's, an association cut off) spares them.
struct LiveParts {
  QMutex mutex;
  QSet<QString> paths;
};
LiveParts& liveParts() {
  static LiveParts parts;
  return parts;
}

void sweepLeftoverParts(const QString& folder) {
  const QDir dir(folder);
  LiveParts& live = liveParts();
  QMutexLocker lock(&live.mutex);
  for (const QString& name : dir.entryList({QStringLiteral("*") + kPartSuffix}, QDir::Files | QDir::Hidden)) {
    const QString path = dir.filePath(name);
    if (!live.paths.contains(path) && QFile::remove(path)) {
      AppLogger::info(kTag, QStringLiteral("removed the leftover %1").arg(name));
    }
  }
}

quint16 le16At(QByteArrayView b, qint64 at) { return qFromLittleEndian<quint16>(b.data() + at); }
quint32 le32At(QByteArrayView b, qint64 at) { return qFromLittleEndian<quint32>(b.data() + at); }

// One sender's connection: PDUs assembled from the stream, answered in
// order, each object written to its own temporary file as its fragments
// arrive. Every wait has a deadline that bytes trickling in do not push
// back, and answers the peer does not read stop the reading of its requests.
class Association : public QObject {
 public:
  Association(QTcpSocket* socket, const ReceiverSetup& setup, QObject* parent)
      : QObject(parent), socket_(socket), setup_(setup) {
    socket_->setParent(this);
    // Qt reads no more than this ahead of us: a peer that outpaces the
    // receiver waits in the system's buffers, not in ours.
    socket_->setReadBufferSize(kReadAhead);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { onDeadline(); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { onBytes(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { onAnswersRead(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { finish(); });
    setDeadline(setup_.limits.associationRequestMs, QStringLiteral("no whole association request in %1 ms"));
  }
  ~Association() override {
    // Before the object goes: a moved clock sends it nothing after this.
    stopDeadline();
    discardPart();
  }

 private:
  enum class State { awaitingRequest, established, ended };
  static constexpr qint64 kReadAhead = 256 * 1024;

  void setDeadline(int ms, const QString& reason) {
    deadlineReason_ = reason.arg(ms);
    const std::shared_ptr<DicomScpClock>& clock = setup_.limits.clock;
    if (!clock) return deadline_.start(ms);
    clock->disarm(clockDeadline_);
    const quint64 generation = ++deadlineGeneration_;
    // A deadline sent before it was cleared or set again is not the one running.
    clockDeadline_ = clock->arm(this, ms, [this, generation] {
      if (generation == deadlineGeneration_) onDeadline();
    });
  }

  void stopDeadline() {
    deadline_.stop();
    ++deadlineGeneration_;
    if (setup_.limits.clock) setup_.limits.clock->disarm(std::exchange(clockDeadline_, 0));
  }

  // An association still talking is aborted; one closing, cut off.
  void onDeadline() {
    if (state_ == State::ended) return socket_->abort();
    abortWith(deadlineReason_);
  }

  bool answersPileUp() const { return socket_->bytesToWrite() > setup_.limits.pauseAtUnreadBytes; }

  // The bytes of the PDU under way that are still to come; its header's
  // when that has not come whole.
  qint64 pduStillToCome() const {
    const qint64 held = buffer_.size() - consumed_;
    if (held < 6) return 6 - held;
    const qint64 length = qFromBigEndian<quint32>(buffer_.constData() + consumed_ + 2);
    return std::max<qint64>(0, 6 + std::min(length, setup_.limits.maxPduBytes) - held);
  }

  void onBytes() {
    if (state_ == State::ended || paused_) return;
    bool progress = false;
    try {
      for (;;) {
        // Read only into what is held already up to the read-ahead (or the
        // PDU under way when it is larger): the rest waits in Qt's buffer and
        // the system's. Read whole, a peer whose answers pile up would grow
        // this buffer at each pause by what Qt had read ahead.
        const qint64 held = buffer_.size() - consumed_;
        const qint64 room = std::max(kReadAhead - held, pduStillToCome());
        const QByteArray more = socket_->read(room);
        if (!more.isEmpty()) {
          compact();
          buffer_.append(more);
        }
        bool handled = false;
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
          handled = true;
          progress = handlePdu(type, payload) || progress;
          if (state_ == State::ended) return;
          if (answersPileUp()) {
            pause();
            break;
          }
        }
        if (paused_ || (more.isEmpty() && !handled)) break;
      }
    } catch (const std::exception& e) {
      const auto* protocol = dynamic_cast<const DicomProtocolException*>(&e);
      abortWith(protocol ? protocol->text() : QString::fromUtf8(e.what()));
      return;
    }
    compact();
    if (paused_ || state_ != State::established) return;
    // A PDU's deadline runs from its first byte, and only a whole PDU that
    // carries something ends it: neither bytes trickling in nor PDUs that
    // carry nothing push it back.
    if (progress) stalled_ = false;
    if (stalled_) return;
    if (buffer_.size() == consumed_ && progress) {
      setDeadline(setup_.limits.idleMs, QStringLiteral("no PDU for %1 ms"));
    } else {
      setDeadline(setup_.limits.pduMs, QStringLiteral("no PDU that carries something in %1 ms"));
      stalled_ = true;
    }
  }

  // The buffer is consumed by an offset; what was read goes at once only
  // when it is most of the buffer.
  void compact() {
    if (consumed_ == buffer_.size()) {
      buffer_.clear();
      consumed_ = 0;
    } else if (consumed_ > buffer_.size() / 2) {
      buffer_.remove(0, consumed_);
      consumed_ = 0;
    }
  }

  // The peer's answers wait unread: its requests wait too, until it reads
  // them or its time is up.
  void pause() {
    paused_ = true;
    setDeadline(setup_.limits.idleMs, QStringLiteral("answers left unread for %1 ms"));
  }

  void onAnswersRead() {
    if (!paused_ || state_ == State::ended || answersPileUp()) return;
    paused_ = false;
    stalled_ = false;
    setDeadline(setup_.limits.pduMs, QStringLiteral("no PDU that carries something in %1 ms"));
    onBytes();
  }

  // Whether the PDU carried something: a P-DATA-TF without a byte of data
  // that ends nothing does not.
  bool handlePdu(quint8 type, QByteArrayView payload) {
    switch (type) {
      case dicom_ul::associateRq: onAssociateRequest(payload); return true;
      case dicom_ul::pDataTf: {
        if (state_ != State::established)
          throw DicomProtocolException(QStringLiteral("P-DATA-TF before the association"));
        bool carried = false;
        for (const Pdv& pdv : parsePDataTf(payload)) {
          carried = carried || !pdv.data.isEmpty() || pdv.isLast;
          onPdv(pdv);
          if (state_ == State::ended) break;
        }
        return carried;
      }
      case dicom_ul::releaseRq:
        if (state_ != State::established)
          throw DicomProtocolException(QStringLiteral("A-RELEASE-RQ before the association"));
        send(buildReleaseResponse());
        end();
        return true;
      case dicom_ul::aAbort: end(); return true;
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
    const auto accepted = negotiate(request);
    for (const auto& context : accepted) {
      if (context.result == 0 && context.transferSyntax) {
        contexts_.insert(context.id, {context.abstractSyntax, *context.transferSyntax});
      }
    }
    AppLogger::info(kTag, QStringLiteral("association from %1 → %2: %3/%4 contexts accepted")
                              .arg(request.callingAe, request.calledAe)
                              .arg(contexts_.size())
                              .arg(request.contexts.size()));
    state_ = State::established;
    peerMaxPdu_ = request.maxPduLength;
    send(buildAssociateAccept(request, accepted));
  }

  void onPdv(const Pdv& pdv) {
    if (pdv.isCommand) {
      if (pending_) {
        throw DicomProtocolException(QStringLiteral("a command before the data set of the one before ended"));
      }
      command_.append(pdv.data);
      if (command_.size() > setup_.limits.maxCommandBytes) {
        throw DicomProtocolException(QStringLiteral("command set over %1 bytes").arg(setup_.limits.maxCommandBytes));
      }
      if (!pdv.isLast) return;
      const DicomCommand command = parseCommand(command_);
      command_.clear();
      return onCommand(pdv.contextId, command);
    }
    if (!pending_) return;  // data without a command: dropped, unanswered
    if (pdv.contextId != pendingContext_) {
      throw DicomProtocolException(
          QStringLiteral("a data set on context %1 for a command on %2").arg(pdv.contextId).arg(pendingContext_));
    }
    if (pendingStatus_ == 0x0000) {
      objectBytes_ += pdv.data.size();
      if (objectBytes_ > setup_.limits.maxFileBytes) {
        respond(pendingContext_, *pending_, 0xA700);
        throw DicomProtocolException(QStringLiteral("object over %1 bytes").arg(setup_.limits.maxFileBytes));
      }
      writeData(pdv.data);
    }
    if (!pdv.isLast) return;
    const DicomCommand command = *std::exchange(pending_, std::nullopt);
    const quint16 status = pendingStatus_ == 0x0000 ? (finishObject() ? 0x0000 : 0xA700) : pendingStatus_;
    respond(pendingContext_, command, status);
  }

  void onCommand(quint8 contextId, const DicomCommand& command) {
    constexpr quint16 kStore = 0x0001, kEcho = 0x0030, kCancel = 0x0FFF;
    const auto context = contexts_.constFind(contextId);
    quint16 status = 0x0000;
    if (context == contexts_.constEnd()) {
      // Refused in the negotiation: nothing on it is served.
      status = command.commandField == kStore ? 0x0122 : 0x0211;
    } else if (command.commandField == kStore) {
      const QString sopClass = command.affectedSopClassUid.value_or(context->abstractSyntax);
      if (!isStorageSopClass(context->abstractSyntax) || sopClass != context->abstractSyntax) status = 0x0122;
    } else if (command.commandField == kCancel) {
      return;  // nothing runs that a cancel could stop; it has no answer
    } else if (command.commandField != kEcho) {
      status = 0x0211;  // a query, a retrieve, an N- service: not offered here
    }
    if (status != 0x0000) {
      AppLogger::info(
          kTag, QStringLiteral("refused command 0x%1 on context %2 (%3): status 0x%4")
                    .arg(uint(command.commandField), 4, 16, QChar(u'0'))
                    .arg(contextId)
                    .arg(context == contexts_.constEnd() ? QStringLiteral("not accepted") : context->abstractSyntax)
                    .arg(uint(status), 4, 16, QChar(u'0')));
    }
    if (!command.hasDataSet) return respond(contextId, command, status);
    // Its data set is read to its end, and kept only when the command was
    // a store accepted here.
    pending_ = command;
    pendingContext_ = contextId;
    pendingStatus_ = status;
    if (status == 0x0000) startObject(*context, command);
  }

  struct Context {
    QString abstractSyntax;
    QString transferSyntax;
  };

  // The file and its meta group are known once the command is: the object's
  // fragments go straight to disk behind them, in a temporary file of this
  // association's own.
  void startObject(const Context& context, const DicomCommand& command) {
    objectBytes_ = 0;
    unsent_ = 0;
    objectFailed_ = false;
    inMeta_ = true;
    metaHead_.clear();
    metaSkip_ = 0;
    const QString sent = command.affectedSopInstanceUid.value_or(QString()).trimmed();
    // The file is named after the sender's UID, whatever its length; the
    // meta group holds no UID longer than the standard allows.
    const QString instance = sent.isEmpty() || sent.size() > kNamedUidChars ? fallbackUid() : sent;
    instance_ = sent.isEmpty() ? instance : sent;
    if (!QDir().mkpath(setup_.incomingFolder)) return storeFailed(QStringLiteral("the folder cannot be made"));
    part_ = std::make_unique<QTemporaryFile>(
        QDir(setup_.incomingFolder).filePath(baseNameFor(instance_) + QStringLiteral(".XXXXXX") + kPartSuffix));
    part_->setAutoRemove(false);
    if (!part_->open()) {
      const QString reason = part_->errorString();
      part_.reset();
      return storeFailed(reason);
    }
    {
      LiveParts& live = liveParts();
      QMutexLocker lock(&live.mutex);
      live.paths.insert(part_->fileName());
    }
    // The object's own transfer syntax is the one negotiated for it, never
    // what its bytes may say of themselves.
    const QByteArray header = buildPart10Header(context.abstractSyntax, instance, context.transferSyntax);
    objectBytes_ = header.size();
    if (part_->write(header) != header.size()) storeFailed(part_->errorString());
  }

  // A data set begins with its own elements: a file meta group the sender
  // left at its head (group 0002, which could name another transfer syntax
  // than the negotiated one) is dropped.
  void writeData(QByteArrayView data) {
    QByteArray rest;
    while (inMeta_ && !data.isEmpty()) {
      if (metaSkip_ > 0) {
        const qint64 n = std::min<qint64>(metaSkip_, data.size());
        data = data.sliced(n);
        metaSkip_ -= n;
        continue;
      }
      metaHead_.append(data);
      data = {};
      if (metaHead_.size() < 12) return;
      if (le16At(metaHead_, 0) != 0x0002) {
        inMeta_ = false;
        rest = std::exchange(metaHead_, QByteArray());
        data = rest;
        break;
      }
      const QByteArrayView vr(metaHead_.constData() + 4, 2);
      const bool explicitVr = vr[0] >= 'A' && vr[0] <= 'Z' && vr[1] >= 'A' && vr[1] <= 'Z';
      const bool longForm = explicitVr && (vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UN" ||
                                           vr == "UT" || vr == "UC" || vr == "UR" || vr == "OD" || vr == "OL");
      const qint64 length = !explicitVr ? le32At(metaHead_, 4) : longForm ? le32At(metaHead_, 8) : le16At(metaHead_, 6);
      const qint64 whole = (longForm ? 12 : 8) + length;
      if (metaHead_.size() >= whole) {
        rest = metaHead_.mid(whole);
        metaHead_.clear();
        data = rest;
      } else {
        metaSkip_ = whole - metaHead_.size();
        metaHead_.clear();
      }
    }
    writeToPart(data);
  }

  void writeToPart(QByteArrayView data) {
    if (!part_ || data.isEmpty()) return;
    if (part_->write(data.data(), data.size()) != data.size()) return storeFailed(part_->errorString());
    // The bytes go on to the disk while the rest arrives, so a film's flush
    // before its record waits for little, and no record's commit waits
    // behind a batch of films in the system's cache.
    if ((unsent_ += data.size()) >= kStartToDiskEvery) {
      startFileToDisk(*part_);
      unsent_ = 0;
    }
  }

  bool finishObject() {
    // A data set shorter than one element header: kept as it came.
    if (inMeta_ && !metaHead_.isEmpty()) writeToPart(std::exchange(metaHead_, QByteArray()));
    if (objectFailed_ || !part_) {
      discardPart();
      return false;
    }
    if (setup_.closed && setup_.closed->load()) {
      // The sender keeps its copy: nobody here would offer this file now.
      AppLogger::info(kTag, QStringLiteral("refused %1: the receiver was closed").arg(instance_));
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
    // A file of this UID is never replaced: the second object is kept
    // beside the first under a name of its own. The rename refuses an
    // existing name, so a file another process made meanwhile stays too.
    const QDir folder(setup_.incomingFolder);
    const QString base = baseNameFor(instance_);
    QString finalPath;
    for (int n = 1; n <= kMaxDuplicates; ++n) {
      const QString candidate =
          folder.filePath(base + (n == 1 ? QString() : QStringLiteral("~%1").arg(n)) + QStringLiteral(".dcm"));
      if (QFile::exists(candidate)) continue;
      if (part_->rename(candidate)) {
        finalPath = candidate;
        break;
      }
      if (!QFile::exists(candidate)) break;  // refused for another reason
    }
    if (finalPath.isEmpty()) {
      storeFailed(QStringLiteral("no free name for %1: %2").arg(base, part_->errorString()));
      return false;
    }
    forgetPart();
    part_.reset();
    AppLogger::info(kTag, QStringLiteral("stored %1 (%2 bytes)").arg(finalPath).arg(size));
    if (setup_.stored) setup_.stored(finalPath);
    return true;
  }

  void storeFailed(const QString& reason) {
    if (objectFailed_) return;
    objectFailed_ = true;
    const std::runtime_error error(reason.toStdString());
    AppLogger::failure(kTag, QStringLiteral("store failed"), error);
    discardPart();
  }

  void forgetPart() {
    if (!part_) return;
    LiveParts& live = liveParts();
    QMutexLocker lock(&live.mutex);
    live.paths.remove(part_->fileName());
  }

  void discardPart() {
    if (!part_) return;
    part_->close();
    part_->remove();
    forgetPart();
    part_.reset();
  }

  void respond(quint8 contextId, const DicomCommand& command, quint16 status) {
    const bool echo = command.commandField == 0x0030;
    QString sopClass = command.affectedSopClassUid.value_or(QString());
    if (!command.affectedSopClassUid && echo) sopClass = QString::fromLatin1(dicom_ul::kVerification);
    const std::optional<QString> instance = echo ? std::nullopt : command.affectedSopInstanceUid;
    send(buildPDataTf(
        contextId,
        buildResponseCommand(sopClass, instance, quint16(command.commandField | 0x8000), command.messageId, status),
        peerMaxPdu_));
  }

  void send(const QByteArray& bytes) {
    if (socket_->write(bytes) != bytes.size()) {
      AppLogger::info(kTag, QStringLiteral("write failed: %1").arg(socket_->errorString()));
    }
    if (socket_->bytesToWrite() > setup_.limits.maxUnreadBytes) {
      throw DicomProtocolException(QStringLiteral("over %1 bytes of answers unread").arg(setup_.limits.maxUnreadBytes));
    }
  }

  void abortWith(const QString& reason) {
    if (state_ == State::ended) return;
    AppLogger::info(kTag, QStringLiteral("aborting: %1").arg(reason));
    // A peer that reads nothing gets no more bytes: it is cut off.
    if (socket_->bytesToWrite() > setup_.limits.pauseAtUnreadBytes) {
      state_ = State::ended;
      stopDeadline();
      discardPart();
      socket_->abort();
      return finish();
    }
    socket_->write(buildAbort());
    end();
  }

  // The last answer still goes out: the socket closes once it is written,
  // and the association goes when the socket has.
  void end() {
    if (state_ == State::ended) return;
    state_ = State::ended;
    setDeadline(setup_.limits.idleMs, QStringLiteral("closing took %1 ms"));
    discardPart();
    socket_->disconnectFromHost();
    if (socket_->state() == QAbstractSocket::UnconnectedState) finish();
  }

  void finish() {
    state_ = State::ended;
    stopDeadline();
    discardPart();
    if (!finished_) {
      finished_ = true;
      deleteLater();
    }
  }

  QTcpSocket* socket_;
  ReceiverSetup setup_;
  QTimer deadline_;
  QString deadlineReason_;
  quint64 clockDeadline_ = 0;  // on a moved clock
  quint64 deadlineGeneration_ = 0;
  // A PDU deadline runs that only a PDU carrying something ends.
  bool stalled_ = false;
  bool paused_ = false;
  State state_ = State::awaitingRequest;
  bool finished_ = false;
  QByteArray buffer_;
  qint64 consumed_ = 0;
  QHash<quint8, Context> contexts_;  // the accepted ones
  QByteArray command_;
  std::optional<DicomCommand> pending_;
  quint8 pendingContext_ = 0;
  quint16 pendingStatus_ = 0;
  std::unique_ptr<QTemporaryFile> part_;
  QString instance_;
  qint64 objectBytes_ = 0;
  bool inMeta_ = false;
  QByteArray metaHead_;
  qint64 metaSkip_ = 0;
  qint64 unsent_ = 0;  // written since the last start of writing to the disk
  static constexpr qint64 kStartToDiskEvery = 4 * 1024 * 1024;
  static constexpr int kMaxDuplicates = 1000;
  bool objectFailed_ = false;
  quint32 peerMaxPdu_ = 0;  // what the peer takes in one P-DATA-TF; 0: no limit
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
    sweepLeftoverParts(setup_.incomingFolder);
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
      associations_.removeIf([](const QPointer<Association>& a) { return a.isNull(); });
      if (associations_.size() >= setup_.limits.maxAssociations) {
        refuse(socket);
        continue;
      }
      auto* association = new Association(socket, setup_, this);
      associations_.append(association);
      // An association's leftovers go with it; a sweep then finds the
      // folder as the running ones leave it.
      connect(association, &QObject::destroyed, this, [this] { sweepLeftoverParts(setup_.incomingFolder); });
    }
  }

  // Over the limit: told at once (transient, local limit exceeded) and
  // closed, before a byte of its request is read or held.
  void refuse(QTcpSocket* socket) {
    AppLogger::info(
        kTag,
        QStringLiteral("refused a connection: %1 associations at once already").arg(setup_.limits.maxAssociations));
    socket->setReadBufferSize(1);
    socket->write(buildAssociateReject(2, 3, 2));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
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
  ReceiverSetup setup{incomingFolder_, aeTitle_, limits,
                      [self](const QString& path) {
                        // Announced on the event loop, unless the receiver was disposed of.
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(),
                            [self, path] {
                              if (self && !self->disposed_) Q_EMIT self->imageReceived(path);
                            },
                            Qt::QueuedConnection);
                      },
                      closed_};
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
  // First: an object the worker finishes from now on is refused. One it
  // finished before is announced ahead of the stop's answer.
  closed_->store(true);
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
