/*
 * Hands safety reports made up here to the warning cards and checks what they show, with no store
 * or page involved. A report goes in through setReport, whose second argument, when false, adds a
 * card saying that the safety check is unavailable. The boxes are then read back through cards()
 * and compared by title, icon, lines and position. The application's look is set before texts are
 * compared, since the titles follow the language.
 */
#include "presentation/features/prescription/rx_safety_report_cards.h"

#include "domain/prescriptions/rx_warning_words.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QVBoxLayout>

namespace qiv {
namespace {

// Fills the five kinds of warning, with two allergies and one of each other kind. Both allergies
// share a card, so the six warnings give five cards. The dose is over its limit, 6000 against
// 4000.
RxSafetyReport everyKindOfWarning() {
  RxSafetyReport r;
  r.allergies = {{QStringLiteral("Amoxicillin 500 mg"), QStringLiteral("penicillin"), QStringLiteral("Penicillin"),
                  false, std::nullopt},
                 {QStringLiteral("Cephalexin"), QStringLiteral("پنی‌سیلین"),
                  QStringLiteral("پنی‌سیلین"), true, DateTime::local(2026, 3, 21, 10)}};
  r.interactions = {{QStringLiteral("Ibuprofen 400 mg"), QStringLiteral("warfarin 5 mg daily"),
                     QStringLiteral("bleeding"), std::nullopt}};
  r.duplicates = {
      {QStringLiteral("Ibuprofen 400 mg"), QStringLiteral("Naproxen"), QStringLiteral("duplicate"), std::nullopt}};
  r.doses = {{{QStringLiteral("Acetaminophen 500 mg")},
              QStringLiteral("overDailyMax"),
              QStringLiteral("acetaminophen"),
              6000.0,
              4000.0,
              std::nullopt,
              std::nullopt}};
  r.factors = {{QStringLiteral("Ibuprofen 400 mg"), QStringLiteral("nsaidPregnancy"), std::nullopt}};
  return r;
}

// Keeps the cards' order, so one comparison checks which cards there are, how many and in what
// sequence.
QStringList titlesOf(const RxSafetyReportCards& cards) {
  QStringList titles;
  for (const RxAlertBox* c : cards.cards()) titles.append(c->title());
  return titles;
}

TEST(RxSafetyReportCardsTest, NothingToShowIsNoCardAtAll) {
  test::applyLook(nullptr, false, false);
  RxSafetyReportCards cards;
  cards.setReport({}, true);
  EXPECT_TRUE(cards.cards().isEmpty());
  EXPECT_TRUE(cards.isHidden());
  // The same empty report, but with the check unavailable: silence would look like "no warnings",
  // so a card with a title and no lines appears and the widget is shown.
  cards.setReport({}, false);
  EXPECT_EQ(titlesOf(cards), QStringList{rxSafetyUnavailableText(false)});
  EXPECT_TRUE(cards.cards().first()->lines().isEmpty());
  EXPECT_FALSE(cards.isHidden());
}

TEST(RxSafetyReportCardsTest, CardsInTheReportsOrderSpacingApart) {
  test::applyLook(nullptr, false, false);
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* cards = new RxSafetyReportCards(8, &host);
  layout->addWidget(cards);
  RxSafetyReport doseAndFactor;
  // Three kinds are left empty, so the two cards also show that a missing kind takes no place.
  doseAndFactor.doses = everyKindOfWarning().doses;
  doseAndFactor.factors = everyKindOfWarning().factors;
  cards->setReport(doseAndFactor, true);
  host.resize(520, 400);
  host.show();
  // Lets the layout run, as the geometry read below is not settled before that.
  QApplication::processEvents();
  ASSERT_EQ(titlesOf(*cards),
            (QStringList{QStringLiteral("Check the dose"), QStringLiteral("Check for this patient")}));
  const QRect dose = cards->cards()[0]->geometry(), patient = cards->cards()[1]->geometry();
  // bottom() is the last pixel row inside the box, hence the extra 1. A box from 0 with height 50
  // ends at 49; the next at 58 gives 58 - 49 - 1 = 8, the spacing passed to the constructor.
  EXPECT_EQ(patient.top() - dose.bottom() - 1, 8);
  EXPECT_EQ(cards->cards()[0]->icon(), AppIconKind::warningAmber);

  const RxSafetyReport all = everyKindOfWarning();
  // Replaces the earlier report, and false puts the unavailable card last.
  cards->setReport(all, false);
  EXPECT_EQ(titlesOf(*cards),
            (QStringList{QStringLiteral("Possible allergy conflict"), QStringLiteral("Possible drug interaction"),
                         QStringLiteral("Possible duplicate therapy"), QStringLiteral("Check the dose"),
                         QStringLiteral("Check for this patient"), rxSafetyUnavailableText(false)}));
  EXPECT_EQ(cards->cards()[0]->icon(), AppIconKind::errorOutline);
  EXPECT_EQ(cards->cards()[0]->lines(), (QStringList{rxAllergyWarningLine(all.allergies[0], false),
                                                     rxAllergyWarningLine(all.allergies[1], false)}));

  // The words follow the language, in the same order.
  cards->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  EXPECT_EQ(titlesOf(*cards).first(), QStringLiteral("احتمال تداخل با آلرژی"));
  // Index 3 is the dose card, after allergies, interactions and duplicates. No new report was set:
  // the change of locale alone rewrites the cards.
  EXPECT_EQ(cards->cards()[3]->lines(), QStringList{rxDoseWarningLine(all.doses[0], true)});
  cards->setLocale(QLocale(QLocale::English));
}

TEST(RxSafetyReportCardsTest, LookedAtInBothLanguagesLightAndDark) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(16, 16, 16, 16);
  auto* cards = new RxSafetyReportCards(12, &host);
  layout->addWidget(cards);
  layout->addStretch();
  cards->setReport(everyKindOfWarning(), false);
  host.resize(560, 720);
  host.show();
  test::shootEveryLook(QStringLiteral("prescription"), QStringLiteral("rx_safety_report_cards"), &host,
                       [&](bool fa, bool dark) {
                         test::applyLook(&host, fa, dark);
                         // Comes after applyLook, which sets the host's locale; the other way
                         // round the cards would take the previous look's language.
                         cards->setLocale(host.locale());
                       });
  // Five kinds and the unavailable card, still six after the changes of look.
  EXPECT_EQ(cards->cards().size(), 6);
}

}  // namespace
}  // namespace qiv
