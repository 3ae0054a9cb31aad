// The dentist reviews an interview's report in the whole app: the interview
// a patient answered with the local backend's engine is ended at the chair,
// its report comes back through sync, and the dentist opens it from the
// patient's timeline, confirms one answer, corrects another, sets a third
// aside (each written to the store with the reviewer), leaves a question for
// next time and reads the full questions and answers.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/interview/interview_engine.h"
#include "data/interview/interview_report_kicker.h"
#include "data/session/clinic_session.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_repository.h"
#include "presentation/features/interview_report/filing_preview.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/interview_report/qa_sheet.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

QString demoPatient(AppHarness& app) {
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (jsonString(row, "clinic_id") == app.demoClinicId() && !jsonBool(row, "deleted")) return jsonString(row, "id");
  return {};
}

std::optional<InterviewItem> itemNamed(InterviewRepository& store, const QString& interviewId, const QString& id) {
  for (const InterviewItem& item : runTask(store.getItems(interviewId)))
    if (item.id == id) return item;
  return std::nullopt;
}

OrvaneButton* actionOf(InterviewReportPage* page, const QString& factId, const char* action) {
  QWidget* row = page->findChild<QWidget*>(QStringLiteral("report:fact:") + factId);
  return row ? row->findChild<OrvaneButton*>(QStringLiteral("report:") + QString::fromLatin1(action)) : nullptr;
}

TEST(WholeAppInterviewReport, TheDentistReviewsAReportedInterviewFromThePatientsTimeline) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSession());
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  InterviewEngine& engine = app.registry().get<InterviewEngine>();
  InterviewReportKicker& kicker = app.registry().get<InterviewReportKicker>();

  const QString patientId = demoPatient(app);
  ASSERT_FALSE(patientId.isEmpty());
  Interview interview;
  interview.id = QStringLiteral("iv-report-app");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "en"}};
  runTask(interviews.saveInterview(interview));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("interviews"), interview.id).has_value(); }));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(runTask(engine.start(interview.id))));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(runTask(
      engine.answers(interview.id, 1,
                     {InterviewAnswer::fromJson(Json::parse(R"({"q":"own.reason","selected":["pain"]})")),
                      InterviewAnswer::fromJson(Json::parse(R"({"q":"own.words","text":"It hurts when I chew"})"))}))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(interviews.getTurns(interview.id)).size() >= 3; }));
  ASSERT_TRUE(runTask(InterviewReportKicker::endInterviewNow(interviews, interview.id, &kicker)));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->structureState == QStringLiteral("done");
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(interviews.getItems(interview.id)).size() >= 2; }));

  // From the patient's timeline, the interview opens its report.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/timeline")));
  auto* timeline = app.pageAs<PatientTimelinePage>();
  ASSERT_NE(timeline, nullptr) << app.location().toStdString();
  const QString reportPath = QStringLiteral("/interviews/") + interview.id;
  QString key;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const TimelineListItem& item : timeline->items())
      if (item.event && item.event->tap && item.event->tap->path == reportPath) key = item.key;
    return !key.isEmpty();
  }));
  timeline->activate(key);
  ASSERT_TRUE(app.waitForRoute(reportPath)) << app.location().toStdString();
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const InterviewReportState& s = page->cubit().state();
    return s.canReview && s.facts().size() >= 2 && !s.patientName.isEmpty();
  }));
  // Opened by a member who may review: one "opened" turn.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto turns = runTask(interviews.getTurns(interview.id));
    return std::count_if(turns.begin(), turns.end(),
                         [](const InterviewTurn& t) { return t.kind == TurnKind::opened; }) == 1;
  }));

  const std::vector<InterviewItem> facts = page->cubit().state().facts();
  const QString first = facts[0].id;
  const QString second = facts[1].id;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return actionOf(page, first, "confirm") != nullptr; }));
  ASSERT_TRUE(app.click(actionOf(page, first, "confirm")));
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Saved")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto item = itemNamed(interviews, interview.id, first);
    return item && item->status == ItemStatus::confirmed;
  }));
  const std::optional<InterviewItem> confirmed = itemNamed(interviews, interview.id, first);
  EXPECT_EQ(confirmed->reviewMode, ReviewMode::item);
  EXPECT_EQ(confirmed->reviewedBy, app.registry().get<ClinicSession>().userId);
  EXPECT_TRUE(confirmed->reviewedAt.has_value());

  // Corrected in the dialog: the dentist's words from now on, the patient's kept.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return actionOf(page, second, "correct") != nullptr; }));
  ASSERT_TRUE(app.click(actionOf(page, second, "correct")));
  auto* correction = app.shownDialog<CorrectionDialog>();
  ASSERT_NE(correction, nullptr);
  correction->controller()->setText(QStringLiteral("Pain on the lower left when chewing"));
  ASSERT_TRUE(correction->saveButton()->isEnabled());
  ASSERT_TRUE(app.click(correction->saveButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto item = itemNamed(interviews, interview.id, second);
    return item && item->status == ItemStatus::corrected;
  }));
  const std::optional<InterviewItem> corrected = itemNamed(interviews, interview.id, second);
  EXPECT_EQ(corrected->text, "Pain on the lower left when chewing");
  EXPECT_TRUE(corrected->original.has_value()) << "the patient's words stay on record";

  // Set aside with a reason the row allows.
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return actionOf(page, second, "setAside") != nullptr; }));
  ASSERT_TRUE(app.click(actionOf(page, second, "setAside")));
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
  QList<OrvaneButton*> reasons;
  for (auto* b : question->findChildren<OrvaneButton*>())
    if (b->objectName().startsWith(u"setAside:") && b->objectName() != u"setAside:cancel") reasons << b;
  ASSERT_FALSE(reasons.isEmpty());
  ASSERT_TRUE(app.click(reasons.first()));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto item = itemNamed(interviews, interview.id, second);
    return item && item->status == ItemStatus::rejected && item->rejectReason.has_value();
  }));

  // A question left for next time.
  auto* add = page->findChild<OrvaneButton*>(QStringLiteral("todayWork:addNextAsk"));
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(app.click(add));
  auto* ask = app.shownDialog<ReportTextDialog>();
  ASSERT_NE(ask, nullptr);
  ask->controller()->setText(QStringLiteral("  Did the night guard help?  "));
  ASSERT_TRUE(app.click(ask->actionButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().nextAsks().size() == 1; }));
  EXPECT_EQ(page->cubit().state().nextAsks().front().text, "Did the night guard help?");
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->findChildren<QWidget*>(QStringLiteral("todayWork:nextAsk:") +
                                        page->cubit().state().nextAsks().front().id)
               .size() == 1;
  }));

  app.root()->window()->resize(1280, 900);
  shootAndCheckEveryLook(
      QStringLiteral("interview_report_app"), QStringLiteral("report_page"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf16(u"مصاحبهٔ پیش از ویزیت"), QString::fromUtf16(u"برای دفعهٔ بعد"),
                                QString::fromUtf16(u"همهٔ پرسش‌ها و پاسخ‌ها")}
                  : QStringList{"Pre-visit interview", "For next time", "Full questions and answers",
                                "Did the night guard help?"};
      });
  app.setLook(false, false);

  // The full questions and answers, read from the interview's turns.
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(app.click(page->qaButton()));
  GlassSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    sheet = app.appWindow()->findChild<GlassSheet*>();
    return sheet && sheet->isVisible() && sheet->findChild<QaSheet*>();
  }));
  EXPECT_FALSE(sheet->findChild<QaSheet*>()->findChildren<QWidget*>(QRegularExpression("^qaSheet:page:")).isEmpty());
  ASSERT_TRUE(app.click(sheet->closeButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !app.appWindow()->findChild<GlassSheet*>() || !app.appWindow()->findChild<GlassSheet*>()->isVisible();
  }));
}

// Confirm all files what it made fileable in one step (only adding, so with
// no preview), and "File to chart" files a row confirmed later through the
// preview: the intake form and the patient's alerts hold both.
TEST(WholeAppInterviewReport, ConfirmAllFilesIntoTheChartAndTheBarFilesTheRestThroughThePreview) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSession());
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  const QString patientId = demoPatient(app);
  ASSERT_FALSE(patientId.isEmpty());
  Interview interview;
  interview.id = QStringLiteral("iv-filing-app");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.endedAt = interview.startedAt;
  interview.structureState = QStringLiteral("done");
  runTask(interviews.saveInterview(interview));
  const auto row = [&](const char* attr, const char* text, ItemStatus status) {
    InterviewItem item;
    item.id = interview.id + QStringLiteral(":") + QString::fromLatin1(attr);
    item.interviewId = interview.id;
    item.patientId = patientId;
    item.attr = QString::fromLatin1(attr);
    item.text = QString::fromLatin1(text);
    item.status = status;
    item.source = ItemSource::patientForm;
    item.recordedAt = item.createdAt = item.updatedAt = interview.startedAt;
    return item;
  };
  runTask(interviews.saveItems({row("med.anticoag", "warfarin", ItemStatus::unreviewed),
                                row("complaint.main", "Toothache", ItemStatus::unreviewed)}));

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const InterviewReportState& s = page->cubit().state();
    return s.canReview && s.facts().size() == 2 && page->confirmAllButton()->isVisible();
  }));
  EXPECT_EQ(page->fileButton()->text(), "File to the chart");
  EXPECT_FALSE(page->fileButton()->isEnabled()) << "nothing confirmed, nothing to file";

  app.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("interview_report_app"), QStringLiteral("actions_bar"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf16(u"تأیید همه"), QString::fromUtf16(u"ثبت در پرونده")}
                  : QStringList{"Confirm all", "File to the chart"};
      });
  app.setLook(false, false);

  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(app.click(page->confirmAllButton()));
  // A row waiting in "Needs your confirmation" makes it ask first.
  QDialog* question = nullptr;
  if (AppHarness::waitUntil([&] {
        return (question = openQuestion()) != nullptr ||
               page->cubit().state().facts()[0].status != ItemStatus::unreviewed;
      }) &&
      question) {
    OrvaneButton* yes = question->findChild<OrvaneButton*>(QStringLiteral("confirmAll:yes"));
    ASSERT_NE(yes, nullptr);
    ASSERT_TRUE(app.click(yes));
  }
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart")));
  IntakeFormRepository& forms = app.registry().get<IntakeFormRepository>();
  std::optional<IntakeForm> form = runTask(forms.getLatestForPatient(patientId));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->chiefComplaint, "Toothache");
  EXPECT_TRUE(form->conditions.contains(QStringLiteral("anticoagulants")));
  const QList<PatientAlert> alerts =
      runTask(app.registry().get<PatientAlertRepository>().getAlertsForPatient(patientId));
  EXPECT_TRUE(
      std::any_of(alerts.begin(), alerts.end(), [](const PatientAlert& a) { return a.label == "Blood thinner"; }));
  for (const InterviewItem& item : runTask(interviews.getItems(interview.id))) {
    EXPECT_EQ(item.status, ItemStatus::confirmed) << item.attr.toStdString();
    EXPECT_TRUE(item.filedTo.has_value()) << item.attr.toStdString();
  }

  // A row confirmed since is filed from the bar, after the preview.
  runTask(interviews.saveItems({row("allergy.current", "Penicillin", ItemStatus::confirmed)}));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->fileButton()->text() == "File to chart (1)"; }))
      << page->fileButton()->text().toStdString();
  ASSERT_TRUE(page->fileButton()->isEnabled());
  ASSERT_TRUE(app.click(page->fileButton()));
  auto* preview = app.shownDialog<FilingPreviewDialog>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(app.click(preview->fileButton()));
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Filed to the chart")));
  form = runTask(forms.getLatestForPatient(patientId));
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->allergies.contains(QStringLiteral("Penicillin"))) << form->allergies.toStdString();
  EXPECT_EQ(form->chiefComplaint, "Toothache") << "the earlier filing stays";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->fileButton()->text() == "File to the chart"; }));
}

}  // namespace
}  // namespace qiv::test
