/*
 * Checks the sample clinical texts and the card that shows them. ClinicalExamples builds rows from
 * a set of localizations, with tooth numbers written in the chosen numbering, and ExampleCard
 * displays such an example, adding a button when it is given an action to run.
 */
#include "uikit/examples/example_card.h"
#include "l10n/app_localizations.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QTest>

namespace qiv {
namespace {

const AppLocalizations& en() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& fa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }

TEST(ClinicalExamplesTest, TeethFollowTheClinicsNumberingAndDigits) {
  // Universal tooth 3 is tooth 16 in the two-digit notation, the number that the Persian note and
  // the English plan below show when no system is passed. A row that ignored the argument would
  // therefore start with the wrong number.
  const auto universal = ClinicalExamples::note(en(), false, ToothNumberingSystem::universal);
  ASSERT_EQ(universal.rows.size(), 4);
  EXPECT_TRUE(universal.rows[1].text.startsWith("Tooth 3:")) << universal.rows[1].text.toStdString();
  EXPECT_EQ(universal.rows[0].label, "Subjective");
  EXPECT_TRUE(ClinicalExamples::consent(en(), false, ToothNumberingSystem::universal)
                  .rows[0]
                  .text.startsWith("Extraction of tooth 17:"));
  // The same row as above, now with 16 in Persian digits.
  const auto persian = ClinicalExamples::note(fa(), true);
  EXPECT_TRUE(persian.rows[1].text.contains(QStringLiteral("۱۶"))) << persian.rows[1].text.toStdString();
  EXPECT_EQ(ClinicalExamples::plan(en(), false).rows[0].text,
            "Phase 1 — root canal treatment and a crown on tooth 16.");
  const auto rx = ClinicalExamples::prescription(en());
  EXPECT_EQ(rx.rows.size(), 2);
  // A row's label is optional, and prescription rows go without one.
  EXPECT_FALSE(rx.rows[0].label);
}

TEST(ExampleCardTest, ButtonOnlyWithAnAction) {
  QWidget page;
  page.setLocale(QLocale(QLocale::English));
  // An empty callback means no button at all, not a disabled one.
  auto* plain = new ExampleCard(ClinicalExamples::perio(en(), false), {}, &page);
  EXPECT_EQ(plain->templateButton(), nullptr);
  EXPECT_EQ(plain->objectName(), "example-card");
  int used = 0;
  auto* withAction = new ExampleCard(
      ClinicalExamples::note(en(), false), [&] { ++used; }, &page);
  ASSERT_NE(withAction->templateButton(), nullptr);
  EXPECT_EQ(withAction->templateButton()->objectName(), "example-card.use");
  page.show();
  QTest::mouseClick(withAction->templateButton(), Qt::LeftButton);
  EXPECT_EQ(used, 1);
}

}  // namespace
}  // namespace qiv
