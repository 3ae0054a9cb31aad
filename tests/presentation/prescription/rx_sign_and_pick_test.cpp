// The sign dialog, the signing rules, the drug picker with its detail
// dialog, and the photo widgets, driven by events.

#include "core/settings/preferences.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/rx_sig.h"
#include "domain/prescriptions/rx_strength.h"
#include "presentation/features/prescription/rx_auto_direction_field.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/prescription/rx_photo_widgets.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "presentation/features/prescription/rx_sign_dialog.h"
#include "presentation/features/prescription/rx_signing.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTest>

namespace qiv::test {
namespace {

// Preferences kept in memory, as the device's store keeps them.
class PickPrefs : public Preferences {
 public:
  // A missing key gives no value rather than an invalid QVariant, so a reader can tell "not
  // stored" from something stored. The closing test leans on this difference when it checks that
  // no usage key exists.
  std::optional<QVariant> value(const QString& key) const override {
    if (!values.contains(key)) return std::nullopt;
    return values.value(key);
  }
  bool setValue(const QString& key, const QVariant& v) override {
    values.insert(key, v);
    return true;
  }
  // QMap::remove returns how many entries went, so the answer is true only when the key was there.
  // Removing an absent key is harmless and gives false.
  bool remove(const QString& key) override { return values.remove(key) > 0; }
  // Kept in memory for one object's lifetime, so each test that makes its own PickPrefs starts
  // with no stored counts and leaves nothing for the next.
  QMap<QString, QVariant> values;
};

RxSafetyReport allergyReport() {
  RxSafetyReport r;
  // One allergy is enough to turn the dialog into its warning form. The values are filled by
  // position, so a change in the order of the entry's fields must be followed here.
  r.allergies.append(
      {QStringLiteral("Amoxicillin"), QStringLiteral("penicillin"), QStringLiteral("Penicillin"), false, {}});
  return r;
}

TEST(RxSignDialogTest, WhatMustBeAcknowledgedBeforeSigning) {
  applyLook(nullptr, false, false);
  struct Case {
    const char* name;
    RxSafetyReport report;
    bool recordsRead;
    bool needsAck;
    const char* title;
    const char* confirm;
  };
  // The middle row is the subtle one: its report is empty, yet it expects the same warning as a
  // real allergy, because records that were not read cannot rule anything out. Only an empty
  // report together with read records gives the plain "Sign".
  const Case cases[] = {
      {"nothing found, all read", {}, true, false, "Sign this prescription?", "Sign"},
      {"nothing found, records unread", {}, false, true, "Sign despite a warning?", "Sign anyway"},
      {"an allergy", allergyReport(), true, true, "Sign despite a warning?", "Sign anyway"},
  };
  for (const Case& c : cases) {
    // The prescriber is passed with blanks around it on purpose. The decision is later expected to
    // hold "Dr Rahimi", so the dialog has to trim the name it was given.
    RxSignDialog dialog({{Medication{.name = QStringLiteral("Amoxicillin")}},
                         QStringLiteral("Sara"),
                         c.report,
                         c.recordsRead,
                         QStringLiteral(" Dr Rahimi "),
                         false,
                         {}});
    EXPECT_EQ(dialog.needsAcknowledgement(), c.needsAck) << c.name;
    EXPECT_EQ(dialog.titleText(), QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(dialog.confirmButton()->text(), QString::fromUtf8(c.confirm)) << c.name;
    // The box exists only when an acknowledgement is needed. Code that reaches for it in the plain
    // case gets null, which is why the box is touched only inside the branch below.
    EXPECT_EQ(dialog.acknowledgeBox() != nullptr, c.needsAck) << c.name;
    EXPECT_EQ(dialog.confirmButton()->isEnabled(), !c.needsAck) << c.name;
    if (c.needsAck) {
      EXPECT_FALSE(dialog.cards()->cards().isEmpty()) << c.name;
      dialog.reasonText()->setText(QStringLiteral("  short course  "));
      // This click lands on a disabled button and must leave no decision. The reason is already
      // typed at this point, so it shows that giving a reason does not stand in for ticking the
      // box.
      QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
      EXPECT_FALSE(dialog.decision()) << c.name;
      dialog.acknowledgeBox()->setChecked(true);
      // Fatal on purpose: were the button still disabled, the click after the branch would do
      // nothing and the later failure would hide the real cause.
      ASSERT_TRUE(dialog.confirmButton()->isEnabled()) << c.name;
    } else {
      // With no warning there is nothing to give a reason for. Text put in the controller anyway
      // must be dropped, so the decision's reason is expected to be empty.
      dialog.reasonText()->setText(QStringLiteral("never asked"));
    }
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    // The decision is an optional that is dereferenced just below, so the test has to stop here
    // when signing gave none.
    ASSERT_TRUE(dialog.decision()) << c.name;
    EXPECT_EQ(dialog.decision()->prescriber, QStringLiteral("Dr Rahimi")) << c.name;
    // The typed "  short course  " comes back as "short course". In the other case QString
    // equality treats null and empty alike, so this accepts either form of "no reason".
    EXPECT_EQ(dialog.decision()->reason, c.needsAck ? QStringLiteral("short course") : QString()) << c.name;
  }
}

TEST(RxSignDialogTest, AnEditablePrescriberClearedToBlanksStopsSigning) {
  applyLook(nullptr, false, false);
  // The true after "Dr A" makes the prescriber editable. The second dialog in this test passes
  // false in the same place and gets no field.
  RxSignDialog dialog(
      {{Medication{.name = QStringLiteral("Ibuprofen")}}, QString(), {}, true, QStringLiteral("Dr A"), true, {}});
  ASSERT_TRUE(dialog.prescriberField());
  // Three blanks rather than an empty text: the check has to look at the trimmed name, or a
  // prescription could be signed by nobody visible.
  dialog.prescriberText()->setText(QStringLiteral("   "));
  EXPECT_FALSE(dialog.confirmButton()->isEnabled());
  EXPECT_EQ(dialog.prescriberField()->shownError(), QStringLiteral("Enter the prescriber's name to sign."));
  // Typing a real name must enable the button again by itself, with no other step, so the check
  // runs on each text change made here and not just once at opening.
  dialog.prescriberText()->setText(QStringLiteral("Dr Typed"));
  EXPECT_TRUE(dialog.confirmButton()->isEnabled());
  // Signs through the method instead of a click. The typed name must win over the "Dr A" the
  // dialog was opened with.
  dialog.sign();
  EXPECT_EQ(dialog.decision()->prescriber, QStringLiteral("Dr Typed"));
  // A fixed prescriber has no field to change.
  RxSignDialog fixed(
      {{Medication{.name = QStringLiteral("Ibuprofen")}}, QString(), {}, true, QStringLiteral("Dr A"), false, {}});
  EXPECT_FALSE(fixed.prescriberField());
  saveScreenshot(&dialog, QStringLiteral("rx_sign_dialog_editable"));
}

// Each medicine's line reads in its screen's direction, its name in its own:
// a line made only of isolated parts (no quantity) and a name of either
// script. A label lays its paragraph out by the first strong letter of its
// text outside isolated runs (QString::isRightToLeft), else left to right.
TEST(RxSignDialogTest, EachMedicineLineReadsInItsScreensDirectionAndItsNameInItsOwn) {
  // One Latin and one Persian name, so that on either screen one of the two names runs against the
  // screen's direction. A rule that simply copied the screen's direction to the name would fail
  // for one of them.
  const QList<Medication> medicines = {
      Medication{.name = QStringLiteral("Ibuprofen 400"),
                 .dosage = QStringLiteral("400 mg"),
                 .frequency = QStringLiteral("PRN"),
                 .duration = QStringLiteral("3 days")},
      Medication{.name = QStringLiteral("آموکسی‌سیلین ۵۰۰"),
                 .dosage = QStringLiteral("500 mg"),
                 .frequency = QStringLiteral("q8h"),
                 .dose = QStringLiteral("1 cap")},
  };
  // Matched by index with the medicines above: a medicine added there needs its name's direction
  // added here at the same position.
  const Qt::LayoutDirection nameDirections[] = {Qt::LeftToRight, Qt::RightToLeft};
  const auto paragraph = [](const QLabel* label) {
    return label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  };
  // Declared before the dialog, so it is destroyed after it. The host is the dialog's parent, and
  // a parent deletes its children; in the other order the unique_ptr would delete the same dialog
  // a second time.
  QWidget host;
  std::unique_ptr<RxSignDialog> dialog;
  // Builds a new dialog for each look instead of restyling the old one. The look and direction are
  // set first, so the dialog is constructed under them. Assigning to the unique_ptr deletes the
  // previous dialog, so nothing taken from it may be used after a call.
  const auto look = [&](bool fa, bool dark) {
    applyLook(&host, fa, dark);
    // The application's direction is taken from the host, after applyLook has had its chance to
    // set it, so the two agree when the dialog is built.
    QGuiApplication::setLayoutDirection(host.layoutDirection());
    dialog = std::make_unique<RxSignDialog>(
        RxSignInput{medicines, QStringLiteral("Sara Ahmadi"), {}, true, QStringLiteral("Dr Rahimi"), false, {}}, &host);
    dialog->resize(560, 420);
  };
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    look(fa, false);
    const auto& lines = dialog->medicineLines();
    // The loop below indexes three lists with one counter, so a differing size must end the test
    // before an index runs out of range.
    ASSERT_EQ(lines.size(), medicines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(medicines[i].name.toStdString());
      EXPECT_EQ(paragraph(lines[i].first), nameDirections[i]);
      // An empty text counts as left to right, so on the English screen the direction check below
      // would pass for a line that says nothing. This rules that out.
      ASSERT_FALSE(lines[i].second->text().isEmpty());
      EXPECT_EQ(paragraph(lines[i].second), fa ? Qt::RightToLeft : Qt::LeftToRight);
    }
  }
  // To look at: the lines on either screen, light and dark.
  QDir().mkpath(testBuildDir() + QStringLiteral("/shots/rx_sign"));
  // Gives four pictures, one for each language and brightness: for example Persian and dark is
  // medicine_lines_fa_dark.png, while English and light has no suffix and is
  // medicine_lines_en.png.
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      look(fa, dark);
      dialog->show();
      // Lets pending layout and paint events run before the grab, so the picture shows the dialog
      // as laid out at its set size.
      settleEvents();
      savePicture(dialog->grab(), testBuildDir() + QStringLiteral("/shots/rx_sign/medicine_lines_%1%2.png")
                                                       .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                            dark ? QStringLiteral("_dark") : QString()));
    }
  applyLook(nullptr, false, false);
}

TEST(RxSigningRulesTest, PrescriberPrefillAndRights) {
  // All three names are filled here, and the last one wins over the typed one and the first. The
  // two rows that follow take the winner away in turn, which fixes the order of preference; the
  // winner is trimmed each time.
  EXPECT_EQ(rxPrescriberFor(QStringLiteral("Clinic"), QStringLiteral(" Typed "), QStringLiteral(" Own ")),
            QStringLiteral("Own"));
  EXPECT_EQ(rxPrescriberFor(QStringLiteral("Clinic"), QStringLiteral(" Typed "), std::nullopt),
            QStringLiteral("Typed"));
  // An own name that is present but empty counts the same as none, and so does a typed name of
  // blanks, so the choice falls through both to "Clinic".
  EXPECT_EQ(rxPrescriberFor(QStringLiteral("Clinic"), QStringLiteral("  "), QStringLiteral("")),
            QStringLiteral("Clinic"));
  // With no name anywhere the result is an empty text. The caller gets no made-up prescriber.
  EXPECT_EQ(rxPrescriberFor(QString(), QString(), std::nullopt), QString());

  // The third-party list is not consulted once an own id is given: "own" is returned, trimmed,
  // although "d1" is the only listed id.
  EXPECT_EQ(rxPrefillProviderId({QStringLiteral("d1")}, QStringLiteral(" own ")), QStringLiteral("own"));
  // Ids are trimmed and blanks dropped before they are compared, so " d1", "d1 " and an empty text
  // come down to the single id "d1", which can be prefilled.
  EXPECT_EQ(rxPrefillProviderId({QStringLiteral(" d1"), QStringLiteral("d1 "), QString()}, std::nullopt),
            QStringLiteral("d1"));
  // Two different ids leave the choice open, so nothing is prefilled rather than the first one.
  // The own id of one blank counts as not given.
  EXPECT_EQ(rxPrefillProviderId({QStringLiteral("d1"), QStringLiteral("d2")}, QStringLiteral(" ")), std::nullopt);

  struct Case {
    bool chart, sign, canWrite, canSign;
  };
  // The three rows show that either right is enough to write, while signing needs the sign right
  // itself. The first row matters most: sign without chartWrite still allows both.
  for (const Case& c :
       {Case{false, true, true, true}, Case{true, false, true, false}, Case{false, false, false, false}}) {
    RxRules r;
    // Captures the row by value. The rules keep the function, so it must not hold a reference to a
    // loop variable.
    r.chartWrite = [c] { return c.chart; };
    r.sign = [c] { return c.sign; };
    EXPECT_EQ(r.canWrite(), c.canWrite);
    EXPECT_EQ(r.canSign(), c.canSign);
  }
  // A busy write shows nothing; a refusal shows its words.
  QWidget host;
  host.resize(400, 300);
  host.show();
  // The success words are passed along with a busy result on purpose: they must not appear when
  // the write did not happen.
  reportRxWrite(&host, RxWriteResult::refusedAs(RxWriteOutcome::busy), QStringLiteral("Prescription signed."));
  EXPECT_FALSE(SnackBarHost::of(&host)->current());
  reportRxWrite(&host, RxWriteResult::refusedAs(RxWriteOutcome::draftGone));
  // Stops the test when no notice is showing, since the next check reads the request through this
  // pointer.
  ASSERT_TRUE(SnackBarHost::of(&host)->current());
  EXPECT_EQ(SnackBarHost::of(&host)->current()->request().message,
            QStringLiteral("This draft was deleted on another device."));
}

TEST(DrugPickerTest, FrequentDrugsSectionsAndSearch) {
  applyLook(nullptr, false, false);
  PickPrefs prefs;
  {
    // This sheet lives in its own block with nothing stored yet, and is gone before the counts are
    // written. The sheet further down is a new one, built after them.
    DrugPickerSheet sheet({}, &prefs);
    EXPECT_TRUE(sheet.frequent().isEmpty());
    int headers = 0;
    // Rows that start with '#' are section headings and the rest are drugs. The checks below use
    // the same mark to tell a sectioned list from a flat one.
    for (const QString& row : sheet.shownRows())
      if (row.startsWith(u'#')) ++headers;
    EXPECT_EQ(headers, 7);
  }
  // Counts as stored: whole numbers, fractions cut, texts skipped.
  prefs.setString(kDrugUsageKey,
                  QStringLiteral(R"({"ibuprofen":3.7,"amoxicillin":9,"naproxen":"5","metronidazole":1,)"
                                 R"("clindamycin":2,"azithromycin":4,"cephalexin":5,"erythromycin":6})"));
  DrugPickerSheet sheet({}, &prefs);
  // The stored 3.7 is cut to 3, not rounded to 4.
  EXPECT_EQ(sheet.usage().value(QStringLiteral("ibuprofen")), 3);
  EXPECT_FALSE(sheet.usage().contains(QStringLiteral("naproxen")));
  // Eight drugs are stored and naproxen's text "5" is skipped, which leaves seven valid counts;
  // the section holds six. Amoxicillin leads with 9, the highest count.
  ASSERT_EQ(sheet.frequent().size(), 6);
  EXPECT_EQ(sheet.frequent().first().id, QStringLiteral("amoxicillin"));
  EXPECT_EQ(sheet.shownRows().first(), QStringLiteral("#Frequently used"));
  // A query shows a flat list without sections.
  sheet.searchText()->setText(QStringLiteral("amox"));
  // Even the frequently used heading must go during a search, although this sheet has counts that
  // would otherwise put it first.
  for (const QString& row : sheet.shownRows()) EXPECT_FALSE(row.startsWith(u'#')) << row.toStdString();
  sheet.searchText()->setText(QStringLiteral("no such medicine"));
  EXPECT_TRUE(sheet.shownRows().isEmpty());
  // An empty result has to be said on screen, so the list shows a widget of its own in place of
  // rows.
  EXPECT_TRUE(sheet.findChild<QWidget*>(QStringLiteral("drug-none")));
  // The query is cleared before categories are tried. Left in place, it would keep the list empty
  // and the flat-list check below would pass without looking at a row.
  sheet.searchText()->setText(QString());
  // A category chip chosen twice leaves none chosen.
  sheet.chooseCategory(DrugCategory::analgesic);
  EXPECT_EQ(sheet.category(), DrugCategory::analgesic);
  // A chosen category also gives a flat list, so headings appear only when there is neither a
  // query nor a category.
  for (const QString& row : sheet.shownRows()) EXPECT_FALSE(row.startsWith(u'#'));
  sheet.chooseCategory(DrugCategory::analgesic);
  EXPECT_FALSE(sheet.category());
  // The chip looked up with no category stands for "no category chosen". It must become checked by
  // itself when the second choice clears the category.
  EXPECT_TRUE(sheet.categoryChip(std::nullopt)->isChecked());
}

TEST(DrugPickerTest, PicksBadgesCountsAndTheConfirmButton) {
  applyLook(nullptr, false, false);
  PickPrefs prefs;
  prefs.setString(kDrugUsageKey, QStringLiteral(R"({"amoxicillin":1})"));
  // The two allergies differ in case and in the word "allergy", yet name the same thing. The
  // single mark expected below depends on them being merged.
  DrugPickerSheet sheet({.allergies = {QStringLiteral("penicillin"), QStringLiteral("Penicillin allergy")}}, &prefs);
  EXPECT_EQ(sheet.doneButton()->text(), QStringLiteral("Done"));
  EXPECT_FALSE(sheet.doneButton()->isEnabled());
  // The allergy said twice is one recorded-allergy line, as the signing check words it.
  EXPECT_EQ(sheet.marksOf(QStringLiteral("amoxicillin")),
            QStringList{QStringLiteral(u"\u2068Amoxicillin\u2069 — recorded allergy: \u2068penicillin\u2069")});
  // A drug outside the allergy's group stays unmarked, so the mark above comes from a match and
  // not merely from the patient having an allergy.
  EXPECT_TRUE(sheet.marksOf(QStringLiteral("ibuprofen")).isEmpty());
  // A second tap adds no second line of the same drug.
  QTest::mouseClick(sheet.tileOf(QStringLiteral("amoxicillin")), Qt::LeftButton);
  QTest::mouseClick(sheet.tileOf(QStringLiteral("amoxicillin")), Qt::LeftButton);
  ASSERT_EQ(sheet.picks().size(), 1);
  // Badges are found by object name, "drug-badge:" followed by the drug's code. The badge is a
  // button of its own inside the picker, and clicking it is what takes a pick back further down.
  auto* badge = sheet.findChild<OrvaneButton*>(QStringLiteral("drug-badge:amoxicillin"));
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->text(), QStringLiteral("1"));
  EXPECT_EQ(sheet.doneButton()->text(), QStringLiteral("Add 1 medication"));
  QTest::mouseClick(sheet.tileOf(QStringLiteral("ibuprofen")), Qt::LeftButton);
  EXPECT_EQ(sheet.doneButton()->text(), QStringLiteral("Add 2 medications"));
  // Clicks the badge, not the tile. A tap on the tile of a picked drug changes nothing, as shown
  // above, so the badge is the way to remove the pick here.
  QTest::mouseClick(sheet.findChild<OrvaneButton*>(QStringLiteral("drug-badge:ibuprofen")), Qt::LeftButton);
  EXPECT_EQ(sheet.picks().size(), 1);
  EXPECT_EQ(sheet.doneButton()->text(), QStringLiteral("Add 1 medication"));
  QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  // Removing a pick lowers no count; the tap that added nothing counted nothing.
  const QHash<QString, int> stored = readDrugUsage(&prefs);
  // Amoxicillin was stored with 1 and its first tap adds 1, giving 2; its second tap adds nothing.
  // Ibuprofen goes from none to 1 and keeps it although the pick was removed. The counts are read
  // back from the preferences, after the sheet was confirmed.
  EXPECT_EQ(stored, (QHash<QString, int>{{QStringLiteral("amoxicillin"), 2}, {QStringLiteral("ibuprofen"), 1}}));
}

// What a tap adds is what the tile shows, the dose included, and a drug the
// visit already holds (by its catalog code, or by its name in either language
// for a line without one) is marked as added and is not added again.
TEST(DrugPickerTest, ADrugOnTheVisitIsMarkedAndEachTileShowsTheDoseATapAdds) {
  // The cases and their pictures change the app's look; it is put back however the test ends.
  struct LookBack {
    // A failed ASSERT returns from the test at once, and a destructor still runs on that path,
    // where a plain call at the end of the test would be skipped.
    ~LookBack() { applyLook(nullptr, false, false); }
  } lookBack;
  struct Case {
    bool fa;
    Medication onVisit;
  };
  // The rows match in three ways: by code, by an English name with no code, and by the Persian
  // name with no code. The Persian name is read from the catalog, so the row follows any change to
  // its spelling there.
  const Case cases[] = {
      {false, Medication{.name = QStringLiteral("Metronidazole"), .code = QStringLiteral("metronidazole")}},
      {false, Medication{.name = QStringLiteral("metronidazole")}},
      {true, Medication{.name = DrugCatalog::builtIn().byId(QStringLiteral("metronidazole"))->name(true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.fa ? "fa " : "en ") + c.onVisit.name.toStdString());
    applyLook(nullptr, c.fa, false);
    PickPrefs prefs;
    QWidget host;
    // The locale is set before the sheet is created under this host, because the label expected on
    // the mark depends on the language of the row.
    host.setLocale(c.fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English));
    DrugPickerSheet sheet({}, &prefs, &host);
    sheet.setOnVisit({c.onVisit});
    const QString code = QStringLiteral("metronidazole");
    ASSERT_TRUE(sheet.tileOf(code));
    const auto* mark = sheet.tileOf(code)->findChild<QLabel*>(QStringLiteral("drug-on-visit"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->text(), c.fa ? QStringLiteral("از پیش افزوده شده") : QStringLiteral("Already added"));
    // Checks a drug the visit does not hold, so a sheet that marked all its tiles would fail.
    EXPECT_FALSE(sheet.tileOf(QStringLiteral("ibuprofen"))->findChild<QLabel*>(QStringLiteral("drug-on-visit")));
    QTest::mouseClick(sheet.tileOf(code), Qt::LeftButton);
    EXPECT_TRUE(sheet.picks().isEmpty()) << "already on the visit";
    // The tile says the dose its tap adds.
    QTest::mouseClick(sheet.tileOf(QStringLiteral("ibuprofen")), Qt::LeftButton);
    ASSERT_EQ(sheet.picks().size(), 1);
    const QString dose = sheet.picks()[0].medication.dose;
    // A text contains the empty text, so without this the check on the tile's detail would pass
    // for a pick with no dose at all.
    ASSERT_FALSE(dose.isEmpty());
    const auto* detail = sheet.tileOf(QStringLiteral("ibuprofen"))->findChild<QLabel*>(QStringLiteral("drug-detail"));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->text().contains(dose)) << detail->text().toStdString();
    // The look is applied to the sheet itself this time, so the same sheet, with its pick and its
    // mark in place, is redrawn light and then dark.
    for (const bool dark : {false, true}) {
      applyLook(&sheet, c.fa, dark);
      sheet.resize(680, 720);
      savePicture(sheet.grab(), testBuildDir() + QStringLiteral("/shots/drug_picker/on_visit_%1%2.png")
                                                     .arg(c.fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                          dark ? QStringLiteral("_dark") : QString()));
    }
  }
}

// The detail dialog shows the dose it will add, in its own field: changed
// there, the line takes it and its quantity follows; cleared, the line has none.
TEST(DrugPickerTest, TheDetailDialogShowsTheDoseAndTakesTheOneChosen) {
  applyLook(nullptr, false, false);
  const DrugEntry* ibuprofen = DrugCatalog::builtIn().byId(QStringLiteral("ibuprofen"));
  // None: the dose shown is kept; else what is typed over it.
  for (const QString& typed : {QString(), QStringLiteral("2 tablets"), QStringLiteral("  ")}) {
    SCOPED_TRACE(typed.toStdString());
    DrugDetailDialog dialog(ibuprofen, QString(), std::nullopt);
    auto* field = dialog.findChild<QWidget*>(QStringLiteral("drug-detail-dose"));
    ASSERT_TRUE(field);
    EXPECT_EQ(dialog.doseText()->text(), ibuprofen->defaultDose(false));
    if (!typed.isNull()) dialog.doseText()->setText(typed);
    dialog.submit();
    ASSERT_TRUE(dialog.result());
    // For the blank text this comes to an empty dose, not the default: a dentist who clears the
    // field must not get the catalog's dose back.
    const QString expected = typed.isNull() ? ibuprofen->defaultDose(false) : typed.trimmed();
    EXPECT_EQ(dialog.result()->dose, expected);
    // The expected quantity is worked out from the result's own frequency and course with the
    // expected dose, so a quantity left over from the default dose fails when "2 tablets" is
    // typed.
    EXPECT_EQ(dialog.result()->quantity,
              rxSuggestedQuantity(expected, dialog.result()->frequency, dialog.result()->duration, false));
  }
}

// The patient's safety picture as the signing check reads it: what is on
// file, and what she told in an interview and is not filed yet.
ToldSafety toldFact(ToldKind kind, RxPatientSafety safety) {
  // Only the kind and the safety part differ between told facts. The attribute and item id are the
  // same even for a pregnancy, so the marks the cases expect have to come from those two.
  return {.attribute = QStringLiteral("allergy.current"),
          .itemId = QStringLiteral("told-1"),
          .recordedAt = DateTime::utc(2025, 2, 27, 18),
          .kind = kind,
          .safety = std::move(safety)};
}

// Every drug the picker lists is weighed, before it is picked, by the check
// signing runs, and marked with each reason in the shown language: allergies
// filed or told, conditions, the patient's medicines and pregnancy.
TEST(DrugPickerTest, EachDrugIsMarkedWithWhatItMeetsInThePatient) {
  struct Case {
    const char* name;
    bool fa;
    RxPatientSafety picture;
    const char* drug;
    QStringList says;  // what its one mark says; none: no mark
  };
  // Filed and told facts sit in different places: this one fills the allergies directly, while the
  // next two wrap the same sort of data in the told list. That is what separates "recorded
  // allergy: " from " — allergy: " with "patient said, ".
  const RxPatientSafety penicillinFiled{.allergies = {QStringLiteral("Penicillin")}};
  RxPatientSafety penicillinTold;
  penicillinTold.told = {toldFact(ToldKind::allergy, {.allergies = {QStringLiteral("penicillin")}})};
  RxPatientSafety pregnancyTold;
  pregnancyTold.told = {toldFact(ToldKind::pregnancy, {.pregnant = true})};
  // Each warning has a partner that limits it: penicillin marks penicillin-v and amoxicillin but
  // not ibuprofen, and kidney disease marks ibuprofen but not amoxicillin. "warfarin 5 mg" also
  // has to be recognised with its strength attached.
  const Case cases[] = {
      {"a filed allergy", false, penicillinFiled, "penicillin-v", {"Penicillin V", "recorded allergy: ", "Penicillin"}},
      {"a filed allergy, fa",
       true,
       penicillinFiled,
       "amoxicillin",
       {"آموکسی‌سیلین", "حساسیت ثبت‌شده: ", "Penicillin"}},
      {"a filed allergy leaves other drugs", false, penicillinFiled, "ibuprofen", {}},
      {"a told allergy",
       false,
       penicillinTold,
       "amoxicillin",
       {"Amoxicillin", " — allergy: ", "penicillin", "patient said, "}},
      {"a told allergy, fa",
       true,
       penicillinTold,
       "penicillin-v",
       {"پنی‌سیلین وی", " — حساسیت: ", "گفتهٔ بیمار، "}},
      {"a condition", false, {.boxes = {QStringLiteral("kidney")}}, "ibuprofen", {"an NSAID with kidney disease"}},
      {"a condition, fa", true, {.boxes = {QStringLiteral("asthma")}}, "ibuprofen", {"ضدالتهاب غیراستروئیدی با آسم"}},
      {"a condition another drug is safe with", false, {.boxes = {QStringLiteral("kidney")}}, "amoxicillin", {}},
      {"pregnancy on file", false, {.pregnant = true}, "naproxen", {"Naproxen", "an NSAID in pregnancy"}},
      {"pregnancy told, fa", true, pregnancyTold, "ibuprofen", {"در بارداری", "گفتهٔ بیمار، "}},
      {"a medicine she takes",
       false,
       {.medications = {QStringLiteral("warfarin 5 mg")}},
       "ibuprofen",
       {"warfarin", "increased bleeding risk"}},
      {"a medicine she takes, fa",
       true,
       {.medications = {QStringLiteral("وارفارین")}},
       "ibuprofen",
       {"افزایش خطر خونریزی"}},
  };
  const QString shots = testBuildDir() + QStringLiteral("/shots/drug_picker");
  QDir().mkpath(shots);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    applyLook(nullptr, c.fa, false);
    PickPrefs prefs;
    DrugPickerSheet sheet(c.picture, &prefs);
    sheet.setLayoutDirection(c.fa ? Qt::RightToLeft : Qt::LeftToRight);
    const QString code = QString::fromLatin1(c.drug);
    const QStringList marks = sheet.marksOf(code);
    // At most one mark is expected for each row, and the check is fatal because the loop below
    // reads the first mark. For a row that expects none, that loop has no parts to look for and
    // never touches the empty list.
    ASSERT_EQ(marks.size(), c.says.isEmpty() ? 0 : 1) << marks.join(u'|').toStdString();
    for (const QString& part : c.says) EXPECT_TRUE(marks.first().contains(part)) << marks.first().toStdString();
    // The tile shows the mark before anything is picked.
    sheet.searchText()->setText(DrugCatalog::builtIn().byId(code)->name(c.fa));
    // Looked up after the search text is set, so the tile is the one in the narrowed list, and the
    // picture taken later shows the drug in question.
    QWidget* tile = sheet.tileOf(code);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->findChild<QWidget*>(QStringLiteral("drug-conflict-mark")) != nullptr, !marks.isEmpty());
    QStringList shown;
    for (const QLabel* line : tile->findChildren<QLabel*>(QStringLiteral("drug-conflict"))) shown.append(line->text());
    // The labels on the tile must be the same texts, in the same order, as marksOf gives. The
    // wording checked above is therefore what the dentist reads, not just what the method returns.
    EXPECT_EQ(shown, marks);
    EXPECT_TRUE(sheet.picks().isEmpty());
    if (!marks.isEmpty()) {
      sheet.resize(680, 520);
      // The case name becomes the file name: blanks turn into underscores and commas go, so "a
      // filed allergy, fa" is saved as a_filed_allergy_fa.png. Case names must stay distinct for
      // this, or one picture would overwrite another.
      savePicture(sheet.grab(),
                  shots + u'/' + QString::fromLatin1(c.name).replace(u' ', u'_').remove(u',') + QStringLiteral(".png"));
    }
  }
  applyLook(nullptr, false, false);
  // A picture not wholly read says so above the list: no mark is no proof.
  PickPrefs prefs;
  // Only the unread flag is given, with no allergy or condition, so the note depends on that flag
  // alone. The sheet after it is opened with defaults and shows no note, which means records count
  // as read unless said otherwise.
  DrugPickerSheet unread({.recordsRead = false}, &prefs);
  EXPECT_TRUE(unread.findChild<QWidget*>(QStringLiteral("drug-unchecked")));
  DrugPickerSheet read({}, &prefs);
  EXPECT_FALSE(read.findChild<QWidget*>(QStringLiteral("drug-unchecked")));
}

// A chosen frequency or course is drawn as chosen; "as needed" leaves out the
// catalog's fixed course unless the dentist chose one, and a line carries no
// part nobody chose.
TEST(DrugPickerTest, ChosenChipsAreDrawnAsChosenAndAsNeededDropsTheCourseNobodyChose) {
  struct Case {
    const char* name;
    bool fa;
    QStringList taps;  // "sig:<code>" or "course:<code>", in order
    const char* sig;
    const char* course;  // "": no course chip is chosen
  };
  // Order matters in the last rows. A course tapped by hand survives a later "prn", while the
  // catalog's d5 is dropped by "prn" and comes back when a fixed frequency is chosen again.
  const Case cases[] = {
      {"as it opens: the catalog's", false, {}, "tds", "d5"},
      {"as needed", false, {"sig:prn"}, "prn", ""},
      {"as needed, fa", true, {"sig:prn"}, "prn", ""},
      {"a course chosen, then as needed", false, {"course:d7", "sig:prn"}, "prn", "d7"},
      {"as needed, then a course", false, {"sig:prn", "course:d3"}, "prn", "d3"},
      {"as needed, then a fixed frequency again", false, {"sig:prn", "sig:bd"}, "bd", "d5"},
  };
  const DrugEntry* ibuprofen = DrugCatalog::builtIn().byId(QStringLiteral("ibuprofen"));
  ASSERT_TRUE(ibuprofen);
  // The rows above are written for these catalog defaults. If the catalog changes, the test stops
  // here with a clear cause instead of failing in the chip checks.
  ASSERT_EQ(ibuprofen->sigCode, QStringLiteral("tds"));
  ASSERT_EQ(ibuprofen->durationCode, QStringLiteral("d5"));
  // Both conditions are needed: a chip can be checked and still be drawn like the others, and it
  // is the tonal variant that lets the user see the choice.
  const auto drawnChosen = [](OrvaneButton* chip) {
    return chip->isChecked() && chip->variant() == OrvaneButton::Variant::tonal;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    applyLook(nullptr, c.fa, false);
    PickPrefs prefs;
    DrugPickerSheet sheet({}, &prefs);
    sheet.setLayoutDirection(c.fa ? Qt::RightToLeft : Qt::LeftToRight);
    // Chooses which half of the runner below is used. It is empty for the first dialog, and holds
    // the picked line for the second.
    std::optional<Medication> reopened;
    // Takes the place of showing the dialog to a user. The runner captures locals by reference, so
    // each call must finish inside this loop turn, which waitFor sees to. It also owns the dialog
    // it is given and deletes it.
    sheet.setDetailRunner([&](DrugDetailDialog* d) -> QCoro::Task<std::optional<Medication>> {
      if (reopened) {
        // Opened again over its line, the dialog draws what the line says.
        EXPECT_EQ(d->sig(), QString::fromLatin1(c.sig));
        EXPECT_EQ(d->duration(), QString::fromLatin1(c.course));
        // Submits without touching anything, so the line that comes back must equal the one it was
        // opened from. That is compared at the end of the loop.
        d->submit();
      } else {
        for (const QString& tap : c.taps) {
          // Takes the part after the colon, so "sig:prn" gives "prn"; the prefix then decides
          // which row of chips is clicked.
          const QString code = tap.section(u':', 1);
          QTest::mouseClick(tap.startsWith(u"sig:") ? d->sigChip(code) : d->durationChip(code), Qt::LeftButton);
        }
        // Goes through all the presets and not just the expected one, so a chip that stays drawn
        // as chosen after another was tapped is caught.
        for (const SigPreset& p : sigPresets())
          EXPECT_EQ(drawnChosen(d->sigChip(p.code)), p.code == QString::fromLatin1(c.sig)) << p.code.toStdString();
        for (const SigPreset& p : durationPresets())
          EXPECT_EQ(drawnChosen(d->durationChip(p.code)), p.code == QString::fromLatin1(c.course))
              << p.code.toStdString();
        if (c.taps.isEmpty() || c.taps.last() == u"sig:prn")
          savePicture(d->grab(), testBuildDir() + QStringLiteral("/shots/drug_picker/detail_") +
                                     (c.taps.isEmpty() ? QStringLiteral("opened") : QStringLiteral("as_needed")) +
                                     (c.fa ? QStringLiteral("_fa") : QStringLiteral("_en")) + QStringLiteral(".png"));
        d->submit();
      }
      // The result is copied out before the dialog is deleted, since it is read through the
      // dialog.
      const auto result = d->result();
      delete d;
      co_return result;
    });
    waitFor(sheet.customize(QStringLiteral("ibuprofen")));
    ASSERT_EQ(sheet.picks().size(), 1);
    const Medication line = sheet.picks()[0].medication;
    EXPECT_EQ(line.frequency, sigLabel(QString::fromLatin1(c.sig), c.fa));
    EXPECT_EQ(line.duration, durationLabel(QString::fromLatin1(c.course), c.fa));
    // A quantity is a count over a number of days, so without a course there is nothing to
    // multiply and the field must stay empty.
    if (QString::fromLatin1(c.course).isEmpty()) EXPECT_EQ(line.quantity, QString()) << "no course, no count";
    // The tile's line says the parts chosen and no other.
    const QString detail =
        sheet.tileOf(QStringLiteral("ibuprofen"))->findChild<QLabel*>(QStringLiteral("drug-detail"))->text();
    EXPECT_TRUE(detail.contains(line.frequency)) << detail.toStdString();
    // With no course on the line, the tile must not fall back to the catalog's. Only presets that
    // have a number of days are searched for, as those are the ones that would name a course.
    if (line.duration.isEmpty())
      for (const SigPreset& p : durationPresets())
        if (durationDays(p.code)) EXPECT_FALSE(detail.contains(p.label(c.fa))) << detail.toStdString();
    // Set between the two calls: from here on the runner takes its other half and checks how the
    // dialog opens over an existing line.
    reopened = line;
    waitFor(sheet.customize(QStringLiteral("ibuprofen")));
    EXPECT_EQ(sheet.picks()[0].medication, line);
  }
  applyLook(nullptr, false, false);
}

TEST(DrugPickerTest, AdjustingAndTypedMedicines) {
  applyLook(nullptr, false, false);
  PickPrefs prefs;
  DrugPickerSheet sheet({}, &prefs);
  // The dialog is answered here as the user would answer it.
  std::function<void(DrugDetailDialog*)> answer;
  // Holds the function by reference, so assigning a new answer before each call changes what the
  // next dialog is told. The answer must be set before customize or addFreeText runs, because an
  // empty std::function throws when called.
  sheet.setDetailRunner([&answer](DrugDetailDialog* d) -> QCoro::Task<std::optional<Medication>> {
    answer(d);
    const auto result = d->result();
    delete d;
    co_return result;
  });
  answer = [](DrugDetailDialog* d) {
    EXPECT_EQ(d->strengthChips().size(), 3);  // amoxicillin's three strengths
    // The third chip is index 2, the same index as the catalog strength read further down for the
    // Persian check. The two must be changed together.
    QTest::mouseClick(d->strengthChips()[2], Qt::LeftButton);
    d->chooseSig(QStringLiteral("bd"));
    d->submit();
  };
  waitFor(sheet.customize(QStringLiteral("amoxicillin")));
  ASSERT_EQ(sheet.picks().size(), 1);
  // The count rises in the sheet as soon as the drug is picked, before anything is confirmed.
  EXPECT_EQ(sheet.usage().value(QStringLiteral("amoxicillin")), 1);
  const Medication adjusted = sheet.picks()[0].medication;
  EXPECT_EQ(adjusted.frequency, sigLabel(QStringLiteral("bd"), false));
  // Adjusting the picked drug replaces its line and counts nothing more.
  answer = [](DrugDetailDialog* d) {
    // The dialog opens with the frequency picked last time, not with the catalog's, because it is
    // opened over the existing line.
    EXPECT_EQ(d->sig(), QStringLiteral("bd"));
    d->chooseDuration(QStringLiteral("d10"));
    d->submit();
  };
  waitFor(sheet.customize(QStringLiteral("amoxicillin")));
  ASSERT_EQ(sheet.picks().size(), 1);
  EXPECT_EQ(sheet.picks()[0].medication.duration, durationLabel(QStringLiteral("d10"), false));
  EXPECT_EQ(sheet.usage().value(QStringLiteral("amoxicillin")), 1);
  // Adjusted again after a switch to Persian, the English line opens with its
  // choices, read in Persian.
  const QString strength = DrugCatalog::builtIn().byId(QStringLiteral("amoxicillin"))->strengths[2];
  // Only the sheet changes language. The line already picked keeps its English words, so the
  // dialog has to recognise its choices from text in the other language.
  sheet.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  // This answer does not submit, so the dialog gives no result and the picked line stays as it
  // was. That is why its frequency is still the English label afterwards.
  answer = [&strength](DrugDetailDialog* d) {
    EXPECT_EQ(d->sig(), QStringLiteral("bd"));
    EXPECT_EQ(d->duration(), QStringLiteral("d10"));
    EXPECT_EQ(d->strengthText()->text(), localizeStrength(strength, true));
  };
  waitFor(sheet.customize(QStringLiteral("amoxicillin")));
  EXPECT_EQ(sheet.picks()[0].medication.frequency, sigLabel(QStringLiteral("bd"), false));
  // Back to English before the typed medicine, so the checks below do not depend on the language
  // switch.
  sheet.setLocale(QLocale(QLocale::English));
  // A single-strength drug offers no strength chips.
  DrugDetailDialog ketorolac(DrugCatalog::builtIn().byId(QStringLiteral("ketorolac")), QString(), std::nullopt);
  EXPECT_TRUE(ketorolac.strengthChips().isEmpty());
  // A typed medicine starts from the query and from no preset it does not
  // say; a blank name is refused.
  sheet.searchText()->setText(QStringLiteral("Herbal rinse"));
  answer = [](DrugDetailDialog* d) {
    EXPECT_EQ(d->nameText()->text(), QStringLiteral("Herbal rinse"));
    EXPECT_EQ(d->sig(), QString());
    EXPECT_EQ(d->duration(), QString());
    EXPECT_EQ(d->strengthText()->text(), QString());
    d->nameText()->setText(QStringLiteral("  "));
    // The refused submit leaves no result and the dialog usable: the same dialog is given a name
    // again and submitted once more, and only then is there a line to add.
    d->submit();
    EXPECT_FALSE(d->result());
    EXPECT_EQ(d->errorText(), QStringLiteral("Medication"));
    d->nameText()->setText(QStringLiteral("Herbal rinse"));
    d->submit();
  };
  waitFor(sheet.addFreeText());
  ASSERT_EQ(sheet.picks().size(), 2);
  EXPECT_FALSE(sheet.picks()[1].code);
  // Compares the whole line, so a default frequency, dose, form or quantity slipped in beside the
  // name would fail.
  EXPECT_EQ(sheet.picks()[1].medication, Medication{.name = QStringLiteral("Herbal rinse")});
}

// A medicine typed into the picker's search and added as typed keeps every
// part its words say, in their language, and gains no frequency, course or
// dose the dentist did not choose; a chip she chooses says its part.
TEST(DrugPickerTest, ATypedMedicineKeepsWhatWasTypedAndAddsNoDefault) {
  applyLook(nullptr, false, false);
  struct Case {
    bool fa;
    const char* typed;
    const char* sig;  // a chip chosen in the dialog; none: the dialog is left as it opened
    Medication picked;
  };
  // In the first row the typed words are split into name, strength, frequency and course, with
  // "three times a day" becoming the preset's "Three times daily"; form and code come with the
  // recognised drug. No dose was typed, so none is expected, and no quantity either. In the third
  // row the chip's "Twice daily" replaces the typed "every 8 hours" while the typed dose stays.
  const Case cases[] = {
      {false,
       "Amoxicillin 500 mg three times a day for 7 days",
       nullptr,
       {.name = QStringLiteral("Amoxicillin"),
        .dosage = QStringLiteral("500 mg"),
        .frequency = QStringLiteral("Three times daily"),
        .duration = QStringLiteral("7 days"),
        .form = QStringLiteral("capsule"),
        .code = QStringLiteral("amoxicillin")}},
      {true,
       "آموکسی‌سیلین ۵۰۰ میلی‌گرم روزی سه بار به مدت ۷ روز",
       nullptr,
       {.name = QStringLiteral("آموکسی‌سیلین"),
        .dosage = QStringLiteral("۵۰۰ میلی‌گرم"),
        .frequency = QStringLiteral("روزی سه بار"),
        .duration = QStringLiteral("۷ روز"),
        .form = QStringLiteral("capsule"),
        .code = QStringLiteral("amoxicillin")}},
      {false,
       "Ibuprofen 400 mg 1 tablet every 8 hours",
       "bd",
       {.name = QStringLiteral("Ibuprofen"),
        .dosage = QStringLiteral("400 mg"),
        .frequency = QStringLiteral("Twice daily"),
        .dose = QStringLiteral("1 tablet"),
        .form = QStringLiteral("tablet"),
        .code = QStringLiteral("ibuprofen")}},
      // Words no part holds keep the text whole, with nothing added.
      {false,
       "Ibuprofen 400 mg, 1 tablet every 8 hours, after meals",
       nullptr,
       {.name = QStringLiteral("Ibuprofen 400 mg, 1 tablet every 8 hours, after meals")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PickPrefs prefs;
    DrugPickerSheet sheet({}, &prefs);
    // Set before the medicine is added, since the typed words are to be kept in the sheet's
    // language, Persian digits included.
    if (c.fa) sheet.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    sheet.setDetailRunner([&c](DrugDetailDialog* d) -> QCoro::Task<std::optional<Medication>> {
      // Without a chip the dialog is submitted exactly as it opened, so what it prefilled from the
      // typed text is what gets tested.
      if (c.sig) d->chooseSig(QString::fromLatin1(c.sig));
      d->submit();
      const auto result = d->result();
      delete d;
      co_return result;
    });
    sheet.searchText()->setText(QString::fromUtf8(c.typed));
    waitFor(sheet.addFreeText());
    ASSERT_EQ(sheet.picks().size(), 1);
    // Whole-line equality again: the parts left out of the expected line are checked to be empty,
    // which is how an added default would show up.
    EXPECT_EQ(sheet.picks()[0].medication, c.picked);
  }
}

TEST(DrugPickerTest, ClosingWithoutConfirmingGivesNothingAndWritesNoCounts) {
  applyLook(nullptr, false, false);
  PickPrefs prefs;
  QWidget host;
  // Two layers with different meanings: the outer one says whether the picker has returned at all,
  // the inner one whether it gave a list. With one layer, "still open" and "closed without
  // confirming" would look the same.
  std::optional<std::optional<QList<Medication>>> result;
  // The lambda is kept in a variable because a coroutine reads its captures from the lambda
  // object. Called as a temporary, it would resume after the wait with captures that no longer
  // exist.
  auto run = [&]() -> QCoro::Task<> { result = co_await showDrugPicker(&host, {}, &prefs); };
  auto task = run();
  ASSERT_TRUE(waitUntil([] { return openDrugPicker() && openDrugPicker()->isVisible(); }, std::chrono::seconds(5)));
  // A drug is picked first, so closing has both a pick and a count to throw away; with an empty
  // sheet the checks at the end would prove little.
  openDrugPicker()->quickAdd(QStringLiteral("ibuprofen"));
  openDrugPicker()->findChild<QWidget*>(QStringLiteral("drug-picker-close"));
  QTest::mouseClick(openDrugPicker()->findChild<QWidget*>(QStringLiteral("drug-picker-close")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, std::chrono::seconds(5)));
  // The outer layer is known to be filled by now, so this checks the inner one: no list, as
  // opposed to an empty list.
  EXPECT_FALSE(*result);
  EXPECT_FALSE(prefs.contains(kDrugUsageKey));
}

TEST(RxPhotoWidgetsTest, ThumbnailTargetsTheViewerTitleAndZoom) {
  applyLook(nullptr, false, false);
  RxImage linked;
  linked.id = QStringLiteral("i1");
  linked.url = QStringLiteral("https://files.example/a.jpg");
  RxImage local;
  local.id = QStringLiteral("i2");
  local.path = QStringLiteral("/nowhere/b.jpg");
  // The size is not one fixed share of the thumbnail: 64 gives 38.4, which is 0.6 of it, while 0.6
  // of 76 would be 45.6 and not 48.
  EXPECT_DOUBLE_EQ(rxRemoveTarget(76), 48.0);
  EXPECT_DOUBLE_EQ(rxRemoveTarget(64), 38.4);
  // The second function is the remove action. Giving it is what creates the remove button; the
  // remote thumbnail below leaves it out and has none.
  RxImageThumb withRemove(
      local, 76, [] {}, [] {});
  ASSERT_TRUE(withRemove.removeButton());
  EXPECT_EQ(withRemove.removeButton()->width(), 48);
  // The band shows for an image that has a path and no link, even though no such file exists here.
  // It therefore does not tell whether the picture can be read from this device.
  EXPECT_TRUE(withRemove.showsLocalOnlyBand());
  // A path that is no file of this device does not count as local.
  EXPECT_FALSE(rxImageHasLocalFile(local));
  RxImageThumb remote(linked, 64, [] {});
  EXPECT_FALSE(remote.removeButton());
  EXPECT_FALSE(remote.showsLocalOnlyBand());
  EXPECT_TRUE(remote.remoteImage());

  QList<RxImage> five;
  for (int i = 0; i < 5; ++i) five << linked;
  // The index counts from 0 and the title from 1, so index 2 reads "Attachment 3 of 5". The five
  // entries are copies of one image, so the position cannot be derived from the image's id.
  RxImageViewer viewer(five, 2);
  EXPECT_EQ(viewer.titleText(), QStringLiteral("Attachment 3 of 5"));
  EXPECT_TRUE(viewer.turn(1));
  EXPECT_EQ(viewer.index(), 3);
  // A scale a hair above 1 still counts as not zoomed, so a slight pinch does not block turning
  // pages. At 2 the drag is needed for moving about the picture, and both swiping and turn are
  // refused.
  viewer.currentPage()->setScale(1.01);
  EXPECT_TRUE(viewer.swipeEnabled());
  viewer.currentPage()->setScale(2);
  EXPECT_FALSE(viewer.swipeEnabled());
  EXPECT_FALSE(viewer.turn(-1));
  viewer.currentPage()->setScale(1);
  // Turning works again as soon as the scale is back at 1, with no other reset needed.
  EXPECT_TRUE(viewer.turn(-1));
  RxImage captioned = linked;
  captioned.caption = QStringLiteral("Referral note");
  // A caption takes the place of the position in the title; the images above have none and show
  // their number.
  RxImageViewer one({captioned}, 0);
  EXPECT_EQ(one.titleText(), QStringLiteral("Referral note"));
  applyLook(&viewer, true, false);
  viewer.setLayoutDirection(Qt::RightToLeft);
  RxImageViewer persian(five, 2);
  // The language is set after the viewer is built, so the title must follow the locale at the time
  // it is read, with Persian digits as well as words.
  persian.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  EXPECT_EQ(persian.titleText(), QStringLiteral("پیوست ۳ از ۵"));
  applyLook(nullptr, false, false);
}

TEST(RxPhotoWidgetsTest, TheFieldWritesInTheDirectionOfItsText) {
  applyLook(nullptr, false, false);
  // Declared before the field that points to it, so it is destroyed after it.
  TextEditingController text(QStringLiteral("آموکسی‌سیلین"));
  RxAutoDirectionField field(&text, {});
  EXPECT_EQ(field.writingDirection(), Qt::RightToLeft);
  // The text is changed through the controller and not by typing in the field, so the direction
  // has to follow the controller's changes, not just key events.
  text.setText(QStringLiteral("Amoxicillin"));
  EXPECT_EQ(field.writingDirection(), Qt::LeftToRight);
}

}  // namespace
}  // namespace qiv::test
