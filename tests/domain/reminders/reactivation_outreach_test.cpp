/*
 * Covers bringing back lapsed patients: scoring and ranking candidates, valuing a recall visit,
 * drafting the message and deciding whether it may be sent. A candidate's amounts feed score(),
 * rankReactivation sorts by it, and the same amounts choose the reason that buildReactivationDraft
 * words. The expected texts are compared in full, so a change of wording or line break has to be
 * made here too.
 */
#include "domain/reminders/reactivation_outreach.h"
#include "core/errors/backend_errors.h"
#include "domain/reminders/reactivation.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace qiv {
namespace {

Money amount(double v) { return Money::fromReal(v); }

ReactivationCandidate lapsed(const char* id, double unscheduled, double balance, int recall, double visit = 100,
                             const char* name = "Sara Amini") {
  // The values follow the field order of ReactivationCandidate; swapping unscheduled and balance
  // would still compile.
  return {
      QString::fromLatin1(id), QString::fromUtf8(name), amount(unscheduled), amount(balance), recall, amount(visit)};
}

// The score is unscheduled plus half the balance plus a share of the visit value. That share is 40
// % plus 1 % per day late, with the days capped at 365: ten days at 50 give 0.50 * 50 = 25, and
// 365 or 400 days at 100 give 405. With no day late the share is 0, not 40 %.
TEST(ReactivationScoreTest, UnscheduledFullyBalanceHalfAndTheLateRecallCapped) {
  struct Case {
    const char* name;
    ReactivationCandidate c;
    double score;
  };
  const Case cases[] = {
      {"treatment and a balance", lapsed("a", 100, 200, 0), 200},
      {"a recall ten days late at 50 a visit", lapsed("b", 0, 0, 10, 50), 25},
      {"one day late weighs 41 %", lapsed("c", 0, 0, 1, 100), 41},
      {"365 days weigh 405 %", lapsed("d", 0, 0, 365, 100), 405},
      {"400 days weigh as 365", lapsed("e", 0, 0, 400, 100), 405},
      {"not late: no recall lever", lapsed("f", 0, 30, 0, 1000), 15},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_DOUBLE_EQ(k.c.score(), k.score);
  }
}

TEST(ReactivationScoreTest, RankingDropsTheEmptyAndKeepsTiesInOrder) {
  const QList<ReactivationCandidate> in{lapsed("zero", 0, 0, 0), lapsed("tie-1", 0, 100, 0), lapsed("top", 500, 0, 0),
                                        lapsed("tie-2", 50, 0, 0), lapsed("late", 0, 0, 1, 10)};
  QStringList ids;
  for (const ReactivationCandidate& c : rankReactivation(in)) ids.append(c.patientId);
  // tie-1 scores 100 / 2 = 50 and tie-2 scores 50, so input order decides; late has 4.1 and zero
  // is dropped.
  EXPECT_EQ(ids, (QStringList{"top", "tie-1", "tie-2", "late"}));
}

// Fees of 0 count as missing. The positive values are then sorted, and index (n - 1) / 4 fits the
// rows: 50, 80, 120, 300 gives index 0, so 50, and nine values give index 2, so 3.
TEST(ReactivationScoreTest, TheVisitValueFromFeesElseTheLowerQuartile) {
  struct Case {
    const char* name;
    std::optional<double> exam, cleaning;
    QList<double> values;
    double value;
  };
  const Case cases[] = {
      {"fees of 0 and the lower quartile of the positive values", 0.0, 0.0, {300, 50, 80, 120, 0}, 50},
      {"nine values: the third smallest", {}, {}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, 3},
      {"no positive value: 100", {}, {}, {0}, 100},
      {"fees win", 30.0, 45.0, {1, 2, 3}, 75},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QList<Money> values;
    for (double v : k.values) values.append(amount(v));
    const auto fee = [](std::optional<double> f) { return f ? std::optional(amount(*f)) : std::nullopt; };
    EXPECT_EQ(recallVisitValueFor(fee(k.exam), fee(k.cleaning), values), amount(k.value));
  }
}

// Planned treatment decides the wording ahead of a late recall, and a balance alone gets a neutral
// text that doesn't mention money. The clinic's name is trimmed, an empty one gets a general
// phrase, and a blank patient name leaves the bare greeting.
TEST(ReactivationDraftTest, TheStrongestReasonInTheClinicsLanguage) {
  struct Case {
    const char* name;
    ReactivationCandidate c;
    QString clinic;
    bool persian;
    QString greeting, body, signOff;
  };
  const Case cases[] = {
      {"treatment outranks a late recall", lapsed("a", 100, 0, 30), QStringLiteral(" Lotus Dental "), false,
       QStringLiteral("Hello Sara Amini,"),
       QStringLiteral("You have treatment we'd planned that isn't booked yet — we'd be glad to get it scheduled for "
                      "you. Get in touch with us to book a visit."),
       QStringLiteral("Warm regards,\nLotus Dental")},
      {"a balance alone: it's been a while", lapsed("b", 0, 80, 0, 100, "  "), QString(), false,
       QStringLiteral("Hello,"),
       QStringLiteral("It's been a while since your last visit — we'd love to see you again. Get in touch with us to "
                      "book a visit."),
       QStringLiteral("Warm regards,\nYour dental clinic")},
      {"a late recall in Persian", lapsed("c", 0, 0, 3), QString(), true, QStringLiteral("سلام Sara Amini،"),
       QStringLiteral(
           "زمان معاینهٔ دوره‌ای شما فرارسیده است؛ خوشحال می‌شویم دوباره شما را ببینیم. برای تعیین نوبت با ما تماس بگیرید."),
       QStringLiteral("با احترام،\nمطب دندان‌پزشکی")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const OutreachDraft d = buildReactivationDraft(k.c, k.clinic, k.persian);
    EXPECT_EQ(d.greeting, k.greeting);
    EXPECT_EQ(d.body, k.body);
    EXPECT_EQ(d.signOff, k.signOff);
    EXPECT_EQ(d.subject,
              k.persian
                  ? QStringLiteral("وقت آن رسیده که دوباره به شما خوش‌آمد بگوییم")
                  : QStringLiteral("We'd love to welcome you back"));
  }
  const OutreachDraft d{QString(), QString(), QStringLiteral(" Hello, "), QStringLiteral("Warm regards,\nLotus")};
  EXPECT_EQ(d.textAround(QStringLiteral("  See you soon. \n")),
            QStringLiteral("Hello,\n\nSee you soon.\n\nWarm regards,\nLotus"));
  // Empty parts are left out together with their blank lines.
  EXPECT_EQ(OutreachDraft{}.textAround(QStringLiteral("Only this")), QStringLiteral("Only this"));
}

// The subject matters for e-mail alone, so the SMS row may send without one.
TEST(ReactivationSendRuleTest, TheButtonAndTheOfflineRule) {
  struct Case {
    const char* name;
    QString message;
    bool busy, settled, email;
    QString subject;
    bool can;
  };
  const Case cases[] = {
      {"ready on SMS", QStringLiteral("Hi"), false, true, false, QString(), true},
      {"lookup not settled", QStringLiteral("Hi"), false, false, false, QString(), false},
      {"a send runs", QStringLiteral("Hi"), true, true, false, QString(), false},
      {"a message of blanks", QStringLiteral(" \n "), false, true, false, QString(), false},
      {"e-mail without a subject", QStringLiteral("Hi"), false, true, true, QStringLiteral("  "), false},
      {"e-mail with a subject", QStringLiteral("Hi"), false, true, true, QStringLiteral("Back"), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(canSendOutreach(k.message, k.busy, k.settled, k.email, k.subject), k.can);
  }
  // The flag is enough by itself and needs no exception. Without it the stored exception decides:
  // a socket failure counts as offline, a runtime_error or a null pointer doesn't.
  EXPECT_TRUE(outreachFailedOffline(true, nullptr));
  EXPECT_FALSE(outreachFailedOffline(false, nullptr));
  EXPECT_FALSE(outreachFailedOffline(false, std::make_exception_ptr(std::runtime_error("boom"))));
  EXPECT_TRUE(outreachFailedOffline(
      false, std::make_exception_ptr(NetworkException(NetworkException::Kind::socket, QStringLiteral("refused")))));
}

}  // namespace
}  // namespace qiv
