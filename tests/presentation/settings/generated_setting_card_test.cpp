// The generated setting card's pending state and flush, and the settings
// shell's leave check, driven by events over the settings held in memory.
#include "presentation/features/settings/generated_setting_card.h"
#include "data/session/clinic_session.h"
#include "domain/alerts/alert_catalog.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_presenter.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/setting_field.h"
#include "presentation/features/settings/setting_value_checks.h"
#include "presentation/features/settings/settings_edit_guard.h"
#include "presentation/features/settings/settings_home.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_services.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/settings/timezone_picker_dialog.h"
#include "settings_test_repository.h"
#include "support/backend/run_task.h"
#include "support/painted_text.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

namespace qiv::test {
namespace {

// Runs the event loop until the condition holds.
bool settingsCardWait(const std::function<bool()>& condition) { return waitUntil(condition, std::chrono::seconds(10)); }

// The row most tests here start from. Some checks rest on its values: 60 days for an overdue
// balance, one chair, and no doctor's name, so an empty name equals the stored one. The opening
// hours are not set, which leaves the defaults of 8 and 19 that the hours tests count on.
ClinicSettings cardStoredRow() {
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  s.clinicName = QStringLiteral("Lotus Dental");
  s.clinicCity = QStringLiteral("Tehran");
  s.clinicCountry = QStringLiteral("IR");
  s.clinicMobile = QStringLiteral("09121234567");
  s.clinicPhone = QStringLiteral("021 4400 1200");
  s.clinicAddress = QStringLiteral("1 Enghelab Street");
  s.operatories = {QStringLiteral("Op 1")};
  s.workingDays = {6, 7, 1, 2, 3};
  s.overdueBalanceDays = 60;
  s.currencySymbol = QStringLiteral("$");
  return s;
}

// Holds what a card's scope points to, so cards made in a test, as locals, go before it. The
// editor is declared after the repository and is destroyed before it.
struct CardFixture : ::testing::Test {
  InMemorySettingsRepository repo;
  SettingsServices services;
  std::unique_ptr<ClinicSettingsEditor> editor;
  SettingsEditGuard guard;
  bool mayChange = true;

  void SetUp() override {
    applyLook(nullptr, false, false);
    repo.row = cardStoredRow();
    // Reads the fixture's flag at each call, so a test can take the right away while a card is
    // open.
    services.mayChangeClinicSettings = [this] { return mayChange; };
    services.canSeeSurface = [](const QString&) { return true; };
    editor = std::make_unique<ClinicSettingsEditor>(QStringLiteral("c1"), repo, QStringList{});
    runTask(editor->start());
  }
  // Points to the editor held at this moment. A test that replaces the editor has to ask for a new
  // scope and build a new card.
  SettingsScope scope(bool fa = false) {
    return SettingsScope{&lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                    : QLocale(QLocale::English, QLocale::UnitedStates)),
                         editor.get(), &guard, &services};
  }
  // One key gives a card of a single setting, several keys a group with one draft and a Save
  // button.
  std::unique_ptr<GeneratedSettingCard> card(const QStringList& keys) {
    QList<SettingSpec> specs;
    for (const QString& k : keys) specs << SettingsSchema::byKey(k);
    return std::make_unique<GeneratedSettingCard>(specs, scope());
  }
};

// The alert kinds wrap onto rows at their full names, in both languages.
TEST_F(CardFixture, MutedAlertKindChipsWrapAtTheirFullNames) {
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  host.resize(560, 360);
  host.show();
  // Declared after the host so that it is destroyed first. addWidget() makes the host its parent,
  // and a host that went first would delete the card, leaving the unique_ptr to delete it again.
  std::unique_ptr<GeneratedSettingCard> shown;
  const auto build = [&](bool fa) {
    shown = std::make_unique<GeneratedSettingCard>(
        QList<SettingSpec>{SettingsSchema::byKey(QStringLiteral("mutedAlertKinds"))}, scope(fa));
    column->addWidget(shown.get());
    QApplication::processEvents();
  };
  for (bool fa : {false, true}) {
    applyLook(&host, fa, false);
    build(fa);
    QList<QPushButton*> chips;
    for (QPushButton* b : shown->findChildren<QPushButton*>())
      if (b->objectName().startsWith(u"setting:mutedAlertKinds:")) chips << b;
    // Each choice of the schema has to have its chip, so no kind drops out unseen.
    ASSERT_EQ(chips.size(), SettingsSchema::byKey(QStringLiteral("mutedAlertKinds")).choices.size());
    QSet<int> rows;
    for (QPushButton* chip : chips) {
      // At its size hint or wider a chip has room for its whole label. Distinct y positions then
      // count the rows.
      EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
      EXPECT_TRUE(chip->rect().translated(chip->mapTo(&host, QPoint())).intersects(host.rect()));
      rows.insert(chip->y());
    }
    EXPECT_GT(rows.size(), 1) << "more kinds than one row holds";
  }
  shootEveryLook(QStringLiteral("settings"), QStringLiteral("muted_alert_kinds"), &host, [&](bool fa, bool dark) {
    applyLook(&host, fa, dark);
    build(fa);
  });
}

// The bounds are 1 to 365. 400 stays in the field with its message, the flush answers false and 60
// stays stored.
TEST_F(CardFixture, ATypedNumberOutOfBoundsStaysTypedAndOneWithinIsSavedWhenFlushed) {
  auto c = card({QStringLiteral("overdueBalanceDays")});
  TextEditingController* typed = c->controller(QStringLiteral("overdueBalanceDays"));
  EXPECT_EQ(typed->text(), u"60");
  EXPECT_FALSE(c->pending());
  typed->setText(QStringLiteral("400"));
  EXPECT_TRUE(c->pending());
  // The test never adds the card to the guard; the card has done that itself through its scope.
  EXPECT_TRUE(guard.pending());
  EXPECT_EQ(c->field(QStringLiteral("overdueBalanceDays"))->textField()->shownError(), u"Type a number from 1 to 365.");
  EXPECT_FALSE(runTask(guard.flush()));
  EXPECT_EQ(repo.row->overdueBalanceDays, 60);
  // Persian digits are read as a number, so ۹۰ is stored as 90.
  typed->setText(QStringLiteral("۹۰"));
  EXPECT_TRUE(runTask(guard.flush()));
  EXPECT_EQ(repo.row->overdueBalanceDays, 90);
  EXPECT_FALSE(c->pending());
}

TEST_F(CardFixture, TextTypedBackToTheStoredValueIsNotPendingAndArrivalsKeepTheTyping) {
  auto c = card({QStringLiteral("doctorName")});
  TextEditingController* typed = c->controller(QStringLiteral("doctorName"));
  typed->setText(QStringLiteral("Dr Sina"));
  EXPECT_TRUE(c->pending());
  // The stored row has no doctor's name, so an empty field holds nothing to save.
  typed->setText(QString());
  EXPECT_FALSE(c->pending()) << "typed back to what is stored";
  typed->setText(QStringLiteral("Dr Nika"));
  ClinicSettings other = *repo.row;
  other.doctorName = QStringLiteral("Dr Arash");
  // The typing stays pending over the arrival, and the flush then writes it over the name that
  // arrived: the last one saved wins.
  repo.arrive(other);
  EXPECT_EQ(typed->text(), u"Dr Nika") << "another device's change does not overwrite the typing";
  EXPECT_TRUE(runTask(c->flush()));
  EXPECT_EQ(repo.row->doctorName, u"Dr Nika");
}

// Every free text field, one line or several, lays its text out in the
// text's own direction on either screen: a Latin address on a Persian screen
// keeps its number before the street, as it was typed, and so does a text
// stored before the card opened.
TEST_F(CardFixture, EveryFreeTextKeepsTheOrderOfItsOwnScript) {
  const QString latin = QStringLiteral("12 Vali-e Asr Street, Tehran");
  const QString persian = QStringLiteral("خیابان ولیعصر، پلاک ۱۲");
  // The painted runs left to right, joined: the typed text itself for a left-to-right one.
  const auto paintedLeftToRight = [](QWidget* editor) {
    // Reads what is painted, not what the field holds, as the held text is the same in either
    // direction. Laid out right to left, this address would have its 12 to the right of the
    // street. Spaces are dropped here and in the expected text, so it does not matter how runs are
    // split around them.
    QList<PaintedRun> runs = paintedRuns(editor);
    std::sort(runs.begin(), runs.end(), [](const PaintedRun& a, const PaintedRun& b) { return a.at.x() < b.at.x(); });
    QString out;
    for (const PaintedRun& r : runs) out += r.text;
    return out.remove(u' ');
  };
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  host.resize(640, 300);
  host.show();
  int texts = 0;
  for (const SettingSpec& spec : SettingsSchema::generated()) {
    if (spec.kind != SettingKind::text && spec.kind != SettingKind::multilineText) continue;
    // Numbers and an address of the net read left to right; a currency is a symbol.
    if (spec.key == u"clinicPhone" || spec.key == u"clinicMobile" || spec.key == u"emailReplyTo" ||
        spec.key == u"currencySymbol")
      continue;
    ++texts;
    // A text can get into a field in two ways: typed into an open card, or already stored when the
    // card opens. Each field goes through both.
    for (bool storedFirst : {false, true}) {
      SCOPED_TRACE(spec.key.toStdString() + (storedFirst ? " stored" : " typed"));
      applyLook(&host, true, false);
      if (storedFirst) {
        ClinicSettings row = SettingsSchema::put(*repo.row, spec.key, latin);
        repo.row = row;
        // A fresh editor reads the row just changed. The card of the pass before is gone by now,
        // so no card still points to the old editor.
        editor = std::make_unique<ClinicSettingsEditor>(QStringLiteral("c1"), repo, QStringList{});
        runTask(editor->start());
      }
      // A local of the loop body, so it goes before the host that is its parent and leaves the
      // layout empty for the next field.
      auto shown = std::make_unique<GeneratedSettingCard>(QList<SettingSpec>{spec}, scope(true));
      column->addWidget(shown.get());
      shown->show();
      QApplication::processEvents();
      TextEditingController* typed = shown->controller(spec.key);
      ASSERT_TRUE(typed);
      if (!storedFirst) typed->setText(latin);
      ASSERT_EQ(typed->text(), latin);
      QWidget* box = shown->field(spec.key)->textField()->editor();
      QApplication::processEvents();
      EXPECT_EQ(box->layoutDirection(), Qt::LeftToRight);
      EXPECT_EQ(paintedLeftToRight(box), QString(latin).remove(u' '));
      typed->setText(persian);
      QApplication::processEvents();
      EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
      if (spec.key == u"clinicAddress" && storedFirst) {
        typed->setText(latin);
        shootEveryLook(QStringLiteral("settings"), QStringLiteral("latin_address"), &host,
                       [&](bool fa, bool dark) { applyLook(&host, fa, dark); });
      }
    }
  }
  // Keeps the loop from passing on nothing should the filter above leave too few fields.
  EXPECT_GE(texts, 5) << "the clinic's name, address, city, the doctor's name and the e-mail texts";
}

// The typed name is trimmed before it is compared. Blanks alone are nothing to save; " Op 1 " is
// pending but equals the listed Op 1, so the flush answers false and the list stays; Surgery is
// added at the end and the field is emptied.
TEST_F(CardFixture, AChairTypedButNotAddedIsSavedOnLeavingUnlessItIsAlreadyListed) {
  auto c = card({QStringLiteral("operatories")});
  TextEditingController* typed = c->controller(QStringLiteral("operatories"));
  typed->setText(QStringLiteral("   "));
  EXPECT_FALSE(c->pending());
  typed->setText(QStringLiteral(" Op 1 "));
  EXPECT_TRUE(c->pending());
  EXPECT_FALSE(runTask(c->flush())) << "a duplicate is not added";
  EXPECT_EQ(repo.row->operatories, QStringList{QStringLiteral("Op 1")});
  typed->setText(QStringLiteral("Surgery"));
  EXPECT_TRUE(runTask(c->flush()));
  EXPECT_EQ(repo.row->operatories, (QStringList{QStringLiteral("Op 1"), QStringLiteral("Surgery")}));
  EXPECT_TRUE(typed->text().isEmpty());
}

// With four keys the card is a group: choices go into a draft, and saveGroup() is what writes it.
// Leaving does not: the guard's flush answers false while the draft differs.
TEST_F(CardFixture, AGroupKeepsItsDraftUntilSaveAndShowsTheHoursProblemUnderIt) {
  auto c = card({QStringLiteral("dayStartHour"), QStringLiteral("dayEndHour"), QStringLiteral("breakStartHour"),
                 QStringLiteral("breakEndHour")});
  c->resize(720, 400);
  c->show();
  QComboBox* closes = c->field(QStringLiteral("dayEndHour"))->hourBox();
  // Setting the index does not emit activated, so it is emitted here to act as a person's choice.
  // The hour has to be in the list, as findData() gives -1 for one that is not.
  const auto choose = [](QComboBox* box, qint64 hour) {
    const int index = box->findData(hour);
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
  };
  // 7 is before the opening at 8, which saveGroup() below answers with the message instead of a
  // write.
  choose(closes, 7);
  EXPECT_TRUE(c->pending());
  EXPECT_TRUE(c->saveButton()->isVisible());
  EXPECT_FALSE(runTask(guard.flush())) << "a group saves only on its own Save";
  runTask(c->saveGroup());
  EXPECT_EQ(c->hoursError(), u"Closing time has to be after opening time.");
  EXPECT_EQ(repo.row->dayEndHour, 19);
  choose(closes, 19);
  EXPECT_TRUE(c->hoursError().isEmpty()) << "changing an hour clears the message";
  EXPECT_FALSE(c->pending()) << "the draft equals the stored hours";
  // Back at the stored hours the button stays but cannot be pressed. After a save has gone through
  // it is hidden, as the end of the test shows.
  EXPECT_TRUE(c->saveButton()->isVisible());
  EXPECT_FALSE(c->saveButton()->isEnabled());
  // The three hours are saved together. One at a time, a break from 13 without its end would be an
  // incomplete one.
  choose(closes, 17);
  choose(c->field(QStringLiteral("breakStartHour"))->hourBox(), 13);
  choose(c->field(QStringLiteral("breakEndHour"))->hourBox(), 14);
  runTask(c->saveGroup());
  EXPECT_EQ((std::tuple{repo.row->dayEndHour, repo.row->breakStartHour, repo.row->breakEndHour}),
            (std::tuple{17, 13, 14}));
  EXPECT_FALSE(c->pending());
  EXPECT_FALSE(c->saveButton()->isVisible());
}

TEST_F(CardFixture, APresetCurrencySavesAtOnceAndCardsTurnReadOnlyWithoutTheRight) {
  auto c = card({QStringLiteral("currencySymbol")});
  // A card of one setting needs no Save: setting the text to a preset starts the write, and the
  // test waits for it to reach the row.
  c->controller(QStringLiteral("currencySymbol"))->setText(QStringLiteral("€"));
  ASSERT_TRUE(settingsCardWait([&] { return repo.row->currencySymbol == u"€"; }));
  auto days = card({QStringLiteral("workingDays")});
  SettingField* field = days->field(QStringLiteral("workingDays"));
  ASSERT_EQ(field->chips().size(), 7);
  EXPECT_EQ(field->chips().first()->property("option").toString(), u"7") << "Sunday first in English";
  // Takes Sunday, stored as 7, out of 6, 7, 1, 2, 3. What is stored comes back in rising order: 1,
  // 2, 3, 6.
  QTest::mouseClick(field->chips().first(), Qt::LeftButton);
  ASSERT_TRUE(settingsCardWait([&] { return !repo.row->workingDays.contains(7); }));
  EXPECT_EQ(repo.row->workingDays, (QList<int>{1, 2, 3, 6}));
  mayChange = false;
  // Changing the flag tells no one, so the signal is emitted to make the card ask again.
  Q_EMIT editor->changed();
  EXPECT_FALSE(field->chips().first()->isEnabled());
}

// A chip that shows data paints it as written: the "&" of a category's name
// is not taken as the mark of a shortcut key ("Surgery _extraction").
TEST_F(CardFixture, ChipsPaintAnAmpersandAsWritten) {
  SettingFieldOptions o;
  o.texts = scope().texts;
  o.value = QVariantList{};
  SettingField field(SettingsSchema::byKey(QStringLiteral("focusCategories")), o);
  field.resize(900, 300);
  field.show();
  QStringList painted;
  // QPushButton::text() keeps the "&" whether it is drawn or not, so only the painted text can
  // show the difference.
  for (QPushButton* chip : field.chips()) painted << test::paintedTexts(chip);
  for (const char* name : {"Surgery & extraction", "Crowns & fixed prostho"})
    EXPECT_TRUE(painted.contains(QString::fromUtf8(name))) << name << " in " << painted.join(u'|').toStdString();
}

TEST_F(CardFixture, HourListsWeekdayOrderAndRevealedEntries) {
  // A field can stand without a card or an editor: here it gets only its spec, the texts and a
  // value.
  const auto hourField = [this](const QVariant& value) {
    SettingFieldOptions o;
    o.texts = scope().texts;
    o.value = value;
    return std::make_unique<SettingField>(SettingsSchema::byKey(QStringLiteral("dayEndHour")), o);
  };
  auto stored0 = hourField(qint64(0));
  // 01:00 to 24:00 are 24 entries. The stored 0 lies outside them and is added at the top, so the
  // box shows what is stored instead of another hour.
  EXPECT_EQ(stored0->hourBox()->count(), 25) << "01:00 to 24:00, and the stored 00:00";
  EXPECT_EQ(stored0->hourBox()->itemText(0), u"00:00");
  EXPECT_EQ(stored0->hourBox()->currentIndex(), 0);
  auto notANumber = hourField(QStringLiteral("x"));
  EXPECT_EQ(notANumber->hourBox()->currentText(), u"01:00") << "the minimum";

  SettingFieldOptions days;
  days.texts = scope(true).texts;
  days.value = QVariantList{};
  SettingField persian(SettingsSchema::byKey(QStringLiteral("workingDays")), days);
  QStringList order;
  for (QPushButton* chip : persian.chips()) {
    order << chip->property("option").toString();
    EXPECT_TRUE(chip->isChecked()) << "no days stored reads as every day";
  }
  // The option numbers stay the same in both languages, 6 for Saturday and 7 for Sunday; only the
  // order of the chips changes, and the Persian week begins on Saturday.
  EXPECT_EQ(order, (QStringList{"6", "7", "1", "2", "3", "4", "5"}));

  SettingsPageView shown(SettingsPageId::hoursChairs, scope(), {}, true, QStringLiteral("card:operatories"));
  EXPECT_EQ(shown.highlighted(), u"card:operatories");
  // With no surface visible the entry is left off the page, so there is no card to outline or to
  // find.
  services.canSeeSurface = [](const QString&) { return false; };
  SettingsPageView hidden(SettingsPageId::hoursChairs, scope(), {}, true, QStringLiteral("appointmentTypes"));
  EXPECT_FALSE(hidden.highlighted().has_value()) << "an entry that is not shown is not outlined";
  EXPECT_FALSE(hidden.card(QStringLiteral("appointmentTypes")));
}

// A chosen chip stands out from the ones not chosen in every look: in the
// dark look nothing an unchosen chip draws (its outline, its label) is
// brighter than a chosen chip's fill, so the chosen days never read as the
// dimmer ones. Pictured in both languages and looks.
TEST_F(CardFixture, ChosenChipsStandOutFromTheOthersInTheDarkLook) {
  // Brightness from 0 for black to 1 for white. Each channel is made linear before it is weighted,
  // because the stored channel values do not rise evenly with light.
  const auto luminance = [](QRgb c) {
    const auto lin = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
  };
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : " light"));
      QWidget host;
      applyLook(&host, fa, dark);
      auto* layout = new QVBoxLayout(&host);
      SettingFieldOptions days;
      days.texts = scope(fa).texts;
      // Three days on and four off give the loop below both a chosen and an unchosen chip; it
      // keeps the last of each.
      days.value = QVariantList{6, 7, 1};
      auto* field = new SettingField(SettingsSchema::byKey(QStringLiteral("workingDays")), days, &host);
      layout->addWidget(field);
      host.resize(560, 120);
      host.show();
      settleEvents();
      QPushButton* chosen = nullptr;
      QPushButton* other = nullptr;
      for (QPushButton* chip : field->chips()) (chip->isChecked() ? chosen : other) = chip;
      ASSERT_TRUE(chosen && other);
      const QImage on = chosen->grab().toImage();
      const QImage off = other->grab().toImage();
      // The fill, in the padding before the label.
      const double fill = luminance(on.pixel(on.width() / 2, 3));
      // Takes the brightest pixel anywhere in the unchosen chip, so its outline and label count as
      // well as its fill.
      double brightestOff = 0;
      for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x) brightestOff = std::max(brightestOff, luminance(off.pixel(x, y)));
      // Checked for the dark look only; the light look is just pictured.
      if (dark) EXPECT_GT(fill, brightestOff) << "an unchosen chip draws brighter than a chosen one";
      savePicture(
          host.grab(),
          testBuildDir() +
              QStringLiteral("/shots/settings/day_chips_%1%2.png").arg(fa ? u"fa" : u"en", dark ? u"_dark" : u""));
    }
  applyLook(nullptr, false, false);
}

// The alert kinds a clinic may silence are named as the notification
// switches name them, in both languages, never by their stored codes.
TEST(SettingFieldOptions, MutedAlertKindsAreNamedAsTheNotificationSwitchesNameThem) {
  const SettingSpec& muted = SettingsSchema::byKey(QStringLiteral("mutedAlertKinds"));
  ASSERT_FALSE(muted.choices.isEmpty());
  for (bool fa : {false, true}) {
    const AppLocalizations& t = lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                          : QLocale(QLocale::English, QLocale::UnitedStates));
    for (const QString& code : muted.choices) {
      const auto kind = tryFromCode<AlertKind>(code);
      ASSERT_TRUE(kind) << code.toStdString();
      EXPECT_EQ(settingOptionLabel(t, muted, code), alertKindName(t, *kind)) << code.toStdString();
      // Two names that both fell back to the code would be equal, so the code itself is ruled out
      // too.
      EXPECT_NE(settingOptionLabel(t, muted, code), code);
    }
  }
  EXPECT_EQ(settingOptionLabel(lookupAppLocalizations(QLocale(QLocale::English, QLocale::UnitedStates)), muted,
                               QStringLiteral("low_stock")),
            u"Low stock");
}

// No value means no problem. An empty text is no number; 0 for the days and -5 for the goal are
// numbers outside the bounds, and the message names those in the digits of the language. Spaces
// between digits are accepted.
TEST(SettingFieldNumbers, ProblemsOfTypedWholeNumbers) {
  const AppLocalizations& en = lookupAppLocalizations(QLocale(QLocale::English, QLocale::UnitedStates));
  const AppLocalizations& fa = lookupAppLocalizations(QLocale(QLocale::Persian, QLocale::Iran));
  const SettingSpec& days = SettingsSchema::byKey(QStringLiteral("overdueBalanceDays"));
  const SettingSpec& goal = SettingsSchema::byKey(QStringLiteral("dailyProductionGoal"));
  EXPECT_EQ(settingNumberProblem(en, days, QString()), u"Type a whole number.");
  EXPECT_EQ(settingNumberProblem(en, days, QStringLiteral("0")), u"Type a number from 1 to 365.");
  EXPECT_EQ(settingNumberProblem(fa, days, QStringLiteral("0")), u"عددی از ۱ تا ۳۶۵ بنویسید.");
  EXPECT_EQ(settingNumberProblem(en, days, QStringLiteral("1 0")), std::nullopt);
  EXPECT_EQ(settingNumberProblem(en, goal, QStringLiteral("1 000")), std::nullopt);
  EXPECT_EQ(settingNumberProblem(en, goal, QStringLiteral("-5")), u"Type a number from 0 to 1,000,000,000,000.");
}

// isHidden() is used because the dialog is never shown: isVisible() would be false for each row
// whatever its own state.
TEST(TimezonePicker, SearchesNamesAndOffersThisDeviceFirst) {
  const QStringList known{QStringLiteral("Asia/Tehran"), QStringLiteral("America/New_York"),
                          QStringLiteral("Europe/Berlin")};
  TimezonePickerDialog dialog(QString(), known, QStringLiteral("Europe/Berlin"), false);
  EXPECT_FALSE(dialog.deviceRow()->isHidden());
  // Case is ignored and a space finds the underscore in New_York; the blank after Tehran further
  // down is dropped.
  dialog.searchField()->controller()->setText(QStringLiteral("new york"));
  EXPECT_EQ(dialog.matches(), QStringList{QStringLiteral("America/New_York")});
  EXPECT_TRUE(dialog.deviceRow()->isHidden()) << "the device's zone is not among the matches";
  dialog.searchField()->controller()->setText(QStringLiteral("Tehran "));
  EXPECT_EQ(dialog.matches(), QStringList{QStringLiteral("Asia/Tehran")});
  dialog.searchField()->controller()->setText(QStringLiteral("Mars"));
  EXPECT_TRUE(dialog.matches().isEmpty());
  EXPECT_FALSE(dialog.noMatch()->isHidden());
  // The device's row is not offered for the zone already in use, nor, as the next dialog shows,
  // when the device's zone is empty.
  TimezonePickerDialog same(QStringLiteral("Europe/Berlin"), known, QStringLiteral("Europe/Berlin"), false);
  EXPECT_TRUE(same.deviceRow()->isHidden()) << "already the clinic's zone";
  TimezonePickerDialog unknown(QString(), known, QString(), false);
  EXPECT_TRUE(unknown.deviceRow()->isHidden());
  unknown.choose(QStringLiteral("Asia/Tehran"));
  EXPECT_EQ(unknown.picked(), u"Asia/Tehran");
}

// The device's row reads in the theme's ink on the dialog's surface in every
// look, in the app's style.
TEST(TimezonePicker, ThisDevicesRowStandsOutInEveryLook) {
  const QStringList known{QStringLiteral("Asia/Tehran"), QStringLiteral("Europe/Berlin")};
  // The clinic's zone differs from the device's, as the row would be hidden otherwise.
  TimezonePickerDialog dialog(QStringLiteral("Asia/Tehran"), known, QStringLiteral("Europe/Berlin"), false);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : " light"));
      applyLook(&dialog, fa, dark);
      // Read after the look is applied, since the picture is compared with the surface colour of
      // that look.
      const OrvaneColors c = OrvaneThemeX::mc(&dialog);
      QApplication::processEvents();
      ASSERT_TRUE(dialog.deviceRow()->isVisible());
      const QPixmap picture = dialog.grab();
      QDir().mkpath(testBuildDir() + QStringLiteral("/shots/settings"));
      savePicture(picture, testBuildDir() + QStringLiteral("/shots/settings/timezone_picker_%1%2.png")
                                                .arg(fa ? u"fa" : u"en", dark ? u"_dark" : u""));
      const QImage shot = picture.toImage();
      EXPECT_GE(strongestContrast(shot, dialog.deviceRow()->geometry(), c.surface), 128)
          << "the row's text is faint on the dialog";
      // Enter in the search picks no zone: the row is no default button.
      QTest::keyClick(dialog.searchField()->findChild<QLineEdit*>(), Qt::Key_Return);
      // The dialog is used again for the next look, so Enter must neither pick a zone nor close
      // it.
      EXPECT_FALSE(dialog.picked());
      EXPECT_TRUE(dialog.isVisible());
    }
  qApp->setStyleSheet(QString());
  applyLook(nullptr, false, false);
}

// Puts a shell on the same repository. SetUp() has to call the one it overrides, since the test
// framework calls only the overriding one, and without it there would be no stored row and no
// rights to ask for.
struct ShellFixture : CardFixture {
  ClinicSession session;
  void SetUp() override {
    CardFixture::SetUp();
    session.clinicId = QStringLiteral("c1");
    services.session = &session;
    services.repository = &repo;
  }
  // The size decides the layout: 1280 wide gives the list beside the page, 500 does not. The shell
  // has an editor of its own, so its load is waited for even though the fixture's has started.
  std::unique_ptr<SettingsShell> shell(std::optional<SettingsPageId> page, QSize size) {
    auto s = std::make_unique<SettingsShell>(services, page, std::nullopt);
    s->resize(size);
    s->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(s.get()));
    settingsCardWait([&] { return s->editor()->loaded(); });
    return s;
  }
};

TEST_F(ShellFixture, LeavingSavesWhatCanBeSavedAndAsksOnlyForTheRest) {
  auto s = shell(SettingsPageId::moneyAlerts, {500, 800});
  ASSERT_TRUE(s->pageView());
  auto* c = qobject_cast<GeneratedSettingCard*>(s->pageView()->card(QStringLiteral("card:overdueBalanceDays")));
  ASSERT_TRUE(c);
  c->controller(QStringLiteral("overdueBalanceDays"))->setText(QStringLiteral("45"));
  // 45 lies within 1 to 365, so it can be saved and no question opens.
  EXPECT_TRUE(runTask(s->confirmLeaving())) << "saved on the way out, nothing asked";
  EXPECT_EQ(repo.row->overdueBalanceDays, 45);
  EXPECT_FALSE(s->leaveQuestion());

  c->controller(QStringLiteral("overdueBalanceDays"))->setText(QStringLiteral("0"));
  EXPECT_TRUE(s->guard()->pending());
  // The order matters: keeping on editing leaves the 0 typed and pending, so the second round is
  // asked again.
  for (const char* answer : {"settings:keepEditing", "settings:leaveWithoutSaving"}) {
    // The task is held and not run to its end here, because it waits for the answer the click
    // below gives.
    auto asked = s->confirmLeaving();
    ASSERT_TRUE(settingsCardWait([&] { return s->leaveQuestion() && s->leaveQuestion()->isVisible(); }));
    auto* button = s->leaveQuestion()->findChild<OrvaneButton*>(QString::fromLatin1(answer));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(asked)), QByteArray(answer) == "settings:leaveWithoutSaving") << answer;
  }
  EXPECT_EQ(repo.row->overdueBalanceDays, 45);
}

TEST_F(ShellFixture, WideWindowsShowListAndPageAndRememberThePageOpenedThere) {
  auto s = shell(std::nullopt, {1280, 860});
  ASSERT_TRUE(s->wide());
  ASSERT_TRUE(s->home());
  ASSERT_TRUE(s->pageView());
  EXPECT_EQ(s->pageView()->page(), SettingsPageId::languageDisplay) << "nothing remembered: the first page";
  s->open(SettingsPageId::hoursChairs);
  ASSERT_TRUE(settingsCardWait([&] { return s->pageView() && s->pageView()->page() == SettingsPageId::hoursChairs; }));
  EXPECT_TRUE(s->home()->row(SettingsPageId::hoursChairs)->selected());
  // Days 6, 7, 1, 2, 3 read from Sunday: 7, 1, 2, 3 run on and become Sun–Wed, and 6 stands alone
  // as Sat.
  EXPECT_EQ(s->home()->row(SettingsPageId::hoursChairs)->subtitle(), u"Sun–Wed, Sat · 08:00–19:00 · 1 chair");
  // Taken away while the shell is open; the list is looked at once the next page has opened.
  mayChange = false;
  s->open(SettingsPageId::dataPrivacy);
  ASSERT_TRUE(settingsCardWait([&] { return s->pageView()->page() == SettingsPageId::dataPrivacy; }));
  EXPECT_FALSE(s->home()->row(SettingsPageId::hoursChairs)) << "no clinic page without the right";
  EXPECT_TRUE(s->home()->findChild<QWidget*>(QStringLiteral("settings:clinicNote")));
}

// A page picked near the top of a list taller than the window opens beside
// it, and the list stays where it was.
TEST_F(ShellFixture, PickingAPageKeepsTheListWhereItWas) {
  // Wide enough for the list beside the page, but low enough that the list has to scroll.
  auto s = shell(std::nullopt, {1280, 420});
  ASSERT_TRUE(s->wide());
  SettingsHome* home = s->home();
  auto* scroll = home->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  QApplication::processEvents();
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the list is taller than the window";
  ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
  // The second row that opens beside the list (not on a screen of its own).
  SettingsRow* second = nullptr;
  int shown = 0;
  // ++shown comes last in the condition, so only pages that have a row and open beside the list
  // are counted.
  for (SettingsPageId page : visibleSettingsPages(s->access()))
    if (!settingsPageOwnRoute(page) && home->row(page) && ++shown == 2) second = home->row(page);
  ASSERT_TRUE(second);
  // The row is looked up again by name, so the check also holds if picking a page puts new row
  // widgets in place of the old.
  const QString name = second->objectName();
  QTest::mouseClick(second, Qt::LeftButton);
  ASSERT_TRUE(settingsCardWait([&] {
    SettingsRow* r = home->findChild<SettingsRow*>(name);
    return r && r->selected();
  }));
  QApplication::processEvents();
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(ShellFixture, SearchFindsPagesAndEntriesAndNoMatchSaysSo) {
  auto s = shell(std::nullopt, {500, 800});
  ASSERT_FALSE(s->wide());
  SettingsHome* home = s->home();
  home->query()->setText(QStringLiteral("chairs"));
  ASSERT_FALSE(home->rows().isEmpty());
  EXPECT_EQ(home->rows().first()->text(), u"Hours & chairs");
  EXPECT_EQ(home->rows().first()->subtitle(), u"Clinic › Hours & chairs");
  home->query()->setText(QStringLiteral("zebra"));
  EXPECT_TRUE(home->rows().isEmpty());
  EXPECT_EQ(home->noMatchText(), u"No settings match “zebra”.");
  home->query()->setText(QString());
  EXPECT_GE(home->rows().size(), 10);
}

TEST_F(ShellFixture, ScreensInBothLanguagesAndLooks) {
  const QString dir = testBuildDir() + QStringLiteral("/shots/settings");
  QDir().mkpath(dir);
  // Three screens in two looks and two languages make twelve pictures.
  const struct {
    const char* name;
    QSize size;
    std::optional<SettingsPageId> page;
  } screens[] = {{"wide_hours", {1280, 900}, SettingsPageId::hoursChairs},
                 {"narrow_list", {460, 900}, std::nullopt},
                 {"narrow_profile", {460, 1100}, SettingsPageId::clinicProfile}};
  for (const auto& screen : screens)
    for (bool dark : {false, true})
      for (bool fa : {false, true}) {
        applyLook(nullptr, fa, dark);
        // The look comes first, so the shell is built under it; the reading direction is set on
        // the shell itself.
        auto s = shell(screen.page, screen.size);
        s->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
        settleEvents();
        expectLookShows(s.get(), fa, fa ? QStringList{QStringLiteral("مطب")} : QStringList{QStringLiteral("Clinic")});
        ASSERT_TRUE(savePicture(s->grab(), dir + QStringLiteral("/%1_%2%3.png")
                                                     .arg(QString::fromLatin1(screen.name),
                                                          fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                          dark ? QStringLiteral("_dark") : QString())));
      }
  applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv::test
