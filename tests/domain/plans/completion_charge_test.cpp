#include "domain/plans/completion_charge.h"

#include "core/utils/digits.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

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
  EXPECT_EQ(charge->id, "tp-l1");
  EXPECT_EQ(charge->type, "Charge");
  EXPECT_EQ(charge->amount, Money::fromReal(1200));
  EXPECT_EQ(charge->date, at);
  EXPECT_EQ(charge->description, u"Full-ceramic / zirconia crown · #16");
  EXPECT_EQ(charge->providerId, "dr");
  EXPECT_EQ(charge->createdBy, std::nullopt);
  TreatmentPlanItem unknown = chargedLine(50, std::nullopt, "X1");
  unknown.description.clear();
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

TEST(CompletionChargeTest, StoredTextsReadInTheInterfacesLanguage) {
  const auto& catalog = ProcedureCatalog::builtIn();
  const auto label = [](int tooth) { return faDigits(QString::number(tooth)); };
  LedgerEntry charge;
  charge.id = QStringLiteral("tp-l1");
  charge.description = QStringLiteral("Full-ceramic / zirconia crown · #16");
  EXPECT_EQ(displayLedgerDescription(charge, catalog, true, label),
            u"روکش تمام‌سرامیک (زیرکونیا)، #۱۶");
  EXPECT_EQ(displayLedgerDescription(charge, catalog, false, label), u"Full-ceramic / zirconia crown · #۱۶");
  LedgerEntry reversal = charge;
  reversal.id = QStringLiteral("rev-tp-l1");
  EXPECT_EQ(displayLedgerDescription(reversal, catalog, true, label),
            u"روکش تمام‌سرامیک (زیرکونیا)، #۱۶");
  LedgerEntry payment = charge;
  payment.id = QStringLiteral("pay-1");
  EXPECT_EQ(displayLedgerDescription(payment, catalog, true, label), charge.description);
  // Two procedures sharing the stored name keep it.
  const ProcedureCatalog twice = ProcedureCatalog::fromSettingsJson(
      QStringLiteral(R"({"custom": [{"code": "C1", "name": "Full-ceramic / zirconia crown"}]})"));
  EXPECT_EQ(displayStoredService(QStringLiteral("Full-ceramic / zirconia crown"), std::nullopt, twice, true, label),
            u"Full-ceramic / zirconia crown");
}

}  // namespace
}  // namespace qiv
