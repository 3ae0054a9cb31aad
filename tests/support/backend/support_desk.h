#pragma once

#include "core/utils/json.h"
#include "support/backend/local_backend.h"
#include "support/backend/raw_http.h"

#include <QHostAddress>
#include <QString>

namespace qiv::test {

// The Qiv support desk at work on a local backend, through the backend's
// operator routes as its operator would call them: over HTTP from this
// machine with the admin token the test set.
class SupportDesk {
 public:
  static constexpr char kToken[] = "support-desk-token-of-the-tests-0123456789";

  explicit SupportDesk(BackendStandIn& backend) : backend_(backend) {
    backend_.setOperatorToken(QString::fromLatin1(kToken));
  }

  // One operator request; `token` and `from` stand for other callers.
  RawHttpAnswer call(const QByteArray& method, const QString& path, const Json& body = Json(),
                     const QByteArray& token = kToken, const QHostAddress& from = {}) const {
    const QByteArray content = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.isEmpty()) request += "Authorization: Bearer " + token + "\r\n";
    if (!content.isEmpty()) request += "Content-Type: application/json\r\n";
    request += "Content-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" + content;
    RawHttpConnection connection(backend_.port(), from);
    return connection.exchange(request);
  }

  // Every clinic's tickets, the latest activity first.
  Json tickets() const { return json(call("GET", QStringLiteral("/operator/v1/support/tickets")))["tickets"]; }
  // {"ticket", "messages"}.
  Json thread(const QString& ticketId) const {
    return json(call("GET", QStringLiteral("/operator/v1/support/tickets/") + ticketId));
  }
  // The desk's answer (the ticket then waits for the clinic); the stored message.
  Json answer(const QString& ticketId, const QString& body, const QString& author, bool redacted = false) const {
    return json(call("POST", QStringLiteral("/operator/v1/support/tickets/") + ticketId + QStringLiteral("/messages"),
                     Json{{"body", body}, {"author_name", author}, {"redacted", redacted}}))["message"];
  }
  // {"status"?, "assignee_name"?}; the ticket as stored.
  Json move(const QString& ticketId, const Json& change) const {
    return json(call("PATCH", QStringLiteral("/operator/v1/support/tickets/") + ticketId, change))["ticket"];
  }
  Json redact(const QString& messageId) const {
    return json(call("POST", QStringLiteral("/operator/v1/support/messages/") + messageId + QStringLiteral("/redact"),
                     Json::object()))["message"];
  }

  static Json json(const RawHttpAnswer& answer) {
    return Json::parse(answer.body.constData(), answer.body.constData() + answer.body.size(), nullptr, false);
  }

 private:
  BackendStandIn& backend_;
};

}  // namespace qiv::test
