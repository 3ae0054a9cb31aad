// The estimate card's lines in both languages, and the shared helpers of the
// insurance screens; the card shot in English and Persian, light and dark.

#include "presentation/features/insurance/insurance_estimate_card.h"
#include "data/session/clinic_config.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Builds one sample estimate and checks the card's texts against it, first line by line and then
// in each look; the last test runs the shared helpers on small literal inputs. Every call returns
// a fresh sample, so a test may change its copy freely. The limit of 900 goes both into
// estimateClaim and into ceilingLeft, and the expected ceiling note depends on that limit being
// reached. The tests give the card its locale first and its estimate second, then read the texts.
PayerEstimate crownEstimate() {
  PayerEstimate e;
  e.payerName = QStringLiteral("Dana Insurance");
  e.estimate = *estimateClaim({{"D2740", 1000}, {"D1110", 500}}, {30, {}}, 900);
  e.ceilingLeft = 900_money;
  e.billedAlone = true;
  e.alreadyClaimedLines = 2;
  return e;
}

TEST(InsuranceEstimateCardTest, ShowsTheSplitCeilingAndNotes) {
  test::applyLook(nullptr, false, false);
  InsuranceEstimateCard card;
  card.setEstimate(crownEstimate());
  const QStringList shown = card.shownTexts();
  // Fatal on purpose: the checks below index up to shown[8], so a shorter list must end the test
  // here. Positions 3 to 5 are left to the look test, which looks for the amounts and the
  // patient's label.
  ASSERT_EQ(shown.size(), 9) << shown.join(" | ").toStdString();
  EXPECT_EQ(shown[0], QStringLiteral("Insurance estimate — Dana Insurance"));
  EXPECT_EQ(shown[1], QStringLiteral("If billed to this insurer alone"));
  EXPECT_EQ(shown[2], QStringLiteral("Insurer pays"));
  EXPECT_TRUE(shown[6].startsWith(QStringLiteral("Ceiling remaining: ")));
  EXPECT_EQ(shown[7], QStringLiteral("Annual ceiling reached — the excess is the patient's."));
  EXPECT_EQ(shown[8], QStringLiteral("2 lines are already on a claim to this insurer and are not in this estimate."));

  // Both flags: only the referral line. No lines: only the title and the notes.
  PayerEstimate both = crownEstimate();
  // The sample already shows the ceiling note, so setting this flag makes both limits true at
  // once.
  both.estimate.referralLimited = true;
  card.setEstimate(both);
  EXPECT_TRUE(card.shownTexts().contains(
      QStringLiteral("Limited to the referral letter's approved amount — the excess is the patient's.")));
  EXPECT_FALSE(card.shownTexts().contains(QStringLiteral("Annual ceiling reached — the excess is the patient's.")));
  PayerEstimate empty;
  empty.payerName = QStringLiteral("Asia Insurance");
  empty.ceilingLeft = 0_money;
  empty.alreadyClaimedLines = 1;
  card.setEstimate(empty);
  // Comparing the whole list proves what is absent too: no shares, and no ceiling line although
  // ceilingLeft is set to 0. A count of 1 also takes the singular wording, where the sample's 2
  // took the plural.
  EXPECT_EQ(card.shownTexts(),
            (QStringList{QStringLiteral("Insurance estimate — Asia Insurance"),
                         QStringLiteral("1 line is already on a claim to this insurer and is not in this estimate.")}));

  // The estimate is set again after the locale so the texts read below are built in Persian. The
  // payer's name is data and stays as given, while the count 2 turns into a Persian digit.
  card.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  card.setEstimate(crownEstimate());
  const QStringList fa = card.shownTexts();
  EXPECT_EQ(fa[0], QStringLiteral("برآورد بیمه — Dana Insurance"));
  EXPECT_TRUE(fa.last().startsWith(QStringLiteral("۲ خدمت"))) << fa.last().toStdString();
}

// The card in each language and theme shows the insurer's name, both shares
// and the ceiling left, in that language's words and digits.
TEST(InsuranceEstimateCardTest, CardInEveryLook) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* card = new InsuranceEstimateCard(&host);
  layout->addWidget(card);
  // Lives outside both lambdas because they share it: the first renames the payer for each look,
  // the second reads the totals from it.
  PayerEstimate e = crownEstimate();
  host.resize(460, 260);
  host.show();
  const ClinicConfig& money = ClinicConfig::instance();
  test::shootAndCheckEveryLook(
      QStringLiteral("insurance"), QStringLiteral("estimate_card"), &host,
      [&](bool fa, bool dark) {
        test::applyLook(&host, fa, dark);
        card->setLocale(host.locale());
        e.payerName = fa ? QStringLiteral("بیمه دانا") : QStringLiteral("Dana Insurance");
        card->setEstimate(e);
      },
      [&](bool fa) {
        // The expected amounts come from the clinic's own money formatter, so this checks that the
        // right figures appear, not how they are formatted. The 900 repeats the sample's
        // ceilingLeft.
        return QStringList{
            fa ? QStringLiteral("برآورد بیمه — بیمه دانا") : QStringLiteral("Insurance estimate — Dana Insurance"),
            fa ? QStringLiteral("سهم بیمه‌گر") : QStringLiteral("Insurer pays"),
            money.money(fa, e.estimate.insurerTotal.toReal()),
            fa ? QStringLiteral("سهم بیمار") : QStringLiteral("Patient pays"),
            money.money(fa, e.estimate.patientTotal.toReal()),
            (fa ? QStringLiteral("ماندهٔ سقف تعهد: ") : QStringLiteral("Ceiling remaining: ")) + money.money(fa, 900)};
      });
}

TEST(InsuranceSharedTest, CeilingInputSortingAndCustomContracts) {
  // The pair is an error flag and a value. Blank input is no error and gives no ceiling, -5 is an
  // error, and Persian digits with their thousands separator read as 12500.
  EXPECT_EQ(parseCeilingInput(QStringLiteral("   ")), (std::pair<bool, std::optional<double>>{false, std::nullopt}));
  EXPECT_EQ(parseCeilingInput(QStringLiteral("-5")), (std::pair<bool, std::optional<double>>{true, std::nullopt}));
  EXPECT_EQ(parseCeilingInput(QStringLiteral("۱۲٬۵۰۰")), (std::pair<bool, std::optional<double>>{false, 12500.0}));
  // The kind is matched without regard to case or outer spaces, and a kind that is not known is
  // labelled as supplementary.
  EXPECT_EQ(payerKindLabel(true, QStringLiteral(" BASIC ")), QStringLiteral("پایه"));
  EXPECT_EQ(payerKindLabel(false, QStringLiteral("other")), QStringLiteral("Supplementary"));

  const auto cover = [](const char* id, const char* kind, const char* name) {
    PatientCoverage c;
    c.id = QString::fromLatin1(id);
    c.kind = QString::fromLatin1(kind);
    c.payerNameEn = QString::fromLatin1(name);
    return c;
  };
  QStringList ids;
  // Kind outweighs name: b leads as basic although Zed is last by name. Of the other two, Aaa
  // comes before Asia, so the unknown kind is not pushed behind the supplementary one.
  for (const auto& c : sortCoveragesForDisplay(
           {cover("s", "supplementary", "Asia"), cover("x", "odd", "Aaa"), cover("b", "BASIC", "Zed")}, false))
    ids << c.id;
  EXPECT_EQ(ids, (QStringList{"b", "x", "s"}));

  const auto contract = [](const char* id, const char* payer, const QString& name, bool active) {
    PayerContract k;
    k.id = QString::fromLatin1(id);
    k.payerId = QString::fromLatin1(payer);
    k.payerNameFa = name;
    k.active = active;
    return k;
  };
  const QList<PayerContract> contracts{contract("catalog", "dana", QStringLiteral("صندوق محلی"), true),
                                       contract("old", "custom:1", QStringLiteral("صندوق محلی"), false),
                                       contract("new", "custom:2", QStringLiteral("صندوق محلی"), true)};
  // The name asked for has outer spaces and an Arabic yeh where the contracts have the Persian
  // one, and still matches. The catalog contract is passed over despite its equal name, since its
  // payer id lacks the custom prefix, and the active custom contract wins over the inactive one
  // listed before it.
  EXPECT_EQ(customContractNamed(QStringLiteral(" صندوق محلي "), contracts)->id, QStringLiteral("new"));
  // With no active custom contract left, the inactive one is still found.
  EXPECT_EQ(customContractNamed(QStringLiteral("صندوق محلی"), {contracts[0], contracts[1]})->id, QStringLiteral("old"));
  EXPECT_FALSE(customContractNamed(QStringLiteral("  "), contracts));
  EXPECT_EQ(clinicPolicyCalendar(), PolicyCalendar::jalali);
}

}  // namespace
}  // namespace qiv
