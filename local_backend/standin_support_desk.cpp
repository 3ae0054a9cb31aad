// The support desk's side of the clinics' support inbox: the clinic's answer
// to "Was this solved?" ("support_ticket_feedback"), and the operator routes
// through which this backend's operator works the tickets as a support desk
// would (read them, take them, answer, mark them solved, remove a message's
// content). The operator routes are off unless the operator set an admin
// token, serve callers on this machine only, and compare the token in
// constant time. Every write is stamped by the server and announced, so the
// clinics' devices pull it like any other change.

#include "local_backend/standin_impl.h"

#include <sodium.h>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace qiv::local_backend {
namespace {

const QString kDeskTickets = QStringLiteral("support_tickets");
const QString kDeskMessages = QStringLiteral("support_messages");
const QString kDeskRoot = QStringLiteral("/operator/v1/support/");
// As long as a clinic's own message may be.
constexpr int kDeskBodyCodePoints = 4000;

StandInResponse deskRefusal(int status, const char* code) { return jsonResponse(status, Json{{"error", code}}); }

bool deskStatusKnown(const QString& status) {
  return status == u"new" || status == u"open" || status == u"waiting" || status == u"solved";
}

QByteArray deskTokenDigest(const QByteArray& token) {
  return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

// The backend listens on 127.0.0.1 alone; a caller from any other address
// (another loopback address included) is not the operator.
bool fromThisMachine(const StandInRequest& request) {
  const QHostAddress peer(QString::fromLatin1(request.header(QByteArrayLiteral(":peer"))));
  return peer.isEqual(QHostAddress::LocalHost, QHostAddress::TolerantConversion) ||
         peer.isEqual(QHostAddress::LocalHostIPv6);
}

// A ticket's status as it moves: solving stamps the time and asks the clinic
// again; leaving "solved" clears it.
void setDeskStatus(Json& ticket, const QString& status, const QString& now) {
  if (status == u"solved" && jsonString(ticket, "status") != u"solved") {
    ticket["solved_at"] = now;
    ticket["solved_feedback"] = nullptr;
    ticket["solved_feedback_at"] = nullptr;
  } else if (status != u"solved") {
    ticket["solved_at"] = nullptr;
  }
  ticket["status"] = status;
}

}  // namespace

QString BackendStandIn::operatorTokenProblem(const QString& token) {
  if (token.toUtf8().size() < kOperatorTokenMinBytes)
    return QStringLiteral("the admin token needs at least %1 bytes").arg(kOperatorTokenMinBytes);
  const QList<uint> points = token.toUcs4();
  if (QSet<uint>(points.begin(), points.end()).size() < kOperatorTokenMinDistinct)
    return QStringLiteral("the admin token needs at least %1 distinct characters").arg(kOperatorTokenMinDistinct);
  return {};
}

bool BackendStandIn::setOperatorToken(const QString& token) {
  const QByteArray bytes = token.toUtf8();
  if (!token.isEmpty() && !operatorTokenProblem(token).isEmpty()) return false;
  d_->operatorTokenDigest = bytes.isEmpty() ? QByteArray() : deskTokenDigest(bytes);
  return true;
}

bool BackendStandIn::Impl::operatorAdmitted(const StandInRequest& request) const {
  if (operatorTokenDigest.isEmpty()) return false;
  const QByteArray header = request.header(QByteArrayLiteral("authorization"));
  if (!header.startsWith("Bearer ")) return false;
  const QByteArray given = deskTokenDigest(header.mid(7).trimmed());
  return sodium_memcmp(given.constData(), operatorTokenDigest.constData(), size_t(given.size())) == 0;
}

StandInResponse BackendStandIn::Impl::operatorRoute(const StandInRequest& request) {
  // Off: the routes are not there at all.
  if (operatorTokenDigest.isEmpty()) return jsonResponse(404, Json{{"message", "no route"}});
  if (!fromThisMachine(request)) return deskRefusal(403, "loopback_only");
  if (!operatorAdmitted(request)) return deskRefusal(401, "bad_operator_token");
  if (!request.path.startsWith(kDeskRoot)) return jsonResponse(404, Json{{"message", "no route"}});
  const QStringList parts = request.path.mid(kDeskRoot.size()).split(u'/');
  std::optional<Json> body;
  if (request.method == "POST" || request.method == "PATCH") {
    body = readClientJson(request.body);
    if (!body || !body->is_object()) return deskRefusal(400, "invalid_json");
  }
  const QString now = nowIso();

  // GET tickets[?status=…]: every clinic's, the latest activity first.
  if (parts == QStringList{QStringLiteral("tickets")} && request.method == "GET") {
    const QString status = request.queryValue(QStringLiteral("status"));
    QList<Json> tickets;
    eachRow(kDeskTickets, std::nullopt, [&](const QString&, const Json& row) {
      if (!jsonBool(row, "deleted") && (status.isEmpty() || jsonString(row, "status") == status)) tickets.append(row);
      return true;
    });
    std::stable_sort(tickets.begin(), tickets.end(), [](const Json& a, const Json& b) {
      return jsonString(a, "last_message_at") > jsonString(b, "last_message_at");
    });
    Json list = Json::array();
    for (Json& t : tickets) list.push_back(std::move(t));
    return jsonResponse(200, Json{{"tickets", std::move(list)}});
  }

  if (parts.size() >= 2 && parts[0] == u"tickets") {
    const QString ticketId = parts[1];
    const std::optional<Json> ticket = storedRow(kDeskTickets, ticketId);
    if (!ticket || jsonBool(*ticket, "deleted")) return deskRefusal(404, "ticket_not_found");

    // GET tickets/<id>: the ticket and its thread, oldest message first.
    if (parts.size() == 2 && request.method == "GET") {
      QList<Json> messages;
      eachRow(kDeskMessages, jsonString(*ticket, "clinic_id"), [&](const QString&, const Json& row) {
        if (jsonString(row, "ticket_id") == ticketId && !jsonBool(row, "deleted")) messages.append(row);
        return true;
      });
      std::stable_sort(messages.begin(), messages.end(), [](const Json& a, const Json& b) {
        return jsonString(a, "created_at") < jsonString(b, "created_at");
      });
      Json thread = Json::array();
      for (Json& m : messages) thread.push_back(std::move(m));
      return jsonResponse(200, Json{{"ticket", *ticket}, {"messages", std::move(thread)}});
    }

    // PATCH tickets/<id> {"status"?, "assignee_name"?}: the desk takes it or moves it on.
    if (parts.size() == 2 && request.method == "PATCH") {
      Json row = *ticket;
      if (body->contains("status")) {
        const QString status = jsonString(*body, "status");
        if (!deskStatusKnown(status)) return deskRefusal(400, "bad_status");
        setDeskStatus(row, status, now);
      }
      if (body->contains("assignee_name")) {
        const QString name = jsonString(*body, "assignee_name").trimmed();
        row["assignee_name"] = name.isEmpty() ? Json() : Json(name);
        // Taken by someone: no longer new.
        if (!name.isEmpty() && !body->contains("status") && jsonString(row, "status") == u"new") row["status"] = "open";
      }
      return jsonResponse(200, Json{{"ticket", stampedWrite(kDeskTickets, std::move(row), ticket)}});
    }

    // POST tickets/<id>/messages {"body", "author_name"?, "redacted"?, "status"?}:
    // the desk answers; the ticket then waits for the clinic unless told otherwise.
    if (parts.size() == 3 && parts[2] == u"messages" && request.method == "POST") {
      const bool redacted = jsonBool(*body, "redacted");
      const QString text = jsonString(*body, "body").trimmed();
      if (text.isEmpty() && !redacted) return deskRefusal(400, "missing_body");
      if (text.toUcs4().size() > kDeskBodyCodePoints) return deskRefusal(400, "body_too_long");
      const QString status = jsonString(*body, "status", QStringLiteral("waiting"));
      if (!deskStatusKnown(status)) return deskRefusal(400, "bad_status");
      const QString author = jsonString(*body, "author_name").trimmed();
      Json message{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                   {"clinic_id", jsonString(*ticket, "clinic_id")},
                   {"ticket_id", ticketId},
                   {"side", "team"},
                   {"author_id", nullptr},
                   {"author_name", author.isEmpty() ? Json() : Json(author)},
                   {"body", redacted ? QString() : text},
                   {"redacted", redacted},
                   {"attachments", Json::array()},
                   {"created_at", now},
                   {"deleted", false}};
      const Json stored = stampedWrite(kDeskMessages, std::move(message), std::nullopt);
      Json row = *ticket;
      row["last_from"] = "team";
      row["last_message_at"] = now;
      setDeskStatus(row, status, now);
      if (!author.isEmpty() && row.value("assignee_name", Json()).is_null()) row["assignee_name"] = author;
      stampedWrite(kDeskTickets, std::move(row), ticket);
      return jsonResponse(201, Json{{"message", stored}});
    }
    return jsonResponse(404, Json{{"message", "no route"}});
  }

  // POST messages/<id>/redact: the message's words and screenshots go; the row stays.
  if (parts.size() == 3 && parts[0] == u"messages" && parts[2] == u"redact" && request.method == "POST") {
    const std::optional<Json> message = storedRow(kDeskMessages, parts[1]);
    if (!message || jsonBool(*message, "deleted")) return deskRefusal(404, "message_not_found");
    Json row = *message;
    row["redacted"] = true;
    row["body"] = "";
    row["attachments"] = Json::array();
    return jsonResponse(200, Json{{"message", stampedWrite(kDeskMessages, std::move(row), message)}});
  }
  return jsonResponse(404, Json{{"message", "no route"}});
}

std::optional<StandInResponse> BackendStandIn::Impl::supportProcedure(const StandInCaller& caller, const QString& name,
                                                                      const Json& params) {
  if (name != u"support_ticket_feedback") return std::nullopt;
  if (caller.anon) return jsonResponse(401, restError(QStringLiteral("PGRST301"), QStringLiteral("unauthorized")));
  // A lab seat opens no tickets of the clinic's, so answers none of them.
  if (caller.lab) return jsonResponse(403, restError(QStringLiteral("42501"), QStringLiteral("unauthorized")));
  const auto ticketId = params.is_object() ? jsonOptString(params, "p_ticket") : std::nullopt;
  const Json solvedValue = params.is_object() ? params.value("p_solved", Json()) : Json();
  if (!ticketId || !solvedValue.is_boolean())
    return jsonResponse(400, restError(QStringLiteral("22023"), QStringLiteral("p_ticket and p_solved are required")));
  const std::optional<Json> ticket = storedRow(kDeskTickets, *ticketId);
  // Another clinic's ticket is as good as none.
  if (!ticket || jsonBool(*ticket, "deleted") || caller.clinicId.isEmpty() ||
      jsonString(*ticket, "clinic_id") != caller.clinicId)
    return jsonResponse(404, restError(QStringLiteral("P0002"), QStringLiteral("support ticket not found")));
  const bool solved = solvedValue.get<bool>();
  Json row = *ticket;
  row["solved_feedback"] = solved ? "yes" : "no";
  row["solved_feedback_at"] = nowIso();
  if (!solved) {
    // Not solved after all: back to whoever had it, or to the queue.
    row["status"] = row.value("assignee_name", Json()).is_string() ? "open" : "new";
    row["last_from"] = "clinic";
    row["solved_at"] = nullptr;
  }
  stampedWrite(kDeskTickets, std::move(row), ticket);
  return jsonResponse(200, Json());
}

}  // namespace qiv::local_backend
