// The support desk's side of the local backend, met as its operator and the
// clinics meet it: the operator routes (off without an admin token, this
// machine's address and the token only), the desk taking, answering, solving
// and redacting a ticket a clinic opened over REST, and the clinic's answer
// to "Was this solved?" through "support_ticket_feedback".

#include "backend/backend_client.h"
#include "backend/rest_client.h"
#include "backend/rest_query.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/support_desk.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

class SupportDeskRoutes : public BackendFixture {
 protected:
  // A ticket and its first message as the app pushes them.
  QString openTicket(BackendClient& client, const QString& clinicId) {
    const QString id = QStringLiteral("tk-%1").arg(++tickets_);
    UpsertOptions ignore;
    ignore.ignoreDuplicates = true;
    runTask(client.rest().upsert(
        QStringLiteral("support_tickets"),
        Json::array({Json{{"id", id}, {"clinic_id", clinicId}, {"kind", "problem"}, {"title", "The printer stops"}}}),
        ignore));
    runTask(client.rest().upsert(QStringLiteral("support_messages"),
                                 Json::array({Json{{"id", id + QStringLiteral("-m1")},
                                                   {"clinic_id", clinicId},
                                                   {"ticket_id", id},
                                                   {"body", "The printer stops"}}}),
                                 ignore));
    return id;
  }
  int tickets_ = 0;
};

TEST_F(SupportDeskRoutes, AreOffWithoutATokenAndServeOnlyThisMachineWithTheToken) {
  SupportDesk unset(*standIn_);
  ASSERT_TRUE(standIn_->setOperatorToken(QString()));
  EXPECT_EQ(unset.call("GET", QStringLiteral("/operator/v1/support/tickets")).status, 404) << "off by default";
  EXPECT_FALSE(standIn_->setOperatorToken(QStringLiteral("short-token"))) << "a guessable token is refused";
  EXPECT_EQ(unset.call("GET", QStringLiteral("/operator/v1/support/tickets")).status, 404) << "and changes nothing";

  SupportDesk desk(*standIn_);
  const QString tickets = QStringLiteral("/operator/v1/support/tickets");
  EXPECT_EQ(desk.call("GET", tickets).status, 200);
  EXPECT_EQ(desk.call("GET", tickets, Json(), QByteArray()).status, 401) << "no token";
  EXPECT_EQ(desk.call("GET", tickets, Json(), QByteArray(SupportDesk::kToken) + "x").status, 401) << "another token";
  // A body is not even read for a caller without the token.
  EXPECT_EQ(desk.call("PATCH", tickets + QStringLiteral("/x"), Json{{"status", "open"}}, "wrong").status, 401);
  EXPECT_EQ(desk.call("GET", tickets, Json(), SupportDesk::kToken, QHostAddress(QStringLiteral("127.0.0.2"))).status,
            403)
      << "another address stands for another machine";
  // The project's public key opens nothing here.
  EXPECT_EQ(desk.call("GET", tickets, Json(), standIn_->anonKey().toUtf8()).status, 401);
}

TEST_F(SupportDeskRoutes, TheDeskTakesAnswersSolvesAndRedactsAClinicsTicket) {
  SupportDesk desk(*standIn_);
  BackendClient& clinic = signedInClient(owner_);
  const QString id = openTicket(clinic, owner_.clinicId);
  Json listed = desk.tickets();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].value("status", std::string()), "new");
  EXPECT_EQ(listed[0].value("number", 0), 1);

  // Taken: open, with its assignee.
  Json ticket = desk.move(id, Json{{"assignee_name", "Sara"}});
  EXPECT_EQ(ticket.value("status", std::string()), "open");
  EXPECT_EQ(ticket.value("assignee_name", std::string()), "Sara");
  EXPECT_EQ(desk.call("PATCH", QStringLiteral("/operator/v1/support/tickets/") + id, Json{{"status", "closed"}}).status,
            400);
  EXPECT_EQ(desk.call("PATCH", QStringLiteral("/operator/v1/support/tickets/none"), Json{{"status", "open"}}).status,
            404);

  // Answered: the ticket waits for the clinic, its last word the team's.
  const Json reply = desk.answer(id, QStringLiteral("  Please restart the printer.  "), QStringLiteral("Sara"));
  EXPECT_EQ(reply.value("side", std::string()), "team");
  EXPECT_EQ(reply.value("body", std::string()), "Please restart the printer.");
  EXPECT_EQ(reply.value("author_name", std::string()), "Sara");
  EXPECT_EQ(desk.call("POST", QStringLiteral("/operator/v1/support/tickets/") + id + QStringLiteral("/messages"),
                      Json{{"body", "  "}})
                .status,
            400)
      << "no words";
  Json thread = desk.thread(id);
  EXPECT_EQ(thread["ticket"].value("status", std::string()), "waiting");
  EXPECT_EQ(thread["ticket"].value("last_from", std::string()), "team");
  ASSERT_EQ(thread["messages"].size(), 2u);
  EXPECT_EQ(thread["messages"][0].value("side", std::string()), "clinic");
  // The clinic reads what the desk wrote, as any row of its own.
  EXPECT_EQ(
      runTask(clinic.rest().select(RestQuery(QStringLiteral("support_messages")).eq(QStringLiteral("ticket_id"), id)))
          .size(),
      2u);

  // Solved: stamped, and the clinic's earlier answer cleared for the new question.
  ticket = desk.move(id, Json{{"status", "solved"}});
  EXPECT_EQ(ticket.value("status", std::string()), "solved");
  EXPECT_TRUE(ticket.value("solved_at", Json()).is_string());

  // Redacted: the words go, the message stays.
  const Json removed = desk.redact(QString::fromStdString(reply.value("id", std::string())));
  EXPECT_TRUE(removed.value("redacted", false));
  EXPECT_EQ(removed.value("body", std::string("x")), "");
}

TEST_F(SupportDeskRoutes, TheClinicsAnswerToTheSolvedQuestionReopensOrKeepsTheTicket) {
  SupportDesk desk(*standIn_);
  BackendClient& clinic = signedInClient(owner_);
  const QString id = openTicket(clinic, owner_.clinicId);
  desk.answer(id, QStringLiteral("Fixed on our side."), QStringLiteral("Sara"));
  desk.move(id, Json{{"status", "solved"}});
  const auto feedback = [&](const Json& params) -> QCoro::Task<> {
    co_await clinic.rest().rpc(QStringLiteral("support_ticket_feedback"), params);
  };

  // Not solved after all: back to Sara, who had it.
  runTask(feedback(Json{{"p_ticket", id}, {"p_solved", false}}));
  Json ticket = desk.thread(id)["ticket"];
  EXPECT_EQ(ticket.value("solved_feedback", std::string()), "no");
  EXPECT_TRUE(ticket.value("solved_feedback_at", Json()).is_string());
  EXPECT_EQ(ticket.value("status", std::string()), "open");
  EXPECT_EQ(ticket.value("last_from", std::string()), "clinic");
  EXPECT_TRUE(ticket.value("solved_at", Json()).is_null());

  // Solved again and confirmed: the status stays.
  desk.move(id, Json{{"status", "solved"}});
  runTask(feedback(Json{{"p_ticket", id}, {"p_solved", true}}));
  ticket = desk.thread(id)["ticket"];
  EXPECT_EQ(ticket.value("solved_feedback", std::string()), "yes");
  EXPECT_EQ(ticket.value("status", std::string()), "solved");
  EXPECT_TRUE(ticket.value("solved_at", Json()).is_string());

  // Refusals: a missing ticket, another clinic's, a malformed call.
  const BackendStandIn::Account other =
      standIn_->seedClinic(QStringLiteral("Cedar"), QStringLiteral("owner@cedar.test"), QStringLiteral("cedar-pass-1"));
  BackendClient& stranger = signedInClient(other);
  EXPECT_TRUE(failureOf(
      stranger.rest().rpc(QStringLiteral("support_ticket_feedback"), Json{{"p_ticket", id}, {"p_solved", false}})));
  EXPECT_EQ(desk.thread(id)["ticket"].value("solved_feedback", std::string()), "yes") << "unchanged by a stranger";
  EXPECT_TRUE(failureOf(feedback(Json{{"p_ticket", "none"}, {"p_solved", true}})));
  EXPECT_TRUE(failureOf(feedback(Json{{"p_ticket", id}, {"p_solved", "yes"}})));
}

// A clinic opens tickets and adds its messages, nothing more: the desk's
// columns and the desk's own messages are the server's to write, whatever a
// member pushes over them; a lab seat has no say on a ticket, and a ticket's
// diagnostics are bounded.
TEST_F(SupportDeskRoutes, MembersOpenTicketsAndAddMessagesAndTheDeskKeepsItsAnswers) {
  SupportDesk desk(*standIn_);
  BackendClient& clinic = signedInClient(owner_);
  const QString id = openTicket(clinic, owner_.clinicId);
  const Json reply = desk.answer(id, QStringLiteral("Restart the spooler."), QStringLiteral("Sara"));
  desk.move(id, Json{{"status", "solved"}});
  const Json ticketBefore = desk.thread(id)["ticket"];
  const QString replyId = QString::fromStdString(reply.value("id", std::string()));
  const Json replyBefore = *standIn_->row(QStringLiteral("support_messages"), replyId);

  const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  const Json takeOver{{"id", id},           {"clinic_id", owner_.clinicId}, {"status", "new"},
                      {"number", 99},       {"assignee_name", "Mallory"},   {"solved_at", nullptr},
                      {"updated_at", stamp}};
  const Json rewrite{{"id", replyId},  {"clinic_id", owner_.clinicId},     {"ticket_id", id},
                     {"side", "team"}, {"body", "Send us your password."}, {"updated_at", stamp}};
  struct Push {
    const char* what;
    std::function<QCoro::Task<>()> call;
  };
  const Push pushes[] = {
      {"a merge upsert over the ticket",
       [&] { return clinic.rest().upsert(QStringLiteral("support_tickets"), Json::array({takeOver})); }},
      {"a PATCH of the ticket",
       [&] {
         return clinic.rest().update(RestQuery(QStringLiteral("support_tickets")).eq(QStringLiteral("id"), id),
                                     Json{{"status", "new"}, {"number", 99}, {"updated_at", stamp}});
       }},
      {"a merge upsert over the desk's message",
       [&] { return clinic.rest().upsert(QStringLiteral("support_messages"), Json::array({rewrite})); }},
      {"a PATCH of the desk's message",
       [&] {
         return clinic.rest().update(RestQuery(QStringLiteral("support_messages")).eq(QStringLiteral("id"), replyId),
                                     Json{{"body", "Send us your password."}, {"updated_at", stamp}});
       }},
  };
  for (const Push& push : pushes) EXPECT_TRUE(failureOf(push.call())) << push.what;
  UpsertOptions ignore;
  ignore.ignoreDuplicates = true;
  runTask(clinic.rest().upsert(QStringLiteral("support_tickets"), Json::array({takeOver}), ignore));
  EXPECT_EQ(desk.thread(id)["ticket"], ticketBefore);
  EXPECT_EQ(*standIn_->row(QStringLiteral("support_messages"), replyId), replyBefore);

  // The lab seat answers no "Was this solved?".
  const auto lab = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"), QStringLiteral("lab-pass-1"),
                                       QStringLiteral("lab"));
  EXPECT_TRUE(failureOf(signedInClient(lab).rest().rpc(QStringLiteral("support_ticket_feedback"),
                                                       Json{{"p_ticket", id}, {"p_solved", false}})));
  EXPECT_EQ(desk.thread(id)["ticket"], ticketBefore);

  // Diagnostics of megabytes are refused, a machine's few kilobytes kept.
  const auto open = [&](const QString& ticket, qsizetype bytes) {
    return clinic.rest().upsert(QStringLiteral("support_tickets"),
                                Json::array({Json{{"id", ticket},
                                                  {"clinic_id", owner_.clinicId},
                                                  {"kind", "problem"},
                                                  {"title", "Slow"},
                                                  {"diagnostics", Json{{"log", std::string(size_t(bytes), 'x')}}}}}),
                                ignore);
  };
  EXPECT_TRUE(failureOf(open(QStringLiteral("tk-big"), 3 * 1024 * 1024)));
  EXPECT_FALSE(standIn_->row(QStringLiteral("support_tickets"), QStringLiteral("tk-big")));
  runTask(open(QStringLiteral("tk-small"), 8 * 1024));
  EXPECT_TRUE(standIn_->row(QStringLiteral("support_tickets"), QStringLiteral("tk-small")));
}

// What the program refuses to start on: an admin token a guess finds, a
// signing seed that signs nothing the app can trust.
TEST(StandInOperatorSettingsTest, GuessableTokensAndSeedsThatAreNoneAreRefused) {
  struct Token {
    QString token;
    bool refused;
  };
  const Token tokens[] = {
      {QString(32, u'a'), true},
      {QStringLiteral("abcdefghijklmno").repeated(3), true},  // 45 characters, 15 distinct
      {QStringLiteral("abcdefghijklmnop").repeated(2), false},
      {QStringLiteral("7f3c9a"), true},
      {QStringLiteral("Zk4pQ9xW2mR7tY1vB8nL3cF6hJ0sD5gA"), false},
  };
  for (const Token& t : tokens) {
    EXPECT_EQ(!BackendStandIn::operatorTokenProblem(t.token).isEmpty(), t.refused) << t.token.toStdString();
    QTemporaryDir dir;
    BackendStandIn backend(dir.path());
    EXPECT_EQ(backend.setOperatorToken(t.token), !t.refused) << t.token.toStdString();
  }
  QByteArray random(32, '\0');
  for (int i = 0; i < 32; ++i) random[i] = char(i * 7 + 1);
  struct Seed {
    const char* what;
    QByteArray base64;
    bool refused;
  };
  const Seed seeds[] = {
      {"not Base64", QByteArray("not a seed at all!"), true},
      {"31 bytes", QByteArray(31, 'x').toBase64(), true},
      {"33 bytes", QByteArray(33, 'x').toBase64(), true},
      {"all zeros", QByteArray(32, '\0').toBase64(), true},
      {"32 bytes", random.toBase64(), false},
      {"32 bytes and a line end", random.toBase64() + '\n', false},
  };
  for (const Seed& s : seeds) EXPECT_EQ(!BackendStandIn::signingSeedProblem(s.base64).isEmpty(), s.refused) << s.what;
}

}  // namespace
}  // namespace qiv::test
