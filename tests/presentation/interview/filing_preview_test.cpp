// What a filing will write, shown before it writes: the health form's changed
// fields with what leaves the record, the lines added to the notes and the
// new alert flags; only "File" answers yes.

#include "presentation/features/interview_report/filing_preview.h"

#include "data/interview/interview_catalog_loader.h"
#include "domain/entities/form_template.h"
#include "domain/interview/filing_plan.h"
#include "domain/interview/interview_records.h"
#include "presentation/shared/records/interview_labels.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

IntakeForm formWith(const char* complaint, QList<QString> conditions, const char* medicines, bool smoker,
                    const char* notes) {
  IntakeForm f;
  f.id = QStringLiteral("form");
  f.chiefComplaint = QString::fromLatin1(complaint);
  f.conditions = std::move(conditions);
  f.medications = QString::fromLatin1(medicines);
  f.isSmoker = smoker;
  f.notes = QString::fromLatin1(notes);
  return f;
}

FilingPlan planOf(std::optional<IntakeForm> before, std::optional<IntakeForm> after, QList<QString> alerts = {}) {
  FilingPlan plan;
  plan.before = std::move(before);
  plan.form = std::move(after);
  plan.newAlerts = std::move(alerts);
  return plan;
}

TEST(FilingPreview, TheChangesOfANewFormVersion) {
  const IntakeForm earlier =
      formWith("ache", {QStringLiteral("diabetes"), QStringLiteral("asthma")}, "aspirin", false, "Prefers mornings");
  // The patient's own list replaced aspirin; a correction took asthma off.
  const IntakeForm next = formWith("ache", {QStringLiteral("diabetes")}, "warfarin", true,
                                   "From the interview\nTakes warfarin\nPrefers mornings");
  const QList<FilingChange> changes = filingChanges(planOf(earlier, next), false);
  ASSERT_EQ(changes.size(), 4);
  EXPECT_EQ(changes[0].label, "Health conditions");
  EXPECT_EQ(changes[0].before, "Diabetes · Asthma");
  EXPECT_EQ(changes[0].takenOff, "Asthma");
  EXPECT_EQ(changes[1], (FilingChange{"Medicines", "aspirin", "warfarin", "aspirin"}));
  EXPECT_EQ(changes[2], (FilingChange{"Smokes", "No", "Yes", ""}));
  EXPECT_EQ(changes[3], (FilingChange{"Added to the notes", "", "From the interview\nTakes warfarin", ""}));

  // A first filing: every filled field, nothing taken off, the header in the
  // notes; smoking was never asked before it.
  const QList<FilingChange> first =
      filingChanges(planOf(std::nullopt, formWith("pain", {}, "", true, "From the interview")), true);
  ASSERT_EQ(first.size(), 3);
  EXPECT_EQ(first[0], (FilingChange{QString::fromUtf16(u"علت مراجعه"), "", "pain", ""}));
  EXPECT_EQ(first[1], (FilingChange{QString::fromUtf16(u"سیگاری"), QString::fromUtf16(u"پرسیده نشده"),
                                    QString::fromUtf16(u"بله"), ""}));
  EXPECT_EQ(first[2].after, "From the interview");

  // Re-dated: the same fields, notes whose lines were all there.
  EXPECT_TRUE(filingChanges(planOf(earlier, earlier), false).isEmpty());
  EXPECT_TRUE(filingChanges(planOf(earlier, std::nullopt, {QStringLiteral("Blood thinner")}), false).isEmpty());
}

TEST(FilingPreview, OnlyFileAnswersYes) {
  QWidget host;
  host.setLocale(QLocale(QLocale::English));
  host.show();
  const FilingPlan plan = planOf(std::nullopt, formWith("pain", {}, "", false, "x"), {QStringLiteral("Blood thinner")});
  for (const bool file : {true, false}) {
    std::optional<std::optional<bool>> answer;
    auto ask = [](QWidget* h, FilingPlan p, std::optional<std::optional<bool>>* out) -> QCoro::Task<> {
      *out = co_await showFilingPreview(h, std::move(p));
    };
    QCoro::Task<> asking = ask(&host, plan, &answer);
    FilingPreviewDialog* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shown = host.window()->findChild<FilingPreviewDialog*>()) != nullptr; }));
    QTest::mouseClick(file ? shown->fileButton() : shown->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<bool>(file));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Dismissed without a button: nothing to file.
  std::optional<std::optional<bool>> answer;
  auto ask = [](QWidget* h, FilingPlan p, std::optional<std::optional<bool>>* out) -> QCoro::Task<> {
    *out = co_await showFilingPreview(h, std::move(p));
  };
  QCoro::Task<> asking = ask(&host, plan, &answer);
  FilingPreviewDialog* shown = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (shown = host.window()->findChild<FilingPreviewDialog*>()) != nullptr; }));
  shown->close();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
}

TEST(FilingPreview, EveryLookOfTheDialog) {
  const FilingPlan plan = planOf(
      formWith("ache", {QStringLiteral("diabetes"), QStringLiteral("asthma")}, "aspirin", false, "Prefers mornings"),
      formWith("ache", {QStringLiteral("diabetes")}, "warfarin", true, "From the interview\nPrefers mornings"),
      {QStringLiteral("Blood thinner")});
  QWidget frame;
  new QVBoxLayout(&frame);
  frame.resize(560, 760);
  frame.show();
  std::unique_ptr<FilingPreviewDialog> dialog;
  shootAndCheckEveryLook(
      QStringLiteral("interview_report"), QStringLiteral("filing_preview"), &frame,
      [&](bool fa, bool dark) {
        applyLook(&frame, fa, dark);
        dialog = std::make_unique<FilingPreviewDialog>(plan, &frame);
        dialog->setWindowFlags(Qt::Widget);
        frame.layout()->addWidget(dialog.get());
        dialog->show();
      },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf16(u"ثبت در پرونده"), QString::fromUtf16(u"نسخهٔ تازهٔ فرم سلامت"),
                                QString::fromUtf16(u"از پرونده برداشته می‌شود: "),
                                QString::fromUtf16(u"هشدارهای تازه"), QStringLiteral("+ Blood thinner")}
                  : QStringList{QStringLiteral("File to the chart"), QStringLiteral("A new health form version"),
                                QStringLiteral("Taken off the record: aspirin"), QStringLiteral("New alert flags"),
                                QStringLiteral("+ Blood thinner")};
      });
  dialog.reset();
}

// A filing written in the other language than its interview was held in
// writes each answer the patient chose in the filing's language (under the
// label it already wrote in it); words the patient typed stay as typed.
TEST(FilingWordsTest, AFilingInTheOtherLanguageWritesTheChosenAnswersInIt) {
  const auto catalog = std::make_shared<const InterviewCatalog>(runTask(InterviewCatalogLoader().load()));
  const auto row = [](const char* id, const char* attr, const char* text, Json value, const char* question,
                      const char* asked) {
    InterviewItem item;
    item.id = QString::fromLatin1(id);
    item.interviewId = QStringLiteral("iv");
    item.kind = InterviewItemKind::fact;
    item.attr = QString::fromLatin1(attr);
    item.text = QString::fromUtf8(text);
    item.value = std::move(value);
    item.polarity = Polarity::present;
    item.status = ItemStatus::confirmed;
    item.source = ItemSource::patientForm;
    item.sourceRef = Json{{"question", question}, {"asked", asked}};
    return item;
  };
  const std::vector<InterviewItem> rows = {
      row("r1", "features.onset", "A few days", Json{{"choice", "days"}}, "complaint.since", "Since when?"),
      row("r2", "complaint.main", "Toothache", Json{{"text", "Toothache"}}, "complaint.main",
          "What is the main reason for this visit?")};
  struct Case {
    const char* name;
    std::shared_ptr<const InterviewCatalog> catalog;
    const char16_t* onset;
  };
  for (const Case& c : {Case{"with the catalog", catalog, u"چند روز"}, Case{"without one", nullptr, u"A few days"}}) {
    SCOPED_TRACE(c.name);
    const FilingPlan plan =
        FilingRules::planFiling({}, rows, std::nullopt, QStringLiteral("f1"), DateTime::utc(2026, 1, 1),
                                QStringLiteral("p1"), interviewFilingWords(true, QStringLiteral("H"), c.catalog));
    ASSERT_TRUE(plan.form);
    EXPECT_TRUE(plan.form->notes.contains(QString::fromUtf16(c.onset))) << plan.form->notes.toStdString();
    EXPECT_EQ(plan.form->chiefComplaint, "Toothache") << "typed words as typed";
  }
}

}  // namespace
}  // namespace qiv::test
