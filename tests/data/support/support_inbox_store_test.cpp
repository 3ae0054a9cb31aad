// The support inbox in the real store: what opening a ticket and replying
// write and queue (payload keys in order, the ticket's entry first, three
// distinct screenshots, bodies cut by code points), how pulled tickets and
// messages land (codes read forgivingly, a ticket opened here replaced by the
// server's, a fresh team reply unseen and told once, an old, redacted or
// updated one not), the solved answer, and the watches.

#include "data/support/offline_support_repository.h"

#include "core/utils/sync_date.h"
#include "data/local/tables/support_messages_table.h"
#include "data/local/tables/support_tickets_table.h"
#include "data/support/support_thread_on_screen.h"
#include "support/offline_store_fixture.h"
#include "support/store_work_back.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace qiv {
namespace {

using namespace std::chrono_literals;

// Each test gets the real store, an engine and the repository under test. The callback given to
// the repository fills told_, so a test can count the team replies it was told of. GoogleTest
// builds a new fixture for each test, so told_ starts empty.
class SupportInboxStoreTest : public test::OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    onScreen_ = std::make_shared<SupportThreadOnScreen>();
    // The thread-on-screen object has to exist before this call, since the repository shares it.
    // The test keeps its own pointer and switches what is shown while the repository reads the
    // same state.
    repo_ = std::make_unique<OfflineSupportRepository>(
        *db_, *engine_, session_, [this]() -> BackendClient& { return *client_; }, onScreen_,
        [this](std::optional<SupportTicket> ticket, SupportMessage message) {
          told_.push_back({std::move(ticket), std::move(message)});
        });
  }
  // The order matters: the engine stops first so no late work reaches the repository, and the
  // repository goes before the store closes because it was built on the open database.
  void TearDown() override {
    stopEngine();
    repo_.reset();
    closeStore();
  }

  void pull(const QString& table, Json row) {
    // The row goes in the way a live change from the server would, with an empty object passed
    // beside it.
    test::runTask(engine_->applyRealtimeEvent(false, std::move(row), Json::object(), table));
    // Delivers events already posted to this thread, so a callback handed over through the event
    // queue has run before the test looks at told_.
    QCoreApplication::sendPostedEvents();
  }
  static QString iso(const DateTime& t) { return SyncDate::toIso(t); }
  // A server ticket without status, kind or number, which a test adds when it needs them. All
  // three times take the one stamp, so `updated` alone decides whether the row counts as newer
  // than a stored one.
  Json ticketRow(const QString& id, const DateTime& updated) {
    return Json{{"id", id},
                {"clinic_id", "c1"},
                {"title", "Printer"},
                {"created_at", iso(updated)},
                {"updated_at", iso(updated)},
                {"last_message_at", iso(updated)}};
  }
  // Created and updated share one stamp, so `created` sets the age of the reply. It carries no
  // redacted or deleted mark unless the test adds one.
  Json teamMessage(const QString& id, const QString& ticket, const DateTime& created) {
    return Json{{"id", id},
                {"clinic_id", "c1"},
                {"ticket_id", ticket},
                {"side", "team"},
                {"body", "Try restarting it"},
                {"created_at", iso(created)},
                {"updated_at", iso(created)}};
  }
  // Reads the table directly instead of asking the repository, so the checks see what was stored;
  // an empty optional means there is no such row.
  std::optional<SupportMessageRow> message(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<SupportMessagesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::optional<SupportTicketRow> ticket(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<SupportTicketsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }

  struct Told {
    std::optional<SupportTicket> ticket;
    SupportMessage message;
  };
  std::shared_ptr<SupportThreadOnScreen> onScreen_;
  std::unique_ptr<OfflineSupportRepository> repo_;
  std::vector<Told> told_;
};

TEST_F(SupportInboxStoreTest, OpeningATicketWritesBothRowsAndQueuesTheTicketFirstWithThreeDistinctScreenshots) {
  // A body of nothing but white space is refused before any write: the empty outbox below shows
  // that no half-opened ticket was queued.
  EXPECT_THROW(test::runTask(repo_->openTicket({}, std::nullopt, SupportKind::question, QStringLiteral(" \n\t "))),
               SupportArgumentError);
  EXPECT_EQ(outboxCount(), 0);

  // Trimming makes the first two names equal, so the distinct ones are a, b, c and d. Only the
  // first three are kept, which drops d.png.
  const QStringList refs{QStringLiteral(" a.png "), QStringLiteral("a.png"), QStringLiteral("b.png"),
                         QStringLiteral("c.png"), QStringLiteral("d.png")};
  const Json diagnostics{{"v", 1}};
  const SupportTicket t = test::runTask(repo_->openTicket(
      refs, diagnostics, SupportKind::billing, QStringLiteral("\n\n  The   invoice\tis wrong \nsecond line")));
  EXPECT_EQ(t.status, SupportStatus::unclaimed);
  EXPECT_FALSE(t.number);
  // The title is the first line with text, its runs of white space made single spaces. The body is
  // only trimmed at its ends, so the triple space and the tab are still in it further down.
  EXPECT_EQ(t.title, u"The invoice is wrong");
  const auto tickets = queued(QStringLiteral("support_tickets"));
  const auto messages = queued(QStringLiteral("support_messages"));
  ASSERT_EQ(tickets.size(), 1u);
  ASSERT_EQ(messages.size(), 1u);
  // Only the first five keys are pinned in their order; what follows them is left open.
  EXPECT_EQ(keys(tickets[0]).mid(0, 5), (QStringList{"id", "clinic_id", "kind", "title", "diagnostics"}));
  EXPECT_EQ(tickets[0]["kind"], "billing");
  EXPECT_EQ(tickets[0]["diagnostics"], diagnostics);
  EXPECT_EQ(keys(messages[0]).mid(0, 5), (QStringList{"id", "clinic_id", "ticket_id", "body", "attachments"}));
  EXPECT_EQ(messages[0]["attachments"], Json::parse(R"(["a.png","b.png","c.png"])"));
  EXPECT_EQ(messages[0]["body"], "The   invoice\tis wrong \nsecond line");
  // Outbox ids grow as entries are queued. The ticket has to come before the message, because the
  // message carries the ticket's id.
  const auto order = run([](Connection& c) {
    return c.select(
        QStringLiteral("SELECT remote_table FROM outbox_entries WHERE remote_table LIKE 'support_%' ORDER BY id"));
  });
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order.at(0, u"remote_table").toText(), u"support_tickets");
  // The diagnostics are sent only.
  const auto stored = ticket(t.id);
  ASSERT_TRUE(stored);
  // The enum value unclaimed is stored under the code "new", so the name and the stored text
  // differ.
  EXPECT_EQ(stored->status, u"new");
  EXPECT_EQ(stored->kind, u"billing");
}

TEST_F(SupportInboxStoreTest, BodiesAreCutToFourThousandCodePointsAndAReplyNeedsWordsAndItsTicket) {
  // An emoji is one code point of two UTF-16 units.
  QString text;
  // 4100 emoji are 8200 UTF-16 units. A cut at 4000 units would leave 2000 emoji, so counting with
  // toUcs4 tells the two kinds of cut apart.
  for (int i = 0; i < 4100; ++i) text += QString::fromUtf8("😀");
  const SupportTicket t = test::runTask(repo_->openTicket({}, std::nullopt, SupportKind::problem, text));
  const auto first = run([id = t.id](Connection& c) {
    return c.selectOne<SupportMessagesTable>(QStringLiteral("WHERE ticket_id = ?"), {id});
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->body.toUcs4().size(), 4000);
  // The title is cut by code points as well, at 120, from the same single line.
  EXPECT_EQ(t.title.toUcs4().size(), 120);

  EXPECT_THROW(test::runTask(repo_->reply(t.id, QStringLiteral("   "), {})), SupportArgumentError);
  // Two kinds of refusal: an empty text is a wrong argument, while a good text for a ticket that
  // is not stored here is a wrong state.
  EXPECT_THROW(test::runTask(repo_->reply(QStringLiteral("elsewhere"), QStringLiteral("hi"), {})), SupportStateError);
  const SupportMessage m = test::runTask(repo_->reply(t.id, QStringLiteral(" thanks "), {}));
  EXPECT_EQ(m.body, u"thanks");
  const auto messages = queued(QStringLiteral("support_messages"));
  // The first entry is the message written with the ticket, the second is the reply.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_FALSE(messages[1].contains("attachments")) << "no screenshots, no attachments key";
}

TEST_F(SupportInboxStoreTest, PulledTicketsReadTheirCodesForgivinglyAndATicketOpenedHereIsAlwaysReplaced) {
  const DateTime now = DateTime::now();
  struct Case {
    Json status, kind, number;
    SupportStatus wantStatus;
    SupportKind wantKind;
    std::optional<qint64> wantNumber;
  };
  // Unknown or null codes fall back to unclaimed and problem instead of dropping the row. A number
  // sent as 7.0 reads as 7, while null and the text "x" read as no number.
  const Case cases[] = {
      {"new", "idea", 7.0, SupportStatus::unclaimed, SupportKind::idea, 7},
      {"puzzled", "riddle", Json(nullptr), SupportStatus::unclaimed, SupportKind::problem, std::nullopt},
      {"waiting", "billing", 12, SupportStatus::waiting, SupportKind::billing, 12},
      {"solved", Json(nullptr), "x", SupportStatus::solved, SupportKind::problem, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Every case gets its own id, t1 to t4, so no row is weighed against an earlier one.
    const QString id = QStringLiteral("t%1").arg(++n);
    Json row = ticketRow(id, now);
    row["status"] = c.status;
    row["kind"] = c.kind;
    row["number"] = c.number;
    pull(QStringLiteral("support_tickets"), row);
    const auto stored = ticket(id);
    ASSERT_TRUE(stored) << id.toStdString();
    // The stored text is read through fromCode, so this pins the meaning a code gets and not the
    // text kept in the column.
    EXPECT_EQ(fromCode<SupportStatus>(stored->status), c.wantStatus) << id.toStdString();
    EXPECT_EQ(fromCode<SupportKind>(stored->kind), c.wantKind) << id.toStdString();
    EXPECT_EQ(stored->number, c.wantNumber) << id.toStdString();
    // The pulled row names no channel, so "app" is what the store fills in.
    EXPECT_EQ(stored->channel, u"app");
  }

  // Opened here (no number yet) and stamped later than the server's copy: replaced all the same.
  const SupportTicket mine =
      test::runTask(repo_->openTicket({}, std::nullopt, SupportKind::problem, QStringLiteral("Scanner")));
  // Empties the outbox, as after a finished upload, so no waiting entry for this ticket plays a
  // part in the pull.
  clearOutbox();
  // The ticket was opened at `now` or later and this copy is an hour older. If the newer stamp
  // always won, the local row would stay and number 41 would never arrive.
  Json back = ticketRow(mine.id, now.add(-1h));
  back["number"] = 41;
  pull(QStringLiteral("support_tickets"), back);
  ASSERT_TRUE(ticket(mine.id));
  EXPECT_EQ(ticket(mine.id)->number, 41);
  // A numbered copy stamped later than what comes stays.
  Json older = ticketRow(mine.id, now.add(-2h));
  // The stored copy now has a number and the stamp now - 1h, so this one at now - 2h is older and
  // 99 is turned away.
  older["number"] = 99;
  pull(QStringLiteral("support_tickets"), older);
  EXPECT_EQ(ticket(mine.id)->number, 41);
  // A removal takes the ticket and its messages.
  pull(QStringLiteral("support_messages"), teamMessage(QStringLiteral("m1"), mine.id, now));
  pull(QStringLiteral("support_tickets"), Json{{"id", mine.id}, {"__deleted", true}});
  EXPECT_FALSE(ticket(mine.id));
  EXPECT_FALSE(message(QStringLiteral("m1")));
}

TEST_F(SupportInboxStoreTest, AFreshTeamReplyIsStoredUnseenAndToldOnceAndOthersAreStoredSeen) {
  const DateTime now = DateTime::now();
  pull(QStringLiteral("support_tickets"), ticketRow(QStringLiteral("t1"), now));
  struct Case {
    const char* id;
    Micros age;
    bool redacted, deleted, onScreen;
    bool wantSeen, wantTold;
  };
  // Seen and told are opposites in every row. The age limit lies between 47 and 49 hours; the
  // cases do not pin it closer.
  const Case cases[] = {
      {"fresh", -47h, false, false, false, false, true},  {"old", -49h, false, false, false, true, false},
      {"redacted", -1h, true, false, false, true, false}, {"deleted", -1h, false, true, false, true, false},
      {"onScreen", -1h, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    told_.clear();
    if (c.onScreen) onScreen_->show(QStringLiteral("t1"));
    Json row = teamMessage(QString::fromLatin1(c.id), QStringLiteral("t1"), now.add(c.age));
    row["redacted"] = c.redacted;
    // This mark differs from the "__deleted" of a removal: the message row is still stored, only
    // as seen and without telling.
    row["deleted"] = c.deleted;
    pull(QStringLiteral("support_messages"), row);
    // Hides the thread after every case, shown or not, so the state of one case cannot silence the
    // next.
    onScreen_->hide(QStringLiteral("t1"));
    const auto stored = message(QString::fromLatin1(c.id));
    ASSERT_TRUE(stored) << c.id;
    EXPECT_EQ(stored->seen, c.wantSeen) << c.id;
    EXPECT_EQ(told_.size(), c.wantTold ? 1u : 0u) << c.id;
  }
  ASSERT_TRUE(message(QStringLiteral("fresh")));
  // The page in the background does not count as showing it.
  onScreen_->show(QStringLiteral("t1"));
  onScreen_->setForeground(false);
  told_.clear();
  pull(QStringLiteral("support_messages"), teamMessage(QStringLiteral("behind"), QStringLiteral("t1"), now));
  EXPECT_EQ(told_.size(), 1u);
  onScreen_->setForeground(true);
  onScreen_->hide(QStringLiteral("t1"));
  // An update of a stored message keeps its seen mark and tells nothing.
  told_.clear();
  // At 47 hours the reply is still young enough to be told, so the silence comes from its being
  // stored already. The later updated_at is what lets the new body in.
  Json edited = teamMessage(QStringLiteral("fresh"), QStringLiteral("t1"), now.add(-47h));
  edited["updated_at"] = iso(now);
  edited["body"] = "Edited";
  pull(QStringLiteral("support_messages"), edited);
  EXPECT_FALSE(message(QStringLiteral("fresh"))->seen);
  EXPECT_EQ(message(QStringLiteral("fresh"))->body, u"Edited");
  EXPECT_TRUE(told_.empty());
}

TEST_F(SupportInboxStoreTest, TheWatchesPassOnOnlyWhatChangedAndMarkingSeenDropsTheUnreadCount) {
  const DateTime now = DateTime::now();
  auto missing = repo_->watchThread(QStringLiteral("t1"));
  int missingValues = 0;
  QObject::connect(missing.get(), &ValueWatchBase::updated, [&] { ++missingValues; });
  auto unread = repo_->watchUnreadCount();
  // The outer optional says whether the watch has answered yet, the inner one whether the ticket
  // exists. Both watches answer later through the event loop, so the test has to wait.
  ASSERT_TRUE(test::waitUntil([&] { return missing->value().has_value() && unread->value().has_value(); }));
  EXPECT_FALSE(**&missing->value()) << "none while the ticket is not here";
  const int afterFirst = missingValues;
  EXPECT_EQ(*unread->value(), 0);

  pull(QStringLiteral("support_tickets"), ticketRow(QStringLiteral("t1"), now));
  pull(QStringLiteral("support_messages"), teamMessage(QStringLiteral("m1"), QStringLiteral("t1"), now));
  ASSERT_TRUE(
      test::waitUntil([&] { return unread->value() == 1 && missing->value() && missing->value()->has_value(); }));
  EXPECT_GT(missingValues, afterFirst);
  // Taken after the ticket and its message have arrived, so the counts below concern markSeen
  // alone: the first call may pass on exactly one more value.
  const int beforeSeen = missingValues;
  test::runTask(repo_->markSeen(QStringLiteral("t1")));
  ASSERT_TRUE(test::waitUntil([&] { return unread->value() == 0; }));
  ASSERT_TRUE(test::waitUntil([&] { return missingValues == beforeSeen + 1; }));
  // Marking seen again changes nothing and passes nothing on.
  test::runTask(repo_->markSeen(QStringLiteral("t1")));
  // Lets the store finish and its events run. Without this the count could look unchanged only
  // because a second value was still on its way.
  test::waitForStoreWorkBack(*db_);
  QCoreApplication::processEvents();
  EXPECT_EQ(missingValues, beforeSeen + 1);

  // The solved question: a failing call leaves the row as it was.
  Json solved = ticketRow(QStringLiteral("t1"), now);
  solved["status"] = "solved";
  solved["assignee_name"] = "Sara";
  solved["solved_at"] = iso(now);
  pull(QStringLiteral("support_tickets"), solved);
  // The error reaches the caller and the answer is not kept: the status stays solved and the
  // feedback stays unset.
  EXPECT_ANY_THROW(test::runTask(repo_->answerSolved(QStringLiteral("t1"), false)));
  EXPECT_EQ(ticket(QStringLiteral("t1"))->status, u"solved");
  EXPECT_FALSE(ticket(QStringLiteral("t1"))->solvedFeedback);
}

}  // namespace
}  // namespace qiv
