// Claim lines from ledger charges and plan lines, the line JSON, legacy
// lines found again, service days, typed amounts and payer names, and what
// the ledger took back.

#include "domain/insurance/claim_builder.h"
#include "domain/insurance/insurance_receivables.h"
#include "domain/procedures/procedure_catalog.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Every entry belongs to the same patient, so the tests tell entries apart by id, type, amount,
// date and description. The id carries meaning: the code under test reads prefixes such as "tp-",
// "rev-" and "claim-" from it.
LedgerEntry ledgerLine(const QString& id, const QString& type, double amount, const DateTime& date,
                       const QString& description = QStringLiteral("Visit")) {
  LedgerEntry e;
  e.id = id;
  e.patientId = QStringLiteral("p1");
  e.type = type;
  e.amount = Money::fromReal(amount);
  e.date = date;
  e.description = description;
  return e;
}

// The two days carry different times of day, so a test that expects a plain date also shows that
// the time was dropped.
const DateTime kDay1 = DateTime::local(2024, 5, 1, 10);
const DateTime kDay2 = DateTime::local(2024, 5, 3, 11);

TEST(ClaimBuilderTest, BillableChargesAndTheirLines) {
  const ProcedureCatalog catalog;
  TreatmentPlanItem crown;
  crown.id = QStringLiteral("L1");
  crown.procedureCode = QStringLiteral("D2740");
  crown.description = QStringLiteral("typed crown");
  crown.toothNumber = 16;
  crown.fee = Money::fromReal(900);
  // Completed again after its first completion's charge was voided: its charge is of a later round.
  TreatmentPlanItem again = crown;
  again.id = QStringLiteral("L2");
  again.toothNumber = 26;
  // "tp-" and a plan line's id tie a charge to that line, and "~2" marks a later round of it.
  // "rev-" and a charge's id reverse that charge: c2 is reversed in full, 100 against 100, and
  // drops out, while c3 loses 30 of 80 and stays. The last three charges have no plan line, so
  // their description is the one clue to the procedure.
  const QList<LedgerEntry> ledger{
      ledgerLine("tp-L1", "Charge", 950, kDay1),
      ledgerLine("tp-L2~2", "Charge", 120, kDay2),
      ledgerLine("c2", "Charge", 100, kDay1),
      ledgerLine("rev-c2", "Adjustment", 100, kDay1),
      ledgerLine("c3", "Charge", 80, kDay1, "Cleaning"),
      ledgerLine("rev-c3", "Adjustment", 30, kDay1),
      ledgerLine("p1", "Payment", 50, kDay1),
      ledgerLine("tp-gone", "Charge", 300, kDay2, "Full-ceramic / zirconia crown · #16"),
      ledgerLine("tp-plain", "Charge", 40, kDay2, "Full-ceramic / zirconia crown"),
      ledgerLine("tp-unknown", "Charge", 40, kDay2, "Something else · #21"),
  };
  const auto sources = ClaimBuilder::billableSources(ledger, {crown, again});
  QStringList ids;
  for (const ClaimSource& s : sources) ids << s.id();
  EXPECT_EQ(ids, (QStringList{"tp-L1", "tp-L2~2", "c3", "tp-gone", "tp-plain", "tp-unknown"}))
      << "a cancelled pair drops out, a partly reversed charge stays";

  struct Case {
    const char* id;
    ClaimProcedure expected;
  };
  // The fee is the charge's, not the plan's: tp-L1 bills 950 although the plan line says 900. The
  // name comes from the catalogue and not from "typed crown". Without a plan line, the text before
  // " · #16" is looked up in the catalogue and the number becomes the tooth; an unknown text
  // leaves the code empty but still gives tooth 21. The partly reversed c3 bills its full 80.
  const Case cases[] = {
      {"tp-L1", {"D2740", "Full-ceramic / zirconia crown", 950, 16}},
      {"tp-L2~2", {"D2740", "Full-ceramic / zirconia crown", 120, 26}},
      {"c3", {"", "Cleaning", 80, std::nullopt}},
      {"tp-gone", {"D2740", "Full-ceramic / zirconia crown", 300, 16}},
      {"tp-plain", {"D2740", "Full-ceramic / zirconia crown", 40, std::nullopt}},
      {"tp-unknown", {"", "Something else", 40, 21}},
  };
  for (const Case& c : cases) {
    const auto source =
        std::find_if(sources.begin(), sources.end(), [&](const ClaimSource& s) { return s.id() == c.id; });
    // Stops before the iterator is dereferenced if a charge was wrongly left out.
    ASSERT_NE(source, sources.end()) << c.id;
    const ClaimLine line = ClaimBuilder::lineFor(*source, catalog);
    EXPECT_EQ(line.procedure, c.expected) << c.id;
    EXPECT_EQ(line.source, QString::fromLatin1(c.id));
  }
}

TEST(ClaimBuilderTest, LineJsonReadsLenientlyPerFieldAndStrictlyPerArray) {
  // A plain string in the array is read as a procedure code, with no description, no fee, no tooth
  // and no source.
  const auto bare = ClaimBuilder::decodeLines(QStringLiteral(R"(["D2140"])"));
  ASSERT_EQ(bare.size(), 1);
  EXPECT_EQ(bare[0].procedure, (ClaimProcedure{"D2140", "", 0, std::nullopt}));
  EXPECT_FALSE(bare[0].source);
  // A fee given as text, a code given as a number or an element that is no line empties the whole
  // result, as do an object, an empty text and text that is not JSON.
  for (const char* text : {R"([{"code":"A","fee":"10"}])", R"([{"code":1}])", R"([true])", "{}", "", "x"})
    EXPECT_TRUE(ClaimBuilder::decodeLines(QString::fromUtf8(text)).isEmpty()) << text;
  // These fields are forgiving instead: tooth 16.7 is cut to 16, a tooth or source of the wrong
  // type is treated as absent, and a missing code or fee becomes empty or 0. The line itself is
  // kept each time.
  const auto read = ClaimBuilder::decodeLines(QStringLiteral(
      R"([{"code":"A","fee":12,"tooth":16.7,"source":"tp-1"},{"description":"B","tooth":"x","source":5}])"));
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0], (ClaimLine{{"A", "", 12, 16}, QStringLiteral("tp-1")}));
  EXPECT_EQ(read[1], (ClaimLine{{"", "B", 0, std::nullopt}, std::nullopt}));
  // The text is compared exactly, so the order of the fields matters, and so does a whole fee
  // being written as 3.0. A tooth or source that is absent is left out and not written as null.
  EXPECT_EQ(ClaimBuilder::encodeLines(
                {{{"A", "Crown", 10.5, std::nullopt}, std::nullopt}, {{"B", "Fill", 3, 11}, QStringLiteral("c9")}}),
            QStringLiteral(R"([{"code":"A","description":"Crown","fee":10.5},)"
                           R"({"code":"B","description":"Fill","fee":3.0,"tooth":11,"source":"c9"}])"));
}

// Each line carries its part of the split it was saved with, and reads back
// only where every line carries one.
TEST(ClaimBuilderTest, LinesCarryTheirPartsOfTheSplit) {
  const QList<ClaimLine> lines{{{"A", "Crown", 900000, 16}, QStringLiteral("tp-1")},
                               {{"B", "Fill", 400000, std::nullopt}, std::nullopt}};
  // Each pair adds up to its line's fee: 630,000 and 270,000 make 900,000, and 280,000 and 120,000
  // make 400,000. The parts are matched to the lines by position.
  const QList<LineEstimate> parts{{Money::fromReal(630000), Money::fromReal(270000)},
                                  {Money::fromReal(280000), Money::fromReal(120000)}};
  const QString text = ClaimBuilder::encodeLines(lines, parts);
  EXPECT_EQ(ClaimBuilder::lineSharesOf(text), parts);
  EXPECT_EQ(ClaimBuilder::decodeLines(text), lines) << "the parts leave the lines as they were";
  // Compares parsed values and not the text, so this check is about the content of the fields.
  EXPECT_EQ(*tryParseJson(text), *tryParseJson(QStringLiteral(
                                     R"([{"code":"A","description":"Crown","fee":900000.0,"tooth":16,"source":"tp-1",)"
                                     R"("insurer_share":630000.0,"patient_share":270000.0},)"
                                     R"({"code":"B","description":"Fill","fee":400000.0,"insurer_share":280000.0,)"
                                     R"("patient_share":120000.0}])")));
  // Without parts for every line, none are written, and none read back.
  EXPECT_EQ(ClaimBuilder::encodeLines(lines, {parts[0]}), ClaimBuilder::encodeLines(lines));
  // Lines saved without parts give an empty list, not parts of zero, so a caller can tell that no
  // split was stored.
  EXPECT_TRUE(ClaimBuilder::lineSharesOf(ClaimBuilder::encodeLines(lines)).isEmpty());
}

TEST(ClaimBuilderTest, LegacyLinesFindTheirChargesAgain) {
  const ProcedureCatalog catalog;
  // The first two charges are an hour apart on one day, with the same text and amount, so neither
  // the day nor the content separates them. The third differs from them in its day.
  const ClaimSource first{ledgerLine("a", "Charge", 100, kDay1, "Exam"), std::nullopt};
  const ClaimSource second{ledgerLine("b", "Charge", 100, kDay1.add(std::chrono::hours(1)), "Exam"), std::nullopt};
  const ClaimSource otherDay{ledgerLine("c", "Charge", 100, kDay2, "Exam"), std::nullopt};
  const ClaimLine exam{{"", "Exam", 100, std::nullopt}, std::nullopt};
  // Both lines match both charges; the second line also carries a source already for one.
  for (bool reversed : {false, true}) {
    // The line that already names "a" uses up that charge, which leaves "b" as the one match for
    // the other line. Running both orders shows that named sources are set aside first, even when
    // their line comes second.
    QList<ClaimLine> lines{exam, {{"", "Exam", 100, std::nullopt}, QStringLiteral("a")}};
    if (reversed) std::reverse(lines.begin(), lines.end());
    const auto out = ClaimBuilder::withLegacySources(lines, {first, second}, catalog, std::nullopt);
    QStringList got;
    for (const ClaimLine& l : out) got << l.source.value_or(QString());
    EXPECT_TRUE(got.contains("a") && got.contains("b")) << got.join(',').toStdString();
  }
  // Two identical lines and two identical charges stay unresolved.
  const auto twins = ClaimBuilder::withLegacySources({exam, exam}, {first, second}, catalog, kDay1);
  // The service day does not help here, as both charges fall on it. Attaching either one would be
  // a guess, so both lines stay without a source.
  EXPECT_FALSE(twins[0].source);
  EXPECT_FALSE(twins[1].source);
  // The service day narrows the candidates; without it two candidates attach nothing.
  EXPECT_EQ(ClaimBuilder::withLegacySources({exam}, {first, otherDay}, catalog, kDay2)[0].source, QStringLiteral("c"));
  EXPECT_FALSE(ClaimBuilder::withLegacySources({exam}, {first, otherDay}, catalog, std::nullopt)[0].source);

  // The stored line names no source, so the claim can be tied to charge "c" only through its text,
  // its amount and its service day.
  InsuranceClaim stored;
  stored.id = QStringLiteral("k1");
  stored.proceduresList = ClaimBuilder::encodeLines({exam});
  stored.dateOfService = kDay2;
  // The copy would match "c" just as well. Its id is passed as the claim being edited, which keeps
  // it out of the result, so one claim is found and not two.
  InsuranceClaim editing = stored;
  editing.id = QStringLiteral("k2");
  EXPECT_EQ(
      ClaimBuilder::claimsBilling("c", {stored, editing}, catalog, QStringLiteral("k2"), {first, otherDay}).size(), 1);
  const auto each =
      ClaimBuilder::claimsBillingEach({stored, editing}, catalog, QStringLiteral("k2"), {first, otherDay});
  // The variant for many charges answers with a map from charge id to claim ids. A charge that no
  // claim bills has no entry at all, rather than an empty list.
  EXPECT_EQ(each.value(QStringLiteral("c")), QStringList{QStringLiteral("k1")});
  EXPECT_FALSE(each.contains(QStringLiteral("a")));
}

TEST(ClaimBuilderTest, DaysTypedAmountsPayerNamesAndTakenBack) {
  // The charges are listed out of order on purpose: y comes before x although it is two hours
  // later on the same day.
  const QList<ClaimSource> sources{{ledgerLine("z", "Charge", 1, kDay2), {}},
                                   {ledgerLine("y", "Charge", 1, kDay1.add(std::chrono::hours(2))), {}},
                                   {ledgerLine("x", "Charge", 1, kDay1), {}},
                                   {ledgerLine("old", "Charge", 1, DateTime::local(2024, 4, 1, 9)), {}}};
  // Four charges fall into three days. The selected day comes first although it is the oldest, and
  // the others follow from newest to oldest. Within a day the charges run from early to late, so x
  // stands before y.
  const auto days = ClaimBuilder::byDay(sources, DateTime::local(2024, 4, 1));
  ASSERT_EQ(days.size(), 3);
  EXPECT_TRUE(days[0].isSelected);
  EXPECT_EQ(days[0].day, DateTime::local(2024, 4, 1));
  EXPECT_EQ(days[1].day, DateTime::local(2024, 5, 3));
  EXPECT_EQ(days[2].sources[0].id(), QStringLiteral("x"));
  EXPECT_EQ(days[2].sources[1].id(), QStringLiteral("y"));
  // The line names charge y, made at 12:00 on 1 May, and the service day is that date without its
  // time.
  EXPECT_EQ(ClaimBuilder::serviceDayOf({{{}, QStringLiteral("y")}}, sources), DateTime::local(2024, 5, 1));

  // An empty text, a word and a negative amount give no fee. Persian digits with the Persian
  // thousands sign are read as a normal amount.
  EXPECT_FALSE(ClaimBuilder::customLineFee(QString()));
  EXPECT_FALSE(ClaimBuilder::customLineFee(QStringLiteral("abc")));
  EXPECT_FALSE(ClaimBuilder::customLineFee(QStringLiteral("-5")));
  EXPECT_EQ(ClaimBuilder::customLineFee(QStringLiteral("۱۲٬۰۰۰")), 12000.0);

  // Names are compared without regard to case, outer spaces or repeated spaces. The Persian name
  // is matched although it is typed with another form of the letter yeh. A name that is not in the
  // catalogue gives no id.
  EXPECT_EQ(ClaimBuilder::catalogPayerIdForName(QStringLiteral("  dana   INSURANCE ")), QStringLiteral("dana"));
  EXPECT_EQ(ClaimBuilder::catalogPayerIdForName(QStringLiteral("بيمه  دانا")), QStringLiteral("dana")) << "Arabic yeh";
  EXPECT_FALSE(ClaimBuilder::catalogPayerIdForName(QStringLiteral("Local fund")));

  // c1 still stands and c2 is reversed in full, so just the second line counts as taken back. The
  // typed line names no charge, so no ledger entry can take it back.
  const QList<ClaimLine> lines{{{"", "Exam", 1, {}}, QStringLiteral("c1")},
                               {{"", "Xray", 1, {}}, QStringLiteral("c2")},
                               {{"", "Typed", 1, {}}, std::nullopt}};
  const QList<LedgerEntry> ledger{ledgerLine("c1", "Charge", 1, kDay1), ledgerLine("c2", "Charge", 1, kDay1),
                                  ledgerLine("rev-c2", "Adjustment", 1, kDay1)};
  const auto taken = ClaimBuilder::linesTakenBack(lines, ledger);
  ASSERT_EQ(taken.size(), 1);
  EXPECT_EQ(taken[0].source, QStringLiteral("c2"));
}

// A fee or approved cap that money cannot hold is refused where it is typed
// ("Enter a valid amount"); before, 10^15 passed and the estimate of the
// builder's refresh threw, so the page stopped updating without a word.
TEST(ClaimBuilderTest, TypedFeesBeyondMoneyAreRefusedAndWhatPassesEstimates) {
  // The exponent form is refused like the digits written out. "12,50" fails for another reason:
  // its comma does not separate a group of three, while the grouped amount below is accepted.
  for (const char* text : {"1000000000000000", "1e15", "12,50"})
    EXPECT_FALSE(ClaimBuilder::customLineFee(QString::fromLatin1(text))) << text;
  const auto largest = ClaimBuilder::customLineFee(QStringLiteral("922,337,203,685,477"));
  ASSERT_TRUE(largest);
  // The accepted amount is used for the fee and for both amounts after the terms, so the estimate
  // is worked out at the upper edge and must still give a result.
  const auto estimate = estimateClaim({{QStringLiteral("D1110"), *largest}}, ContractTerms{20, {}}, *largest, *largest);
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->lines.size(), 1);
}

TEST(ClaimBuilderTest, SplitToSaveKeepsAStoredSplitOnlyForTheSameClaim) {
  InsuranceClaim claim;
  claim.payerId = QStringLiteral("dana");
  claim.insurerShare = 70;
  claim.patientShare = 30;
  // These procedures equal the ones stored in the claim. The stored line also names a source,
  // which the procedures do not carry, so the comparison rests on the procedures alone.
  const QList<ClaimProcedure> procedures{{"A", "Crown", 100, std::nullopt}};
  claim.proceduresList = ClaimBuilder::encodeLines({{procedures[0], QStringLiteral("tp-1")}});
  // With no new estimate the stored 70 and 30 are kept while payer and procedures are the same.
  // Another payer, or a fee of 90 in place of 100, gives an empty split, since the old shares no
  // longer fit the claim.
  EXPECT_EQ(ClaimBuilder::splitToSave(std::nullopt, claim, procedures, QStringLiteral("dana"), std::nullopt),
            (ClaimSplit{70, 30}));
  EXPECT_EQ(ClaimBuilder::splitToSave(std::nullopt, claim, procedures, QStringLiteral("asia"), std::nullopt),
            ClaimSplit{});
  EXPECT_EQ(ClaimBuilder::splitToSave(std::nullopt, claim, {{"A", "Crown", 90, std::nullopt}}, QStringLiteral("dana"),
                                      std::nullopt),
            ClaimSplit{});
  // A new estimate wins over the stored split even though nothing in the claim has changed: 10 and
  // 5 replace 70 and 30.
  InsuranceEstimate e;
  e.insurerTotal = 10_money;
  e.patientTotal = 5_money;
  EXPECT_EQ(ClaimBuilder::splitToSave(e, claim, procedures, QStringLiteral("dana"), std::nullopt), (ClaimSplit{10, 5}));
}

TEST(InsuranceReceivablesTest, AgesOutstandingAndCountsPaidInTheMonth) {
  const DateTime now = DateTime::local(2024, 6, 30, 12);
  // Builds a claim dated a number of 24-hour days before now; a negative number puts it ahead. The
  // insurer's share may be absent while the total stays at 100, so an amount of 100 in a result
  // comes from the total and not from a share.
  const auto claimAged = [&](const QString& id, int days, const QString& status, std::optional<double> share,
                             const QString& payer = QStringLiteral("dana")) {
    InsuranceClaim c;
    c.id = id;
    c.payerId = payer;
    c.status = status;
    c.insurerShare = share;
    c.totalAmount = 100;
    c.claimDate = now.subtract(std::chrono::hours(24 * days));
    return c;
  };
  // The ages sit on the edges of the groups: 30 falls in the first, 31 and 60 in the second, 61 in
  // the last. The shares are chosen so that a claim in the wrong group changes the sums: 10 + 1 =
  // 11, 20 + 40 = 60, and 80. "Sent" counts like "submitted".
  QList<InsuranceClaim> claims{claimAged("d30", 30, "submitted", 10),
                               claimAged("d31", 31, "Sent", 20),
                               claimAged("d60", 60, "submitted", 40),
                               claimAged("d61", 61, "submitted", 80),
                               claimAged("future", -3, "submitted", 1),
                               claimAged("np", 5, "submitted", std::nullopt),
                               claimAged("dr", 5, "draft", 5),
                               claimAged("paid", 5, "paid", 50),
                               claimAged("paidRev", 5, "paid", 50),
                               claimAged("den", 5, "denied", 9, "asia"),
                               claimAged("blank", 5, "submitted", 7, "  ")};
  // Index 4 is the claim called "future", so this line depends on the order of the list above. Its
  // service day now lies three days ahead like its claim date, and it still counts in the youngest
  // group.
  claims[4].dateOfService = now.add(std::chrono::hours(72));
  const StatementWindow june = StatementWindow::of(DateTime::local(2024, 6, 15), false);
  // Of these payments only the 45 counts for June. The payment of 1 is dated 31 May, and the 50
  // for paidRev is cancelled by its reversal a day later.
  const QList<LedgerEntry> ledger{ledgerLine("claim-paid", "Payment", 45, DateTime::local(2024, 6, 2)),
                                  ledgerLine("claim-paid~2", "Payment", 1, DateTime::local(2024, 5, 31)),
                                  ledgerLine("claim-paidRev", "Payment", 50, DateTime::local(2024, 6, 2)),
                                  ledgerLine("rev-claim-paidRev", "Payment", -50, DateTime::local(2024, 6, 3))};
  const auto list = insuranceReceivables(claims, ledger, june, now);
  ASSERT_EQ(list.size(), 1) << "the payer whose claims are all denied is not listed; blank payers are unfiled";
  // Safe to index only after the size check above, which also shows that neither the denied
  // claim's payer nor the blank one made an entry.
  const PayerReceivable& r = list[0];
  EXPECT_EQ(r.nameFor(false), QStringLiteral("Dana Insurance"));
  // The five are the submitted claims with a share. The one without a share is counted in unpriced
  // instead, and the draft in drafts, so its 5 is not part of the outstanding 151.
  EXPECT_EQ(r.submittedCount, 5);
  EXPECT_EQ(r.aged0to30, 11_money);
  EXPECT_EQ(r.aged31to60, 60_money);
  EXPECT_EQ(r.agedOver60, 80_money);
  EXPECT_EQ(r.outstanding, 151_money);
  EXPECT_EQ(r.unpriced, 1);
  EXPECT_EQ(r.drafts, 1);
  EXPECT_EQ(r.paidInWindow, 45_money);

  // A payer name of spaces counts as blank. Here the billed amount is the claim's total of 100 and
  // not the insurer's share of 7.
  const UnfiledReceivables unfiled = unfiledReceivables(claims, ledger, june);
  ASSERT_EQ(unfiled.claims.size(), 1);
  EXPECT_EQ(unfiled.billed(), 100_money);

  // A "~" followed by a number is the round of a payment and is cut off; "~x" is no number and
  // stays part of the id. A bare prefix and the id of a reversal give no claim.
  EXPECT_EQ(claimIdOfPayment(QStringLiteral("claim-k1~3")), QStringLiteral("k1"));
  EXPECT_EQ(claimIdOfPayment(QStringLiteral("claim-k1~x")), QStringLiteral("k1~x"));
  EXPECT_FALSE(claimIdOfPayment(QStringLiteral("claim-")));
  EXPECT_FALSE(claimIdOfPayment(QStringLiteral("rev-claim-k1")));
  // No window is applied here, so paid keeps both payments, the one of 31 May included, while
  // paidRev has no entry because its payment was reversed.
  const auto inForce = claimPaymentsInForce(ledger);
  EXPECT_FALSE(inForce.contains(QStringLiteral("paidRev")));
  EXPECT_EQ(inForce.value(QStringLiteral("paid")).size(), 2);

  // Asked for the Persian name when none is set, it falls back to the English one, so the payer
  // does not appear without a name.
  PayerReceivable unnamed;
  unnamed.nameEn = QStringLiteral("Local");
  EXPECT_EQ(unnamed.nameFor(true), QStringLiteral("Local"));
  // This payer id is not in the catalogue, so the name comes from the claim itself. A draft
  // without a share is enough for the payer to be listed.
  InsuranceClaim custom = claimAged("cu", 2, "draft", std::nullopt, QStringLiteral("custom:9"));
  custom.payerName = QStringLiteral("Local Fund");
  EXPECT_EQ(insuranceReceivables({custom}, {}, june, now).at(0).nameEn, QStringLiteral("Local Fund"));
}

}  // namespace
}  // namespace qiv
