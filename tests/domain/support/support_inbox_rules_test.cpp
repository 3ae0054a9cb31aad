// The inbox rules: unread and waiting threads, the order by last activity,
// when a reply is news and its alert live (boundaries included), ticket
// labels, the solved question, notification excerpts and ids.

#include "domain/support/support_inbox.h"

#include "core/utils/fnv1a.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace std::chrono_literals;

// Both times are set to the same instant, so a message built here looks as if it had not been
// changed since it was written.
SupportMessage msg(const char* id, SupportSide side, bool seen, const DateTime& at, bool deleted = false) {
  SupportMessage m;
  m.id = QString::fromLatin1(id);
  m.side = side;
  m.seen = seen;
  m.createdAt = at;
  m.updatedAt = at;
  m.deleted = deleted;
  return m;
}

TEST(SupportInboxRules, UnreadNeedsAnUnseenLiveTeamMessageOnALiveTicket) {
  const DateTime t = DateTime::utc(2025, 5, 1, 9);
  SupportThread thread;
  // Two near misses, one for the side and one for the deletion. Adding a live, unseen team message
  // is the single change that turns the thread unread.
  thread.messages = {msg("a", SupportSide::clinic, false, t), msg("b", SupportSide::team, false, t, true)};
  EXPECT_FALSE(supportThreadUnread(thread)) << "an unseen clinic message and a deleted team one";
  thread.messages.append(msg("c", SupportSide::team, false, t));
  EXPECT_TRUE(supportThreadUnread(thread));
  thread.ticket.deleted = true;
  EXPECT_FALSE(supportThreadUnread(thread));
  EXPECT_EQ(supportUnreadCount({thread, SupportThread{}}), 0);
  thread.ticket.deleted = false;
  // The count is of threads, not messages, and the same thread given twice counts twice. The empty
  // thread between them adds nothing.
  EXPECT_EQ(supportUnreadCount({thread, SupportThread{}, thread}), 2);

  SupportThread waiting;
  EXPECT_FALSE(supportWaitingToSend(waiting));
  waiting.queuedMessageIds = {QStringLiteral("x")};
  EXPECT_TRUE(supportWaitingToSend(waiting));
}

// The store keeps whole seconds, so two changes of the desk within one second
// leave the update time alone: what they change still tells the values apart.
TEST(SupportInboxRules, TheSignatureTellsChangesWithinOneSecondApart) {
  const DateTime t = DateTime::utc(2025, 5, 1, 9);
  SupportThread before;
  before.ticket.id = QStringLiteral("t1");
  before.ticket.updatedAt = t;
  before.ticket.status = SupportStatus::waiting;
  before.messages = {msg("a", SupportSide::team, true, t)};
  // updatedAt stays at t for the rest of this test, so any difference in the signature must come
  // from the other fields.
  const QString same = supportThreadsSignature({before});
  SupportThread after = before;
  // Title, assignee and the feedback text are not part of the signature. A change to these alone
  // gives an equal signature, so a caller that relies on it won't notice one.
  after.ticket.title = QStringLiteral("Another title");
  after.ticket.assigneeName = QStringLiteral("Sara");
  after.ticket.solvedFeedback = QStringLiteral("yes");
  EXPECT_EQ(supportThreadsSignature({after}), same) << "what only reads differently";
  after = before;
  after.ticket.status = SupportStatus::solved;
  EXPECT_NE(supportThreadsSignature({after}), same);
  after.ticket.solvedAt = t;
  const QString solved = supportThreadsSignature({after});
  // The status is back to what it was, but solvedAt is now set and alone keeps the signatures
  // apart. Without it, a ticket solved and reopened within a second would look untouched.
  after.ticket.status = SupportStatus::waiting;
  EXPECT_NE(supportThreadsSignature({after}), same) << "solved once";
  after = before;
  after.messages[0].redacted = true;
  EXPECT_NE(supportThreadsSignature({after}), same);
  EXPECT_NE(solved, same);
}

// The last activity is the later of the ticket's lastMessageAt and its messages' times. The busy
// thread has t on the ticket but a message at t + 3h, so it comes before quiet with 2h and same
// with 1h. The threads go in the opposite order, so returning them unsorted would fail.
TEST(SupportInboxRules, ThreadsSortByTheirLastActivityLatestFirst) {
  const DateTime t = DateTime::utc(2025, 5, 1, 9);
  SupportThread quiet;
  quiet.ticket.id = QStringLiteral("quiet");
  quiet.ticket.lastMessageAt = t.add(2h);
  SupportThread busy;
  busy.ticket.id = QStringLiteral("busy");
  busy.ticket.lastMessageAt = t;
  busy.messages = {msg("m", SupportSide::team, true, t.add(3h))};
  SupportThread same;
  same.ticket.id = QStringLiteral("same");
  same.ticket.lastMessageAt = t.add(1h);
  same.messages = {msg("n", SupportSide::team, true, t.add(1h))};
  EXPECT_EQ(supportLastActivity(same), t.add(1h));
  const auto sorted = sortSupportThreads({same, quiet, busy});
  ASSERT_EQ(sorted.size(), 3);
  EXPECT_EQ(sorted[0].ticket.id, u"busy");
  EXPECT_EQ(sorted[1].ticket.id, u"quiet");
  EXPECT_EQ(sorted[2].ticket.id, u"same");
}

TEST(SupportInboxRules, NewsAndLiveAlertsIncludeTheirBoundaries) {
  const DateTime now = DateTime::utc(2025, 5, 10, 12);
  // Exactly 48 hours still count as news and one microsecond more does not. The alert uses the
  // same kind of limit at 168 hours, seven days. A reply dated ahead of the local clock counts as
  // news, so a clock running late doesn't hide it.
  EXPECT_TRUE(supportReplyIsNews(now.add(-48h), now));
  EXPECT_FALSE(supportReplyIsNews(now.add(-48h - 1us), now));
  EXPECT_TRUE(supportReplyIsNews(now.add(5h), now)) << "dated in the future";
  EXPECT_TRUE(supportReplyAlertLive(now.add(-168h), now));
  EXPECT_FALSE(supportReplyAlertLive(now.add(-168h - 1us), now));
}

TEST(SupportInboxRules, TheSolvedQuestionIsAskedUntilAnsweredAfterTheLastSolve) {
  const DateTime t = DateTime::utc(2025, 5, 1, 9);
  struct Case {
    SupportStatus status;
    std::optional<DateTime> solvedAt, answeredAt;
    bool asks;
  };
  // An answer counts if it came after the last solve: solved at t + 1h with an answer from t asks
  // again, the reverse doesn't. With no solve time, an existing answer is enough to stop the
  // question. An open ticket doesn't ask, even if it was solved before.
  const Case cases[] = {
      {SupportStatus::solved, t, std::nullopt, true}, {SupportStatus::solved, t.add(1h), t, true},
      {SupportStatus::solved, t, t.add(1h), false},   {SupportStatus::solved, std::nullopt, t, false},
      {SupportStatus::open, t, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SupportTicket ticket;
    ticket.status = c.status;
    ticket.solvedAt = c.solvedAt;
    ticket.solvedFeedbackAt = c.answeredAt;
    EXPECT_EQ(supportAsksSolved(ticket), c.asks) << int(c.status);
  }
  SupportTicket deleted;
  deleted.status = SupportStatus::solved;
  deleted.deleted = true;
  EXPECT_FALSE(supportAsksSolved(deleted));
  EXPECT_EQ(supportTicketLabel(42), u"T-42");
  EXPECT_EQ(supportTicketLabel(std::nullopt), u"");
}

TEST(SupportInboxRules, ExcerptsCutAt140CodePointsAndNotificationIdsStayInTheirRange) {
  const QString isolate = QString(QChar(0x2068));
  const QString pop = QString(QChar(0x2069));
  QString exact;
  // An emoji outside the basic plane takes two UTF-16 units, so these 140 code points have a
  // QString length of 280. A limit counted by size() would cut the text in half, perhaps inside a
  // pair.
  for (int i = 0; i < 140; ++i) exact += QString::fromUtf8("😀");
  EXPECT_EQ(supportReplyExcerpt(exact), isolate + exact + pop);
  EXPECT_EQ(supportReplyExcerpt(exact + QStringLiteral("x")), isolate + exact + QStringLiteral("…") + pop);
  // The two spaces shrink to one, which makes 141 code points. Cutting at 140 would end on that
  // space, so it is removed before the ellipsis is added.
  QString spaced = QString(139, u'a') + QStringLiteral("  b");
  EXPECT_EQ(supportReplyExcerpt(spaced), isolate + QString(139, u'a') + QStringLiteral("…") + pop)
      << "no space before the ellipsis";
  // The direction mark U+202B is dropped, and the line break with its tab becomes one space. A
  // blank text gives an empty excerpt, without a pair of isolate marks around nothing.
  EXPECT_EQ(supportReplyExcerpt(QStringLiteral(" \u202Bhi\n\tthere ")), isolate + QStringLiteral("hi there") + pop);
  EXPECT_EQ(supportReplyExcerpt(QStringLiteral("  ")), u"");

  for (const char* id : {"t-1", "0f8c2d3e-aaaa-4bbb-8ccc-1234567890ab", ""}) {
    const int n = supportNotificationId(QString::fromLatin1(id));
    EXPECT_GE(n, 940000);
    EXPECT_LT(n, 990000);
    // The remainder is 0 to 49999, so ids run from 940000 to 989999. The same ticket always gets
    // the same number, while two tickets may share one. The modulo is taken on the unsigned hash,
    // before the cast to int, since a negative remainder would leave the range.
    EXPECT_EQ(n, int(fnv1a32(QString::fromLatin1(id)) % 50000u) + 940000);
  }
  EXPECT_EQ(supportThreadRoute(QStringLiteral("t-9")), u"/help/requests/t-9");
}

}  // namespace
}  // namespace qiv
