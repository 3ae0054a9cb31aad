// The report's state holder over the real encrypted store: what it loads and
// derives, the one "opened" turn per member, and what each review and record
// action writes, refuses or leaves alone.

#include "presentation/features/interview_report/interview_report_cubit.h"

#include "data/interview/interview_engine.h"
#include "data/interview/offline_interview_repository.h"
#include "data/local/connection.h"
#include "domain/access/access_refused.h"
#include "domain/interview/interview_catalog.h"
#include "presentation/features/interview_report/report_sections.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/store_unit.h"
#include "support/store_work_back.h"
#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>

namespace qiv::test {
namespace {

class HeldEngine : public InterviewEngine {
 public:
  QCoro::Task<EngineReply> start(QString) override { throw EngineException(QStringLiteral("failed")); }
  QCoro::Task<EngineReply> current(QString) override { throw EngineException(QStringLiteral("failed")); }
  QCoro::Task<EngineReply> answers(QString, qint64, std::vector<InterviewAnswer>) override {
    throw EngineException(QStringLiteral("failed"));
  }
  QCoro::Task<EngineReply> correct(QString, InterviewAnswer) override {
    throw EngineException(QStringLiteral("failed"));
  }
  QCoro::Task<EngineReply> finishReadback(QString, QString, QString, std::vector<ReadbackLineResult>) override {
    throw EngineException(QStringLiteral("failed"));
  }
  QCoro::Task<EngineReply> staff(QString, bool) override { throw EngineException(QStringLiteral("failed")); }
  QCoro::Task<EngineReply> stop(QString) override { throw EngineException(QStringLiteral("failed")); }
  QCoro::Task<EngineReply> finish(QString, std::vector<InterviewAnswer>, qint64) override {
    throw EngineException(QStringLiteral("failed"));
  }
  QCoro::Task<Json> rate(QString, qint64) override { co_return Json::object(); }
  QCoro::Task<QString> structure(QString, bool force) override {
    ++calls;
    forced = force;
    co_await qCoro(&gate, &TestGate::opened);
    if (refuse) throw EngineException(QStringLiteral("rate_limited"));
    co_return QStringLiteral("started");
  }
  int calls = 0;
  bool forced = false;
  bool refuse = false;
  TestGate gate;
};

InterviewItem row(const char* id, InterviewItemKind kind, const char* attr, const char* text) {
  InterviewItem item;
  item.id = QString::fromLatin1(id);
  item.interviewId = QStringLiteral("iv1");
  item.patientId = QStringLiteral("p1");
  item.kind = kind;
  item.attr = QString::fromLatin1(attr);
  item.text = QString::fromLatin1(text);
  item.recordedAt = item.createdAt = item.updatedAt = DateTime::local(2025, 5, 1, 9, 0, 0);
  return item;
}

class InterviewReportCubitTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    session_.role = UserRole::dentist;
    store_ = std::make_unique<OfflineInterviewRepository>(*db_, *engine_, session_);
    Interview i;
    i.id = QStringLiteral("iv1");
    i.patientId = QStringLiteral("p1");
    i.startedAt = i.createdAt = i.updatedAt = DateTime::local(2025, 5, 1, 8, 30, 0);
    i.contextSnapshot = Json{{"lang", "en"}, {"classes", Json::array({"invasive", "unknown", 3})}};
    runTask(store_->saveInterview(i));
  }
  void TearDown() override {
    cubits_.clear();
    // A flow the cubits started (a turn the build's refusal appends) may still
    // wait on the store: it ends before the repository it resumes into goes.
    EXPECT_TRUE(waitForStoreWorkBack(*db_));
    stopEngine();
    store_.reset();
    closeStore();
  }
  InterviewReportCubit& open(const QString& id = QStringLiteral("iv1")) {
    InterviewReportDeps d;
    d.interviews = store_.get();
    d.assertMayWriteConsult = [this](QString patientId) { return mayChart(patientId); };
    d.mayRunInterviews = [this] { return mayRun_; };
    d.isAdmin = [] { return true; };
    d.userId = [this] { return session_.userId; };
    d.endInterviewNow = [this](QString interviewId) -> QCoro::Task<bool> {
      co_return co_await store_->endInterview(interviewId, {QStringLiteral("ask_report")}, InterviewEndReason::staff);
    };
    d.engine = &engine;
    d.catalog = []() -> QCoro::Task<InterviewCatalog> { throw InterviewCatalogError("no catalog here"); };
    cubits_.push_back(std::make_unique<InterviewReportCubit>(id, std::move(d)));
    InterviewReportCubit& cubit = *cubits_.back();
    cubit.load();
    return cubit;
  }
  QCoro::Task<> mayChart(QString patientId) {
    const WriteCheck check = permissions_->writeCheck();
    co_await db_->run(
        [check, patientId](Connection& c) { check.require(c, Capability::clinicalChartWrite, patientId); });
  }
  bool loaded(InterviewReportCubit& cubit, std::size_t items) {
    return waitUntil([&] {
      const InterviewReportState& s = cubit.state();
      return !s.loading && s.interview && s.items.size() >= items && s.patientInterviews.size() == 1;
    });
  }
  std::optional<InterviewItem> stored(const QString& id) {
    for (const InterviewItem& item : runTask(store_->getItems(QStringLiteral("iv1"))))
      if (item.id == id) return item;
    return std::nullopt;
  }
  int turnsOf(TurnKind kind) {
    const auto turns = runTask(store_->getTurns(QStringLiteral("iv1")));
    return int(std::count_if(turns.begin(), turns.end(), [&](const InterviewTurn& t) { return t.kind == kind; }));
  }

  std::unique_ptr<OfflineInterviewRepository> store_;
  std::vector<std::unique_ptr<InterviewReportCubit>> cubits_;
  HeldEngine engine;
  bool mayRun_ = false;
};

TEST_F(InterviewReportCubitTest, LoadsDerivesAndLogsOneOpeningPerMember) {
  InterviewItem treatment = row("f1", InterviewItemKind::fact, "tx.last", "Filling last year");
  treatment.category = QStringLiteral("treatment");
  InterviewItem medical = row("f2", InterviewItemKind::fact, "med.diabetes", "Diabetes");
  medical.category = QStringLiteral("medical");
  InterviewItem treatment2 = row("f3", InterviewItemKind::fact, "tx.crown", "A crown");
  treatment2.category = QStringLiteral("treatment");
  InterviewItem allergy = row("f4", InterviewItemKind::fact, "allergy.latex", "Latex");
  allergy.category = QStringLiteral("allergy");
  runTask(store_->saveItems({treatment, medical, treatment2, allergy}));

  InterviewReportCubit& cubit = open();
  ASSERT_TRUE(loaded(cubit, 4));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().canReview && turnsOf(TurnKind::opened) == 1; }));
  EXPECT_EQ(cubit.state().today(), (ProcedureClasses{ProcedureClass::every, ProcedureClass::invasive}));
  EXPECT_FALSE(cubit.state().fa()) << "held in English";
  QStringList order;
  for (const FactGroup& g : cubit.state().factGroups()) order << g.category;
  EXPECT_EQ(order, (QStringList{"medical", "allergy", "treatment"}));
  EXPECT_TRUE(cubit.state().profileTitles.empty()) << "a catalog that fails gives no titles";

  // Opened again by the same member: no second turn.
  InterviewReportCubit& again = open();
  ASSERT_TRUE(loaded(again, 4));
  ASSERT_TRUE(waitUntil([&] { return again.state().canReview; }));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  settleEvents();
  EXPECT_EQ(turnsOf(TurnKind::opened), 1);

  // A member who may not write the chart: nothing logged, nothing offered.
  session_.userId = QStringLiteral("u2");
  session_.role = UserRole::receptionist;
  InterviewReportCubit& reader = open();
  ASSERT_TRUE(loaded(reader, 4));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  settleEvents();
  EXPECT_FALSE(reader.state().canReview);
  EXPECT_EQ(turnsOf(TurnKind::opened), 1);

  // No such interview: loaded, nothing to show.
  InterviewReportCubit& none = open(QStringLiteral("nowhere"));
  ASSERT_TRUE(waitUntil([&] { return !none.state().loading; }));
  EXPECT_FALSE(none.state().interview);
  EXPECT_TRUE(none.state().patientInterviews.empty());
}

TEST_F(InterviewReportCubitTest, RowActionsWriteTheReviewAndUndoClearsIt) {
  InterviewItem said = row("f1", InterviewItemKind::fact, "med.diabetes", "Diabetes");
  said.source = ItemSource::patient;
  InterviewItem other = row("f2", InterviewItemKind::fact, "allergy.latex", "Latex");
  runTask(store_->saveItems({said, other}));
  InterviewReportCubit& cubit = open();
  ASSERT_TRUE(loaded(cubit, 2));

  // The patient's own words cannot be "wrong", only stale.
  EXPECT_THROW(runTask(cubit.reject(said, RejectReason::wrong)), ReviewArgumentError);
  EXPECT_EQ(stored("f1")->status, ItemStatus::unreviewed);
  runTask(cubit.reject(said, RejectReason::stale));
  EXPECT_EQ(stored("f1")->status, ItemStatus::rejected);
  EXPECT_EQ(stored("f1")->rejectReason, RejectReason::stale);
  EXPECT_EQ(stored("f1")->reviewedBy, QString("u1"));

  // Confirm-all takes the unreviewed rows only and hands them back for undo.
  const std::vector<InterviewItem> taken = runTask(cubit.confirmAll({*stored("f1"), *stored("f2")}));
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].id, "f2");
  EXPECT_EQ(stored("f2")->reviewMode, ReviewMode::batch);
  runTask(cubit.restoreAll(taken));
  const std::optional<InterviewItem> undone = stored("f2");
  EXPECT_EQ(undone->status, ItemStatus::unreviewed);
  EXPECT_FALSE(undone->reviewedBy || undone->reviewedAt || undone->reviewMode || undone->rejectReason);
  EXPECT_TRUE(runTask(cubit.confirmAll({*stored("f1")})).empty()) << "nothing unreviewed: nothing written";
}

TEST_F(InterviewReportCubitTest, ChairResultsSettleWhatTheyAnswerAndAskTheRightFirst) {
  InterviewItem open1 = row("f1", InterviewItemKind::fact, "pain.where", "Lower left");
  InterviewItem open2 = row("f2", InterviewItemKind::fact, "pain.when", "At night");
  InterviewItem done = row("f3", InterviewItemKind::fact, "pain.since", "A week");
  done.status = ItemStatus::confirmed;
  InterviewItem check = row("c1", InterviewItemKind::check, "pain.where", "Tap the lower left molars");
  check.settles = {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")};
  check.weight = 3;
  InterviewItem question = row("q1", InterviewItemKind::question, "pain.cold", "Does cold set it off?");
  runTask(store_->saveItems({open1, open2, done, check, question}));
  InterviewReportCubit& cubit = open();
  ASSERT_TRUE(loaded(cubit, 5));

  runTask(cubit.recordCheck(*stored("c1"), QStringLiteral("Tender")));
  const std::optional<InterviewItem> result = stored("c1:result");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, QString::fromUtf16(u"Tap the lower left molars — Tender"));
  EXPECT_EQ(result->value, (Json{{"check", "c1"}, {"result", "Tender"}}));
  EXPECT_EQ(result->source, ItemSource::dentist);
  EXPECT_EQ(result->weight, 3);
  EXPECT_EQ(stored("f1")->status, ItemStatus::resolved);
  EXPECT_EQ(stored("f2")->supersededBy, QString("c1:result"));
  EXPECT_EQ(stored("f3")->status, ItemStatus::confirmed) << "a reviewed row is left alone";
  EXPECT_FALSE(stored("f3")->supersededBy);
  EXPECT_EQ(stored("c1")->status, ItemStatus::confirmed);
  EXPECT_EQ(stored("c1")->reviewMode, ReviewMode::exam);

  runTask(cubit.answerQuestion(*stored("q1"), QStringLiteral("  yes  ")));
  EXPECT_EQ(stored("q1:result")->value, (Json{{"question", "q1"}, {"answer", "yes"}}));
  EXPECT_TRUE(stored("q1:result")->text.endsWith(QString::fromUtf16(u" — yes")));

  runTask(cubit.addNextAsk(QStringLiteral("   ")));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().items.size() == 7; }));
  EXPECT_TRUE(cubit.state().nextAsks().empty()) << "a blank question is not left";
  runTask(cubit.addNextAsk(QStringLiteral(" Did the guard help? ")));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().nextAsks().size() == 1; }));
  EXPECT_EQ(cubit.state().nextAsks()[0].text, "Did the guard help?");
  EXPECT_EQ(cubit.state().nextAsks()[0].category, QString("dentist_asks"));

  // A store that fails while the settled row's review is written keeps no
  // result row either: the result and the review are one write.
  InterviewItem check3 = row("c3", InterviewItemKind::check, "gum.swell", "Look at the gums");
  runTask(store_->saveItems({check3}));
  run([](Connection& c) {
    c.executeScript(
        QStringLiteral("CREATE TRIGGER fail_review BEFORE UPDATE OF status ON interview_items "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
  });
  EXPECT_ANY_THROW(runTask(cubit.recordCheck(*stored("c3"), QStringLiteral("Swollen"))));
  run([](Connection& c) { c.executeScript(QStringLiteral("DROP TRIGGER fail_review;")); });
  EXPECT_FALSE(stored("c3:result"));
  EXPECT_EQ(stored("c3")->status, ItemStatus::unreviewed);

  // Without the chart right nothing is written, not even the result row.
  session_.role = UserRole::receptionist;
  InterviewItem check2 = row("c2", InterviewItemKind::check, "gum.bleed", "Probe the gums");
  runTask(store_->saveItems({check2}));
  EXPECT_THROW(runTask(cubit.recordCheck(check2, QStringLiteral("Normal"))), AccessRefused);
  EXPECT_FALSE(stored("c2:result"));
  EXPECT_EQ(stored("c2")->status, ItemStatus::unreviewed);
  EXPECT_THROW(runTask(cubit.addNextAsk(QStringLiteral("Anything?"))), AccessRefused);
}

TEST_F(InterviewReportCubitTest, TurnsBuildsAndTheEndAtTheChair) {
  InterviewReportCubit& cubit = open();
  ASSERT_TRUE(loaded(cubit, 0));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().canReview; }));

  runTask(cubit.reviewInterpretation(QStringLiteral("mine"), QStringLiteral("  Looks like a cracked tooth  ")));
  runTask(cubit.reviewInterpretation(QStringLiteral("agree"), QStringLiteral("   ")));
  ASSERT_TRUE(waitUntil([&] { return turnsOf(TurnKind::interpretationReview) == 2; }));
  ASSERT_TRUE(waitUntil([&] {
    return cubit.state().interpretationReview().has_value() &&
           cubit.state().interpretationReview()->verdict == u"agree";
  }));
  EXPECT_TRUE(cubit.state().interpretationReview()->text.isEmpty()) << "a blank reading leaves no text";

  for (int i = 0; i < 5; ++i) EXPECT_TRUE(runTask(cubit.reportProblem(StaffProblemCategory::wrongFact)));
  ASSERT_TRUE(waitUntil([&] { return !cubit.state().mayReportProblem(); }));
  EXPECT_FALSE(runTask(cubit.reportProblem(StaffProblemCategory::other))) << "five at most";
  EXPECT_EQ(turnsOf(TurnKind::flag), 5);

  // One forced build at a time; a refusal of the engine reads "failed".
  bool firstDone = false;
  QString first;
  auto building = [](InterviewReportCubit* c, QString* out, bool* done) -> QCoro::Task<> {
    *out = co_await c->buildNow();
    *done = true;
  };
  QCoro::Task<> run = building(&cubit, &first, &firstDone);
  ASSERT_TRUE(waitUntil([&] { return cubit.state().building; }));
  EXPECT_EQ(runTask(cubit.buildNow()), "failed");
  EXPECT_EQ(engine.calls, 1);
  EXPECT_TRUE(engine.forced);
  engine.gate.open();
  ASSERT_TRUE(waitUntil([&] { return firstDone; }));
  EXPECT_EQ(first, "started");
  EXPECT_FALSE(cubit.state().building);
  engine.refuse = true;
  QCoro::Task<> refused = building(&cubit, &first, &firstDone);
  engine.gate.openSoon();
  firstDone = false;
  ASSERT_TRUE(waitUntil([&] { return firstDone; }));
  EXPECT_EQ(first, "failed");

  // The member ends the live interview once; an ended one is not ended again.
  EXPECT_TRUE(runTask(cubit.endAtChair()));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().interview->endedAt.has_value(); }));
  EXPECT_FALSE(runTask(cubit.endAtChair()));
  EXPECT_EQ(runTask(cubit.deleteAtPatientRequest()), QString("failed")) << "no erasure without its client";
}

TEST_F(InterviewReportCubitTest, RowsAnsweredOnThePhoneAreStoredOnceForReview) {
  Interview phone;
  phone.id = QStringLiteral("iv-phone");
  phone.patientId = QStringLiteral("p1");
  phone.channel = InterviewChannel::link;
  phone.startedAt = phone.createdAt = phone.updatedAt = DateTime::local(2025, 5, 1, 8, 0, 0);
  runTask(store_->saveInterview(phone));
  runTask(store_->appendTurn(phone.id, TurnKind::page, phone.patientId,
                             Json::parse(R"({"id":"pg","questions":[{"id":"a","attr":"med.anticoag","type":"yesno"},
        {"id":"b","attr":"pt.job","type":"text"}]})"),
                             TurnRole::system));
  runTask(store_->appendTurn(
      phone.id, TurnKind::answers, phone.patientId,
      Json::parse(R"({"page":"pg","answers":[{"q":"a","selected":["yes"]},{"q":"b","text":"chef"}]})"),
      TurnRole::patient));
  const auto storedRows = [&] {
    return onStore(*db_, [](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM interview_items WHERE interview_id = 'iv-phone'"))
          .toInteger();
    });
  };
  EXPECT_EQ(storedRows(), 0) << "derived, not stored yet";
  InterviewReportCubit& cubit = open(phone.id);
  ASSERT_TRUE(waitUntil([&] { return storedRows() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return queued(QStringLiteral("interview_items")).size() == 2; }));
  // More turns arrive while the report is open: nothing is written twice.
  runTask(
      store_->appendTurn(phone.id, TurnKind::event, phone.patientId, Json{{"event", "link_opened"}}, TurnRole::system));
  ASSERT_TRUE(waitUntil([&] {
    const auto& turns = cubit.state().turns;
    return std::any_of(turns.begin(), turns.end(),
                       [](const InterviewTurn& t) { return jsonString(t.payload, "event") == u"link_opened"; });
  }));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  settleEvents();
  EXPECT_EQ(storedRows(), 2);
  EXPECT_EQ(queued(QStringLiteral("interview_items")).size(), 2u) << "each phone row queued once";
}

TEST_F(InterviewReportCubitTest, TodaysWorkRecordsACheckFromItsChipAndSaysWhenItMayNot) {
  InterviewItem tap = row("c1", InterviewItemKind::check, "pain.where", "Tap the lower molars");
  tap.value = Json{{"options", Json::array({"Tender"})}};
  InterviewItem probe = row("c2", InterviewItemKind::check, "gum.bleed", "Probe the gums");
  runTask(store_->saveItems({tap, probe}));
  InterviewReportCubit& cubit = open();
  ASSERT_TRUE(loaded(cubit, 2));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().canReview; }));
  QWidget host;
  applyLook(&host, false, false);
  host.resize(700, 600);
  auto* today = new TodayWorkSection({.cubit = &cubit}, &host);
  QObject::connect(&cubit, &InterviewReportCubit::stateChanged, today, &TodayWorkSection::setState);
  today->setState(cubit.state());
  host.show();
  const auto chip = [&](const char* check, const QString& label) -> OrvaneButton* {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* rowWidget = today->findChild<QWidget*>(QStringLiteral("todayWork:check:") + QString::fromLatin1(check));
    if (!rowWidget) return nullptr;
    for (auto* b : rowWidget->findChildren<OrvaneButton*>())
      if (b->text() == label) return b;
    return nullptr;
  };
  ASSERT_TRUE(chip("c1", QStringLiteral("Tender")));
  chip("c1", QStringLiteral("Tender"))->click();
  ASSERT_TRUE(waitUntil([&] { return noticeText(&host) == u"Recorded"; }));
  EXPECT_EQ(stored("c1:result")->value, (Json{{"check", "c1"}, {"result", "Tender"}}));
  ASSERT_TRUE(waitUntil([&] {
    OrvaneButton* shown = chip("c1", QStringLiteral("Tender"));
    return shown && shown->property("chosen").toBool();
  })) << "the recorded result comes back selected";

  // The chart right gone since the report opened: the write is refused and said so.
  clearNotices(&host);
  session_.role = UserRole::receptionist;
  ASSERT_TRUE(chip("c2", QStringLiteral("Normal")));
  chip("c2", QStringLiteral("Normal"))->click();
  ASSERT_TRUE(waitUntil([&] { return !noticeText(&host).isEmpty(); }));
  EXPECT_EQ(noticeText(&host), "Only a clinician who may write this patient's chart can do that.");
  EXPECT_FALSE(stored("c2:result"));
}

TEST_F(InterviewReportCubitTest, AStuckReportsBuildNowSaysWhenTheEngineCannot) {
  runTask(store_->appendTurn(QStringLiteral("iv1"), TurnKind::event, QStringLiteral("p1"), Json{{"event", "ai_start"}},
                             TurnRole::system));
  runTask(store_->appendTurn(QStringLiteral("iv1"), TurnKind::page, QStringLiteral("p1"),
                             Json{{"id", "p1"}, {"title", "Pain"}, {"round", 1}, {"questions", Json::array()}},
                             TurnRole::assistant));
  ASSERT_TRUE(
      runTask(store_->endInterview(QStringLiteral("iv1"), {QStringLiteral("ask_report")}, InterviewEndReason::staff)));
  InterviewReportCubit& cubit = open();
  ASSERT_TRUE(waitUntil([&] { return cubit.state().canReview && cubit.state().interview->endedAt; }));
  QWidget host;
  applyLook(&host, false, false);
  host.resize(700, 300);
  auto* banner = new ReportStateBanner({.cubit = &cubit}, &host);
  // Shown an hour after the end: no report came, the state is stuck.
  const DateTime later = cubit.state().interview->endedAt->add(std::chrono::hours(1));
  banner->setState(cubit.state(), later);
  host.show();
  ASSERT_EQ(banner->property("reportState").toString(), "stuck");
  auto* build = banner->findChild<OrvaneButton*>(QStringLiteral("reportState:buildNow"));
  ASSERT_TRUE(build);
  engine.refuse = true;
  build->click();
  engine.gate.openSoon();
  ASSERT_TRUE(waitUntil([&] { return !noticeText(&host).isEmpty(); }));
  EXPECT_EQ(noticeText(&host), "The report couldn't be built right now. Try again in a moment.");
  EXPECT_TRUE(engine.forced);
  EXPECT_FALSE(cubit.state().building);
}

TEST_F(InterviewReportCubitTest, EndAndBuildAsksFirstAndEndsOnlyOnYes) {
  InterviewReportCubit& cubit = open();
  ASSERT_TRUE(waitUntil([&] { return cubit.state().canReview; }));
  QWidget host;
  applyLook(&host, false, false);
  host.resize(700, 300);
  auto* banner = new ReportStateBanner({.cubit = &cubit}, &host);
  banner->setState(cubit.state(), DateTime::now());
  host.show();
  ASSERT_EQ(banner->property("reportState").toString(), "live");
  for (const char* answer : {"endAndBuild:cancel", "endAndBuild:yes"}) {
    SCOPED_TRACE(answer);
    auto* end = banner->findChild<OrvaneButton*>(QStringLiteral("reportState:end"));
    ASSERT_TRUE(end);
    end->click();
    QDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) != nullptr; }));
    auto* pick = question->findChild<OrvaneButton*>(QString::fromLatin1(answer));
    ASSERT_TRUE(pick);
    pick->click();
    ASSERT_TRUE(waitUntil([&] { return openQuestion() == nullptr; }));
    ASSERT_TRUE(waitForStoreWorkBack(*db_));
    settleEvents();
    if (QByteArray(answer).endsWith("cancel"))
      EXPECT_FALSE(runTask(store_->getInterview(QStringLiteral("iv1")))->endedAt) << "Cancel ends nothing";
  }
  ASSERT_TRUE(waitUntil([&] { return cubit.state().interview->endedAt.has_value(); }));
  EXPECT_EQ(cubit.state().interview->endReason, InterviewEndReason::staff);
}

}  // namespace
}  // namespace qiv::test
