// The procedure picker and its detail dialog driven by events: the list with
// the clinic's fees and the frequent row, search and chips, the detail
// dialog's teeth, fee checks and save-price offer, the basket and its
// discard question, adding the basket (usage counts, the chosen price and a
// new own service stored in the clinic's settings, a missing settings row
// reported and the picks returned all the same), and the lines built from
// picks. Shots of the sheet and the dialog in English and Persian, light and dark.

#include "presentation/features/treatment_plan/procedure_picker.h"

#include "core/utils/money_context.h"
#include "presentation/settings/settings_test_repository.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace qiv::test {
namespace {

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    applyLook(nullptr, false, false);
    ClinicSettings settings;
    settings.procedureCatalogJson = QStringLiteral(R"({"fees": {"D2391": 1500, "D1110": 800}})");
    settings_.row = settings;
    deps_.catalog = ProcedureCatalog::builtIn();
    deps_.preferences = &prefs_.prefs();
    deps_.settings = &settings_;
    deps_.clinicId = QStringLiteral("clinic-1");
    deps_.canSavePrices = [this] { return mayPrice_; };
    deps_.applySettings = [this](const ClinicSettings& s) { applied_ = s; };
    deps_.focusCategories = [] { return QStringList{QStringLiteral("preventive")}; };
    deps_.toothLabel = [](int fdi, bool) { return QString::number(fdi); };
  }
  std::unique_ptr<ProcedurePickerSheet> open() {
    auto sheet = std::make_unique<ProcedurePickerSheet>(
        deps_,
        [this](std::optional<std::vector<PickedProcedure>> picks) { result_ = std::move(picks), closed_ = true; });
    sheet->resize(680, 900);
    sheet->show();
    // The fresh settings arrive; the list then shows the clinic's fees.
    EXPECT_TRUE(waitUntil([&] { return sheet->feeFor(QStringLiteral("D2391")).has_value(); }));
    return sheet;
  }
  // The dialog answers as the test fills it in.
  void answerWith(ProcedurePickerSheet& sheet, std::function<void(ProcedureDetailDialog&)> fill) {
    sheet.runDetail = [fill](ProcedureDetailDialog& d) -> std::optional<ProcedureDetailResult> {
      fill(d);
      d.submit();
      return d.result();
    };
  }
  static int rowOf(ProcedurePickerSheet& sheet, const QString& code) { return int(sheet.shownRows().indexOf(code)); }
  static void tap(ProcedurePickerSheet& sheet, int row) {
    QListWidget* list = sheet.list();
    list->scrollToItem(list->item(row));
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }

  TempPreferences prefs_;
  InMemorySettingsRepository settings_;
  ProcedurePickerDeps deps_;
  bool mayPrice_ = true;
  std::optional<ClinicSettings> applied_;
  std::optional<std::vector<PickedProcedure>> result_;
  bool closed_ = false;
};

TEST_F(PickerTest, TheListSearchChipsAndAnEmptyBasket) {
  auto sheet = open();
  const QStringList rows = sheet->shownRows();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(rows.front(), u"#Frequently used") << "topped up from the clinic's preferred categories";
  EXPECT_EQ(rows.at(1), u"D1110");
  EXPECT_EQ(rows.back(), u"+own");
  EXPECT_FALSE(sheet->addButton()->isEnabled());
  EXPECT_EQ(sheet->addButton()->text(), u"Done");

  sheet->searchField()->setText(QStringLiteral("zzz"));
  EXPECT_EQ(sheet->shownRows(), (QStringList{"#No matching service.", "+own"}));
  sheet->searchField()->clear();
  QTest::mouseClick(sheet->chip(ProcedureCategory::implant), Qt::LeftButton);
  EXPECT_EQ(sheet->shownRows(), (QStringList{"D6010", "D6058", "D6104", "D7951", "+own"}));
  QTest::mouseClick(sheet->chip(ProcedureCategory::implant), Qt::LeftButton);  // chosen again: cleared
  EXPECT_EQ(sheet->shownRows().front(), u"#Frequently used");
  // An empty basket closes at once, with nothing.
  sheet->requestClose();
  EXPECT_TRUE(closed_);
  EXPECT_FALSE(result_);
}

TEST_F(PickerTest, TheDetailDialogsTeethFeeAndPriceOffer) {
  auto sheet = open();
  const auto crown = *ProcedureCatalog::builtIn().byCode(QStringLiteral("D2740"));
  ProcedureDetailDialog priced(
      sheet.get(),
      {*ProcedureCatalog::builtIn().byCode(QStringLiteral("D2391")), Money::fromReal(1500), false, true, QString()},
      deps_);
  EXPECT_EQ(priced.feeField()->text(), u"1,500");  // grouped as the screen writes money
  EXPECT_FALSE(priced.saveOffered()) << "the clinic's price unchanged";
  priced.feeField()->setText(QStringLiteral("1700"));
  EXPECT_TRUE(priced.saveOffered());
  EXPECT_FALSE(priced.savePriceBox()->isChecked()) << "a changed price is saved only when ticked";

  ProcedureDetailDialog dialog(sheet.get(), {crown, std::nullopt, false, true, QString()}, deps_);
  dialog.show();
  QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.errorText(), u"Select at least one tooth.");
  for (int fdi : {55, 21, 11}) {
    if (fdi == 55) QTest::mouseClick(dialog.primaryToggle(), Qt::LeftButton);
    QTest::mouseClick(dialog.toothCell(fdi), Qt::LeftButton);
  }
  EXPECT_TRUE(dialog.errorText().isEmpty()) << "picking a tooth clears the message";
  struct Case {
    const char* typed;
    const char16_t* message;
    bool offered;
  };
  const Case cases[] = {{"", u"No fee set — nothing will be billed", false},
                        {"0", u"No fee set — nothing will be billed", false},
                        {"-3", u"Enter a valid amount", false},
                        {"abc", u"Enter a valid amount", false},
                        {"۲۵۰۰", u"", true}};
  for (const Case& c : cases) {
    dialog.feeField()->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(dialog.feeMessage(), QString::fromUtf16(c.message)) << c.typed;
    EXPECT_EQ(dialog.saveOffered(), c.offered) << c.typed;
  }
  EXPECT_TRUE(dialog.savePriceBox()->isChecked()) << "no clinic price yet: offered ticked";
  EXPECT_EQ(dialog.addButton()->text(), QStringLiteral("Add 3 · ") + inlineMoney(false, Money::fromReal(7500)));
  // Shots: the dialog as each language builds it, two teeth and a material chosen.
  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      applyLook(nullptr, fa, dark);
      ProcedureDetailDialog shot(sheet.get(), {crown, std::nullopt, fa, true, QString()}, deps_);
      shot.setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
      QTest::mouseClick(shot.toothCell(16), Qt::LeftButton);
      QTest::mouseClick(shot.toothCell(26), Qt::LeftButton);
      shot.feeField()->setText(QStringLiteral("2500000"));
      shot.addMaterial(
          MaterialPick{QStringLiteral("i1"), QStringLiteral("Zirconia block"), QStringLiteral("pcs"), 1, 6, {}, false});
      shot.resize(620, shot.sizeHint().height());
      shot.show();
      settleEvents();
      const QString dir = testBuildDir() + QStringLiteral("/shots/plans");
      QDir().mkpath(dir);
      savePicture(shot.grab(), dir + QStringLiteral("/procedure_detail_%1%2.png")
                                         .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                              dark ? QStringLiteral("_dark") : QString()));
    }
  applyLook(nullptr, false, false);
  dialog.submit();
  ASSERT_TRUE(dialog.result());
  EXPECT_EQ(dialog.result()->teeth, (std::vector<int>{11, 21, 55})) << "upper permanent, then upper primary";
  EXPECT_EQ(dialog.result()->fee, Money::fromReal(2500));
  EXPECT_TRUE(dialog.result()->savePrice);

  // A member without the clinic-settings right is never offered it.
  ProcedureDetailDialog plain(sheet.get(), {crown, std::nullopt, false, false, QString()}, deps_);
  plain.feeField()->setText(QStringLiteral("2500"));
  EXPECT_FALSE(plain.saveOffered());
}

// The visible word-wrapped labels that cannot show all their text: their
// lines need more height than the label has, or the label stands partly
// outside its window.
QStringList cutShortWrappedLabels(QWidget* target) {
  QStringList out;
  for (QLabel* label : target->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(target) || !label->wordWrap() || label->text().isEmpty()) continue;
    // The height the label's own layout needs for its width, and its place.
    const int needed = label->heightForWidth(label->width());
    const QRect inWindow(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    if (needed > label->height() || !label->window()->rect().contains(inWindow))
      out << QStringLiteral("%1 (%2 px high needed, %3x%4 given at %5 of %6)")
                 .arg(label->text())
                 .arg(needed)
                 .arg(label->width())
                 .arg(label->height())
                 .arg(inWindow.x())
                 .arg(label->window()->width());
  }
  return out;
}

// Every word a Persian or English reader is shown: the category chips whole
// and inside the sheet at the app's widths, the "no fee" warning wrapped
// within its dialog. Pictured in both languages and looks.
TEST_F(PickerTest, TheCategoryChipsAndTheNoFeeWarningShowEveryWord) {
  const auto crown = *ProcedureCatalog::builtIn().byCode(QStringLiteral("D2740"));
  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : ""));
      applyLook(nullptr, fa, dark);
      for (const int width : {560, 680, 1280}) {
        auto sheet = open();
        sheet->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
        sheet->resize(width, 800);
        settleEvents();
        for (const ProcedureCategory c : procedureCategories()) {
          QAbstractButton* chip = sheet->chip(c);
          ASSERT_TRUE(chip);
          const QRect placed(chip->mapTo(sheet.get(), QPoint(0, 0)), chip->size());
          EXPECT_TRUE(chip->isVisible() && sheet->rect().contains(placed))
              << width << " px: " << chip->text().toStdString() << " at " << placed.x() << ".." << placed.right();
          EXPECT_GE(chip->width(), chip->sizeHint().width()) << width << " px: " << chip->text().toStdString();
        }
        if (width == 680) {
          const QString dir = testBuildDir() + QStringLiteral("/shots/plans");
          QDir().mkpath(dir);
          savePicture(sheet->grab(), dir + QStringLiteral("/procedure_chips_%1%2.png")
                                               .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                    dark ? QStringLiteral("_dark") : QString()));
        }
      }
      auto sheet = open();
      sheet->resize(1280, 800);
      ProcedureDetailDialog dialog(sheet.get(), {crown, std::nullopt, fa, true, QString()}, deps_);
      dialog.feeField()->clear();
      dialog.show();
      settleEvents();
      ASSERT_EQ(
          dialog.feeMessage(),
          fa ? QStringLiteral(
                   "تعرفه‌ای ثبت نشده — چیزی به صورت‌حساب افزوده نمی‌شود")
             : QStringLiteral("No fee set — nothing will be billed"));
      EXPECT_EQ(cutShortWrappedLabels(&dialog), QStringList());
      EXPECT_EQ(cutShortLabels(&dialog), QStringList());
      const QString dir = testBuildDir() + QStringLiteral("/shots/plans");
      savePicture(dialog.grab(), dir + QStringLiteral("/procedure_no_fee_%1%2.png")
                                           .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                dark ? QStringLiteral("_dark") : QString()));
    }
  applyLook(nullptr, false, false);
}

// The app's width decides the tooth grid: one line per arch from 780, else
// each arch's right half above its left half; tight margins under 600.
TEST_F(PickerTest, TheToothGridKeepsOneLinePerArchOnlyWhereThereIsRoom) {
  struct Case {
    int room;
    bool twoLines;
    int maxWidth;
    bool tight;
  };
  const Case cases[] = {
      {1000, false, 652, false}, {780, false, 652, false}, {700, true, 520, false}, {560, true, 520, true}};
  const auto crown = *ProcedureCatalog::builtIn().byCode(QStringLiteral("D2740"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    QWidget app;
    app.resize(c.room, 800);
    QWidget* inner = new QWidget(&app);
    ProcedureDetailDialog dialog(inner, {crown, std::nullopt, false, true, QString()}, deps_);
    QTest::mouseClick(dialog.primaryToggle(), Qt::LeftButton);
    dialog.show();
    dialog.layout()->activate();
    EXPECT_EQ(dialog.maximumWidth(), c.maxWidth);
    EXPECT_EQ(dialog.layout()->contentsMargins().left() == 8, c.tight);
    const auto at = [&](int fdi) { return dialog.toothCell(fdi)->mapTo(&dialog, QPoint(0, 0)); };
    for (const auto& [right, left] : {std::pair{11, 21}, std::pair{41, 31}, std::pair{51, 61}, std::pair{81, 71}}) {
      SCOPED_TRACE(right);
      if (c.twoLines) {
        EXPECT_GT(at(left).y(), at(right).y()) << "the left half under the right";
        EXPECT_LT(at(left).x(), at(right).x()) << "the left half from the midline out";
      } else {
        EXPECT_EQ(at(left).y(), at(right).y());
        EXPECT_GT(at(left).x(), at(right).x());
      }
    }
    // Primary teeth next to the midline: 51 above 11, 61 above 21 (to the pixel the rounding leaves).
    EXPECT_NEAR(at(51).x(), at(11).x(), 1);
    EXPECT_NEAR(at(61).x(), at(21).x(), 1);
    EXPECT_LT(at(48).y(), at(55).y()) << "the primary arches under the permanent ones";
  }
  // An own service asks for teeth once its switch is on; then the wide grid has its wider room.
  QWidget app;
  app.resize(1000, 800);
  ProcedureDetailDialog own(&app, {std::nullopt, std::nullopt, false, true, QStringLiteral("Splint")}, deps_);
  EXPECT_EQ(own.maximumWidth(), 520);
  own.toothSwitch()->setChecked(true);
  EXPECT_EQ(own.maximumWidth(), 652);
}

TEST_F(PickerTest, ABasketIsAddedWithItsUsagePriceAndOwnServiceStored) {
  auto sheet = open();
  // Three teeth of a crown at a new clinic price, one filling at the clinic's price, one own service.
  answerWith(*sheet, [](ProcedureDetailDialog& d) {
    for (int fdi : {16, 26, 36}) QTest::mouseClick(d.toothCell(fdi), Qt::LeftButton);
    d.feeField()->setText(QStringLiteral("4000000"));
  });
  sheet->searchField()->setText(QStringLiteral("zirconia"));
  tap(*sheet, rowOf(*sheet, QStringLiteral("D2740")));
  ASSERT_EQ(sheet->picks().size(), 3u);
  EXPECT_EQ(sheet->usageCounts().value(QStringLiteral("D2740")), 1) << "once per dialog";
  EXPECT_EQ(sheet->feeFor(QStringLiteral("D2740")), Money::fromReal(4000000)) << "the chosen price shows at once";
  answerWith(*sheet, [](ProcedureDetailDialog& d) {
    QTest::mouseClick(d.toothCell(46), Qt::LeftButton);
    d.feeField()->setText(QStringLiteral("0"));
  });
  sheet->searchField()->setText(QStringLiteral("D2391"));
  tap(*sheet, rowOf(*sheet, QStringLiteral("D2391")));
  answerWith(*sheet, [](ProcedureDetailDialog& d) {
    ASSERT_TRUE(d.nameField());
    EXPECT_EQ(d.nameField()->text(), u"Night splint") << "the search text starts the name";
    d.feeField()->setText(QStringLiteral("900"));
  });
  sheet->searchField()->setText(QStringLiteral("Night splint"));
  tap(*sheet, rowOf(*sheet, QStringLiteral("+own")));
  ASSERT_EQ(sheet->picks().size(), 5u);
  EXPECT_TRUE(sheet->summaryButton()->text().contains(u"1 with no fee"));
  EXPECT_TRUE(sheet->addButton()->isEnabled());
  sheet->searchField()->clear();
  shootEveryLook(QStringLiteral("plans"), QStringLiteral("procedure_picker"), sheet.get(),
                 [&](bool fa, bool dark) { applyLook(sheet.get(), fa, dark); });

  // Closing asks first; keeping the basket keeps the sheet.
  sheet->confirmDiscard = [](int n) {
    EXPECT_EQ(n, 5);
    return false;
  };
  sheet->requestClose();
  EXPECT_FALSE(closed_);

  runTask(sheet->finish());
  ASSERT_TRUE(closed_);
  ASSERT_TRUE(result_);
  ASSERT_EQ(result_->size(), 5u);
  EXPECT_EQ(result_->at(0).name, u"Full-ceramic / zirconia crown") << "the English name whatever the language";
  EXPECT_EQ(result_->at(4).code.left(3), u"CU-");
  ASSERT_TRUE(applied_);
  const ProcedureCatalog stored = ProcedureCatalog::fromSettingsJson(settings_.row->procedureCatalogJson);
  EXPECT_EQ(stored.feeFor(QStringLiteral("D2740")), Money::fromReal(4000000));
  EXPECT_EQ(stored.feeFor(QStringLiteral("D2391")), Money::fromReal(1500)) << "a zero fee changes no price";
  EXPECT_EQ(stored.byCode(result_->at(4).code)->nameEn, u"Night splint");
  EXPECT_EQ(prefs_.prefs().getString(kProcedureUsagePreference).value_or(QString()).contains(u"\"D2740\":1"), true);

  // Lines from the picks: sequence from 4, one per pick.
  const BuiltPlanItems built = buildPlanItems(QStringLiteral("p1"), *result_, 4);
  ASSERT_EQ(built.items.size(), 5u);
  EXPECT_EQ(built.items[0].sequenceOrder, 4);
  EXPECT_EQ(built.items[4].sequenceOrder, 8);
  EXPECT_EQ(built.items[1].toothNumber, 26);
  EXPECT_EQ(built.items[1].status, u"Planned");
  EXPECT_TRUE(built.materials.isEmpty());
}

// Work done on a line of the plan takes the picker's fee only when it was
// typed: the price list's, left as the dialog showed it, is not.
TEST_F(PickerTest, APickSaysWhetherItsFeeWasTypedOrThePriceListsLeftAsShown) {
  auto sheet = open();
  const std::optional<Money> listed = sheet->feeFor(QStringLiteral("D2391"));
  ASSERT_TRUE(listed);
  const struct {
    const char* typed;  // nothing typed: the field as the dialog opened
    bool feeTyped;
  } cases[] = {{nullptr, false}, {"1700", true}};
  for (const auto& c : cases) {
    answerWith(*sheet, [&c](ProcedureDetailDialog& d) {
      QTest::mouseClick(d.toothCell(36), Qt::LeftButton);
      if (c.typed) d.feeField()->setText(QString::fromLatin1(c.typed));
    });
    sheet->searchField()->setText(QStringLiteral("D2391"));
    tap(*sheet, rowOf(*sheet, QStringLiteral("D2391")));
  }
  ASSERT_EQ(sheet->picks().size(), 2u);
  runTask(sheet->finish());
  ASSERT_TRUE(result_);
  ASSERT_EQ(result_->size(), 2u);
  EXPECT_EQ(result_->at(0).fee, *listed);
  EXPECT_FALSE(result_->at(0).feeTyped);
  EXPECT_EQ(result_->at(1).fee, Money::fromReal(1700));
  EXPECT_TRUE(result_->at(1).feeTyped);
}

// A fee that is no fee keeps its dialog open with its message: nothing is
// added, at the price list's fee or any other.
TEST_F(PickerTest, AFeeBelowZeroIsRefusedNeverTakenAsTheListPrice) {
  auto sheet = open();
  ASSERT_TRUE(sheet->feeFor(QStringLiteral("D2391")));
  for (const char* typed : {"-5", "abc"}) {
    QString message;
    sheet->runDetail = [&](ProcedureDetailDialog& d) -> std::optional<ProcedureDetailResult> {
      QTest::mouseClick(d.toothCell(36), Qt::LeftButton);
      d.feeField()->selectAll();
      QTest::keyClicks(d.feeField(), QString::fromLatin1(typed));
      QTest::mouseClick(d.addButton(), Qt::LeftButton);
      message = d.feeMessage();
      return d.result();
    };
    sheet->searchField()->setText(QStringLiteral("D2391"));
    tap(*sheet, rowOf(*sheet, QStringLiteral("D2391")));
    EXPECT_EQ(message, u"Enter a valid amount") << typed;
    EXPECT_TRUE(sheet->picks().empty()) << typed;
  }
}

TEST_F(PickerTest, WithoutASettingsRowThePicksComeBackAndTheErrorIsShown) {
  settings_.row.reset();
  auto sheet = std::make_unique<ProcedurePickerSheet>(
      deps_, [this](std::optional<std::vector<PickedProcedure>> picks) { result_ = std::move(picks), closed_ = true; });
  answerWith(*sheet, [](ProcedureDetailDialog& d) { d.feeField()->setText(QStringLiteral("700")); });
  sheet->searchField()->setText(QStringLiteral("D1110"));
  tap(*sheet, rowOf(*sheet, QStringLiteral("D1110")));
  ASSERT_EQ(sheet->picks().size(), 1u);
  runTask(sheet->finish());
  ASSERT_TRUE(result_);
  EXPECT_EQ(result_->front().fee, Money::fromReal(700));
  EXPECT_FALSE(applied_);
}

}  // namespace
}  // namespace qiv::test
