// The plan line sheet, driven by clicks: what each kind of line offers (a
// member who may not change plans, a declined line, a started line, a
// completed one, a stored decision the app does not know), the answers it
// closes with and the taps that answer nothing; a material in one line of
// text; the fee dialog's start text, Save and Enter. Shots in English and
// Persian, light and dark.

#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/plan_fee_dialog.h"

#include "core/utils/money_context.h"
#include "data/session/clinic_config.h"
#include "presentation/treatment_plan/plan_sheets_fixture.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

// The stored description differs from the title the tests expect, "Composite filling — one
// surface", so a sheet that showed the description as its title would fail. Status and acceptance
// are free texts here, which lets a test pass a decision the app does not know.
TreatmentPlanItem sheetLine(const QString& status, const QString& acceptance, int visit = 1) {
  TreatmentPlanItem i;
  i.id = QStringLiteral("l1");
  i.planId = QStringLiteral("p1");
  i.toothNumber = 36;
  i.procedureCode = QStringLiteral("D2391");
  i.description = QStringLiteral("Resin composite restoration");
  i.fee = Money::fromReal(1200);
  i.status = status;
  i.acceptance = acceptance;
  i.visitNumber = visit;
  return i;
}

// The amount consumed and the fact of consumption are separate: wasConsumed sets the date. So
// composite(3, 0, true) was consumed with 0, while composite(3) was never consumed at all.
TreatmentMaterial composite(int qty, int consumed = 0, bool wasConsumed = false) {
  return TreatmentMaterial{QStringLiteral("m1"),
                           QStringLiteral("l1"),
                           QStringLiteral("i1"),
                           QStringLiteral("Composite A2"),
                           qty,
                           QStringLiteral("pcs"),
                           consumed,
                           wasConsumed ? std::optional(DateTime::local(2024, 5, 1)) : std::nullopt};
}

// Gives the tests a page to hang sheets on and a list of the answers they send. A sheet is a child
// of page_ but owned by the test's unique_ptr; it must go before the fixture, because its callback
// writes into answers_.
class PlanLineSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    applyLook(&page_, false, false);
    // The clinic settings are shared by the whole process, so the catalog is set before each test;
    // the titles checked below depend on the built-in one.
    ClinicConfig::instance().procedureCatalog = ProcedureCatalog::builtIn();
    page_.resize(760, 700);
    page_.show();
  }
  // Opens a sheet directly, without the surrounding GlassSheet, and starts with an empty list of
  // answers. Opening another sheet clears what an earlier one answered, so check those answers
  // first.
  std::unique_ptr<PlanItemSheet> open(const TreatmentPlanItem& line, int highest = 1, bool readOnly = false,
                                      std::vector<TreatmentMaterial> materials = {}) {
    answers_.clear();
    auto sheet = std::make_unique<PlanItemSheet>(
        line, materials, highest, readOnly, [this](PlanItemAction a) { answers_.push_back(a); }, &page_);
    // Without this flag the sheet would be drawn inside its parent page and cut off at the page's
    // edges. Changing window flags hides a widget, so it comes before show().
    sheet->setWindowFlag(Qt::Window);
    // The height follows the content, which differs by kind of line, so that the lower rows have
    // room and can be clicked.
    sheet->resize(640, sheet->sizeHint().height());
    sheet->show();
    return sheet;
  }
  QWidget page_;
  std::vector<PlanItemAction> answers_;
};

TEST_F(PlanLineSheetTest, EachKindOfLineOffersWhatCanBeDoneToIt) {
  // Each row sets a line's state beside the controls it must offer. A declined line keeps its fee,
  // materials, visits and removal but cannot be completed; a started line has lost its decision
  // control; a completed one offers undo and nothing else that changes it.
  const struct Case {
    const char* name;
    QString status;
    QString acceptance;
    bool readOnly;
    bool complete, undo;
    const char* decision;  // the selected segment, or "" for no decision control
    bool fee, materialsTappable, visits, remove;
  } cases[] = {
      {"a member who may not change plans", "Planned", "Accepted", true, false, false, "", false, false, false, false},
      {"a declined planned line", "Planned", "Declined", false, false, false, "Declined", true, true, true, true},
      {"a started line", "In-Progress", "Accepted", false, true, false, "", true, true, true, true},
      {"a completed line", "Completed", "Accepted", false, false, true, "", false, false, false, false},
      {"a decision stored as another text", "Planned", "accepted", false, true, false, "Undecided", true, true, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The highest visit is 2, hence the two visit chips expected below wherever visits are
    // offered.
    auto sheet = open(sheetLine(c.status, c.acceptance), 2, c.readOnly, {composite(2)});
    EXPECT_EQ(sheet->titleText(), u"Composite filling — one surface");
    EXPECT_TRUE(sheet->detailsText().startsWith(u"Tooth 36 | ")) << sheet->detailsText().toStdString();
    EXPECT_EQ(sheet->completeButton() != nullptr, c.complete);
    EXPECT_EQ(sheet->undoButton() != nullptr, c.undo);
    const QString decision = QString::fromLatin1(c.decision);
    // The control has either all three segments or none. Stopping here matters for the loop below,
    // which would pass without checking anything if the list were empty.
    ASSERT_EQ(sheet->decisionSegments().size(), decision.isEmpty() ? 0 : 3);
    // Checks every segment, so exactly the expected one may be selected. A stored "accepted" in
    // lower case matches no known decision and must select "Undecided", not "Accepted".
    for (OrvaneButton* segment : sheet->decisionSegments())
      EXPECT_EQ(segment->isChecked(), segment->objectName().endsWith(decision)) << segment->objectName().toStdString();
    EXPECT_EQ(sheet->feeRow() != nullptr, c.fee);
    ASSERT_NE(sheet->materialsRow(), nullptr) << "the materials are always shown";
    EXPECT_EQ(sheet->materialsTappable(), c.materialsTappable);
    EXPECT_EQ(sheet->visitChips().size(), c.visits ? 2 : 0);
    EXPECT_EQ(sheet->newVisitChip() != nullptr, c.visits);
    EXPECT_EQ(sheet->removeRow() != nullptr, c.remove);
    // Nothing that is not offered answers: a click on the materials of a locked line does nothing.
    QTest::mouseClick(sheet->materialsRow(), Qt::LeftButton);
    EXPECT_EQ(answers_.size(), c.materialsTappable ? 1u : 0u);
  }
}

TEST_F(PlanLineSheetTest, TheSheetAnswersOneActionAndTheChosenChoicesAnswerNothing) {
  {
    auto sheet = open(sheetLine("Planned", "Declined"));
    QTest::mouseClick(sheet->decisionSegments()[2], Qt::LeftButton);  // "Declined", already chosen
    EXPECT_TRUE(answers_.empty());
    // The first segment stands for "Accepted". This tap changes the decision, so it is the first
    // to answer.
    QTest::mouseClick(sheet->decisionSegments()[0], Qt::LeftButton);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], PlanItemAction(SetItemAcceptance{QStringLiteral("Accepted")}));
    QTest::mouseClick(sheet->decisionSegments()[1], Qt::LeftButton);
    EXPECT_EQ(answers_.size(), 1u) << "the sheet closes with one action";
  }
  {
    // The line is on visit 2 of 3, so the chip at index 1 is its own. The new-visit chip answers
    // one past the highest visit, 3 + 1 = 4, and not one past the line's own.
    auto sheet = open(sheetLine("Planned", "Undecided", 2), 3);
    ASSERT_EQ(sheet->visitChips().size(), 3);
    EXPECT_TRUE(sheet->visitChips()[1]->isChecked());
    QTest::mouseClick(sheet->visitChips()[1], Qt::LeftButton);  // its own visit
    EXPECT_TRUE(answers_.empty());
    QTest::mouseClick(sheet->newVisitChip(), Qt::LeftButton);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], PlanItemAction(MoveItemToVisit{4}));
  }
  const struct {
    const char* name;
    // The control is looked up by a function because each tap gets a fresh sheet, whose widgets do
    // not exist yet when this table is built.
    std::function<QWidget*(PlanItemSheet&)> control;
    PlanItemAction expected;
  } taps[] = {
      {"visit 3", [](PlanItemSheet& s) { return s.visitChips()[2]; }, MoveItemToVisit{3}},
      {"mark completed", [](PlanItemSheet& s) { return s.completeButton(); }, MarkItemCompleted{}},
      {"edit fee", [](PlanItemSheet& s) { return s.feeRow(); }, EditItemFee{}},
      {"materials", [](PlanItemSheet& s) { return s.materialsRow(); }, EditItemMaterials{}},
      {"remove", [](PlanItemSheet& s) { return s.removeRow(); }, RemoveItem{}},
  };
  for (const auto& tap : taps) {
    SCOPED_TRACE(tap.name);
    // A sheet gives one answer and then no more, so each tap needs its own.
    auto sheet = open(sheetLine("Planned", "Accepted", 2), 3);
    QTest::mouseClick(tap.control(*sheet), Qt::LeftButton);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], tap.expected);
  }
  // Undo is offered on a completed line alone, so it cannot share the planned line of the table
  // above.
  auto done = open(sheetLine("Completed", "Accepted"));
  QTest::mouseClick(done->undoButton(), Qt::LeftButton);
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0], PlanItemAction(UndoItemCompleted{}));
}

TEST_F(PlanLineSheetTest, OpenedAsASheetItAnswersWhatWasTappedOrNothingWhenDismissed) {
  // The sheet is now opened the way the app does it, through a task that ends with the answer. The
  // task is started first and waited for last, since it cannot finish until the click in between.
  Started<std::optional<PlanItemAction>> tapped(
      showPlanItemSheet(&page_, sheetLine("Planned", "Undecided"), {}, 1, false));
  // The sheet appears while events run, so its content has to be waited for before it can be
  // clicked.
  ASSERT_TRUE(settle([] { return sheetContent<PlanItemSheet>() != nullptr; }));
  QTest::mouseClick(sheetContent<PlanItemSheet>()->completeButton(), Qt::LeftButton);
  EXPECT_EQ(tapped.wait(), std::optional<PlanItemAction>(MarkItemCompleted{}));

  Started<std::optional<PlanItemAction>> dismissed(
      showPlanItemSheet(&page_, sheetLine("Planned", "Undecided"), {}, 1, false));
  ASSERT_TRUE(settle([] { return shownWindow<GlassSheet>() != nullptr; }));
  // Closes the surrounding sheet without touching a control. The task must still finish, with no
  // action, or its caller would wait forever.
  shownWindow<GlassSheet>()->reject();
  EXPECT_EQ(dismissed.wait(), std::nullopt);
}

TEST(PlanMaterialLineTest, WhatWasTakenWhatWillBeAndWhatWasNot) {
  // These two characters are Unicode's first strong isolate and its closing mark. They let the
  // name keep its own direction, so a Latin name does not disturb the order of the text around it
  // in a Persian line.
  const QString name = QStringLiteral("\u2068Composite A2\u2069");
  // An open line shows the planned quantity, a completed one what was really consumed: with 3
  // planned and 2 consumed it says 2. Consumed with 0 and never consumed read the same on a
  // completed line.
  const struct {
    const char* name;
    TreatmentMaterial material;
    bool completed;
    bool fa;
    QString expected;
  } cases[] = {
      {"planned on an open line", composite(3), false, false, QStringLiteral("3 × ") + name},
      {"planned, in Persian digits", composite(3), false, true, QStringLiteral("۳ × ") + name},
      {"consumed on a completed line", composite(3, 2, true), true, false, QStringLiteral("2 × ") + name},
      {"consumed with 0", composite(3, 0, true), true, false, name + QStringLiteral(": not taken from stock")},
      {"never consumed on a completed line", composite(3), true, false,
       name + QStringLiteral(": not taken from stock")},
      {"never consumed, Persian", composite(3), true, true, name + QStringLiteral(": از انبار برداشته نشد")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text depends on the completed flag as well as on the material: the same composite(3)
    // reads "3 ×" on an open line and "not taken from stock" on a completed one.
    EXPECT_EQ(materialLineText(c.fa, c.material, c.completed), c.expected);
  }
}

TEST_F(PlanLineSheetTest, TheFeeDialogStartsFromTheFeeAndSavesOnlyAFeeOfZeroOrMore) {
  // Whole amounts start without decimals and others with two, so 12.5 becomes "12.50". A starting
  // fee of zero gives an empty field, just like no fee, and Save stays off until something is
  // typed.
  const struct {
    std::optional<Money> initial;
    QString shown;
  } starts[] = {{Money::fromReal(1500), "1500"}, {Money::fromReal(12.5), "12.50"}, {Money(), ""}, {std::nullopt, ""}};
  for (const auto& s : starts) {
    PlanFeeDialog dialog(&page_, s.initial, std::nullopt, std::nullopt);
    EXPECT_EQ(dialog.text()->text(), s.shown);
    EXPECT_EQ(dialog.titleText(), u"Edit fee");
    EXPECT_EQ(dialog.saveButton()->isEnabled(), !s.shown.isEmpty());
  }
  // A typed "0" is a valid fee even though a starting zero is shown as empty. Persian digits are
  // read as numbers, so "۲۵۰۰" gives 2500.
  const struct {
    QString typed;
    std::optional<Money> fee;
  } typed[] = {{"0", Money()},
               {"-5", std::nullopt},
               {"abc", std::nullopt},
               {"", std::nullopt},
               {"۲۵۰۰", Money::fromReal(2500)},
               {"12.5", Money::fromReal(12.5)}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.typed.toStdString());
    PlanFeeDialog dialog(&page_, std::nullopt, QStringLiteral("Fee for Crown"), QStringLiteral("No price yet."));
    dialog.show();
    QLineEdit* edit = dialog.field()->lineEdit();
    typeText(edit, t.typed);
    EXPECT_EQ(dialog.saveButton()->isEnabled(), t.fee.has_value());
    // A text that is no fee is refused in words; an empty field is only not saved yet.
    EXPECT_EQ(dialog.field()->shownError(),
              t.fee || t.typed.isEmpty() ? QString() : QStringLiteral("Enter a valid amount"));
    QTest::keyClick(edit, Qt::Key_Return);  // Enter saves only a valid fee
    // Enter on a refused text must leave the dialog open and without a result; on a valid fee it
    // closes the dialog with that fee.
    EXPECT_EQ(dialog.result(), t.fee);
    EXPECT_EQ(dialog.isVisible(), !t.fee.has_value());
  }
}

// A frame the shots are taken of, whose content is made anew in each look.
class ShotFrame : public QWidget {
 public:
  // Stores the function without calling it, so the frame has no content until the first look().
  explicit ShotFrame(std::function<QWidget*(QWidget* parent)> make) : make_(std::move(make)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
  }
  // The look is applied before the content is made, so that the new widgets are built under the
  // new language and theme.
  void look(bool fa, bool dark) {
    applyLook(this, fa, dark);
    setPalette(QPalette(OrvaneThemeX::mc(this).surface));
    // The old content goes first, so the layout never holds two. On the first call the pointer is
    // null and the delete does nothing.
    delete content_;
    content_ = make_(this);
    layout()->addWidget(content_);
    resize(640, content_->sizeHint().height());
  }

 private:
  std::function<QWidget*(QWidget*)> make_;
  QWidget* content_ = nullptr;
};

TEST_F(PlanLineSheetTest, ShotsOfTheSheetAndTheFeeDialog) {
  // The second material has a Persian name and an empty unit, so both scripts meet in one list in
  // every look. The functions below capture this list by reference and run while the test is still
  // in this scope.
  std::vector<TreatmentMaterial> materials{
      composite(2), TreatmentMaterial{QStringLiteral("m2"), QStringLiteral("l1"), QStringLiteral("i2"),
                                      QStringLiteral("باند بهداشتی"), 1, QString(), 0, std::nullopt}};
  const struct {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
  } shots[] = {
      {"plan_line_sheet",
       [&](QWidget* parent) -> QWidget* {
         return new PlanItemSheet(
             sheetLine("Planned", "Accepted", 2), materials, 3, false, [](PlanItemAction) {}, parent);
       }},
      {"plan_line_sheet_completed",
       [&](QWidget* parent) -> QWidget* {
         return new PlanItemSheet(
             sheetLine("Completed", "Accepted"), {composite(2, 2, true)}, 1, false, [](PlanItemAction) {}, parent);
       }},
      {"plan_line_sheet_read_only",
       [&](QWidget* parent) -> QWidget* {
         return new PlanItemSheet(
             sheetLine("Planned", "Declined"), materials, 1, true, [](PlanItemAction) {}, parent);
       }},
  };
  for (const auto& shot : shots) {
    ShotFrame frame(shot.make);
    // Gives the frame its first content before it is shown; it would be empty otherwise.
    frame.look(false, false);
    frame.show();
    shootAndCheckEveryLook(
        QStringLiteral("plans"), QString::fromLatin1(shot.name), &frame,
        [&](bool fa, bool dark) { frame.look(fa, dark); },
        [](bool fa) {
          // The same three texts are expected from all three sheets, so the completed and the
          // read-only one must also show the fee, in the digits of the language.
          return fa ? QStringList{QStringLiteral("ترمیم کامپوزیت (یک سطح)"), QStringLiteral("دندان ۳۶"),
                                  QStringLiteral("$۱٬۲۰۰")}
                    : QStringList{QStringLiteral("Composite filling — one surface"), QStringLiteral("Tooth 36"),
                                  QStringLiteral("$1,200")};
        });
  }
  ShotFrame host([](QWidget* parent) { return new QWidget(parent); });
  std::unique_ptr<PlanFeeDialog> dialog;  // a child of the host: goes first
  // Sets the host's look and then replaces the dialog, because a dialog takes its look from its
  // parent when it is made. The new dialog is built before the old one is destroyed. host.look()
  // deletes just the host's own content, so it leaves the old dialog alone.
  const auto makeDialog = [&](bool fa, bool dark) {
    host.look(fa, dark);
    dialog = std::make_unique<PlanFeeDialog>(&host, Money::fromReal(12.5), std::nullopt, std::nullopt);
    dialog->show();
  };
  makeDialog(false, false);
  const QString dir = testBuildDir() + QStringLiteral("/shots/plans");
  QDir().mkpath(dir);
  // Runs through eight pictures: accepted or refused text, light or dark, English or Persian.
  for (bool refused : {false, true})
    for (bool dark : {false, true})
      for (bool fa : {false, true}) {
        makeDialog(fa, dark);
        // Sets the text through the controller instead of by key presses. The stored text is "-5"
        // in both languages, and the Persian look must show it as "-۵".
        if (refused) dialog->text()->setText(QStringLiteral("-5"));
        // The new text and its error have to reach the widgets before they are checked and the
        // picture is taken.
        settleEvents();
        expectLookShows(
            dialog.get(), fa,
            fa ? QStringList{QStringLiteral("ویرایش تعرفه"), refused ? QStringLiteral("-۵") : QStringLiteral("۱۲٫۵۰")}
               : QStringList{QStringLiteral("Edit fee"), refused ? QStringLiteral("-5") : QStringLiteral("12.50")});
        // The field paints its message under it.
        EXPECT_EQ(dialog->field()->shownError(), !refused ? QString()
                                                 : fa     ? QStringLiteral("یک مبلغ معتبر وارد کنید")
                                                          : QStringLiteral("Enter a valid amount"));
        // The name is put together from the state, for example
        // plan_fee_dialog_refused_fa_dark.png, or plan_fee_dialog_en.png for the plain case. No
        // two passes share a name, so none overwrites another.
        savePicture(dialog->grab(), dir + QStringLiteral("/plan_fee_dialog%1_%2%3.png")
                                              .arg(refused ? QStringLiteral("_refused") : QString(),
                                                   fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                   dark ? QStringLiteral("_dark") : QString()));
      }
  // The last pass above was Persian and dark; this returns to the English light look that SetUp
  // chose.
  applyLook(&page_, false, false);
}

// The plan's fee box is the app's money field: a fee typed in either
// script is grouped in the screen's digits as it is typed, and saved as typed.
TEST_F(PlanLineSheetTest, TheFeeIsGroupedInTheScreensDigitsAsItIsTyped) {
  struct Case {
    bool fa;
    QString typed;
    QString shown;
  };
  // Each script is typed on each screen. The screen's language alone decides the digits and the
  // separator shown, so "2500000" typed on a Persian screen appears as "۲٬۵۰۰٬۰۰۰".
  const Case cases[] = {{false, QStringLiteral("2500000"), QStringLiteral("2,500,000")},
                        {false, QStringLiteral("۲۵۰۰۰۰۰"), QStringLiteral("2,500,000")},
                        {true, QStringLiteral("2500000"), QStringLiteral("۲٬۵۰۰٬۰۰۰")},
                        {true, QStringLiteral("۲۵۰۰۰۰۰"), QStringLiteral("۲٬۵۰۰٬۰۰۰")}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.fa ? "fa " : "en ") + c.typed.toStdString());
    ShotFrame host([](QWidget* parent) { return new QWidget(parent); });
    // Must come before the dialog is made, which takes its language from this host.
    host.look(c.fa, false);
    PlanFeeDialog dialog(&host, std::nullopt, std::nullopt, std::nullopt);
    dialog.show();
    QLineEdit* edit = dialog.field()->lineEdit();
    ASSERT_TRUE(edit);
    // Sends one character at a time, so the text is regrouped after each, as with a real typist.
    // The character travels as the event's text with an unknown key, because Persian digits have
    // no key code of their own in Qt.
    for (QChar ch : c.typed) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), {});
    EXPECT_EQ(edit->text(), c.shown);
    dialog.save();
    // The separators and the script must not reach the saved fee: all four cases give 2500000.
    EXPECT_EQ(dialog.result(), std::optional<Money>(Money::fromReal(2500000)));
  }
}

}  // namespace
}  // namespace qiv::test
