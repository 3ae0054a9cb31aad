#pragma once

#include "support/backend/run_task.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpSocket>
#include <memory>

namespace qiv::test {

// One answer read off a raw connection.
struct RawHttpAnswer {
  int status = 0;                         // 0: none came
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

// A connection to 127.0.0.1 that writes requests byte for byte, as a client
// of any make might, and reads the answers.
class RawHttpConnection {
 public:
  // `from`: the local address the connection comes from (another loopback
  // address stands for another machine).
  explicit RawHttpConnection(quint16 port, const QHostAddress& from = {}) : socket_(std::make_unique<QTcpSocket>()) {
    if (!from.isNull()) socket_->bind(from);
    socket_->connectToHost(QHostAddress::LocalHost, port);
    waitUntil([this] { return socket_->state() == QAbstractSocket::ConnectedState; });
  }

  void send(const QByteArray& bytes) { socket_->write(bytes); }

  // The next answer; status 0 when none came before the connection closed.
  RawHttpAnswer answer() {
    RawHttpAnswer out;
    waitUntil([&] {
      buffer_ += socket_->readAll();
      return takeAnswer(out) || socket_->state() == QAbstractSocket::UnconnectedState;
    });
    if (out.status == 0) {
      buffer_ += socket_->readAll();
      takeAnswer(out);
    }
    return out;
  }

  // Whether the server ends the connection (waiting for it to do so).
  bool closedByServer() {
    return waitUntil([&] {
      buffer_ += socket_->readAll();
      return socket_->state() == QAbstractSocket::UnconnectedState;
    });
  }
  bool isOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }
  // Ends the connection from this side, whatever is underway.
  void close() { socket_->abort(); }
  // Whether a whole answer has arrived (without waiting for one).
  bool hasAnswer() {
    buffer_ += socket_->readAll();
    RawHttpAnswer peeked;
    const QByteArray kept = buffer_;
    const bool whole = takeAnswer(peeked);
    buffer_ = kept;
    return whole;
  }

  RawHttpAnswer exchange(const QByteArray& bytes) {
    send(bytes);
    return answer();
  }

 private:
  bool takeAnswer(RawHttpAnswer& out) {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    RawHttpAnswer answer;
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) answer.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // An interim answer ("100 Continue") carries no body and precedes the real one.
    const qint64 length = answer.status >= 200 ? answer.headers.value("content-length").toLongLong() : 0;
    if (buffer_.size() < end + 4 + length) return false;
    answer.body = buffer_.mid(end + 4, length);
    buffer_.remove(0, end + 4 + length);
    if (answer.status < 200) return takeAnswer(out);
    out = std::move(answer);
    return true;
  }

  std::unique_ptr<QTcpSocket> socket_;
  QByteArray buffer_;
};

}  // namespace qiv::test
