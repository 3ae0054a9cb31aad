// The dentist reviews an interview's report in the whole app: the interview
// a patient answered with the local backend's engine is ended at the chair,
// its report comes back through sync, and the dentist opens it from the
// patient's timeline, confirms one answer, corrects another, sets a third
// aside (each written to the store with the reviewer), leaves a question for
// next time and reads the full questions and answers.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/sync_date.h"
#include "core/utils/text_helpers.h"
#include "data/appointments/appointment_repository.h"
#include "data/interview/interview_engine.h"
#include "data/interview/interview_report_kicker.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/ai/ai_availability.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_problems.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/interview_report/analysis_section.h"
#include "presentation/features/interview_report/filing_preview.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/interview_report/next_steps.h"
#include "presentation/features/interview_report/patient_interviews_page.h"
#include "presentation/features/interview_report/qa_sheet.h"
#include "presentation/features/interview_report/report_cards.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "presentation/features/interview_report/report_summary.h"
#include "presentation/features/interview_report/review_sections.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>

namespace qiv::test {
namespace {

QString demoPatient(AppHarness& app) {
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (jsonString(row, "clinic_id") == app.demoClinicId() && !jsonBool(row, "deleted")) return jsonString(row, "id");
  return {};
}

// An appointment of the patient's in the chair, pulled into this device.
void seatVisit(AppHarness& app, const QString& visitId, const QString& patientId) {
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(visitId, app.demoClinicId(), patientId,
                                       DateTime::now().truncatedToSeconds().subtract(std::chrono::minutes(10)),
                                       QStringLiteral("in_chair")));
  AppointmentRepository& appointments = app.registry().get<AppointmentRepository>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(app.registry().get<SyncEngine>().syncNow());
    const QList<Appointment> all = runTask(appointments.getAppointmentsForPatient(patientId));
    return std::any_of(all.begin(), all.end(), [&](const Appointment& a) { return a.id == visitId; });
  }));
}

// The owner signed in with the session up, the app in English, and the demo
// clinic's patient whose interviews the tests make.
class WholeAppInterviewReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.start());
    runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
    ASSERT_TRUE(app.waitForSession());
    patientId = demoPatient(app);
    ASSERT_FALSE(patientId.isEmpty());
  }

  // An ended interview of the patient whose answers are structured, saved
  // with what `shape` adds to it.
  Interview savedEndedInterview(const char* id, const std::function<void(Interview&)>& shape = {}) {
    Interview interview;
    interview.id = QString::fromLatin1(id);
    interview.patientId = patientId;
    interview.startedAt = DateTime::now();
    interview.endedAt = interview.startedAt;
    interview.structureState = QStringLiteral("done");
    if (shape) shape(interview);
    runTask(app.registry().get<InterviewRepository>().saveInterview(interview));
    return interview;
  }

  AppHarness app;
  QString patientId;
};

// Every look of the report's window, each showing its texts; the app is left
// in English, light.
void shootReportLooks(AppHarness& app, const QString& name, const QStringList& english, const QStringList& persian) {
  shootAndCheckEveryLook(
      QStringLiteral("interview_report_app"), name, app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); }, [&](bool fa) { return fa ? persian : english; });
  app.setLook(false, false);
}

// An answer of the interview's patient as the patient's form gives it,
// recorded when the interview started.
InterviewItem patientFormItem(const Interview& interview, const QString& id, const QString& attr, const QString& text) {
  InterviewItem item;
  item.id = id;
  item.interviewId = interview.id;
  item.patientId = interview.patientId;
  item.attr = attr;
  item.text = text;
  item.source = ItemSource::patientForm;
  item.recordedAt = item.createdAt = item.updatedAt = interview.startedAt;
  return item;
}

std::optional<InterviewItem> itemNamed(InterviewRepository& store, const QString& interviewId, const QString& id) {
  for (const InterviewItem& item : runTask(store.getItems(interviewId)))
    if (item.id == id) return item;
  return std::nullopt;
}

// The fact's status mark in the facts section (a button for a member who may review).
QWidget* markOf(InterviewReportPage* page, const QString& factId) {
  return page->factsSection()->findChild<QWidget*>(QStringLiteral("report:mark:") + factId);
}

QWidget* factRowOf(InterviewReportPage* page, const QString& factId) {
  return page->factsSection()->findChild<QWidget*>(QStringLiteral("report:fact:") + factId);
}

// Taps the fact's row and then the action sheet's entry of that code.
bool chooseFromRowSheet(AppHarness& app, InterviewReportPage* page, const QString& factId, const char* code) {
  if (!AppHarness::waitUntil([&] { return factRowOf(page, factId) != nullptr; })) return false;
  if (!app.click(factRowOf(page, factId))) return false;
  QWidget* entry = nullptr;
  if (!AppHarness::waitUntil([&] {
        GlassSheet* sheet = app.appWindow()->findChild<GlassSheet*>();
        entry = sheet && sheet->isVisible()
                    ? sheet->findChild<QWidget*>(QStringLiteral("rowSheet:") + QString::fromLatin1(code))
                    : nullptr;
        return entry != nullptr;
      }))
    return false;
  return app.click(entry);
}

TEST_F(WholeAppInterviewReport, TheDentistReviewsAReportedInterviewFromThePatientsTimeline) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  InterviewEngine& engine = app.registry().get<InterviewEngine>();
  InterviewReportKicker& kicker = app.registry().get<InterviewReportKicker>();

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
  ASSERT_TRUE(AppHarness::waitUntil([&] { return markOf(page, first) != nullptr; }));
  ASSERT_TRUE(app.click(markOf(page, first)));
  // The reason for the visit is filed into the chart at once, so no Undo.
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto item = itemNamed(interviews, interview.id, first);
    return item && item->status == ItemStatus::confirmed;
  }));
  const std::optional<InterviewItem> confirmed = itemNamed(interviews, interview.id, first);
  EXPECT_EQ(confirmed->reviewMode, ReviewMode::item);
  EXPECT_EQ(confirmed->reviewedBy, app.registry().get<ClinicSession>().userId);
  EXPECT_TRUE(confirmed->reviewedAt.has_value());

  // Corrected in the dialog: the dentist's words from now on, the patient's kept.
  ASSERT_TRUE(chooseFromRowSheet(app, page, second, "correct"));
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

  // Set aside from the row's sheet, with a reason every row allows.
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(chooseFromRowSheet(app, page, second, "stale"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto item = itemNamed(interviews, interview.id, second);
    return item && item->status == ItemStatus::rejected && item->rejectReason == RejectReason::stale;
  }));
  // The confirmed row's mark sends it back to unreviewed.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    QWidget* mark = markOf(page, first);
    return mark && mark->property("status").toString() == u"confirmed";
  }));
  EXPECT_EQ(markOf(page, first)->toolTip(), "Back to unreviewed");
  ASSERT_TRUE(app.click(markOf(page, first)));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto item = itemNamed(interviews, interview.id, first);
    return item && item->status == ItemStatus::unreviewed && !item->reviewedBy;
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
  shootReportLooks(
      app, QStringLiteral("report_page"),
      QStringList{"Pre-visit report", "For next time", "Full questions and answers", "Did the night guard help?"},
      QStringList{QString::fromUtf16(u"گزارش پیش از ویزیت"), QString::fromUtf16(u"برای دفعهٔ بعد"),
                  QString::fromUtf16(u"پرسش و پاسخ کامل")});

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
TEST_F(WholeAppInterviewReport, ConfirmAllFilesIntoTheChartAndTheBarFilesTheRestThroughThePreview) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  const Interview interview = savedEndedInterview("iv-filing-app");
  const auto row = [&](const char* attr, const char* text, ItemStatus status) {
    InterviewItem item = patientFormItem(interview, interview.id + QStringLiteral(":") + QString::fromLatin1(attr),
                                         QString::fromLatin1(attr), QString::fromLatin1(text));
    item.status = status;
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
  shootReportLooks(app, QStringLiteral("actions_bar"), QStringList{"Confirm all", "File to the chart"},
                   QStringList{QString::fromUtf16(u"تأیید همه"), QString::fromUtf16(u"ثبت در پرونده")});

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

  // Both filings reach the clinic's server in the one version this opening
  // of the report filed (the second wrote its draft again), completed once
  // the report is left; none is refused. (The test's interview itself was
  // written on this device, where the engine writes it in a clinic: the
  // server refuses that row, which is not the filing's.)
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  SyncEngine& sync = app.registry().get<SyncEngine>();
  const auto served = [&] {
    QList<Json> out;
    for (const Json& row : app.backend().rows(QStringLiteral("intake_forms")))
      if (jsonString(row, "patient_id") == patientId && !jsonBool(row, "deleted")) out.append(row);
    return out;
  };
  const auto servedWithBoth = [&] {
    const QList<Json> rows = served();
    return std::any_of(rows.begin(), rows.end(), [](const Json& row) {
      return jsonString(row, "chief_complaint") == u"Toothache" &&
             jsonString(row, "allergies").contains(QStringLiteral("Penicillin"));
    });
  };
  const auto formsRefused = [&] {
    QStringList out;
    for (const OutboxProblem& problem : runTask(sync.outboxProblems()))
      if (problem.remoteTable == u"intake_forms") out << problem.rowId + QStringLiteral(" (") + problem.state + u')';
    return out;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return servedWithBoth() || !formsRefused().isEmpty();
  }));
  EXPECT_EQ(formsRefused(), QStringList()) << "a filing refused by the server";
  EXPECT_TRUE(servedWithBoth());
  ASSERT_EQ(served().size(), 1);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return jsonString(served().value(0), "status") == u"completed";
  }));
  EXPECT_EQ(form->notes.count(QStringLiteral("From the pre-visit interview")), 1) << form->notes.toStdString();
}

// A dentist confirming facts one at a time keeps their place on a long
// report: each confirmation (the reason for the visit's filed to the chart
// at once) leaves the page where it was scrolled, the confirmed row in view.
TEST_F(WholeAppInterviewReport, ConfirmingFactsOneByOneLowOnTheReportKeepsThePageWhereItWasScrolled) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  const Interview interview = savedEndedInterview("iv-scroll-app");
  std::vector<InterviewItem> rows;
  for (int i = 0; i < 14; ++i)
    rows.push_back(patientFormItem(interview, interview.id + QStringLiteral(":cond%1").arg(i),
                                   QStringLiteral("cond.c%1").arg(i), QStringLiteral("Condition number %1").arg(i)));
  rows.push_back(
      patientFormItem(interview, interview.id + QStringLiteral(":habit"), QStringLiteral("habit.smoking"), "No"));
  const QString complaint = interview.id + QStringLiteral(":complaint");
  rows.push_back(patientFormItem(interview, complaint, QStringLiteral("complaint.main"),
                                 QStringLiteral("Toothache, lower right")));
  runTask(interviews.saveItems(rows));
  app.root()->window()->resize(1000, 700);

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const InterviewReportState& s = page->cubit().state();
    return s.canReview && s.facts().size() == rows.size() &&
           std::all_of(rows.begin(), rows.end(), [&](const InterviewItem& r) {
             return markOf(page, r.id) && factRowOf(page, r.id)->isVisible();
           });
  }));
  QScrollArea* scroller = page->scroller();
  QScrollBar* bar = scroller->verticalScrollBar();
  // Scrolled only once the page is laid out: nothing the app started is under
  // way, the page's layout has nothing left to redo, and the page's height and
  // the scroll range hold through a round of events. A scroll made while
  // wrapped rows still took their heights landed short of where it was aimed.
  const auto waitLaidOut = [&] {
    if (!app.waitIdle()) return false;
    int height = -1;
    int range = -1;
    return AppHarness::waitUntil([&] {
      settleEvents();
      QWidget* content = scroller->widget();
      const bool redone = content->layout() && content->layout()->activate();
      const bool held = !redone && content->height() == height && bar->maximum() == range;
      height = content->height();
      range = bar->maximum();
      return held;
    });
  };
  ASSERT_TRUE(waitLaidOut());
  const auto top = [&](const QString& id) { return factRowOf(page, id)->mapTo(scroller->widget(), QPoint()).y(); };
  const auto inView = [&](const QString& id) {
    QWidget* row = factRowOf(page, id);
    return scroller->viewport()->rect().contains(QRect(row->mapTo(scroller->viewport(), QPoint()), row->size()));
  };
  // The lowest fact in view at the foot of the page, then the reason for the
  // visit (filed at once), each confirmed with the page scrolled down to it.
  bar->setValue(bar->maximum());
  ASSERT_TRUE(waitLaidOut());
  QString lowest;
  for (const InterviewItem& r : rows)
    if (inView(r.id) && (lowest.isEmpty() || top(r.id) > top(lowest))) lowest = r.id;
  ASSERT_FALSE(lowest.isEmpty());
  for (const QString& id : {lowest, complaint}) {
    SCOPED_TRACE(id.toStdString());
    bar->setValue(std::min(top(id) - 8, bar->maximum()));
    ASSERT_TRUE(waitLaidOut());
    ASSERT_TRUE(inView(id));
    ASSERT_GT(bar->value(), 2 * factRowOf(page, id)->height()) << "the report is long enough to scroll";
    const int before = bar->value();
    const int rowHeight = factRowOf(page, id)->height();
    ASSERT_TRUE(app.click(markOf(page, id)));
    if (id == complaint)
      ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart")));
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      const auto item = itemNamed(interviews, interview.id, id);
      QWidget* mark = markOf(page, id);
      return item && item->status == ItemStatus::confirmed && mark &&
             mark->property("status").toString() == u"confirmed";
    }));
    ASSERT_TRUE(waitLaidOut());
    EXPECT_NEAR(bar->value(), before, rowHeight);
    EXPECT_TRUE(inView(id)) << "the confirmed row stays in view";
  }
}

// The report leads on to the visit's wrap-up only once nothing waits in
// "Needs your confirmation": the next-step card says how many rows still
// wait, the wrap-up button asks first ("Go back and read them" stays on the
// report, "Confirm all and go on" confirms them and opens the wrap-up), and
// a filing from the bar offers the next step in a sheet that "Later" closes.
// The summary names who answered and how it went, and how far the review got.
TEST_F(WholeAppInterviewReport, TheNextStepWaitsForTheQueueAndOpensTheVisitsWrapup) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  const QString visitId = QStringLiteral("iv-next-visit");
  seatVisit(app, visitId, patientId);

  const Interview interview = savedEndedInterview("iv-next-app", [&](Interview& i) {
    i.appointmentId = visitId;
    i.respondent = Respondent::companion;
    i.flags = {QStringLiteral("went_to_chair")};
    i.profiles = {QStringLiteral("profile-x")};
  });
  const auto row = [&](const char* id, const char* attr, const char* text) {
    return patientFormItem(interview, QString::fromLatin1(id), QString::fromLatin1(attr), QString::fromLatin1(text));
  };
  InterviewItem swelling = row("n-swelling", "features.swelling", "Swelling of the face");
  swelling.redFlag = true;
  runTask(interviews.saveItems({row("n-pain", "complaint.main", "Toothache on the left"), swelling}));

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->cubit().state().facts().size() == 2 && page->nextSteps()->wrapupButton() &&
           page->barNextSteps()->wrapupButton();
  }));
  auto* queueLine = page->nextSteps()->findChild<ThemedLabel*>(QStringLiteral("report:nextSteps:queue"));
  ASSERT_NE(queueLine, nullptr);
  EXPECT_EQ(queueLine->text(),
            "1 row in “Needs your confirmation” is not confirmed yet; confirm it before the assistant and the "
            "wrap-up.");
  QStringList pills;
  for (ReportPill* pill : page->summary()->findChildren<ReportPill*>()) pills << pill->text();
  EXPECT_EQ(pills, (QStringList{"Companion", "Went to the chair", "profile-x"}));
  EXPECT_EQ(page->summary()->findChild<ThemedLabel*>(QStringLiteral("report:summary:reviewed"))->text(),
            "0 of 2 reviewed");
  EXPECT_EQ(page->summary()->findChild<ThemedLabel*>(QStringLiteral("report:summary:complaint"))->text(),
            "Reason for the visit: Toothache on the left");
  EXPECT_NE(page->summary()->findChild<QWidget*>(QStringLiteral("report:confirmAll:summary")), nullptr);

  ASSERT_TRUE(app.waitIdle());
  app.root()->window()->resize(1280, 800);
  shootReportLooks(
      app, QStringLiteral("next_step"), QStringList{"Next step", "Wrap up this visit", "Companion", "0 of 2 reviewed"},
      QStringList{QString::fromUtf16(u"قدم بعد"), QString::fromUtf16(u"جمع‌بندی این ویزیت"),
                  QString::fromUtf16(u"همراه")});
  page = app.pageAs<InterviewReportPage>();

  // With a row in the queue the wrap-up asks first; going back keeps the dentist here.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->nextSteps()->wrapupButton() != nullptr; }));
  ASSERT_TRUE(app.click(page->nextSteps()->wrapupButton()));
  QDialog* ready = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    ready = app.appWindow()->findChild<QDialog*>(QStringLiteral("readyForNextDialog"));
    return ready && ready->isVisible();
  }));
  EXPECT_EQ(ready->windowTitle(), "2 rows are not confirmed yet");
  QWidget* listed = ready->findChild<QWidget*>(QStringLiteral("readyForNext:row:n-swelling"));
  ASSERT_NE(listed, nullptr);
  EXPECT_TRUE(listed->property("redFlag").toBool());
  EXPECT_NE(ready->findChild<QWidget*>(QStringLiteral("readyForNext:row:n-pain")), nullptr)
      << "every open row is confirmed with the queue";
  EXPECT_EQ(ready->focusWidget(), ready->findChild<OrvaneButton*>(QStringLiteral("readyForNext:back")))
      << "going back is the default";
  shootAndCheckEveryLook(
      QStringLiteral("interview_report_app"), QStringLiteral("ready_for_next"), ready,
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf16(u"تأیید همه و ادامه"),
                                QString::fromUtf16(u"برمی‌گردم و می‌خوانم")}
                  : QStringList{"2 rows are not confirmed yet", "Swelling of the face", "Confirm all and go on",
                                "Go back and read them"};
      });
  app.setLook(false, false);
  ready = app.appWindow()->findChild<QDialog*>(QStringLiteral("readyForNextDialog"));
  ASSERT_NE(ready, nullptr);
  ASSERT_TRUE(app.click(ready->findChild<OrvaneButton*>(QStringLiteral("readyForNext:back"))));
  ASSERT_TRUE(app.waitIdle());
  EXPECT_EQ(app.location(), QStringLiteral("/interviews/") + interview.id);
  EXPECT_EQ(itemNamed(interviews, interview.id, QStringLiteral("n-swelling"))->status, ItemStatus::unreviewed);

  // One "Wrap up this visit" in sight: the bar offers it once the head's
  // card is scrolled away.
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->nextSteps()->wrapupButton()->isVisible(); }));
  EXPECT_FALSE(page->barNextSteps()->isVisible());
  // On a short window the report scrolls.
  app.root()->window()->resize(1280, 480);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->scroller()->verticalScrollBar()->maximum() > 0; }));
  page->scroller()->verticalScrollBar()->setValue(page->scroller()->verticalScrollBar()->maximum());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->barNextSteps()->wrapupButton()->isVisible(); }));

  // "Confirm all and go on" confirms the queue and opens the visit's wrap-up.
  ASSERT_TRUE(app.click(page->barNextSteps()->wrapupButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    ready = app.appWindow()->findChild<QDialog*>(QStringLiteral("readyForNextDialog"));
    return ready && ready->isVisible();
  }));
  ASSERT_TRUE(app.click(ready->findChild<OrvaneButton*>(QStringLiteral("readyForNext:yes"))));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patientId + QStringLiteral("/wrapup/")))
      << app.location().toStdString();
  EXPECT_EQ(itemNamed(interviews, interview.id, QStringLiteral("n-swelling"))->status, ItemStatus::confirmed);

  // Back on the report, a filing from the bar offers the next step; "Later" stays.
  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr);
  InterviewItem allergy = row("n-allergy", "allergy.current", "Penicillin");
  allergy.status = ItemStatus::confirmed;
  runTask(interviews.saveItems({allergy}));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->fileButton()->isEnabled(); }));
  ASSERT_TRUE(app.click(page->fileButton()));
  auto* preview = app.shownDialog<FilingPreviewDialog>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(app.click(preview->fileButton()));
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Filed to the chart")));
  GlassSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    sheet = app.appWindow()->findChild<GlassSheet*>();
    return sheet && sheet->isVisible() && sheet->findChild<QWidget*>(QStringLiteral("nextStepSheet:wrapup"));
  }));
  EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("nextStepSheet:wrapup"))->property("title").toString(),
            "Wrap up this visit");
  EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("nextStepSheet:assist")), nullptr)
      << "the assist is not offered by this app";
  shootAndCheckEveryLook(
      QStringLiteral("interview_report_app"), QStringLiteral("next_step_sheet"), sheet,
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf16(u"قدم بعد"), QString::fromUtf16(u"بعداً")}
                  : QStringList{"Next step", "Later"};
      });
  app.setLook(false, false);
  sheet = app.appWindow()->findChild<GlassSheet*>();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(app.click(sheet->findChild<QWidget*>(QStringLiteral("nextStepSheet:later"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    GlassSheet* open = app.appWindow()->findChild<GlassSheet*>();
    return !open || !open->isVisible();
  }));
  EXPECT_EQ(app.location(), QStringLiteral("/interviews/") + interview.id);

  // Where the app offers the assistant, the card opens the visit's assist;
  // nothing waits in the queue any more, so it opens at once.
  AiSwitchesOverride assistOn({}, true);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr);
  QWidget* assist = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (assist = page->nextSteps()->findChild<QWidget*>(QStringLiteral("report:next:assist"))); }));
  ASSERT_TRUE(app.click(assist));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patientId + QStringLiteral("/assist/")))
      << app.location().toStdString();
  EXPECT_EQ(openQuestion(), nullptr);
}

// "Confirm all and go on" confirms every row still open, not the queued
// ones alone, and the filing after it holds them all, in either language:
// the question lists each row under its question (never a bare "Yes").
TEST_F(WholeAppInterviewReport, ConfirmAllAndGoOnFilesEveryRowInEitherLanguage) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  IntakeFormRepository& forms = app.registry().get<IntakeFormRepository>();
  struct Case {
    bool fa;
    const char* swellingAsked;
    const char* allergy;
    const char* medicine;
    const char* listedSwelling;
    // The patient's whole lists replace the ones the case before filed,
    // which the filing's preview shows first.
    bool previewed;
  };
  const Case cases[] = {
      {true, "آیا صورتتان ورم کرده؟", "پنی‌سیلین", "متفورمین", "آیا صورتتان ورم کرده؟ بله", false},
      {false, "Is your face swollen?", "Penicillin", "Metformin", "Is your face swollen? Yes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fa ? "Persian" : "English");
    const QString tag = c.fa ? QStringLiteral("fa") : QStringLiteral("en");
    const QString visitId = QStringLiteral("iv-all-visit-") + tag;
    seatVisit(app, visitId, patientId);
    app.setLook(c.fa, false);
    const Interview interview =
        savedEndedInterview(c.fa ? "iv-all-fa" : "iv-all-en", [&](Interview& i) { i.appointmentId = visitId; });
    const auto row = [&](const QString& id, const char* attr, const QString& text) {
      return patientFormItem(interview, interview.id + u':' + id, QString::fromLatin1(attr), text);
    };
    InterviewItem swelling = row(QStringLiteral("swelling"), "features.swelling", QString());
    swelling.redFlag = true;
    swelling.polarity = Polarity::present;
    swelling.sourceRef = Json{{"asked", c.swellingAsked}};
    InterviewItem diabetes = row(QStringLiteral("diabetes"), "cond.diabetes", QString());
    diabetes.polarity = Polarity::present;
    runTask(interviews.saveItems({swelling, diabetes,
                                  row(QStringLiteral("allergy"), "allergy.current", QString::fromUtf8(c.allergy)),
                                  row(QStringLiteral("med"), "med.current", QString::fromUtf8(c.medicine))}));

    ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
    auto* page = app.pageAs<InterviewReportPage>();
    ASSERT_NE(page, nullptr) << app.location().toStdString();
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return page->cubit().state().facts().size() == 4 && page->nextSteps()->wrapupButton(); }));
    ASSERT_EQ(page->cubit().state().queue().size(), 1u) << "only the red flag waits in the queue";
    ASSERT_TRUE(app.click(page->nextSteps()->wrapupButton()));
    QDialog* ready = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      ready = app.appWindow()->findChild<QDialog*>(QStringLiteral("readyForNextDialog"));
      return ready && ready->isVisible();
    }));
    QStringList listed;
    for (ThemedLabel* label : ready->findChildren<ThemedLabel*>())
      if (label->parentWidget()->objectName().startsWith(u"readyForNext:row:")) listed << label->text();
    EXPECT_EQ(listed.size(), 4) << listed.join(u'|').toStdString();
    EXPECT_TRUE(listed.contains(QString::fromUtf8(c.listedSwelling))) << listed.join(u'|').toStdString();
    for (const QString& line : listed)
      EXPECT_FALSE(line == u"Yes" || line == QString::fromUtf16(u"بله")) << "a bare answer: " << line.toStdString();
    if (c.fa)
      shootAndCheckEveryLook(
          QStringLiteral("interview_report_app"), QStringLiteral("ready_for_next_every_row"), ready,
          [&](bool fa, bool dark) { app.setLook(fa, dark); },
          [&](bool fa) {
            return fa ? QStringList{QString::fromUtf16(u"تأیید همه و ادامه"), QString::fromUtf8(c.listedSwelling)}
                      : QStringList{"Confirm all and go on", "4 rows are not confirmed yet"};
          });
    app.setLook(c.fa, false);
    ready = app.appWindow()->findChild<QDialog*>(QStringLiteral("readyForNextDialog"));
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(app.click(ready->findChild<OrvaneButton*>(QStringLiteral("readyForNext:yes"))));
    if (c.previewed) {
      auto* preview = app.shownDialog<FilingPreviewDialog>();
      ASSERT_NE(preview, nullptr);
      ASSERT_TRUE(app.click(preview->fileButton()));
    }
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patientId + QStringLiteral("/wrapup/")))
        << app.location().toStdString();
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      const std::vector<InterviewItem> items = runTask(interviews.getItems(interview.id));
      // The swelling has no place in the health form; every other row files.
      return std::all_of(items.begin(), items.end(), [](const InterviewItem& i) {
        return i.filedTo.has_value() || i.attr == u"features.swelling";
      });
    }));
    for (const InterviewItem& item : runTask(interviews.getItems(interview.id)))
      EXPECT_EQ(item.status, ItemStatus::confirmed) << item.attr.toStdString();
    const std::optional<IntakeForm> form = runTask(forms.getLatestForPatient(patientId));
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->conditions.contains(QStringLiteral("diabetes")));
    EXPECT_TRUE(form->allergies.contains(QString::fromUtf8(c.allergy))) << form->allergies.toStdString();
    EXPECT_TRUE(form->medications.contains(QString::fromUtf8(c.medicine))) << form->medications.toStdString();
  }
  app.setLook(false, false);
}

// One opening of the report is one confirmation session and files one form
// version, however many filings it makes (a tick, another tick, "File to the
// chart"): a draft its filings write again, which the chart already counts,
// completed when the report is left. The next opening files a version of
// its own; the server holds both, completed.
TEST_F(WholeAppInterviewReport, OneOpeningOfTheReportFilesOneFormVersionAndTheNextANewOne) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  IntakeFormRepository& forms = app.registry().get<IntakeFormRepository>();
  SyncEngine& sync = app.registry().get<SyncEngine>();
  const Interview interview = savedEndedInterview("iv-session");
  const auto row = [&](const char* attr, const char* text) {
    InterviewItem item = patientFormItem(interview, interview.id + u':' + QString::fromLatin1(attr),
                                         QString::fromLatin1(attr), QString::fromLatin1(text));
    item.polarity = Polarity::present;
    return item;
  };
  const QString complaint = interview.id + QStringLiteral(":complaint.main");
  const QString thinner = interview.id + QStringLiteral(":med.anticoag");
  const QString diabetes = interview.id + QStringLiteral(":cond.diabetes");
  const QString smoker = interview.id + QStringLiteral(":habit.tobacco");
  runTask(interviews.saveItems({row("complaint.main", "Toothache"), row("med.anticoag", "warfarin"),
                                row("cond.diabetes", ""), row("habit.tobacco", "")}));
  const qsizetype before = runTask(forms.getFormsForPatient(patientId)).size();
  const auto serverForms = [&] {
    QList<Json> out;
    for (const Json& r : app.backend().rows(QStringLiteral("intake_forms")))
      if (jsonString(r, "patient_id") == patientId && !jsonBool(r, "deleted")) out.append(r);
    return out;
  };
  const qsizetype onServerBefore = serverForms().size();
  const auto open = [&]() -> InterviewReportPage* {
    if (!app.go(QStringLiteral("/interviews/") + interview.id)) return nullptr;
    auto* page = app.pageAs<InterviewReportPage>();
    if (!page || !AppHarness::waitUntil([&] { return page->cubit().state().canReview && markOf(page, smoker); }))
      return nullptr;
    return page;
  };
  // A tick files at once (a notice of the tick before may still stand).
  const auto tick = [&](InterviewReportPage* page, const QString& id) {
    if (!app.click(markOf(page, id))) return false;
    return AppHarness::waitUntil([&] { return itemNamed(interviews, interview.id, id)->filedTo.has_value(); }) &&
           AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart"));
  };
  const auto newest = [&] { return runTask(forms.getFormsForPatient(patientId)).value(0); };

  // The first opening: a tick, a second tick, and a row confirmed elsewhere filed from the bar.
  InterviewReportPage* page = open();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(tick(page, complaint));
  ASSERT_TRUE(tick(page, thinner));
  InterviewItem confirmedElsewhere = *itemNamed(interviews, interview.id, diabetes);
  confirmedElsewhere.status = ItemStatus::confirmed;
  runTask(interviews.saveItems({confirmedElsewhere}));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->fileButton()->isEnabled(); }));
  ASSERT_TRUE(app.click(page->fileButton()));
  auto* preview = app.shownDialog<FilingPreviewDialog>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(app.click(preview->fileButton()));
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Filed to the chart")));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return itemNamed(interviews, interview.id, diabetes)->filedTo.has_value(); }));
  QList<IntakeForm> versions = runTask(forms.getFormsForPatient(patientId));
  ASSERT_EQ(versions.size(), before + 1) << "three filings of one opening, one version";
  const IntakeForm first = versions.first();
  EXPECT_EQ(first.status, "draft") << "the session's version until the report is left";
  EXPECT_EQ(first.chiefComplaint, "Toothache");
  EXPECT_TRUE(first.conditions.contains(QStringLiteral("anticoagulants")));
  EXPECT_TRUE(first.conditions.contains(QStringLiteral("diabetes")));
  EXPECT_EQ(first.notes.count(first.notes.section(u'\n', 0, 0)), 1)
      << "its heading once: " << first.notes.toStdString();
  // The chart counts it already.
  const std::optional<IntakeForm> chart = runTask(forms.getLatestForPatient(patientId));
  ASSERT_TRUE(chart);
  EXPECT_TRUE(chart->conditions.contains(QStringLiteral("anticoagulants")));
  for (const QString& id : {complaint, thinner, diabetes})
    EXPECT_EQ(itemNamed(interviews, interview.id, id)->filedTo, QStringLiteral("intake_form:") + first.id);

  // Leaving the report ends the session: the version is completed, here and on the server.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return newest().status == u"completed"; }));
  EXPECT_EQ(runTask(forms.getFormsForPatient(patientId)).size(), before + 1);

  // The next opening files a version of its own over the first.
  page = open();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(tick(page, smoker));
  versions = runTask(forms.getFormsForPatient(patientId));
  ASSERT_EQ(versions.size(), before + 2) << "a new opening, a new version";
  EXPECT_NE(versions.first().id, first.id);
  EXPECT_EQ(versions.first().isSmoker, true);
  EXPECT_TRUE(versions.first().conditions.contains(QStringLiteral("diabetes")));
  const std::optional<IntakeForm> kept = runTask(forms.getFormById(first.id));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, "completed");
  EXPECT_NE(kept->isSmoker, true) << "the first version stays as it was filed";
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const QList<Json> held = serverForms();
    return held.size() == onServerBefore + 2 &&
           std::all_of(held.begin(), held.end(), [](const Json& r) { return jsonString(r, "status") == u"completed"; });
  })) << "the server holds both versions, completed";
  for (const OutboxProblem& problem : runTask(sync.outboxProblems()))
    EXPECT_NE(problem.remoteTable, "intake_forms") << "a version left waiting: " << problem.rowId.toStdString();
}

// The report's version completed on another desk while this one, offline,
// filed a new answer into it: the server refuses the filing, and the report
// files the answer again over the version as the clinic now keeps it, says
// so, and marks the answer filed into the version that holds it.
TEST_F(WholeAppInterviewReport, AnAnswerFiledIntoAVersionCompletedElsewhereIsFiledAgainOverIt) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  IntakeFormRepository& forms = app.registry().get<IntakeFormRepository>();
  SyncEngine& sync = app.registry().get<SyncEngine>();
  const Interview interview = savedEndedInterview("iv-completed-elsewhere");
  const auto row = [&](const char* attr, const char* text) {
    InterviewItem item = patientFormItem(interview, interview.id + u':' + QString::fromLatin1(attr),
                                         QString::fromLatin1(attr), QString::fromLatin1(text));
    item.polarity = Polarity::present;
    return item;
  };
  const QString complaint = interview.id + QStringLiteral(":complaint.main");
  const QString metformin = interview.id + QStringLiteral(":med.current");
  runTask(interviews.saveItems({row("complaint.main", "Toothache"), row("med.current", "Metformin")}));
  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(page &&
              AppHarness::waitUntil([&] { return page->cubit().state().canReview && markOf(page, metformin); }));
  const auto tick = [&](const QString& id) {
    return app.click(markOf(page, id)) &&
           AppHarness::waitUntil([&] { return itemNamed(interviews, interview.id, id)->filedTo.has_value(); }) &&
           AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart"));
  };

  // The first answer makes the report's version, which reaches the server.
  ASSERT_TRUE(tick(complaint));
  const QString version = runTask(forms.getFormsForPatient(patientId)).value(0).id;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("intake_forms"), version).has_value();
  }));
  // Offline, the dentist confirms the medicine: filed into the draft as this desk holds it.
  app.stopBackend();
  ASSERT_TRUE(tick(metformin));
  EXPECT_EQ(itemNamed(interviews, interview.id, metformin)->filedTo, QStringLiteral("intake_form:") + version);
  // Meanwhile another desk's session ended the version as it held it.
  Json completed = *app.backend().row(QStringLiteral("intake_forms"), version);
  completed["status"] = "completed";
  app.backend().putRow(QStringLiteral("intake_forms"), completed);

  ASSERT_TRUE(app.startBackend());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const std::optional<QString> filedTo = itemNamed(interviews, interview.id, metformin)->filedTo;
    return filedTo && *filedTo != QStringLiteral("intake_form:") + version;
  })) << "filed again";
  EXPECT_TRUE(AppHarness::sawNotice(
      app.appWindow(),
      QStringLiteral(
          "The chart changed on another device before these answers reached it: they are filed again over it.")));
  const QString again =
      itemNamed(interviews, interview.id, metformin)->filedTo->mid(QStringLiteral("intake_form:").size());
  const std::optional<IntakeForm> holder = runTask(forms.getFormById(again));
  ASSERT_TRUE(holder);
  EXPECT_TRUE(holder->medications.contains(QStringLiteral("Metformin"))) << holder->medications.toStdString();
  EXPECT_EQ(holder->chiefComplaint, "Toothache") << "made over the completed version";
  EXPECT_EQ(runTask(forms.getFormById(version))->status, "completed") << "as the server keeps it";
  EXPECT_EQ(itemNamed(interviews, interview.id, complaint)->filedTo, QStringLiteral("intake_form:") + version)
      << "an answer the completed version holds stays filed there";

  // Leaving the report ends its new version; the server's chart holds the medicine.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const std::optional<Json> held = app.backend().row(QStringLiteral("intake_forms"), again);
    return held && jsonString(*held, "status") == u"completed";
  }));
  EXPECT_TRUE(jsonString(*app.backend().row(QStringLiteral("intake_forms"), again), "medications")
                  .contains(QStringLiteral("Metformin")));
}

// A carried row (an earlier interview's, waiting in this report's queue)
// that "Confirm all" or "Confirm all and go on" confirms is filed with the
// rest, once: into the form and its alert.
TEST_F(WholeAppInterviewReport, ACarriedRowConfirmedWithTheRestIsFiledOnce) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  IntakeFormRepository& forms = app.registry().get<IntakeFormRepository>();
  struct Case {
    const char* road;
    const char* attr;
    const char* condition;
    const char* alert;
    bool goOn;
  };
  const Case cases[] = {
      {"confirm-all", "med.anticoag", "anticoagulants", "Blood thinner", false},
      {"go-on", "rt.head_neck", "head_neck_radiotherapy", "Head and neck radiotherapy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    const QString tag = QString::fromLatin1(c.road);
    const QString visitId = QStringLiteral("iv-carry-visit-") + tag;
    if (c.goOn) seatVisit(app, visitId, patientId);
    const Interview earlier =
        savedEndedInterview(QStringLiteral("iv-carry-old-%1").arg(tag).toLatin1().constData(), [](Interview& i) {
          i.startedAt = DateTime::now().subtract(std::chrono::hours(2));
          i.endedAt = i.startedAt;
        });
    InterviewItem carried = patientFormItem(earlier, earlier.id + QStringLiteral(":carried"),
                                            QString::fromLatin1(c.attr), QStringLiteral("yes"));
    carried.polarity = Polarity::present;
    carried.redFlag = true;
    runTask(interviews.saveItems({carried}));
    const Interview interview =
        savedEndedInterview(QStringLiteral("iv-carry-new-%1").arg(tag).toLatin1().constData(), [&](Interview& i) {
          if (c.goOn) i.appointmentId = visitId;
        });
    InterviewItem reason = patientFormItem(interview, interview.id + QStringLiteral(":complaint"),
                                           QStringLiteral("complaint.main"), QStringLiteral("Check-up"));
    reason.polarity = Polarity::present;
    runTask(interviews.saveItems({reason}));

    ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
    auto* page = app.pageAs<InterviewReportPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      const std::vector<InterviewItem> queued = page->cubit().state().carried();
      return page->cubit().state().canReview && page->cubit().state().facts().size() == 1 &&
             std::any_of(queued.begin(), queued.end(), [&](const InterviewItem& r) { return r.id == carried.id; }) &&
             (!c.goOn || page->nextSteps()->wrapupButton());
    })) << "the earlier interview's row waits in this report's queue";
    if (c.goOn) {
      ASSERT_TRUE(app.click(page->nextSteps()->wrapupButton()));
      QDialog* ready = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil([&] {
        ready = app.appWindow()->findChild<QDialog*>(QStringLiteral("readyForNextDialog"));
        return ready && ready->isVisible();
      }));
      ASSERT_TRUE(app.click(ready->findChild<OrvaneButton*>(QStringLiteral("readyForNext:yes"))));
    } else {
      ASSERT_TRUE(app.click(page->confirmAllButton()));
      QDialog* question = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
      ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("confirmAll:yes"))));
    }
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      const std::optional<InterviewItem> now = itemNamed(interviews, earlier.id, carried.id);
      return now && now->filedTo.has_value();
    })) << "the carried row is filed, not only confirmed";
    const std::optional<InterviewItem> filed = itemNamed(interviews, earlier.id, carried.id);
    EXPECT_EQ(filed->status, ItemStatus::confirmed);
    EXPECT_EQ(itemNamed(interviews, interview.id, reason.id)->filedTo, filed->filedTo)
        << "into the one version this opening filed";
    const std::optional<IntakeForm> form = runTask(forms.getLatestForPatient(patientId));
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->conditions.contains(QString::fromLatin1(c.condition)))
        << form->conditions.join(u',').toStdString();
    const QList<PatientAlert> alerts =
        runTask(app.registry().get<PatientAlertRepository>().getAlertsForPatient(patientId));
    EXPECT_EQ(std::count_if(alerts.begin(), alerts.end(),
                            [&](const PatientAlert& a) { return a.label == QString::fromLatin1(c.alert); }),
              1);
    // Once: the report opened again has nothing of it left to file.
    ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
    page = app.pageAs<InterviewReportPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().facts().size() == 1; }));
    EXPECT_FALSE(page->fileButton()->isEnabled());
    ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  }
}

// Before its sections the report says what the answers raised and what went
// wrong: the urgency (with "Seen", gone once recorded), the problems the
// patient and the clinic reported with their times, and how many answers
// were deleted at the patient's request.
TEST_F(WholeAppInterviewReport, TheNoticesSayTheUrgencyTheProblemsAndTheDeletedAnswers) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  const Interview interview = savedEndedInterview("iv-notices-app", [](Interview& i) {
    i.urgency = UrgencyTier::today;
    i.structureRunId = QStringLiteral("nt-run");
  });
  const auto row = [&](const char* id, const char* attr, const char* text) {
    return patientFormItem(interview, QString::fromLatin1(id), QString::fromLatin1(attr), QString::fromLatin1(text));
  };
  InterviewItem gone = row("nt-gone", "free", "Something said");
  gone.tombstone = true;
  InterviewItem gone2 = row("nt-gone2", "free", "Something else said");
  gone2.tombstone = true;
  // The reason for the visit in the AI's reading of the patient's words.
  InterviewItem pain = row("nt-pain", "complaint.main", "Toothache");
  pain.runId = QStringLiteral("nt-run");
  runTask(interviews.saveItems({pain, gone, gone2}));
  runTask(interviews.appendTurn(interview.id, TurnKind::flag, patientId,
                                InterviewProblems::problemPayload(ProblemCategory::unclear, std::nullopt),
                                TurnRole::patient));
  runTask(interviews.appendTurn(interview.id, TurnKind::flag, patientId,
                                InterviewProblems::staffProblemPayload(StaffProblemCategory::wrongFact),
                                TurnRole::staff));

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr);
  QWidget* seen = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->cubit().state().canReview && page->cubit().state().staffProblems().size() == 1 &&
           (seen = page->findChild<QWidget*>(QStringLiteral("report:urgency:seen")));
  }));
  EXPECT_EQ(page->findChild<ThemedLabel*>(QStringLiteral("report:urgency:line"))->text(),
            "The patient needs to be seen today");
  QWidget* patientCard = page->findChild<QWidget*>(QStringLiteral("report:problems:patient"));
  ASSERT_NE(patientCard, nullptr);
  const QString line = patientCard->findChild<ThemedLabel*>(QStringLiteral("report:problems:patient:line"))->text();
  EXPECT_TRUE(line.startsWith(QStringLiteral("• A question was hard to understand · "))) << line.toStdString();
  EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("report:problems:clinic")), nullptr);
  EXPECT_EQ(page->findChild<ThemedLabel*>(QStringLiteral("report:erasedHint:text"))->text(),
            "2 answers were deleted at the patient's request");
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("report:readOnly")), nullptr) << "the owner may review";
  QWidget* aiMark = page->summary()->findChild<QWidget*>(QStringLiteral("report:summary:aiMark"));
  ASSERT_NE(aiMark, nullptr);
  EXPECT_TRUE(aiMark->isVisibleTo(page));
  EXPECT_EQ(aiMark->toolTip(), "in the AI's words");

  ASSERT_TRUE(app.waitIdle());
  app.root()->window()->resize(1280, 800);
  shootReportLooks(
      app, QStringLiteral("notices"),
      QStringList{"The patient needs to be seen today", "Seen", "The patient reported a problem with the form",
                  "The clinic reported a problem", "2 answers were deleted at the patient's request"},
      QStringList{QString::fromUtf16(u"بیمار باید امروز دیده شود"), QString::fromUtf16(u"دیدم"),
                  QString::fromUtf16(u"مطب مشکلی گزارش کرد")});

  // "Interview again" opens the start sheet for the patient, without a visit.
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(page->summary()->againButton()->isVisibleTo(page));
  ASSERT_TRUE(app.click(page->summary()->againButton()));
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  QPointer<InterviewStartSheet> again = openInterviewStartSheet();
  EXPECT_FALSE(again->plan().appointment.has_value()) << "an interview without a visit starts without one";
  again->window()->close();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !again || !again->isVisible(); }));

  // "Seen" records the alert as seen, and goes.
  page = app.pageAs<InterviewReportPage>();
  seen = page->findChild<QWidget*>(QStringLiteral("report:urgency:seen"));
  ASSERT_NE(seen, nullptr);
  ASSERT_TRUE(app.click(seen));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->cubit().state().alertSeen() && !page->findChild<QWidget*>(QStringLiteral("report:urgency:seen"));
  }));
}

// "Confirm all" asks first exactly when some of its rows wait in "Needs your
// confirmation": a facts group of ordinary answers is confirmed at once; the
// queue's group of two conflicting answers asks without a red-flag line, and
// the whole queue asks with "1 carries a red flag." in semi-bold danger ink.
TEST_F(WholeAppInterviewReport, ConfirmAllAsksOnlyWhenRowsWaitInTheQueueAndNamesTheRedFlags) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  const Interview interview = savedEndedInterview("iv-queue-app");
  const auto row = [&](const char* id, const char* category, const char* attr, const char* text) {
    InterviewItem item =
        patientFormItem(interview, QString::fromLatin1(id), QString::fromLatin1(attr), QString::fromLatin1(text));
    item.category = QString::fromLatin1(category);
    return item;
  };
  InterviewItem pain = row("q-pain", "complaint", "complaint.main", "Toothache on the left");
  InterviewItem since = row("q-since", "complaint", "complaint.since", "Since last week");
  InterviewItem night = row("q-night", "habit", "habit.grinding", "Grinds at night");
  InterviewItem noGrind = row("q-nogrind", "habit", "habit.grinding_denied", "Does not grind");
  night.conflictsWith = {noGrind.id};
  noGrind.conflictsWith = {night.id};
  InterviewItem swelling = row("q-swelling", "features", "features.swelling", "Swelling of the face");
  swelling.redFlag = true;
  runTask(interviews.saveItems({pain, since, night, noGrind, swelling}));

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  // The one on show: a section built again keeps its old buttons until they are deleted.
  const auto button = [&](QWidget* in, const QString& name) -> QWidget* {
    for (QWidget* b : in->findChildren<QWidget*>(QStringLiteral("report:confirmAll:") + name))
      if (b->isVisibleTo(in)) return b;
    return nullptr;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->cubit().state().facts().size() == 5 && button(page->queueSection(), QStringLiteral("queue")) &&
           button(page->factsSection(), QStringLiteral("complaint"));
  }));
  // Two groups (the conflict, the red flag): each headed by its reason, the
  // conflict's own "Confirm all" for its two rows, the red flag's group framed in alarm.
  QWidget* queue = page->queueSection();
  const auto groupOf = [&](const char* reason) -> QWidget* {
    for (QWidget* g : queue->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^report:queueGroup:\\d+$"))))
      if (g->property("reason").toString() == QLatin1String(reason)) return g;
    return nullptr;
  };
  QWidget* conflict = groupOf("conflict");
  QWidget* flagged = groupOf("red_flag");
  ASSERT_NE(conflict, nullptr);
  ASSERT_NE(flagged, nullptr);
  EXPECT_FALSE(conflict->property("alarm").toBool());
  EXPECT_TRUE(flagged->property("alarm").toBool());
  const QString conflictButton = QStringLiteral("group:") + conflict->objectName().section(u':', -1);
  const QString flaggedButton = QStringLiteral("group:") + flagged->objectName().section(u':', -1);
  EXPECT_NE(button(queue, conflictButton), nullptr);
  EXPECT_EQ(button(queue, flaggedButton), nullptr) << "one row: no Confirm all of its own";
  EXPECT_EQ(queue->findChild<QWidget*>(QStringLiteral("report:queue:title"))->property("badge").toString(), "3");
  EXPECT_EQ(button(page->factsSection(), QStringLiteral("features")), nullptr);

  ASSERT_TRUE(app.waitIdle());
  app.root()->window()->resize(1280, 800);
  shootReportLooks(app, QStringLiteral("queue_and_facts"),
                   QStringList{"Needs your confirmation", "Facts", "Swelling of the face"},
                   QStringList{QString::fromUtf16(u"نیاز به تأیید شما"), QString::fromUtf16(u"واقعیت‌ها")});
  page = app.pageAs<InterviewReportPage>();

  // Ordinary answers: confirmed at once, nothing asked.
  ASSERT_TRUE(app.click(button(page->factsSection(), QStringLiteral("complaint"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto a = itemNamed(interviews, interview.id, pain.id);
    const auto b = itemNamed(interviews, interview.id, since.id);
    return a && b && a->status == ItemStatus::confirmed && b->status == ItemStatus::confirmed;
  }));
  EXPECT_EQ(openQuestion(), nullptr);
  // The filing's notice goes first: it stands over the foot of the window, where the next button may be.
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart")));
  if (NoticeCard* notice = AppHarness::currentNotice(app.appWindow())) notice->close(false);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return AppHarness::currentNotice(app.appWindow()) == nullptr; }));

  // The conflict's two rows wait in the queue: asked first, no red-flag line; Cancel leaves them.
  page = app.pageAs<InterviewReportPage>();
  QWidget* conflictAll = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (QWidget* g :
         page->queueSection()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^report:queueGroup:\\d+$"))))
      if (g->isVisibleTo(page) && g->property("reason").toString() == u"conflict")
        conflictAll = button(g, QStringLiteral("group:") + g->objectName().section(u':', -1));
    return conflictAll != nullptr;
  }));
  ASSERT_TRUE(app.click(conflictAll));
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
  EXPECT_EQ(question->windowTitle(), "Confirm 2 rows?");
  EXPECT_EQ(question->findChild<ThemedLabel*>(QStringLiteral("question:note")), nullptr);
  ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("confirmAll:cancel"))));
  ASSERT_TRUE(AppHarness::waitUntil([] { return openQuestion() == nullptr; }));
  ASSERT_TRUE(app.waitIdle());
  EXPECT_EQ(itemNamed(interviews, interview.id, night.id)->status, ItemStatus::unreviewed);

  // The whole queue holds the red flag: named in semi-bold danger ink.
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(app.click(button(page->queueSection(), QStringLiteral("queue"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
  EXPECT_EQ(question->windowTitle(), "Confirm 3 rows?");
  auto* note = question->findChild<ThemedLabel*>(QStringLiteral("question:note"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "1 carries a red flag.") << "the verb agrees with its count";
  EXPECT_EQ(note->font().weight(), QFont::DemiBold);
  EXPECT_EQ(note->shownColor(), OrvaneThemeX::mc(note).dangerDeep);
  ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("confirmAll:yes"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const InterviewItem& item : runTask(interviews.getItems(interview.id)))
      if (item.status != ItemStatus::confirmed) return false;
    return true;
  }));
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    QWidget* title = page->queueSection()->findChild<QWidget*>(QStringLiteral("report:queue:title"));
    return title && title->property("badge").toString() == u"✓" && !title->property("alarm").toBool() &&
           !button(page->queueSection(), QStringLiteral("queue"));
  }));
}

// The report's body answers the mouse where it shows, as the window's own
// hit testing finds it, in either language: "Full questions and answers"
// opens its sheet, a row in "Needs your confirmation" opens the row's sheet
// and another's ✓ confirms it, and every button in sight is what the window finds
// at its middle. (Parts of no height in the report's columns once lay unseen
// over the head and the rows and took their clicks.)
TEST_F(WholeAppInterviewReport, TheReportsBodyTakesClicksWhereItShowsInEitherLanguage) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  app.root()->window()->resize(1280, 800);
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    app.setLook(fa, false);
    const QByteArray id = fa ? "iv-clicks-fa" : "iv-clicks-en";
    const Interview interview = savedEndedInterview(id.constData());
    InterviewItem swelling =
        patientFormItem(interview, QString::fromLatin1(id + "-swelling"), QStringLiteral("features.swelling"),
                        QStringLiteral("Swelling of the face"));
    swelling.category = QStringLiteral("features");
    swelling.redFlag = true;
    InterviewItem pain = patientFormItem(interview, QString::fromLatin1(id + "-pain"), QStringLiteral("complaint.main"),
                                         QStringLiteral("Toothache on the left"));
    pain.category = QStringLiteral("complaint");
    InterviewItem fever = patientFormItem(interview, QString::fromLatin1(id + "-fever"),
                                          QStringLiteral("features.fever"), QStringLiteral("Fever since yesterday"));
    fever.category = QStringLiteral("features");
    fever.redFlag = true;
    runTask(interviews.saveItems({swelling, fever, pain}));
    // A page of the form it answered: the full questions and answers are offered.
    runTask(interviews.appendTurn(
        interview.id, TurnKind::page, patientId,
        Json{{"id", "pg"}, {"title", "Pain"}, {"questions", Json::array({Json{{"id", "a"}, {"type", "text"}}})}},
        TurnRole::system));
    ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
    auto* page = app.pageAs<InterviewReportPage>();
    ASSERT_NE(page, nullptr) << app.location().toStdString();
    const auto shown = [&](const QString& name) -> QWidget* {
      for (QWidget* w : page->findChildren<QWidget*>(name))
        if (w->isVisible()) return w;
      return nullptr;
    };
    const QString rowName = QStringLiteral("report:queueRow:") + swelling.id;
    const QString confirmName = QStringLiteral("report:confirm:") + swelling.id;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return shown(confirmName) && page->qaButton()->isVisible(); }));
    ASSERT_TRUE(app.waitIdle());
    // A notice left at the foot of the window by what came before stands over the page by design.
    if (NoticeCard* notice = AppHarness::currentNotice(app.appWindow())) notice->close(false);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return AppHarness::currentNotice(app.appWindow()) == nullptr; }));

    // Every button in sight, and the queue's row itself.
    QScrollArea* scroller = page->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    int looked = 0;
    for (QAbstractButton* button : scroller->widget()->findChildren<QAbstractButton*>()) {
      if (!button->isVisible() ||
          !scroller->viewport()->rect().contains(button->mapTo(scroller->viewport(), button->rect().center())))
        continue;
      ++looked;
      QWidget* found = widgetWhereShown(button);
      EXPECT_TRUE(found == button || button->isAncestorOf(found))
          << button->objectName().toStdString() << " lies under "
          << (found ? found->metaObject()->className() : "nothing");
    }
    EXPECT_GE(looked, 3) << "the questions and answers, interview again, the row's ✓ and pencil";
    QWidget* row = shown(rowName);
    ASSERT_NE(row, nullptr);
    QWidget* onRow = widgetWhereShown(row);
    EXPECT_TRUE(onRow == row || row->isAncestorOf(onRow)) << (onRow ? onRow->metaObject()->className() : "nothing");

    // The full questions and answers open, and close again.
    clickWhereShown(page->qaButton());
    GlassSheet* sheet = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      sheet = app.appWindow()->findChild<GlassSheet*>();
      return sheet && sheet->isVisible() && sheet->findChild<QaSheet*>();
    }));
    ASSERT_TRUE(app.click(sheet->closeButton()));
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      GlassSheet* open = app.appWindow()->findChild<GlassSheet*>();
      return !open || !open->isVisible();
    }));

    // The other row's sheet, where it is confirmed.
    clickWhereShown(shown(QStringLiteral("report:queueRow:") + fever.id));
    QWidget* entry = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      GlassSheet* open = app.appWindow()->findChild<GlassSheet*>();
      entry = open && open->isVisible() ? open->findChild<QWidget*>(QStringLiteral("rowSheet:confirm")) : nullptr;
      return entry != nullptr;
    }));
    ASSERT_TRUE(app.click(entry));
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      const auto stored = itemNamed(interviews, interview.id, fever.id);
      return stored && stored->status == ItemStatus::confirmed;
    }));
    ASSERT_TRUE(app.waitSettled());

    // The row's ✓ confirms it, once the page has drawn its rows again for the
    // confirmation and the sheet has gone from over them.
    QWidget* confirm = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      confirm = shown(confirmName);
      QWidget* found = confirm ? widgetWhereShown(confirm) : nullptr;
      return found && (found == confirm || confirm->isAncestorOf(found));
    }));
    clickWhereShown(confirm);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      const auto stored = itemNamed(interviews, interview.id, swelling.id);
      return stored && stored->status == ItemStatus::confirmed;
    }));
    ASSERT_TRUE(app.waitSettled());
  }
  app.setLook(false, false);
}

QStringList savedReports(const QString& home) {
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({QStringLiteral("pre-visit-report-*.pdf")}, QDir::Files, QDir::Time))
      out << dir.filePath(name);
  }
  return out;
}

// Clicks `button` on the page, then the entry `actionName` of the menu
// `menuName` it opens; false when either never shows.
bool chooseFromMenu(AppHarness& app, QWidget* page, QWidget* button, const QString& menuName,
                    const QString& actionName) {
  if (!app.click(button)) return false;
  QMenu* menu = nullptr;
  QAction* action = nullptr;
  if (!AppHarness::waitUntil([&] {
        menu = page->findChild<QMenu*>(menuName);
        action = menu && menu->isVisible() ? menu->findChild<QAction*>(actionName) : nullptr;
        return action != nullptr;
      }))
    return false;
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
  return true;
}

// Clicks the entry of the "More" menu that the app bar opened.
bool chooseFromMore(AppHarness& app, InterviewReportPage* page, const char* entry) {
  return chooseFromMenu(app, page, page->moreButton(), QStringLiteral("report:moreMenu"),
                        QStringLiteral("report:menu:") + QString::fromLatin1(entry)) &&
         app.waitSettled();
}

// The app bar: the report printed as a PDF in English and in Persian (read
// back), a problem reported from "More", and the interview erased at the
// patient's request, after which the bar offers nothing.
TEST_F(WholeAppInterviewReport, TheAppBarPrintsTheReportReportsAProblemAndErasesAtThePatientsRequest) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  Interview interview;
  interview.id = QStringLiteral("iv-appbar-app");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.endedAt = interview.startedAt;
  runTask(interviews.saveInterview(interview));
  InterviewItem item;
  item.id = QStringLiteral("iv-appbar-app:complaint");
  item.interviewId = interview.id;
  item.patientId = patientId;
  item.category = QStringLiteral("complaint");
  item.attr = QStringLiteral("complaint.main");
  item.text = QStringLiteral("Toothache on the left");
  item.source = ItemSource::patientForm;
  item.recordedAt = item.createdAt = item.updatedAt = interview.startedAt;
  runTask(interviews.saveItems({item}));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return app.backend().row(QStringLiteral("interviews"), interview.id).has_value() &&
           app.backend().row(QStringLiteral("interview_items"), item.id).has_value();
  }));
  // The engine's structuring of it, which only the server writes, comes down.
  Json structured = *app.backend().row(QStringLiteral("interviews"), interview.id);
  structured["structure_state"] = "done";
  structured["updated_at"] = SyncDate::toIso(DateTime::now().add(std::chrono::seconds(1)));
  app.backend().putRow(QStringLiteral("interviews"), structured);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(app.registry().get<SyncEngine>().syncNow());
    const auto pulled = runTask(interviews.getInterview(interview.id));
    return pulled && pulled->structureState == u"done";
  }));

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const InterviewReportState& s = page->cubit().state();
    return s.canReview && s.canDelete && s.facts().size() == 1 && !s.patientName.isEmpty() &&
           page->pdfButton()->isVisible() && page->moreButton()->isVisible();
  }));
  const QString name = page->cubit().state().patientName;

  // The PDF, in the language of the screens.
  for (const bool fa : {false, true}) {
    app.setLook(fa, false);
    page = app.pageAs<InterviewReportPage>();
    const qsizetype before = savedReports(app.home()).size();
    ASSERT_TRUE(app.click(page->pdfButton()));
    ASSERT_TRUE(AppHarness::waitUntil([&] { return savedReports(app.home()).size() == before + 1; }));
    const QString text = pdfTextOfFile(savedReports(app.home()).first());
    const QStringList expected =
        // pdftotext loses letters of some Persian ligatures (the title's "پی"), so words without them.
        fa ? QStringList{QString::fromUtf16(u"گزارش"), QString::fromUtf16(u"واقعیت‌ها"),
                         QString::fromUtf16(u"علت مراجعه"), QStringLiteral("Toothache on the left"),
                         QString::fromUtf16(u"بررسی‌نشده")}
           : QStringList{"Pre-visit report", "Facts", "Why they came", "Toothache on the left (Unreviewed)"};
    for (const QString& line : expected)
      EXPECT_TRUE(text.contains(plainPdfText(line))) << line.toStdString() << "\n" << text.toStdString();
    for (const QString& part : name.split(u' ', Qt::SkipEmptyParts))
      EXPECT_TRUE(text.contains(plainPdfText(part))) << part.toStdString();
  }
  app.setLook(false, false);
  page = app.pageAs<InterviewReportPage>();

  // A problem, by its kind only.
  ASSERT_TRUE(chooseFromMore(app, page, "problem"));
  QWidget* wrong = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    GlassSheet* sheet = app.appWindow()->findChild<GlassSheet*>();
    wrong =
        sheet && sheet->isVisible() ? sheet->findChild<QWidget*>(QStringLiteral("problemSheet:wrong_fact")) : nullptr;
    return wrong != nullptr;
  }));
  ASSERT_TRUE(app.click(wrong));
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Thanks — the problem was recorded.")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().staffProblems().size() == 1; }));
  EXPECT_EQ(page->cubit().state().staffProblems().front().category, StaffProblemCategory::wrongFact);

  // Erased at the patient's request: asked first, then gone on every device.
  ASSERT_TRUE(chooseFromMore(app, page, "tombstone"));
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
  EXPECT_EQ(question->findChild<ThemedLabel*>(QStringLiteral("question:note")), nullptr) << "nothing was filed";
  ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("eraseInterview:yes"))));
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("The interview was deleted.")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().tombstone().has_value(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !page->pdfButton()->isVisible() && !page->moreButton()->isVisible() &&
           !page->confirmAllButton()->isVisible();
  }));
  // Only the erased view: when it was deleted, what it was.
  ThemedLabel* when = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (ThemedLabel* label : page->findChildren<ThemedLabel*>(QStringLiteral("report:erased:when")))
      if (label->isVisibleTo(page)) when = label;
    return when != nullptr;
  }));
  EXPECT_TRUE(when->text().startsWith(QStringLiteral("Deleted at the patient's request on ")))
      << when->text().toStdString();
  EXPECT_FALSE(page->summary()->isVisibleTo(page));
  EXPECT_FALSE(page->factsSection()->isVisibleTo(page));
}

// The patient's interviews page lists the interviews under the history and
// opens a report; its export asks first (the file leaves the encrypted
// store), records an audit note and prints every interview, newest first.
// Picks an entry of the interviews page's export menu.
bool chooseExport(AppHarness& app, PatientInterviewsPage* page, const char* entry) {
  return chooseFromMenu(app, page, page->exportButton(), QStringLiteral("interviews:exportMenu"),
                        QStringLiteral("interviews:export:") + QString::fromLatin1(entry));
}

// Answers the app's save dialog once it shows: the dialog is modal, so it is
// answered from a timer. With a path the path is saved to, else it is
// cancelled; `offered` is the file name the dialog offered.
class SaveDialogAnswer {
 public:
  explicit SaveDialogAnswer(std::optional<QString> path = std::nullopt) : path_(std::move(path)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QFileDialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
      if (!dialog || answered_) return;
      answered_ = true;
      timer_.stop();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name) offered = name->text();
      if (path_ && name) {
        QDir().mkpath(QFileInfo(*path_).absolutePath());
        name->setText(*path_);
        static_cast<QDialog*>(dialog)->accept();
      }
      if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
    });
    timer_.start();
  }
  bool waitAnswered() {
    return AppHarness::waitUntil([this] { return answered_; });
  }
  QString offered;

 private:
  std::optional<QString> path_;
  QTimer timer_;
  bool answered_ = false;
};

TEST_F(WholeAppInterviewReport, ThePatientsInterviewsOpenTheirReportsAndExportAsOnePdfWithAnAuditNote) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  const DateTime now = DateTime::now();
  const auto saveInterview = [&](const char* id, qint64 daysAgo, std::set<QString> flags) {
    Interview interview;
    interview.id = QString::fromLatin1(id);
    interview.patientId = patientId;
    interview.startedAt = now.add(-std::chrono::hours(24 * daysAgo));
    interview.endedAt = interview.startedAt;
    interview.structureState = QStringLiteral("done");
    interview.flags = std::move(flags);
    runTask(interviews.saveInterview(interview));
    InterviewItem item;
    item.id = interview.id + QStringLiteral(":complaint");
    item.interviewId = interview.id;
    item.patientId = patientId;
    item.category = QStringLiteral("complaint");
    item.attr = QStringLiteral("complaint.main");
    item.text = daysAgo == 0 ? QStringLiteral("Toothache on the left") : QStringLiteral("Bleeding gums");
    item.source = ItemSource::patientForm;
    item.recordedAt = item.createdAt = item.updatedAt = interview.startedAt;
    runTask(interviews.saveItems({item}));
  };
  saveInterview("iv-list-new", 0, {});
  saveInterview("iv-list-old", 40, {});

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/interviews")));
  auto* page = app.pageAs<PatientInterviewsPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf("iv-list-new") && page->tileOf("iv-list-old"); }));
  // Places are read once the layout has run: tiles just made all stand at 0.
  ASSERT_TRUE(app.waitIdle());
  EXPECT_LT(page->tileOf("iv-list-new")->y(), page->tileOf("iv-list-old")->y()) << "newest first";
  // The page names whose interviews they are.
  const std::optional<Patient> patient = runTask(app.registry().get<PatientRepository>().getPatientById(patientId));
  ASSERT_TRUE(patient);
  const QString name = patient->fullName().trimmed();
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    return withoutBidiControls(page->windowTitle()).replace(QChar(0x00A0), u' ').endsWith(name);
  })) << page->windowTitle().toStdString();
  app.root()->window()->resize(1280, 800);
  shootReportLooks(app, QStringLiteral("patient_interviews"), QStringList{"Pre-visit interviews", "New problem"},
                   QStringList{QString::fromUtf16(u"مصاحبه‌های پیش از ویزیت")});
  page = app.pageAs<PatientInterviewsPage>();
  ASSERT_TRUE(app.click(page->tileOf("iv-list-old")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/interviews/iv-list-old"))) << app.location().toStdString();
  ASSERT_NE(app.pageAs<InterviewReportPage>(), nullptr);

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/interviews")));
  page = app.pageAs<PatientInterviewsPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf("iv-list-new") != nullptr; }));
  const auto audits = [&] {
    int n = 0;
    for (const Json& row : app.backend().rows(QStringLiteral("audit_log")))
      if (jsonString(row, "entity_table") == u"interviews" && jsonString(row, "row_id") == patientId) ++n;
    return n;
  };
  const QString chosenFolder = app.home() + QStringLiteral("/Desktop/chosen");
  const auto chosen = [&] { return QDir(chosenFolder).entryList(QDir::Files); };
  // Cancelled at the question: nothing written, nothing recorded.
  ASSERT_TRUE(chooseExport(app, page, "pdf"));
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
  ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("exportInterviews:cancel"))));
  ASSERT_TRUE(app.waitIdle());
  EXPECT_EQ(audits(), 0);

  // Cancelled in the save dialog: nothing written, nothing recorded, nothing left waiting.
  SaveDialogAnswer cancelled;
  ASSERT_TRUE(chooseExport(app, page, "pdf"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
  ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("exportInterviews:yes"))));
  ASSERT_TRUE(cancelled.waitAnswered());
  ASSERT_TRUE(app.waitIdle());
  EXPECT_EQ(audits(), 0);
  EXPECT_TRUE(chosen().isEmpty());

  // Saved where the owner chose: the PDF read back, one audit note, the app's share folder empty again.
  const QString pdfPath = chosenFolder + QStringLiteral("/interviews.pdf");
  SaveDialogAnswer pdfAnswer(pdfPath);
  ASSERT_TRUE(chooseExport(app, page, "pdf"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
  ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("exportInterviews:yes"))));
  ASSERT_TRUE(pdfAnswer.waitAnswered());
  EXPECT_TRUE(pdfAnswer.offered.startsWith(QStringLiteral("pre-visit-interviews-")) &&
              pdfAnswer.offered.endsWith(QStringLiteral(".pdf")))
      << pdfAnswer.offered.toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return QFileInfo::exists(pdfPath) && audits() == 1; }));
  const QString text = pdfTextOfFile(pdfPath);
  for (const char* line : {"Pre-visit interviews", "Toothache on the left", "Bleeding gums", "Pre-visit interview"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
  EXPECT_LT(text.indexOf(QStringLiteral("Toothache on the left")), text.indexOf(QStringLiteral("Bleeding gums")))
      << "newest first";
  for (const QString& left :
       QDir(AppSupportDir::get() + QStringLiteral("/share")).entryList(QDir::Files | QDir::Hidden))
    ADD_FAILURE() << "left in the share folder: " << left.toStdString();

  // The data file, in the same way.
  const QString jsonPath = chosenFolder + QStringLiteral("/interviews.json");
  SaveDialogAnswer jsonAnswer(jsonPath);
  ASSERT_TRUE(chooseExport(app, page, "json"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }));
  ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("exportInterviews:yes"))));
  ASSERT_TRUE(jsonAnswer.waitAnswered());
  EXPECT_TRUE(jsonAnswer.offered.endsWith(QStringLiteral(".json"))) << jsonAnswer.offered.toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return QFileInfo::exists(jsonPath) && audits() == 2; }));
  QFile file(jsonPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Json exported = Json::parse(file.readAll().toStdString());
  EXPECT_EQ(exported["format"], "qiv.interviews");
  EXPECT_EQ(exported["language"], "en");
  ASSERT_EQ(exported["interviews"].size(), 2u);
  EXPECT_EQ(exported["interviews"][0]["id"], "iv-list-new");
  EXPECT_EQ(exported["interviews"][0]["facts"][0]["value"], "Toothache on the left");

  // A walk-in's interview starts from the page: the floating button, and the
  // empty state's action for a patient who has none yet.
  ASSERT_NE(page->startButton(), nullptr);
  EXPECT_TRUE(page->startButton()->isVisible());
  QString walkIn;
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (jsonString(row, "clinic_id") == app.demoClinicId() && !jsonBool(row, "deleted") &&
        jsonString(row, "id") != patientId)
      walkIn = jsonString(row, "id");
  ASSERT_FALSE(walkIn.isEmpty());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + walkIn + QStringLiteral("/interviews")));
  page = app.pageAs<PatientInterviewsPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->emptyState()->isVisible(); }));
  EXPECT_EQ(page->emptyState()->title(), u"No pre-visit interviews yet");
  EXPECT_EQ(page->emptyState()->actionLabel(), u"Start an interview");
  ASSERT_NE(page->emptyState()->primaryButton(), nullptr);
  ASSERT_TRUE(app.click(page->emptyState()->primaryButton()));
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  openInterviewStartSheet()->window()->close();
}

// A finished interview of the visit with the reason for it.
Interview interviewOfVisit(AppHarness& app, const QString& id, const QString& patientId, const QString& visitId) {
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  Interview interview;
  interview.id = id;
  interview.patientId = patientId;
  interview.appointmentId = visitId;
  interview.startedAt = DateTime::now();
  interview.endedAt = interview.startedAt;
  interview.structureState = QStringLiteral("done");
  interview.urgency = UrgencyTier::today;
  runTask(interviews.saveInterview(interview));
  InterviewItem pain;
  pain.id = id + QStringLiteral(":pain");
  pain.interviewId = id;
  pain.patientId = patientId;
  pain.attr = QStringLiteral("complaint.main");
  pain.text = QStringLiteral("Toothache on the left");
  pain.source = ItemSource::patientForm;
  pain.recordedAt = pain.createdAt = pain.updatedAt = interview.startedAt;
  runTask(interviews.saveItems({pain}));
  return interview;
}

QRect placeOn(QWidget* page, QWidget* part) { return QRect(part->mapTo(page, QPoint(0, 0)), part->size()); }

// Resizes the window until the report's body is `width` wide (the rail and
// the scroll bar come and go with the window's width).
bool resizeBodyTo(AppHarness& app, InterviewReportPage* page, int width, int height = 800) {
  QWidget* window = app.root()->window();
  for (int tries = 0; tries < 4 && page->scroller()->widget()->width() != width; ++tries) {
    window->resize(window->width() + width - page->scroller()->widget()->width(), height);
    settleEvents();
  }
  return page->scroller()->widget()->width() == width;
}

// Side by side: the head over the notices and the facts in the wider column,
// "For today's visit" at the same height in the narrower one, on the far side
// of the reading direction. Else one column at most 680 wide, centred, in the
// order head, today's visit, notices, facts.
void expectColumns(InterviewReportPage* page, bool two) {
  SCOPED_TRACE(two ? "two columns" : "one column");
  auto* work = page->findChild<QWidget*>(QStringLiteral("todayWork"));
  auto* notices = page->findChild<QWidget*>(QStringLiteral("report:headNotices"));
  auto* problems = page->findChild<QWidget*>(QStringLiteral("report:notices"));
  ASSERT_TRUE(work && notices && problems);
  for (QWidget* part :
       {static_cast<QWidget*>(page->summary()), notices, problems, work, static_cast<QWidget*>(page->todayTitle()),
        static_cast<QWidget*>(page->factsSection()), static_cast<QWidget*>(page->narrativeBox())})
    ASSERT_TRUE(part->isVisibleTo(page)) << part->objectName().toStdString();
  const QRect head = placeOn(page, page->summary());
  const QRect title = placeOn(page, page->todayTitle());
  const QRect today = placeOn(page, work);
  const QRect narrative = placeOn(page, page->narrativeBox());
  const QRect told = placeOn(page, problems);
  const QRect facts = placeOn(page, page->factsSection());
  const bool rtl = page->layoutDirection() == Qt::RightToLeft;
  EXPECT_EQ(page->columns()->columns() == 2, two);
  if (two) {
    EXPECT_EQ(title.top(), head.top()) << "today's visit stands beside the head";
    EXPECT_TRUE(rtl ? title.right() < head.left() : title.left() > head.right())
        << "head " << head.x() << "+" << head.width() << ", today " << title.x() << "+" << title.width();
    EXPECT_NEAR(head.width() * 2.0 / (title.width() * 3.0), 1.0, 0.01) << "the columns are 3 : 2";
    EXPECT_GT(head.width(), InterviewReportPage::kColumnWidth);
    EXPECT_EQ(today.left(), title.left());
    EXPECT_EQ(narrative.left(), title.left());
    EXPECT_EQ(told.left(), head.left());
    EXPECT_EQ(facts.left(), head.left());
    EXPECT_GT(told.top(), head.bottom());
    EXPECT_GT(facts.top(), told.bottom());
  } else {
    EXPECT_LE(head.width(), InterviewReportPage::kColumnWidth);
    EXPECT_NEAR(head.center().x(), page->scroller()->mapTo(page, page->scroller()->rect().center()).x(), 20)
        << "the one column is centred";
    for (const QRect& part : {title, today, narrative, told, facts}) {
      EXPECT_EQ(part.left(), head.left());
      EXPECT_EQ(part.width(), head.width());
    }
    EXPECT_GT(title.top(), placeOn(page, notices).bottom()) << "today's visit follows the head";
    EXPECT_GT(today.top(), title.bottom());
    EXPECT_GT(told.top(), narrative.bottom()) << "the notices follow today's visit";
    EXPECT_GT(facts.top(), told.bottom());
  }
}

// From a body 1200 wide the report stands in two columns, today's visit
// beside the rest; narrower it is one column again. A window resized across
// the line only moves the sections: the same widgets, the focus where it
// was and in view; in Persian the columns are mirrored.
TEST_F(WholeAppInterviewReport, TodaysVisitStandsBesideTheReportFromABody1200WideAndUnderTheHeadBelowIt) {
  const QString visitId = QStringLiteral("iv-columns-visit");
  seatVisit(app, visitId, patientId);
  const Interview interview = interviewOfVisit(app, QStringLiteral("iv-columns-app"), patientId, visitId);
  runTask(app.registry().get<InterviewRepository>().appendTurn(
      interview.id, TurnKind::flag, patientId,
      InterviewProblems::problemPayload(ProblemCategory::unclear, std::nullopt), TurnRole::patient));

  app.root()->window()->resize(1280, 800);
  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->cubit().state().canReview && page->cubit().state().problems().size() == 1 && page->narrativeBox() &&
           page->findChild<QWidget*>(QStringLiteral("todayWork:addNextAsk"));
  }));
  ASSERT_TRUE(app.waitIdle());
  settleEvents();
  // The rail beside a 1280 window leaves the body less than 1200.
  EXPECT_LT(page->scroller()->widget()->width(), InterviewReportPage::kTwoColumnsFrom);
  expectColumns(page, false);
  app.root()->window()->resize(1000, 800);
  settleEvents();
  expectColumns(page, false);

  // The member is typing in the narrative box when the window widens.
  page->narrativeBox()->field()->box()->setFocus(Qt::OtherFocusReason);
  QPointer<QWidget> typing = page->window()->focusWidget();
  ASSERT_TRUE(typing && page->narrativeBox()->isAncestorOf(typing));
  const QPointer<QWidget> summary = page->summary();
  const QPointer<QWidget> narrative = page->narrativeBox();
  const auto stays = [&] {
    EXPECT_EQ(page->window()->focusWidget(), typing.data()) << "the focus stays in the box";
    EXPECT_TRUE(summary && narrative) << "nothing was built again";
    const QRect seen = QRect(typing->mapTo(page->scroller()->viewport(), QPoint(0, 0)), typing->size());
    EXPECT_TRUE(page->scroller()->viewport()->rect().intersects(seen)) << "the box stays in view";
  };
  ASSERT_TRUE(resizeBodyTo(app, page, InterviewReportPage::kTwoColumnsFrom));
  expectColumns(page, true);
  stays();
  ASSERT_TRUE(resizeBodyTo(app, page, InterviewReportPage::kTwoColumnsFrom - 1));
  expectColumns(page, false);
  stays();
  EXPECT_FALSE(page->analysisSection()->compact());
  ASSERT_TRUE(resizeBodyTo(app, page, InterviewReportPage::kNarrowBelow - 1));
  EXPECT_TRUE(page->analysisSection()->compact()) << "a body under 600 wide reads the analysis compact";
  ASSERT_TRUE(resizeBodyTo(app, page, InterviewReportPage::kTwoColumnsFrom));
  EXPECT_FALSE(page->analysisSection()->compact());
  expectColumns(page, true);
  stays();

  // Persian mirrors the columns.
  app.setLook(true, false);
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(resizeBodyTo(app, page, InterviewReportPage::kTwoColumnsFrom));
  expectColumns(page, true);
  app.setLook(false, false);

  app.root()->window()->resize(1600, 900);
  shootReportLooks(app, QStringLiteral("two_columns"),
                   QStringList{"For today's visit", "For next time", "The patient needs to be seen today",
                               "The patient reported a problem with the form"},
                   QStringList{QString::fromUtf16(u"برای ویزیت امروز"), QString::fromUtf16(u"برای دفعهٔ بعد"),
                               QString::fromUtf16(u"بیمار باید امروز دیده شود")});
  page = app.pageAs<InterviewReportPage>();
  expectColumns(page, true);
  app.root()->window()->resize(1000, 800);
  shootReportLooks(app, QStringLiteral("one_column"), QStringList{"For today's visit", "For next time"},
                   QStringList{QString::fromUtf16(u"برای ویزیت امروز"), QString::fromUtf16(u"برای دفعهٔ بعد")});
  page = app.pageAs<InterviewReportPage>();
  expectColumns(page, false);

  // What stands alone stands as the one column does, at any width.
  app.root()->window()->resize(1600, 900);
  ASSERT_TRUE(app.go(QStringLiteral("/interviews/iv-not-here")));
  page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr);
  ThemedLabel* message = page->findChild<ThemedLabel*>(QStringLiteral("report:message"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return message->isVisibleTo(page); }));
  settleEvents();
  EXPECT_EQ(message->text(), "This interview isn't on this device.");
  EXPECT_EQ(page->columns()->columns(), 2);
  const QRect alone = placeOn(page, message);
  EXPECT_EQ(alone.width(), InterviewReportPage::kColumnWidth);
  EXPECT_NEAR(alone.center().x(), page->scroller()->mapTo(page, page->scroller()->rect().center()).x(), 20);
  EXPECT_FALSE(page->todayTitle()->isVisibleTo(page));
}

// "Interview again" on the report of a visit's finished interview runs a
// new one: the start sheet's Start opens patient mode on a new interview of
// the same visit, and the finished one stays on record, replaced.
TEST_F(WholeAppInterviewReport, InterviewAgainOnAFinishedVisitsReportRunsANewInterview) {
  const QString visitId = QStringLiteral("iv-again2-visit");
  seatVisit(app, visitId, patientId);
  const Interview interview = interviewOfVisit(app, QStringLiteral("iv-again2-app"), patientId, visitId);
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  ASSERT_TRUE(app.setExitCode(QStringLiteral("2468")));

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->summary()->againButton()->isVisibleTo(page); }));
  ASSERT_TRUE(app.click(page->summary()->againButton()));
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  QPointer<InterviewStartSheet> again = openInterviewStartSheet();
  ASSERT_TRUE(again->plan().appointment.has_value());
  EXPECT_EQ(again->plan().appointment->id, visitId);
  QWidget* start = again->part(QStringLiteral("startSheet:start"));
  ASSERT_TRUE(start && start->isEnabled());
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientModePage>() != nullptr; }))
      << app.location().toStdString();
  std::optional<Interview> fresh;
  for (const Interview& i : runTask(interviews.getForPatient(patientId)))
    if (i.id != interview.id && i.appointmentId == visitId) fresh = i;
  ASSERT_TRUE(fresh) << "a new interview of the visit";
  EXPECT_TRUE(fresh->isOpen());
  const std::optional<Interview> old = runTask(interviews.getInterview(interview.id));
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->flags.count(QStringLiteral("replaced"))) << "the finished one stays on record, replaced";
}

// "Interview again" on a visit whose wrap-up record is signed is refused with
// its reason and starts nothing; while the record is a draft that no
// interview is bound to, it opens the start sheet for the visit.
TEST_F(WholeAppInterviewReport, InterviewAgainIsRefusedOnceTheVisitsRecordIsSigned) {
  const QString visitId = QStringLiteral("iv-again-visit");
  seatVisit(app, visitId, patientId);
  const Interview interview = interviewOfVisit(app, QStringLiteral("iv-again-app"), patientId, visitId);
  VisitWrapupRepository& records = app.registry().get<VisitWrapupRepository>();
  VisitRecord record;
  record.id = visitRecordIdFor(visitId);
  record.patientId = patientId;
  record.appointmentId = visitId;
  record.occurredAt = interview.startedAt;
  runTask(records.createDraftIfAbsent(record));

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->summary()->againButton()->isVisibleTo(page); }));
  ASSERT_TRUE(app.click(page->summary()->againButton()));
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  QPointer<InterviewStartSheet> again = openInterviewStartSheet();
  ASSERT_TRUE(again->plan().appointment.has_value());
  EXPECT_EQ(again->plan().appointment->id, visitId);
  again->window()->close();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !again || !again->isVisible(); }));

  runTask(records.signRecord(record));
  ASSERT_TRUE(runTask(records.getRecord(record.id))->isSigned());
  page = app.pageAs<InterviewReportPage>();
  ASSERT_TRUE(page->summary()->againButton()->isVisibleTo(page)) << "offered; refused once asked";
  ASSERT_TRUE(app.click(page->summary()->againButton()));
  ASSERT_TRUE(
      AppHarness::sawNotice(app.appWindow(), QStringLiteral("This visit's assistant or wrap-up already works from this "
                                                            "interview; a new one cannot take its place.")));
  ASSERT_TRUE(app.waitIdle());
  EXPECT_TRUE(!openInterviewStartSheet() || !openInterviewStartSheet()->isVisible()) << "nothing was started";
}

}  // namespace
}  // namespace qiv::test
