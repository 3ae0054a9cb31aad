// One patient's message choices over a store of the test's own: defaults for
// a patient without a row, a change saved as the two versions, the five
// categories held while nothing may be sent, a failed save put back, and a
// member without the right seeing every control off.

#include "presentation/features/follow_ups/messages/message_choices_sheet.h"
#include "domain/patients/patient_repository.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <stdexcept>

namespace qiv {
namespace {

class ScriptedContactPrefs : public PatientContactPrefsRepository {
 public:
  std::optional<PatientContactPrefs> stored;
  QList<std::pair<PatientContactPrefs, PatientContactPrefs>> saves;
  bool fail = false;

  QCoro::Task<PatientContactPrefs> getFor(QString patientId) override {
    PatientContactPrefs p = stored.value_or(PatientContactPrefs{});
    p.patientId = patientId;
    co_return p;
  }
  QCoro::Task<> save(PatientContactPrefs next, PatientContactPrefs previous) override {
    saves.append({next, previous});
    if (fail) throw std::runtime_error("refused");
    stored = next;
    co_return;
  }
};

class MessageChoicesSheetTest : public ::testing::Test {
 protected:
  std::unique_ptr<MessageChoicesSheet> open(bool mayEdit, QList<MessageChannel> offered = {MessageChannel::sms}) {
    MessageChoicesDeps deps;
    deps.prefs = &prefs_;
    deps.mayEdit = [mayEdit] { return mayEdit; };
    deps.offered = [offered] { return offered; };
    auto sheet = std::make_unique<MessageChoicesSheet>(std::move(deps), QStringLiteral("p1"));
    sheet->setLocale(QLocale(QLocale::English));
    sheet->show();
    return sheet;
  }
  ScriptedContactPrefs prefs_;
};

TEST_F(MessageChoicesSheetTest, DefaultsThenOneChangeAtATime) {
  auto sheet = open(true);
  ASSERT_TRUE(test::waitUntil([&] { return sheet->prefs().has_value(); }));
  EXPECT_EQ(*sheet->prefs(), PatientContactPrefs{.patientId = QStringLiteral("p1")});
  // A category shown on is one the patient did not turn off.
  EXPECT_TRUE(sheet->switchFor("reminders")->isChecked());
  EXPECT_FALSE(sheet->switchFor("marketing")->isChecked());
  EXPECT_FALSE(sheet->switchFor("doNotContact")->isChecked());
  // One offered channel: no preferred-channel choice.
  EXPECT_FALSE(sheet->channelChoice()->isVisibleTo(sheet.get()));
  sheet->switchFor("billing")->click();
  ASSERT_TRUE(test::waitUntil([&] { return prefs_.saves.size() == 1 && !sheet->saving(); }));
  EXPECT_TRUE(prefs_.saves[0].first.billingOff);
  EXPECT_FALSE(prefs_.saves[0].second.billingOff);
  // Nothing at all: the categories keep their values and cannot be changed.
  sheet->switchFor("doNotContact")->click();
  ASSERT_TRUE(test::waitUntil([&] { return prefs_.saves.size() == 2 && !sheet->saving(); }));
  EXPECT_TRUE(prefs_.stored->doNotContact);
  for (const QString& key : MessageChoicesSheet::switchKeys()) {
    if (key == u"doNotContact") continue;
    SCOPED_TRACE(key.toStdString());
    EXPECT_FALSE(sheet->switchFor(key)->isEnabled());
  }
  EXPECT_FALSE(sheet->switchFor("billing")->isChecked());
  EXPECT_TRUE(prefs_.stored->billingOff);
  sheet->switchFor("doNotContact")->click();
  ASSERT_TRUE(test::waitUntil([&] { return prefs_.saves.size() == 3 && !sheet->saving(); }));
  EXPECT_TRUE(sheet->switchFor("billing")->isEnabled());
  // The language: a code sets it, the clinic's language clears it.
  sheet->languageChoice()->setCurrentIndex(2);
  Q_EMIT sheet->languageChoice()->activated(2);
  ASSERT_TRUE(test::waitUntil([&] { return prefs_.saves.size() == 4 && !sheet->saving(); }));
  EXPECT_EQ(prefs_.stored->language, u"en");
}

// The sheet opens whole once its choices are read (its first line was cut at
// the top of a window sized for the spinner), and closes by its Close button
// and by Escape.
TEST_F(MessageChoicesSheetTest, OpensWholeAndClosesByItsButtonOrEscape) {
  for (const bool byEscape : {false, true}) {
    auto sheet = open(true);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->prefs().has_value(); }));
    QApplication::processEvents();
    for (QLabel* line : sheet->findChildren<QLabel*>())
      if (line->isVisible() && line->wordWrap())
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
    auto* close = sheet->findChild<QAbstractButton*>(QStringLiteral("messageChoices:close"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isVisible());
    if (byEscape) {
      sheet->switchFor("reminders")->setFocus();
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(close, Qt::LeftButton);
    }
    EXPECT_FALSE(sheet->isVisible()) << (byEscape ? "Escape" : "Close");
  }
}

// Every line stands whole in every look: the hint under the title wraps to
// the sheet's width and takes the height its lines need, in English and in
// Persian, light and dark.
TEST_F(MessageChoicesSheetTest, EveryLineStandsWholeInEveryLook) {
  // With the longest lines it shows: the patient stopped messages from their link.
  prefs_.stored =
      PatientContactPrefs{.patientId = QStringLiteral("p1"), .unsubscribedAt = DateTime::local(2026, 12, 30, 18, 5)};
  std::unique_ptr<MessageChoicesSheet> sheet;
  const auto look = [&](bool fa, bool dark) {
    test::applyLook(nullptr, fa, dark);
    sheet = open(true, {MessageChannel::sms, MessageChannel::email});
    sheet->setLocale(QLocale());
    sheet->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->prefs().has_value(); }));
    QApplication::processEvents();
  };
  for (const bool fa : {false, true}) {
    look(fa, false);
    SCOPED_TRACE(fa ? "Persian" : "English");
    for (QLabel* line : sheet->findChildren<QLabel*>()) {
      if (!line->isVisible() || line->text().isEmpty()) continue;
      EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
      EXPECT_TRUE(line->wordWrap() || line->width() >= line->sizeHint().width()) << line->text().toStdString();
    }
    for (QCheckBox* box : sheet->findChildren<QCheckBox*>())
      EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
  }
  const QString dir = test::testBuildDir() + QStringLiteral("/shots/patient_messages");
  QDir().mkpath(dir);
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      look(fa, dark);
      test::savePicture(sheet->grab(), dir + QStringLiteral("/choices_sheet_%1%2.png")
                                                 .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                      dark ? QStringLiteral("_dark") : QString()));
    }
  test::applyLook(nullptr, false, false);
}

TEST_F(MessageChoicesSheetTest, AFailedSaveShowsThePreviousChoicesAgain) {
  prefs_.fail = true;
  auto sheet = open(true, {MessageChannel::sms, MessageChannel::email});
  ASSERT_TRUE(test::waitUntil([&] { return sheet->prefs().has_value(); }));
  EXPECT_TRUE(sheet->channelChoice()->isVisibleTo(sheet.get()));
  sheet->switchFor("marketing")->click();
  ASSERT_TRUE(test::waitUntil([&] { return prefs_.saves.size() == 1 && !sheet->saving(); }));
  EXPECT_FALSE(sheet->prefs()->marketingOptIn);
  EXPECT_FALSE(sheet->switchFor("marketing")->isChecked());
}

TEST_F(MessageChoicesSheetTest, AMemberWhoMayNotEditSeesEveryControlOff) {
  auto sheet = open(false);
  ASSERT_TRUE(test::waitUntil([&] { return sheet->prefs().has_value(); }));
  for (const QString& key : MessageChoicesSheet::switchKeys()) EXPECT_FALSE(sheet->switchFor(key)->isEnabled());
  EXPECT_FALSE(sheet->languageChoice()->isEnabled());
  EXPECT_TRUE(prefs_.saves.isEmpty());
}

}  // namespace
}  // namespace qiv
