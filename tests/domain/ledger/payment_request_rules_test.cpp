/*
 * Checks how a payment request is tied to the ledger entries that pay it, from drawing its id to
 * printing the receipt. The link is carried by ids: request R is paid by pr-R, later rounds by
 * pr-R-1 and so on, and a reversal puts rev- in front. Whether a request is paid, open or locked
 * is worked out from its stored status together with the entries on the ledger, so most tests pass
 * both. requestLine and askFor build the two sides for the same patient \"p\", and amounts are
 * compared with a tolerance of half a cent.
 */
#include "domain/ledger/payment_request_rules.h"
#include "core/utils/clinic_clock.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <limits>

namespace qiv {
namespace {

LedgerEntry requestLine(const QString& id, const char* type = "Payment", Money amount = 100_money,
                        DateTime date = DateTime::utc(2026, 5, 1, 10)) {
  LedgerEntry e;
  e.id = id;
  e.patientId = QStringLiteral("p");
  e.type = QString::fromLatin1(type);
  e.amount = amount;
  e.date = date;
  return e;
}

// The reference is derived from the id, as for a real request. An id such as \"R\" has no hex
// digit in it and gets PR-000000, which the receipt test relies on.
PaymentRequest askFor(const QString& id, Money amount = 100_money, const QString& status = kRequestPending) {
  PaymentRequest r;
  r.id = id;
  r.patientId = QStringLiteral("p");
  r.amount = amount;
  r.reference = paymentReference(id);
  r.status = status;
  return r;
}

TEST(PaymentRequestRulesTest, ReferencesAndIds) {
  EXPECT_EQ(paymentReference("3f2a9c1e-0000-4000-8000-000000000000"), "PR-3F2A9C");
  // Characters that are not hex digits are skipped and the rest is filled up with zeros to six:
  // xyz-12 keeps 12 and becomes 120000.
  EXPECT_EQ(paymentReference("xyz-12"), "PR-120000");
  EXPECT_EQ(paymentReference("zzz"), "PR-000000");

  QStringList drawn;
  const auto generator = [&drawn](int freeAt) {
    return [&drawn, freeAt]() {
      // Filling with the hex digit 'a' makes six digits that paymentReference keeps whole: the
      // first draw is aaaaa1, with the reference PR-AAAAA1. The number comes from drawn, so the
      // list must be cleared before a new count.
      const QString id = QStringLiteral("%1").arg(drawn.size() + 1, 6, 16, QLatin1Char('a'));
      drawn << id;
      return drawn.size() == freeAt ? QStringLiteral("ffffff-free") : id;
    };
  };
  QSet<QString> used;
  // Takes the references of the first 40 draws, more than the 32 that pickRequestId makes, so that
  // a draw can be free only when the generator returns ffffff-free.
  for (int i = 1; i <= 40; ++i) used << paymentReference(QStringLiteral("%1").arg(i, 6, 16, QLatin1Char('a')));
  EXPECT_EQ(pickRequestId(used, generator(3)), "ffffff-free");
  EXPECT_EQ(drawn.size(), 3);
  drawn.clear();
  // drawn.size() never equals -1, so each draw collides and the search has to end at its own limit
  // instead of looping forever.
  const QString last = pickRequestId(used, generator(-1));
  EXPECT_EQ(drawn.size(), 32);
  EXPECT_EQ(last, drawn.last()) << "the 32nd draw is taken whatever its reference";

  EXPECT_EQ(paymentEntryIdFor("R"), "pr-R");
  EXPECT_EQ(paymentEntryIdFor("R", 2), "pr-R-2");
  for (const char* id : {"pr-R", "pr-R-10"}) EXPECT_TRUE(isPaymentEntryIdOf("R", id)) << id;
  // What follows the request id must be nothing, or one dash and digits up to the end. pr-RX would
  // otherwise pass as a payment of R.
  for (const char* id : {"pr-R-", "pr-R-x", "pr-RX", "rev-pr-R", "pr-R-1a", "pr-R-1-2"})
    EXPECT_FALSE(isPaymentEntryIdOf("R", id)) << id;
  EXPECT_EQ(paymentRound("R", {"pr-R", "rev-pr-R", "pr-R-1", "rev-pr-R-1"}), 2);
  // pr-R still stands here, so its round is returned again; a new round starts once the earlier
  // payment has been reversed.
  EXPECT_EQ(paymentRound("R", {"pr-R"}), 0);
}

// A payment id once used stays its payment's: a voided one (stored, no longer
// on the ledger) is taken, and so is an id whose receipt number another stored
// entry has ("pr-r116588" and "e262106" hash alike). Before, the next payment
// after a void took pr-R again, wrote over the voided row and printed its
// first receipt as a copy of the other payment's.
TEST(PaymentRequestRulesTest, APaymentRoundNeverTakesAnIdOrReceiptNumberInUse) {
  struct Case {
    const char* name;
    QString request;
    QSet<QString> ledger;
    QSet<QString> inUse;
    int round;
  };
  const Case cases[] = {
      {"nothing stored", "R", {}, {}, 0},
      {"round 0 voided", "R", {}, {"pr-R"}, 1},
      {"rounds 0 and 1 voided", "R", {}, {"pr-R", "pr-R-1"}, 2},
      {"round 0 reversed, round 1 voided", "R", {"pr-R", "rev-pr-R"}, {"pr-R", "rev-pr-R", "pr-R-1"}, 2},
      {"round 0 on the ledger", "R", {"pr-R"}, {"pr-R"}, 0},
      {"another request's voided payment", "R", {}, {"pr-S"}, 0},
      {"round 0's receipt number taken", "r116588", {}, {"e262106"}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(paymentRound(c.request, c.ledger, c.inUse), c.round) << c.name;
  // Holds up the last row above: if these two ids stopped sharing a number, round 0 would be free
  // and the row would no longer test a collision.
  EXPECT_EQ(receiptNumber("pr-r116588"), receiptNumber("e262106"));
}

TEST(PaymentRequestRulesTest, StandingStrayPaymentsAndLocks) {
  const PaymentRequest paid = [] {
    PaymentRequest r = askFor("R", 100_money, kRequestPaid);
    r.ledgerEntryId = QStringLiteral("pr-R");
    return r;
  }();
  const QList<LedgerEntry> reversed{requestLine("pr-R"), requestLine("rev-pr-R", "Payment", -100_money)};
  EXPECT_FALSE(strayRequestPayment(paid, {requestLine("pr-R")}));
  EXPECT_FALSE(strayRequestPayment(askFor("R"), reversed));
  // A stray payment is one that stands on the ledger while its request is still pending. Later
  // rounds count too, so pr-R-1 is found and not just pr-R.
  EXPECT_EQ(strayRequestPayment(askFor("R"), {requestLine("pr-R-1")})->id, "pr-R-1");
  EXPECT_EQ(requestPaymentStanding(paid, reversed), RequestPaymentStanding::takenBack);
  EXPECT_EQ(requestPaymentStanding(paid, {}), RequestPaymentStanding::notOnLedger);
  EXPECT_EQ(requestPaymentStanding(paid, {requestLine("pr-R")}), RequestPaymentStanding::onLedger);

  PaymentRequest legacy = paid;
  legacy.ledgerEntryId = QStringLiteral("9b1f");
  // The entry id decides first. With pr-R undoing is open in each standing, even with the flag
  // false; with the plain id 9b1f it needs the flag to be true and the payment to be on the ledger
  // still.
  for (auto standing :
       {RequestPaymentStanding::onLedger, RequestPaymentStanding::takenBack, RequestPaymentStanding::notOnLedger}) {
    EXPECT_FALSE(undoReceivedLocked(paid, standing, false));
    EXPECT_EQ(undoReceivedLocked(legacy, standing, true), standing != RequestPaymentStanding::onLedger);
    EXPECT_TRUE(undoReceivedLocked(legacy, standing, false));
  }
  const PaymentRequest reopened = reopenedRequest(paid);
  EXPECT_EQ(reopened.status, kRequestPending);
  // The link has to go together with the status, or the pending request would still point at its
  // old payment.
  EXPECT_EQ(reopened.ledgerEntryId, std::nullopt);
  EXPECT_EQ(reopened.amount, paid.amount);
}

// The pending request a desk payment pays: the newest of the patient's that
// asks that amount to within half a cent, none with a payment of its own on
// the ledger, never one that asks less or more.
TEST(PaymentRequestRulesTest, TheRequestADeskPaymentPays) {
  const auto at = [](const char* id, Money amount, int day, const QString& status = kRequestPending) {
    PaymentRequest r = askFor(QString::fromLatin1(id), amount, status);
    r.createdAt = DateTime::utc(2026, 5, day, 9);
    return r;
  };
  const QList<PaymentRequest> one{at("A", 500000_money, 1)};
  // The limit includes its end point: 500000.005 still pays a request for 500000, while 500000.01
  // does not. In the last row A is still pending by status, but the standing pr-A already pays it,
  // so a second payment must not be matched to it.
  const struct {
    const char* name;
    QList<PaymentRequest> requests;
    QList<LedgerEntry> ledger;
    Money paid;
    const char* expected;  // the request's id, or "" for none
  } cases[] = {
      {"its amount", one, {}, 500000_money, "A"},
      {"within half a cent", one, {}, 500000.005_money, "A"},
      {"a cent over", one, {}, 500000.01_money, ""},
      {"a cent short", one, {}, 499999.99_money, ""},
      {"more than it asks", one, {}, 900000_money, ""},
      {"less than it asks", one, {}, 100000_money, ""},
      {"of two asking it, the newer", {at("A", 500000_money, 1), at("B", 500000_money, 9)}, {}, 500000_money, "B"},
      {"of two asking it, the newer listed first",
       {at("B", 500000_money, 9), at("A", 500000_money, 1)},
       {},
       500000_money,
       "B"},
      {"the newer asking another amount", {at("A", 500000_money, 1), at("B", 300000_money, 9)}, {}, 500000_money, "A"},
      {"one paid or cancelled",
       {at("P", 500000_money, 9, kRequestPaid), at("C", 500000_money, 8, kRequestCancelled)},
       {},
       500000_money,
       ""},
      {"one whose payment is on the ledger", one, {requestLine("pr-A", "Payment", 500000_money)}, 500000_money, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PaymentRequest> found = requestPaidBy(c.requests, c.ledger, QStringLiteral("p"), c.paid);
    EXPECT_EQ(found ? found->id : QString(), QString::fromLatin1(c.expected));
  }
  EXPECT_FALSE(requestPaidBy(one, {}, QStringLiteral("another patient"), 500000_money));
}

TEST(PaymentRequestRulesTest, AmountsAndDates) {
  EXPECT_EQ(checkReceivedAmount(100.005_money, 100_money), std::nullopt);
  EXPECT_EQ(checkReceivedAmount(100.01_money, 100_money), AmountProblem::overRequested);
  EXPECT_EQ(checkReceivedAmount(80_money, 100_money), std::nullopt);
  // Zero, negative, missing and infinite amounts share one answer, so a caller need not tell an
  // unreadable amount from a senseless one.
  for (const std::optional<Money>& bad :
       {std::optional<Money>(0_money), std::optional<Money>(-5_money), std::optional<Money>(),
        Money::tryFromReal(std::numeric_limits<double>::infinity())})
    EXPECT_EQ(checkReceivedAmount(bad, 100_money), AmountProblem::invalid);

  ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  const DateTime now = DateTime::utc(2026, 3, 9, 22);  // 01:30 on the 10th in the clinic
  EXPECT_EQ(receivedAtFor(DateTime::local(2026, 3, 11), now), std::nullopt);
  EXPECT_EQ(receivedAtFor(DateTime::local(2026, 3, 10), now), now);
  EXPECT_EQ(receivedAtFor(DateTime::local(2026, 3, 9), now)->toUtc(), DateTime::utc(2026, 3, 9, 8, 30));
  // This test uses no fixture, so it must clear the zone itself. The checks above are EXPECTs,
  // which carry on after a failure and let this line run.
  ClinicClock::setZoneProvider({});
}

TEST(PaymentRequestRulesTest, ReceiptsAndNotes) {
  // FNV-1a 32 of the ASCII bytes: "a" is e40c292c, "" the offset basis.
  EXPECT_EQ(receiptNumber("a"), "R-E40C292C");
  EXPECT_EQ(receiptNumber(""), "R-811C9DC5");
  EXPECT_EQ(receiptNumber("pr-R"), "R-02A50084");
  EXPECT_EQ(receiptNoteFor("PR-3F2A9C · Crown", "PR-3F2A9C"), std::optional<QString>("Crown"));
  EXPECT_EQ(receiptNoteFor(" PR-3F2A9C ", "PR-3F2A9C"), std::nullopt);
  EXPECT_EQ(receiptNoteFor("  Cleaning ", ""), std::optional<QString>("Cleaning"));

  const DateTime at = DateTime::utc(2026, 5, 1, 10);
  const QList<LedgerEntry> ledger{requestLine("c1", "Charge", 300_money, at.subtract(std::chrono::hours(24))),
                                  requestLine("c2", "Charge", 50_money, at),
                                  requestLine("c3", "Charge", 999_money, at.add(std::chrono::hours(1)))};
  const LedgerEntry payment = requestLine("pr-R", "Payment", 80_money, at);
  // The ledger list holds charges alone, so the payment is counted on top of it: 300 + 50 - 80 =
  // 270. The 999 charge dated an hour later stays out.
  EXPECT_EQ(balanceAfter(payment, ledger), 270_money) << "same date counts, later does not";

  PaymentRequest asked = askFor("R", 100_money);
  asked.note = QStringLiteral(" Crown ");
  const PaymentReceipt r = buildPaymentReceipt(asked, "Lotus", ledger, "Sara Rad", payment, QStringLiteral("Mina"));
  EXPECT_EQ(r.requestedAmount, 100_money);
  EXPECT_EQ(r.note, std::optional<QString>("Crown"));
  EXPECT_EQ(r.receiptNumber, "R-02A50084") << "numbered from the payment's entry id";
  EXPECT_EQ(r.balanceAfter, 270_money);
  // The receipt names the requested amount when it differs from the paid one, as with 80 against
  // 100. 100.004 is within half a cent of 100, so nothing is named.
  const PaymentReceipt exact =
      buildPaymentReceipt(asked, "Lotus", ledger, "Sara Rad", requestLine("pr-R", "Payment", 100.004_money, at), {});
  EXPECT_EQ(exact.requestedAmount, std::nullopt);
  const LedgerEntry plain = ledgerPaymentForRequest(asked, "pr-R", at, 80_money);
  EXPECT_EQ(plain.description, "PR-000000 · Crown");
  // The ledger entry has no field for the note, which is read back from the description by taking
  // the reference off its front.
  EXPECT_EQ(buildLedgerPaymentReceipt(plain, "Lotus", ledger, "Sara Rad", {}, asked.reference).note,
            std::optional<QString>("Crown"));
}

TEST(PaymentRequestRulesTest, MessagesAndPrefill) {
  const PaymentRequestMessage en = paymentRequestEmailPayload("$50.00", false, "", "  ", "PR-ABC123");
  EXPECT_EQ(en.subject, "Payment request");
  EXPECT_EQ(QString::fromStdString(en.templateData["message"].get<std::string>()).count(u'\n'), 2);
  EXPECT_FALSE(en.templateData.contains("patientName"));
  const PaymentRequestMessage fa = paymentRequestEmailPayload("۵۰ تومان", true, "ایمپلنت", "سارا", "PR-ABC123");
  EXPECT_EQ(fa.subject, "درخواست پرداخت");
  // U+2066 and U+2069 isolate the reference as left-to-right text; without them its letters, dash
  // and digits could be shown out of order inside a Persian sentence.
  EXPECT_TRUE(QString::fromStdString(fa.templateData["message"].get<std::string>())
                  .contains(QStringLiteral("\u2066PR-ABC123\u2069")));
  EXPECT_EQ(fa.templateData["patientName"], "سارا");

  InsuranceClaim claim;
  claim.patientId = QStringLiteral("p");
  claim.status = QStringLiteral("Submitted");
  claim.insurerShare = 100;
  const QList<PaymentRequest> open{askFor("A", 50_money), askFor("B", 70_money, kRequestCancelled)};
  // Of the balance of 300 the insurer is to pay 100 and the pending request A already asks for 50,
  // which leaves 150. B is cancelled, so its 70 is not counted.
  EXPECT_EQ(RequestPrefill::of({claim}, {}, "p", open, 300_money), (RequestPrefill{150_money, 100_money, 50_money}));
  // With a credit of 20 nothing is left to ask for, so even the insurer's share of 100 is shown as
  // zero instead of pushing the result below zero.
  EXPECT_EQ(RequestPrefill::of({claim}, {}, "p", {}, -20_money), (RequestPrefill{0_money, 0_money, 0_money}));
  // A pending request whose payment is on the ledger asks for nothing more.
  EXPECT_EQ(openRequestedAmount(open, {requestLine("pr-A")}), 0_money);
}

}  // namespace
}  // namespace qiv
