/*
 * Checks what happens when planned work is charged: whether a plan line yields a ledger entry,
 * whose provider it carries, and how its text reads later. completionCharge builds the entry from
 * the line and the catalog; completionProvider, signedWorkProvider and deskChargeProvider each
 * pick a provider for a different route. displayLedgerDescription then turns the stored English
 * text back into the reader's language, using the entry's id and procedure code to tell catalog
 * work from free text.
 */
#include "domain/plans/completion_charge.h"

#include "core/utils/digits.h"
#include "domain/ledger/ledger_balance.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The line belongs to plan p1, visit 2. The provider tests depend on those two values, because
// attended() builds visits that match them.
TreatmentPlanItem chargedLine(double fee, std::optional<int> tooth = 16, const char* code = "D2740") {
  TreatmentPlanItem l;
  l.id = QStringLiteral("l1");
  l.planId = QStringLiteral("p1");
  l.toothNumber = tooth;
  l.procedureCode = QString::fromLatin1(code);
  l.description = QStringLiteral("as typed");
  l.fee = Money::fromReal(fee);
  l.visitNumber = 2;
  return l;
}

// With a visit number the appointment is tied to plan p1; without one it is an ordinary
// appointment that can count only by its day.
Appointment attended(const char* id, const char* provider, const DateTime& start, const char* status,
                     std::optional<int> visit = std::nullopt) {
  Appointment a;
  a.id = QString::fromLatin1(id);
  a.providerId = QString::fromLatin1(provider);
  a.startTime = start;
  a.status = QString::fromLatin1(status);
  if (visit) {
    a.planId = QStringLiteral("p1");
    a.visitNumber = visit;
  }
  return a;
}

TEST(CompletionChargeTest, TheChargeOfALineAndItsStoredServiceText) {
  const DateTime at = DateTime::local(2024, 6, 3, 10, 15);
  const auto& catalog = ProcedureCatalog::builtIn();
  EXPECT_FALSE(completionCharge(at, catalog, chargedLine(0), QStringLiteral("pt"), {})) << "no fee, no charge";
  const auto charge = completionCharge(at, catalog, chargedLine(1200), QStringLiteral("pt"), QStringLiteral("dr"));
  ASSERT_TRUE(charge);
  // The id is the line's own id behind "tp-", so it can be worked out from the line. The display
  // tests below show that this prefix also marks an entry as plan work.
  EXPECT_EQ(charge->id, "tp-l1");
  EXPECT_EQ(charge->type, "Charge");
  EXPECT_EQ(charge->amount, Money::fromReal(1200));
  EXPECT_EQ(charge->date, at);
  // The catalog's English name and the tooth are stored, not the line's own "as typed" text.
  EXPECT_EQ(charge->description, u"Full-ceramic / zirconia crown · #16");
  EXPECT_EQ(charge->providerId, "dr");
  EXPECT_EQ(charge->createdBy, std::nullopt);
  TreatmentPlanItem unknown = chargedLine(50, std::nullopt, "X1");
  unknown.description.clear();
  // With no catalog entry and no description the code itself is the last resort, and without a
  // tooth no number is added.
  EXPECT_EQ(completionCharge(at, catalog, unknown, QStringLiteral("pt"), {})->description, u"X1");
}

TEST(CompletionChargeTest, TheProviderComesFromTheVisitElseTheMemberElseTheDay) {
  const DateTime at = DateTime::local(2024, 6, 3, 12);
  const auto line = chargedLine(100);
  struct Case {
    const char* name;
    QList<Appointment> appointments;
    std::optional<QString> fallback;
    std::optional<QString> provider;
  };
  // A visit counts when its plan and visit number match the line and the patient has come, so one
  // from 72 hours earlier still beats an appointment on the day itself. Booked or cancelled visits
  // are passed over. Next comes the member, and only then the latest attended appointment of the
  // same day. An empty fallback string counts as no member, so the last case ends with no
  // provider.
  const Case cases[] = {
      {"the plan visit wins",
       {attended("v", "dr-visit", at.subtract(std::chrono::hours(72)), "Arrived", 2),
        attended("d", "dr-day", at, "Completed")},
       QStringLiteral("dr-me"),
       QStringLiteral("dr-visit")},
      {"a visit only booked does not count",
       {attended("v", "dr-visit", at, "Scheduled", 2), attended("x", "dr-x", at, "Cancelled", 2)},
       QStringLiteral("dr-me"),
       QStringLiteral("dr-me")},
      {"the later of two visits",
       {attended("a", "dr-a", at.subtract(std::chrono::hours(2)), "Completed", 2),
        attended("b", "dr-b", at.subtract(std::chrono::hours(1)), "In chair", 2)},
       std::nullopt,
       QStringLiteral("dr-b")},
      {"the day's latest attended visit",
       {attended("a", "dr-a", at.subtract(std::chrono::hours(3)), "Completed"),
        attended("b", "dr-b", at.subtract(std::chrono::hours(1)), "Arrived"),
        attended("y", "dr-y", at.subtract(std::chrono::hours(24)), "Completed")},
       std::nullopt,
       QStringLiteral("dr-b")},
      {"none", {attended("y", "dr-y", at.subtract(std::chrono::hours(24)), "Completed")}, QString(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(completionProvider(line, c.appointments, at, c.fallback), c.provider) << c.name;
}

// Every road that posts a charge names the provider whose work it is: the
// visit's, else the member who completed or signed it, else (nobody left to
// name) none.
TEST(CompletionChargeTest, EveryRoadThatPostsAChargeNamesWhoseWorkItIs) {
  const DateTime at = DateTime::local(2024, 6, 3, 12);
  enum class Road { planLine, wrapupOfAVisit, wrapupBetweenVisits, deskCharge };
  // Takes one situation through whichever function serves the route, so the table can hold the
  // routes to the same rule.
  const auto providerOf = [&](Road road, bool visitHasProvider, const std::optional<QString>& member) {
    const std::optional<QString> visitProvider =
        visitHasProvider ? std::optional<QString>(QStringLiteral("dr-visit")) : std::nullopt;
    QList<Appointment> visits{attended("v", visitHasProvider ? "dr-visit" : "", at, "Arrived", 2)};
    // Clearing the field makes the provider truly absent; attended() would otherwise leave an
    // empty string in it.
    if (!visitHasProvider) visits.first().providerId.reset();
    // Stands in for the list of known providers that deskChargeProvider asks about an id. Both
    // names used in the table are on it.
    const auto listed = [](const QString& id) { return id == u"dr-visit" || id == u"dr-me"; };
    switch (road) {
      case Road::planLine: return completionProvider(chargedLine(100), visits, at, member);
      case Road::wrapupOfAVisit: return signedWorkProvider(false, visitProvider, member);
      // The first argument says the work was signed between visits. The signer then wins even
      // though a visit provider is passed in, as the "whatever visit there was" case shows.
      case Road::wrapupBetweenVisits: return signedWorkProvider(true, visitProvider, member);
      case Road::deskCharge: return deskChargeProvider(visits, listed, at, member);
    }
    // Each Road value returns inside the switch; this line gives the lambda a result on the path
    // after it.
    return std::optional<QString>();
  };
  struct Case {
    const char* name;
    Road road;
    bool visitHasProvider;
    std::optional<QString> member;
    std::optional<QString> expected;
  };
  const QString me = QStringLiteral("dr-me"), visit = QStringLiteral("dr-visit");
  const Case cases[] = {
      {"plan line: the visit's dentist", Road::planLine, true, me, visit},
      {"plan line, a visit with no dentist: who completed it", Road::planLine, false, me, me},
      {"plan line, nobody named", Road::planLine, false, std::nullopt, std::nullopt},
      {"wrap-up: the visit's dentist", Road::wrapupOfAVisit, true, me, visit},
      {"wrap-up, a visit booked with no dentist: the signer", Road::wrapupOfAVisit, false, me, me},
      {"wrap-up, nobody named", Road::wrapupOfAVisit, false, std::nullopt, std::nullopt},
      {"wrap-up between visits: the signer, whatever visit there was", Road::wrapupBetweenVisits, true, me, me},
      {"desk charge: today's visit's dentist", Road::deskCharge, true, me, visit},
      {"desk charge, a visit with no dentist: who takes it", Road::deskCharge, false, me, me},
      {"desk charge, nobody named", Road::deskCharge, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(providerOf(c.road, c.visitHasProvider, c.member), c.expected) << c.name;
}

TEST(CompletionChargeTest, StoredTextsReadInTheInterfacesLanguage) {
  const auto& catalog = ProcedureCatalog::builtIn();
  // The caller supplies the tooth label, and this one gives Persian digits in either language.
  // That is why the English reading below shows #۱۶.
  const auto label = [](int tooth) { return faDigits(QString::number(tooth)); };
  LedgerEntry charge;
  charge.id = QStringLiteral("tp-l1");
  charge.description = QStringLiteral("Full-ceramic / zirconia crown · #16");
  // The entry has no procedure code, so the stored English name has to be matched back to the
  // catalog. The tooth is read out of the text and written again through label.
  EXPECT_EQ(displayLedgerDescription(charge, catalog, true, label),
            u"روکش تمام‌سرامیک (زیرکونیا)، #۱۶");
  EXPECT_EQ(displayLedgerDescription(charge, catalog, false, label), u"Full-ceramic / zirconia crown · #۱۶");
  LedgerEntry reversal = charge;
  // A reversal keeps the charge's id behind "rev-", and its text is translated in the same way.
  reversal.id = QStringLiteral("rev-tp-l1");
  EXPECT_EQ(displayLedgerDescription(reversal, catalog, true, label),
            u"روکش تمام‌سرامیک (زیرکونیا)، #۱۶");
  LedgerEntry payment = charge;
  payment.id = QStringLiteral("pay-1");
  // The same text under an id that is not a plan charge is left alone, because it may be something
  // a person typed.
  EXPECT_EQ(displayLedgerDescription(payment, catalog, true, label), charge.description);
  // Two procedures sharing the stored name keep it.
  const ProcedureCatalog twice = ProcedureCatalog::fromSettingsJson(
      QStringLiteral(R"({"custom": [{"code": "C1", "name": "Full-ceramic / zirconia crown"}]})"));
  // The custom C1 has the built-in crown's name, so the name no longer points to one procedure and
  // any translation would be a guess.
  EXPECT_EQ(displayStoredService(QStringLiteral("Full-ceramic / zirconia crown"), std::nullopt, twice, true, label),
            u"Full-ceramic / zirconia crown");
}

// Ledger lines by the language of the screen they were recorded on and of
// the screen or paper that reads them: a line of a catalog procedure keeps
// its code and reads in the reader's language; free text stays as typed.
TEST(CompletionChargeTest, ALedgerLineReadsInTheLanguageOfItsReaderNotOfItsRecorder) {
  const auto& catalog = ProcedureCatalog::builtIn();
  const DateTime at = DateTime::local(2024, 6, 3, 10, 15);
  const auto label = [](bool fa) {
    // The inner lambda captures fa by value because it is used after the outer call has returned.
    return [fa](int tooth) { return fa ? faDigits(QString::number(tooth)) : QString::number(tooth); };
  };
  // A line recorded on a screen of that language: its plan line's text is the
  // screen's, the charge posted from it carries the code.
  const auto recordedOn = [&](bool fa, const char* code, std::optional<int> tooth) {
    TreatmentPlanItem line = chargedLine(500, tooth, code);
    line.description = catalog.displayName(line.procedureCode, fa, QString());
    // The result is dereferenced without a check, which holds because a line with a fee, here 500,
    // yields a charge.
    return *completionCharge(at, catalog, line, QStringLiteral("pt"), std::nullopt);
  };
  LedgerEntry typed;
  typed.id = QStringLiteral("desk-1");
  typed.description = QStringLiteral("Night guard, lab fee");
  struct Case {
    const char* name;
    LedgerEntry entry;
    bool readInPersian;
    const char16_t* reads;
  };
  // The recorder's language must make no difference: D2391 recorded on a Persian screen reads in
  // English as the catalog's English name with #36. The typed entry has no code and no plan id, so
  // it passes through unchanged in both languages.
  const Case cases[] = {
      {"recorded in English, read in Persian", recordedOn(false, "D0140", std::nullopt), true, u"معاینه اورژانس"},
      {"recorded in English, read in English", recordedOn(false, "D0140", std::nullopt), false,
       u"Emergency / limited exam"},
      {"recorded in Persian, read in English", recordedOn(true, "D2391", 36), false,
       u"Composite filling — one surface · #36"},
      {"recorded in Persian, read in Persian", recordedOn(true, "D2391", 36), true, u"ترمیم کامپوزیت (یک سطح)، #۳۶"},
      {"free text stays as typed, in Persian", typed, true, u"Night guard, lab fee"},
      {"free text stays as typed, in English", typed, false, u"Night guard, lab fee"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayLedgerDescription(c.entry, catalog, c.readInPersian, label(c.readInPersian)),
              QString::fromUtf16(c.reads))
        << c.name;
  }
  EXPECT_EQ(recordedOn(true, "D2391", 36).procedureCode, u"D2391") << "the code is posted with the line";
  EXPECT_EQ(typed.procedureCode, std::nullopt);
}

}  // namespace
}  // namespace qiv
