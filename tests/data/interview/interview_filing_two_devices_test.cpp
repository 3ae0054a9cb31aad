// Two desks of one clinic confirm one interview's answers into the chart,
// each in a confirmation session of its own, over the local backend: one desk
// files again before it pulled the other's newer version (or offline). Every
// answer either desk filed ends on the chart and in the prescribing checks, on
// both desks and on the server, and each filed mark names a version holding
// its answer.

#include "data/alerts/offline_patient_alert_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/interview/interview_filing_service.h"
#include "data/interview/offline_interview_repository.h"
#include "data/sync/take_backs.h"
#include "domain/interview/interview_records.h"
#include "domain/prescriptions/rx_patient_safety.h"
#include "support/app/patient_rows.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

#include <map>

namespace qiv::test {
namespace {

const QString kFiledPatient = QStringLiteral("pat-1");
const QString kFiledInterview = QStringLiteral("8d0f2a4e-0000-4000-8000-0000000000f1");

FilingWords filingDeskWords() {
  FilingWords w;
  w.none = QStringLiteral("None");
  w.header = QStringLiteral("From the interview");
  w.labelOf = [](const QString& attr, const std::optional<QString>&) { return attr; };
  w.alertLabelOf = [](const InterviewItem& row) { return FilingRules::alertLabelForAttr(row.attr, false); };
  w.polarityWord = [](Polarity) { return QString(); };
  w.sep = QStringLiteral(", ");
  w.saidNoToday = QStringLiteral("said no today");
  return w;
}

class FilingDevice : public SyncedDevice {
 public:
  FilingDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    interviews = std::make_unique<OfflineInterviewRepository>(*db, *engine, session);
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    alerts = std::make_unique<OfflinePatientAlertRepository>(*db, *engine, session, *permissions);
    filing = std::make_unique<InterviewFilingService>(InterviewFilingService::Stores{
        *interviews, *intakes, *alerts, *db, *permissions, *engine, session, [this] { return clock; }});
  }
  ~FilingDevice() override {
    stop();
    filing.reset();
    alerts.reset();
    intakes.reset();
    interviews.reset();
  }

  // A confirmed answer of the interview, filed in this desk's session.
  // `saysNo`: the dentist corrects the answer to a no, which takes the fact off.
  void file(const char* attr, const char* text, bool saysNo = false) {
    confirm(attr, text, saysNo);
    read();
    applyRead();
  }
  // The dentist confirms the answer; it files with the session's next filing.
  void confirm(const char* attr, const char* text, bool saysNo = false) {
    InterviewItem item;
    item.id = kFiledInterview + u':' + QString::fromLatin1(attr);
    item.interviewId = kFiledInterview;
    item.patientId = kFiledPatient;
    item.attr = QString::fromLatin1(attr);
    item.text = QString::fromLatin1(text);
    item.status = saysNo ? ItemStatus::corrected : ItemStatus::confirmed;
    if (saysNo) {
      item.id += QStringLiteral("~no");
      item.polarity = Polarity::absent;
    }
    // A yes/no of its own kind: the choice the patient made.
    if (item.attr == u"preg.status") item.value = Json{{"choice", text}};
    item.source = ItemSource::patientForm;
    item.reviewedBy = session.userId;
    item.recordedAt = item.createdAt = item.updatedAt = clock;
    runTask(interviews->saveItems({item}));
  }
  // The report reads the rows and plans their filing over the chart as this
  // desk holds it (the plan is what its page shows).
  void read() {
    const std::vector<InterviewItem> rows = runTask(interviews->getItems(kFiledInterview));
    runTask(filing->endEarlierSessions(kFiledPatient, rows, session_));
    read_ = runTask(filing->preview(rows, kFiledPatient, filingDeskWords(), session_));
    ASSERT_TRUE(read_->form);
  }
  // Files what the page read.
  void applyRead() {
    ASSERT_TRUE(read_);
    const FilingPlan plan = *std::exchange(read_, std::nullopt);
    try {
      runTask(filing->apply(kFiledPatient, plan, session_));
    } catch (const FilingChangedException&) {
      // Nothing was filed, and the report says so: the dentist files again
      // over the chart as it now stands.
      ASSERT_LT(++rereads_, 3) << "the chart kept changing under the filing";
      read();
      return applyRead();
    }
    // As the report does: a version that is no longer the session's ends.
    if (session_ && *session_ != plan.form->id) runTask(filing->endSession(kFiledPatient, *session_));
    session_ = plan.form->id;
  }
  void end() {
    if (session_) runTask(filing->endSession(kFiledPatient, *session_));
  }
  // As the open report does when the chart or the rows change under it (a
  // sync): an answer marked filed into a version that does not hold it is
  // unmarked and filed again, over the chart as it now stands.
  void followChart() {
    const std::vector<InterviewItem> rows = runTask(interviews->getItems(kFiledInterview));
    std::vector<QString> unmarked;
    try {
      unmarked = runTask(filing->unfileUnheld(kFiledPatient, rows, filingDeskWords()));
    } catch (const FilingChangedException&) {
      return followChart();
    }
    if (unmarked.empty()) return;
    read();
    applyRead();
  }
  // A sync, and the report following what it brought.
  void syncAndFollow() {
    sync();
    followChart();
  }

  DateTime clock;
  std::unique_ptr<OfflineInterviewRepository> interviews;
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflinePatientAlertRepository> alerts;
  std::unique_ptr<InterviewFilingService> filing;

 private:
  std::optional<QString> session_;
  std::optional<FilingPlan> read_;
  int rereads_ = 0;
};

struct Step {
  char desk;         // 'A' or 'B'
  char what;         // 'f' files `attr`, 'e' ends the desk's session, 's' syncs the desk
  const char* attr;  // for a filing
  const char* text;
  bool saysNo = false;
};
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<const char*> boxes;   // the conditions on the chart at the end
  const char* medications;          // words the chart's medicines hold, if any
  std::vector<const char*> gone{};  // conditions taken off
};

const Step aFilesBloodThinner{'A', 'f', "med.anticoag", "warfarin"};
const Step bFilesAsthma{'B', 'f', "cond.asthma", ""};
const Step aFilesDiabetes{'A', 'f', "cond.diabetes", ""};
const Step aSyncs{'A', 's', nullptr, nullptr}, bSyncs{'B', 's', nullptr, nullptr};
const Step aEnds{'A', 'e', nullptr, nullptr}, bEnds{'B', 'e', nullptr, nullptr};
const Case kFilingCases[] = {
    {"AFilesAgainBeforeItPulledBsVersionAndEndsFirst",
     {aFilesBloodThinner, aSyncs, bSyncs, bFilesAsthma, bSyncs, aFilesDiabetes, aEnds, bEnds},
     {"anticoagulants", "asthma", "diabetes"},
     nullptr},
    {"AFilesAgainBeforeItPulledBsVersionAndBEndsFirst",
     {aFilesBloodThinner, aSyncs, bSyncs, bFilesAsthma, bSyncs, aFilesDiabetes, bEnds, bSyncs, aEnds},
     {"anticoagulants", "asthma", "diabetes"},
     nullptr},
    {"AOfflineAfterItsFirstFilingFilesAMedicineAndACondition",
     {aFilesBloodThinner,
      aSyncs,
      bSyncs,
      bFilesAsthma,
      bEnds,
      bSyncs,
      {'A', 'f', "med.current", "Metformin"},
      aFilesDiabetes,
      aEnds},
     {"anticoagulants", "asthma", "diabetes"},
     "Metformin"},
    {"BMakesItsVersionBeforeItPulledAsLaterFiling",
     {aFilesBloodThinner, aSyncs, bSyncs, aFilesDiabetes, aSyncs, bFilesAsthma, bEnds, aEnds},
     {"anticoagulants", "asthma", "diabetes"},
     nullptr},
    {"ANoFiledOnTheStaleDeskTakesItsConditionOffTheOtherDesksVersionToo",
     {{'A', 'f', "cond.diabetes", ""},
      aSyncs,
      bSyncs,
      bFilesAsthma,
      bSyncs,
      {'A', 'f', "cond.diabetes", "", true},
      aEnds,
      bEnds},
     {"asthma"},
     nullptr,
     {"diabetes"}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Two dentists' desks (the fixture's owner desk stays idle).
template <typename Param>
class FilingDesks : public SyncedDeviceFixture<FilingDevice>, public ::testing::WithParamInterface<Param> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    for (auto [desk, name] : {std::pair{&a_, "a"}, std::pair{&b_, "b"}}) {
      const auto member =
          standIn_->addMember(owner_.clinicId, QStringLiteral("%1@clinic.test").arg(QLatin1String(name)),
                              QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
      *desk = newDevice(QString::fromLatin1(name), member, UserRole::dentist);
      (*desk)->session.isProvider = true;
      (*desk)->session.bumpRevision();
    }
  }
  void TearDown() override {
    b_.reset();
    a_.reset();
    SyncedDeviceFixture::TearDown();
  }
  std::unique_ptr<FilingDevice> a_, b_;
};
using InterviewFilingTwoDevices = FilingDesks<Case>;

TEST_P(InterviewFilingTwoDevices, EveryAnswerEitherDeskFiledIsOnTheChartOfBothDesksAndTheServer) {
  const Case& c = GetParam();
  const QString patient = kFiledPatient;
  standIn_->putRow(QStringLiteral("patients"), backendPatientRow(patient, owner_.clinicId, QStringLiteral("Sara"),
                                                                 QStringLiteral("Zand"), std::nullopt));
  Interview interview;
  interview.id = kFiledInterview;
  interview.patientId = patient;
  interview.channel = InterviewChannel::device;
  interview.startedAt = interview.createdAt = interview.updatedAt = DateTime::utc(2024, 6, 1, 9, 0);
  runTask(a_->interviews->saveInterview(interview));
  a_->sync();
  b_->sync();

  std::map<char, FilingDevice*> desks{{'A', a_.get()}, {'B', b_.get()}};
  DateTime clock = DateTime::utc(2024, 6, 1, 10, 0);
  for (const Step& step : c.steps) {
    clock = clock.add(std::chrono::seconds(20));
    FilingDevice& desk = *desks.at(step.desk);
    desk.clock = clock;
    if (step.what == 'f') {
      desk.file(step.attr, step.text, step.saysNo);
    } else if (step.what == 'e') {
      desk.end();
    } else {
      desk.sync();
    }
  }
  a_->sync();
  b_->sync();
  a_->sync();

  QList<IntakeForm> onServer;
  for (const Json& row : standIn_->rows(QStringLiteral("intake_forms")))
    if (row.value("patient_id", Json()) == Json(patient.toStdString()))
      onServer.append(IntakeForm::fromRemoteJson(row, std::nullopt));
  const std::map<std::string, std::optional<IntakeForm>> charts{
      {"desk A", runTask(a_->intakes->getLatestForPatient(patient))},
      {"desk B", runTask(b_->intakes->getLatestForPatient(patient))},
      {"server", intakeForSafety(onServer)}};
  for (const auto& [where, chart] : charts) {
    SCOPED_TRACE(where);
    ASSERT_TRUE(chart);
    const RxPatientSafety checks = gatherRxPatientSafety(false, chart, clock, std::nullopt);
    for (const char* box : c.boxes) {
      EXPECT_TRUE(chart->conditions.contains(QString::fromLatin1(box)))
          << box << " is on the chart: " << chart->conditions.join(u',').toStdString();
      EXPECT_TRUE(checks.boxes.contains(QString::fromLatin1(box))) << box << " reaches the prescribing checks";
    }
    for (const char* box : c.gone)
      EXPECT_FALSE(chart->conditions.contains(QString::fromLatin1(box))) << box << " was taken off";
    if (c.medications)
      EXPECT_TRUE(chart->medications.contains(QString::fromLatin1(c.medications))) << chart->medications.toStdString();
  }
  for (FilingDevice* desk : {a_.get(), b_.get()}) {
    EXPECT_EQ(desk->outboxCount(), 0);
    const QList<IntakeForm> versions = runTask(desk->intakes->getFormsForPatient(patient));
    EXPECT_TRUE(std::all_of(versions.begin(), versions.end(), [](const IntakeForm& f) {
      return f.status == QStringLiteral("completed");
    })) << "both sessions ended";
    const std::vector<InterviewItem> items = runTask(desk->interviews->getItems(kFiledInterview));
    for (const InterviewItem& item : items) {
      SCOPED_TRACE(item.attr.toStdString());
      ASSERT_TRUE(item.filedTo) << "every answer was filed";
      const auto holder = std::find_if(versions.begin(), versions.end(), [&](const IntakeForm& f) {
        return QStringLiteral("intake_form:") + f.id == *item.filedTo;
      });
      ASSERT_NE(holder, versions.end());
      const QString box = item.attr == u"med.anticoag" ? QStringLiteral("anticoagulants") : item.attr.mid(5);
      // A yes a later no took back stands in no version any more.
      const bool takenBack = std::any_of(items.begin(), items.end(), [&](const InterviewItem& later) {
        return later.attr == item.attr && later.polarity == Polarity::absent && item.polarity != Polarity::absent;
      });
      if (takenBack) continue;
      if (item.polarity == Polarity::absent)
        EXPECT_FALSE(holder->conditions.contains(box)) << "the version its mark names says no";
      else if (item.attr.startsWith(u"cond.") || item.attr == u"med.anticoag")
        EXPECT_TRUE(holder->conditions.contains(box)) << "the version its mark names holds it";
      else EXPECT_TRUE(holder->medications.contains(item.text)) << "the version its mark names holds it";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, InterviewFilingTwoDevices, ::testing::ValuesIn(kFilingCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A confirmation session's version is completed over the answers it was
// read with, and names them: where another desk changed an answer of that
// version since (its intake editor added to it, not yet pulled here), the
// server refuses the completion, sent at once or after desk A pulled the
// answer, and the version stays a draft holding the other desk's answer,
// here as there, until the session ends again over it.
struct AnswerSince {
  const char* name;
  std::function<void(IntakeForm&)> change;
  std::function<bool(const IntakeForm&)> holdsIt;
  const char* column;       // the answer's column
  bool pullsFirst = false;  // desk A pulls the answer before its completion goes
};
void PrintTo(const AnswerSince& c, std::ostream* os) { *os << c.name; }

using FilingEndsOverAnAnswerSince = FilingDesks<AnswerSince>;

TEST_P(FilingEndsOverAnAnswerSince, TheCompletionIsRefusedAndTheVersionHoldsTheAnswer) {
  const AnswerSince& c = GetParam();
  const QString patient = kFiledPatient;
  standIn_->putRow(QStringLiteral("patients"), backendPatientRow(patient, owner_.clinicId, QStringLiteral("Sara"),
                                                                 QStringLiteral("Zand"), std::nullopt));
  Interview interview;
  interview.id = kFiledInterview;
  interview.patientId = patient;
  interview.channel = InterviewChannel::device;
  interview.startedAt = interview.createdAt = interview.updatedAt = DateTime::utc(2024, 6, 1, 9, 0);
  runTask(a_->interviews->saveInterview(interview));
  a_->clock = DateTime::utc(2024, 6, 1, 10, 0);
  a_->file("cond.diabetes", "");
  a_->sync();
  b_->sync();
  const std::optional<IntakeForm> version = runTask(a_->intakes->getLatestForPatient(patient));
  ASSERT_TRUE(version);
  ASSERT_NE(version->status, QStringLiteral("completed"));
  const std::optional<IntakeForm> opened = runTask(b_->intakes->getFormById(version->id));
  ASSERT_TRUE(opened);
  IntakeForm edited = *opened;
  c.change(edited);
  runTask(b_->intakes->saveIntakeEdit(edited, *opened));
  b_->sync();

  a_->end();
  {
    // The completion names the answer with the value desk A read, unchanged.
    const std::vector<Json> queued = a_->queued(QStringLiteral("intake_forms"));
    ASSERT_EQ(queued.size(), 1u);
    const Json& completion = queued.front();
    ASSERT_EQ(completion.value("status", Json()), Json("completed"));
    const Json named = completion.value("changed_columns", Json::array());
    EXPECT_NE(std::find(named.begin(), named.end(), Json(c.column)), named.end()) << completion.dump();
    const Json read = standIn_->row(QStringLiteral("intake_forms"), version->id)->value(c.column, Json());
    EXPECT_NE(read, completion.value("changed_from", Json::object()).value(c.column, Json()))
        << "the server holds the other desk's answer";
    EXPECT_EQ(completion.value("changed_from", Json::object()).value(c.column, Json()),
              completion.value(c.column, Json()))
        << "named over the value desk A read: " << completion.dump();
  }
  if (c.pullsFirst) {
    // The completion's first push fails on its way: desk A pulls the answer
    // while its completion still waits.
    StandInFault busy;
    busy.path = QStringLiteral("/rest/v1/intake_forms");
    busy.method = "POST";
    busy.status = 503;
    standIn_->addFault(busy);
    a_->sync();
  }
  a_->sync();
  b_->sync();
  a_->sync();
  const std::optional<Json> there = standIn_->row(QStringLiteral("intake_forms"), version->id);
  ASSERT_TRUE(there);
  EXPECT_NE(there->value("status", Json()), Json("completed")) << there->dump();
  const IntakeForm onServer = IntakeForm::fromRemoteJson(*there, std::nullopt);
  EXPECT_TRUE(c.holdsIt(onServer)) << there->dump();
  EXPECT_TRUE(onServer.conditions.contains(QStringLiteral("diabetes")));
  for (FilingDevice* desk : {a_.get(), b_.get()}) {
    SCOPED_TRACE(desk == a_.get() ? "desk A" : "desk B");
    const std::optional<IntakeForm> held = runTask(desk->intakes->getFormById(version->id));
    ASSERT_TRUE(held);
    EXPECT_NE(held->status, QStringLiteral("completed"));
    EXPECT_TRUE(c.holdsIt(*held));
    EXPECT_EQ(desk->outboxCount(), 0);
  }

  // Ended again over the version as it now stands, it is completed with the answer.
  a_->end();
  a_->sync();
  b_->sync();
  const std::optional<Json> done = standIn_->row(QStringLiteral("intake_forms"), version->id);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->value("status", Json()), Json("completed")) << done->dump();
  EXPECT_TRUE(c.holdsIt(IntakeForm::fromRemoteJson(*done, std::nullopt)));
}

INSTANTIATE_TEST_SUITE_P(
    EachAnswer, FilingEndsOverAnAnswerSince,
    ::testing::Values(
        AnswerSince{"AMedicineAdded", [](IntakeForm& f) { f.medications = QStringLiteral("Aspirin"); },
                    [](const IntakeForm& f) { return f.medications.contains(QStringLiteral("Aspirin")); },
                    "medications"},
        AnswerSince{"AnAllergyAdded", [](IntakeForm& f) { f.allergies = QStringLiteral("Penicillin"); },
                    [](const IntakeForm& f) { return f.allergies.contains(QStringLiteral("Penicillin")); },
                    "allergies"},
        AnswerSince{"AConditionAdded", [](IntakeForm& f) { f.conditions.append(QStringLiteral("asthma")); },
                    [](const IntakeForm& f) { return f.conditions.contains(QStringLiteral("asthma")); },
                    "conditions_json"},
        AnswerSince{"AMedicineAddedPulledBeforeTheCompletionWent",
                    [](IntakeForm& f) { f.medications = QStringLiteral("Aspirin"); },
                    [](const IntakeForm& f) { return f.medications.contains(QStringLiteral("Aspirin")); },
                    "medications", true}),
    [](const ::testing::TestParamInfo<AnswerSince>& info) { return std::string(info.param.name); });

// The front desk takes an allergy the report filed out of the session's
// draft in its intake editor; the dentist's desk pulls that and confirms the
// report (its session ends, its open report following the chart). The
// answer taken out is not filed again: the chart, here, there and on the
// server, is the intake as it stood when it was confirmed.
using AnswerTakenOutOfTheDraft = FilingDesks<int>;

TEST_F(AnswerTakenOutOfTheDraft, TheConfirmingReportDoesNotFileItAgain) {
  const QString patient = kFiledPatient;
  standIn_->putRow(QStringLiteral("patients"), backendPatientRow(patient, owner_.clinicId, QStringLiteral("Sara"),
                                                                 QStringLiteral("Zand"), std::nullopt));
  Interview interview;
  interview.id = kFiledInterview;
  interview.patientId = patient;
  interview.channel = InterviewChannel::device;
  interview.startedAt = interview.createdAt = interview.updatedAt = DateTime::utc(2024, 6, 1, 9, 0);
  runTask(a_->interviews->saveInterview(interview));
  a_->clock = b_->clock = DateTime::utc(2024, 6, 1, 10, 0);
  a_->file("allergy.current", "Penicillin");
  a_->sync();
  b_->sync();
  const std::optional<IntakeForm> draft = runTask(b_->intakes->getLatestForPatient(patient));
  ASSERT_TRUE(draft);
  ASSERT_TRUE(draft->allergies.contains(QStringLiteral("Penicillin"))) << draft->allergies.toStdString();
  IntakeForm edited = *draft;
  edited.allergies.clear();
  runTask(b_->intakes->saveIntakeEdit(edited, *draft));
  b_->sync();

  a_->clock = a_->clock.add(std::chrono::minutes(2));
  a_->syncAndFollow();
  a_->end();
  a_->syncAndFollow();
  b_->sync();
  a_->syncAndFollow();

  QList<IntakeForm> onServer;
  for (const Json& row : standIn_->rows(QStringLiteral("intake_forms")))
    if (row.value("patient_id", Json()) == Json(patient.toStdString()))
      onServer.append(IntakeForm::fromRemoteJson(row, std::nullopt));
  const std::map<std::string, std::optional<IntakeForm>> charts{
      {"desk A", runTask(a_->intakes->getLatestForPatient(patient))},
      {"desk B", runTask(b_->intakes->getLatestForPatient(patient))},
      {"server", intakeForSafety(onServer)}};
  for (const auto& [where, chart] : charts) {
    SCOPED_TRACE(where);
    ASSERT_TRUE(chart);
    EXPECT_FALSE(chart->allergies.contains(QStringLiteral("Penicillin"))) << chart->allergies.toStdString();
  }
  EXPECT_EQ(onServer.size(), 1) << "no version was made to file it again";
}

// Both desks confirm and file one answer, each before it pulled the other's
// filing: desk B's confirmation and mark are refused where desk A's landed
// first. Where the server holds the same answer filed (only its casing
// differs, and the version it names), desk B is told of no change not kept;
// where it holds another answer, it is.
struct SameAnswer {
  const char* name;
  const char* bSays;
  bool told;
};
void PrintTo(const SameAnswer& c, std::ostream* os) { *os << c.name; }
using OneAnswerFiledOnBothDesks = FilingDesks<SameAnswer>;

TEST_P(OneAnswerFiledOnBothDesks, TheRefusingDeskIsToldOnlyOfALoss) {
  const SameAnswer& c = GetParam();
  const QString patient = kFiledPatient;
  standIn_->putRow(QStringLiteral("patients"), backendPatientRow(patient, owner_.clinicId, QStringLiteral("Sara"),
                                                                 QStringLiteral("Zand"), std::nullopt));
  Interview interview;
  interview.id = kFiledInterview;
  interview.patientId = patient;
  interview.channel = InterviewChannel::device;
  interview.startedAt = interview.createdAt = interview.updatedAt = DateTime::utc(2024, 6, 1, 9, 0);
  runTask(a_->interviews->saveInterview(interview));
  a_->sync();
  b_->sync();
  a_->clock = DateTime::utc(2024, 6, 1, 10, 0);
  b_->clock = DateTime::utc(2024, 6, 1, 10, 0, 5);
  a_->file("allergy.current", "Penicillin");
  b_->file("allergy.current", c.bSays);
  a_->sync();
  b_->sync();
  a_->sync();
  b_->sync();

  const std::vector<take_backs::TakenBack> told = b_->run([](Connection& conn) { return take_backs::recent(conn); });
  const bool answerTold = std::any_of(told.begin(), told.end(), [](const take_backs::TakenBack& t) {
    return t.table == u"interview_items" && t.rowId == kFiledInterview + QStringLiteral(":allergy.current");
  });
  EXPECT_EQ(answerTold, c.told);
  for (FilingDevice* desk : {a_.get(), b_.get()}) {
    SCOPED_TRACE(desk == a_.get() ? "desk A" : "desk B");
    const std::optional<IntakeForm> chart = runTask(desk->intakes->getLatestForPatient(patient));
    ASSERT_TRUE(chart);
    EXPECT_TRUE(chart->allergies.contains(QStringLiteral("penicillin"), Qt::CaseInsensitive))
        << chart->allergies.toStdString();
    EXPECT_EQ(desk->outboxCount(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, OneAnswerFiledOnBothDesks,
                         ::testing::Values(SameAnswer{"TheSameAllergyCasedOtherwise", "penicillin ", false},
                                           SameAnswer{"AnotherAllergy", "Penicillin, latex", true}),
                         [](const ::testing::TestParamInfo<SameAnswer>& info) { return std::string(info.param.name); });

// Two report windows on two desks file one interview a second apart: desk A
// files the allergy and asthma; then A files another answer while B, over
// the chart as its page read it, files one of its own, before it pulled A's
// (or pulling it after its page read the chart). Whatever order the desks
// send in, every filed answer ends in the chart on both desks and on the
// server, each desk's versions stand as the server holds them, and an answer
// is marked filed ("in the chart") only where the chart holds it.
struct WindowStep {
  char desk;  // 'A' or 'B'
  // 'c' confirms `attr` (filed with the next filing), 'f' confirms and files
  // it, 'r' confirms it and reads the page's plan, 'a' files what was read,
  // 'e' ends the session, 's' syncs
  char what;
  const char* attr = nullptr;
  const char* text = "";
  bool saysNo = false;
};
struct WindowCase {
  const char* name;
  std::vector<WindowStep> steps;
  std::vector<const char*> boxes;
  const char* medications = nullptr;
  const char* allergies = nullptr;
  // "yes", "no" or "not asked" (std::nullopt): what the chart says at the end
  const char* smoker = "not asked";
  const char* pregnant = "not asked";
  // The desks told a change of theirs was not kept ("A", "B", "AB" or ""),
  // where the row says.
  std::optional<std::string> toldNotKept = std::nullopt;
};

const WindowStep wASyncs{'A', 's'}, wBSyncs{'B', 's'}, wAEnds{'A', 'e'}, wBEnds{'B', 'e'};
// Desk A files asthma and the allergy; both desks hold that version.
const std::vector<WindowStep> kAsthmaAndAllergyFiled{
    {'A', 'c', "allergy.current", "Penicillin"}, {'A', 'f', "cond.asthma"}, wASyncs, wBSyncs};

std::vector<WindowStep> afterFirstFiling(std::initializer_list<WindowStep> then) {
  std::vector<WindowStep> steps = kAsthmaAndAllergyFiled;
  steps.insert(steps.end(), then);
  return steps;
}

const WindowCase kWindowCases[] = {
    {"NotYetPulledTheOtherSendsFirst",
     afterFirstFiling(
         {{'A', 'f', "cond.diabetes"}, {'B', 'f', "med.current", "Metformin"}, wBSyncs, wASyncs, wAEnds, wBEnds}),
     {"asthma", "diabetes"},
     "Metformin",
     "Penicillin"},
    // Both desks file the same first answers over the same chart before
    // either pulled: one version of one name, which each desk's session then
    // files into on its own.
    {"BothMadeTheSameVersionNotYetPulled",
     {{'A', 'c', "allergy.current", "Penicillin"},
      {'A', 'f', "cond.asthma"},
      {'B', 'c', "allergy.current", "Penicillin"},
      {'B', 'f', "cond.asthma"},
      wASyncs,
      wBSyncs,
      {'A', 'f', "cond.diabetes"},
      {'B', 'f', "med.current", "Metformin"},
      wASyncs,
      wBSyncs,
      wAEnds,
      wBEnds},
     {"asthma", "diabetes"},
     "Metformin",
     "Penicillin"},
    {"BothMadeTheSameVersionPulledAfterThePageRead",
     {{'A', 'c', "allergy.current", "Penicillin"},
      {'A', 'f', "cond.asthma"},
      {'B', 'c', "allergy.current", "Penicillin"},
      {'B', 'f', "cond.asthma"},
      wASyncs,
      wBSyncs,
      {'B', 'r', "med.current", "Metformin"},
      {'A', 'f', "cond.diabetes"},
      wASyncs,
      wBSyncs,
      {'B', 'a'},
      wBSyncs,
      wBEnds,
      wAEnds},
     {"asthma", "diabetes"},
     "Metformin",
     "Penicillin"},
    // B's page reads the chart; A files; B sends first, and pulls A's filing
    // before it files what its page read.
    {"PulledAfterThePageRead",
     afterFirstFiling({{'B', 'r', "med.current", "Metformin"},
                       {'A', 'f', "cond.diabetes"},
                       wBSyncs,
                       wASyncs,
                       wBSyncs,
                       {'B', 'a'},
                       wBSyncs,
                       wAEnds,
                       wBEnds}),
     {"asthma", "diabetes"},
     "Metformin",
     "Penicillin"},
    {"ASmokerNotYetPulled",
     afterFirstFiling({{'A', 'f', "habit.tobacco"}, {'B', 'f', "cond.hypertension"}, wBSyncs, wASyncs, wAEnds, wBEnds}),
     {"asthma", "hypertension"},
     nullptr,
     "Penicillin",
     "yes"},
    // The older chart says no; A files the yes while B files over the no.
    {"ASmokerOverANoNotYetPulled",
     {{'A', 'c', "allergy.current", "Penicillin"},
      {'A', 'c', "habit.tobacco", "", true},
      {'A', 'f', "cond.asthma"},
      wASyncs,
      wBSyncs,
      {'A', 'f', "habit.tobacco"},
      {'B', 'f', "cond.hypertension"},
      wBSyncs,
      wASyncs,
      wAEnds,
      wBEnds},
     {"asthma", "hypertension"},
     nullptr,
     "Penicillin",
     "yes"},
    {"ASmokerPulledAfterThePageRead",
     afterFirstFiling({{'B', 'r', "cond.hypertension"},
                       {'A', 'f', "habit.tobacco"},
                       wBSyncs,
                       wASyncs,
                       wBSyncs,
                       {'B', 'a'},
                       wBEnds,
                       wAEnds}),
     {"asthma", "hypertension"},
     nullptr,
     "Penicillin",
     "yes"},
    {"PregnantNotYetPulled",
     afterFirstFiling(
         {{'A', 'f', "preg.status", "pregnant"}, {'B', 'f', "cond.diabetes"}, wBSyncs, wASyncs, wBEnds, wAEnds}),
     {"asthma", "diabetes"},
     nullptr,
     "Penicillin",
     "not asked",
     "yes"},
    {"PregnantPulledAfterThePageRead",
     afterFirstFiling({{'B', 'r', "cond.diabetes"},
                       {'A', 'f', "preg.status", "pregnant"},
                       wBSyncs,
                       wASyncs,
                       wBSyncs,
                       {'B', 'a'},
                       wAEnds,
                       wBEnds}),
     {"asthma", "diabetes"},
     nullptr,
     "Penicillin",
     "not asked",
     "yes"},
    // Both made one version; A ends its session (completing it) and sends;
    // B files a new answer into it again before it pulled the completion.
    // The server refuses the rewrite over the completed version and B is
    // told, and the answer B's dentist confirmed is laid over it.
    {"BothMadeTheSameVersionTheOtherCompletedItNotYetPulled",
     {{'A', 'c', "allergy.current", "Penicillin"},
      {'A', 'f', "cond.asthma"},
      {'B', 'c', "allergy.current", "Penicillin"},
      {'B', 'f', "cond.asthma"},
      wASyncs,
      wBSyncs,
      wAEnds,
      wASyncs,
      {'B', 'f', "med.current", "Metformin"},
      wBSyncs,
      wBEnds},
     {"asthma"},
     "Metformin",
     "Penicillin",
     "not asked",
     "not asked",
     "B"},
    {"BothMadeTheSameVersionTheOtherCompletedItPulledAfterThePageRead",
     {{'A', 'c', "allergy.current", "Penicillin"},
      {'A', 'f', "cond.asthma"},
      {'B', 'c', "allergy.current", "Penicillin"},
      {'B', 'f', "cond.asthma"},
      wASyncs,
      wBSyncs,
      {'B', 'r', "med.current", "Metformin"},
      wAEnds,
      wASyncs,
      wBSyncs,
      {'B', 'a'},
      wBSyncs,
      wBEnds},
     {"asthma"},
     "Metformin",
     "Penicillin",
     "not asked",
     "not asked",
     ""},
    // B makes the version and files into it, and sends, before A sends its
    // own copy of the same first filing: A's copy leaves B's answer there.
    {"BothMadeTheSameVersionTheOtherFiledIntoItFirstAndSentBeforeIt",
     {{'A', 'c', "allergy.current", "Penicillin"},
      {'A', 'f', "cond.asthma"},
      {'B', 'c', "allergy.current", "Penicillin"},
      {'B', 'f', "cond.asthma"},
      {'B', 'f', "med.current", "Metformin"},
      wBSyncs,
      wASyncs,
      wBEnds,
      wAEnds},
     {"asthma"},
     "Metformin",
     "Penicillin"},
    // B's session ends over the version as it read it, before it pulled
    // A's filing into it: the completion is refused, and nothing is lost
    // (the version holds both desks' answers, and A's session completes it).
    {"BothMadeTheSameVersionTheOtherFiledIntoItBeforeThisOneEnded",
     {{'A', 'c', "allergy.current", "Penicillin"},
      {'A', 'f', "cond.asthma"},
      {'B', 'c', "allergy.current", "Penicillin"},
      {'B', 'f', "cond.asthma"},
      wASyncs,
      wBSyncs,
      {'A', 'f', "cond.diabetes"},
      wASyncs,
      wBEnds,
      wBSyncs,
      wAEnds},
     {"asthma", "diabetes"},
     nullptr,
     "Penicillin",
     "not asked",
     "not asked",
     ""},
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

std::optional<bool> flagNamed(const char* word) {
  if (QLatin1String(word) == QLatin1String("yes")) return true;
  if (QLatin1String(word) == QLatin1String("no")) return false;
  return std::nullopt;
}

using InterviewFilingReportWindows = FilingDesks<WindowCase>;

// Whether `chart` holds what `item` filed.
bool chartHolds(const IntakeForm& chart, const InterviewItem& item) {
  if (item.attr == u"med.current") return chart.medications.contains(item.text);
  if (item.attr == u"allergy.current") return chart.allergies.contains(item.text);
  if (item.attr == u"habit.tobacco") return chart.isSmoker == (item.polarity != Polarity::absent);
  if (item.attr == u"preg.status") return chart.isPregnant == true;
  return chart.conditions.contains(item.attr.mid(5));
}

TEST_P(InterviewFilingReportWindows, EveryFiledAnswerEndsInTheChartAndEachDeskHoldsTheServersVersions) {
  const WindowCase& c = GetParam();
  const QString patient = kFiledPatient;
  standIn_->putRow(QStringLiteral("patients"), backendPatientRow(patient, owner_.clinicId, QStringLiteral("Sara"),
                                                                 QStringLiteral("Zand"), std::nullopt));
  Interview interview;
  interview.id = kFiledInterview;
  interview.patientId = patient;
  interview.channel = InterviewChannel::device;
  interview.startedAt = interview.createdAt = interview.updatedAt = DateTime::utc(2024, 6, 1, 9, 0);
  runTask(a_->interviews->saveInterview(interview));
  a_->sync();
  b_->sync();

  std::map<char, FilingDevice*> desks{{'A', a_.get()}, {'B', b_.get()}};
  DateTime clock = DateTime::utc(2024, 6, 1, 10, 0);
  for (const WindowStep& step : c.steps) {
    // A second apart.
    clock = clock.add(std::chrono::seconds(1));
    FilingDevice& desk = *desks.at(step.desk);
    desk.clock = clock;
    switch (step.what) {
      case 'c': desk.confirm(step.attr, step.text, step.saysNo); break;
      case 'f': desk.file(step.attr, step.text, step.saysNo); break;
      case 'r':
        desk.confirm(step.attr, step.text);
        desk.read();
        break;
      case 'a': desk.applyRead(); break;
      case 'e': desk.end(); break;
      default: desk.syncAndFollow();
    }
  }
  a_->syncAndFollow();
  b_->syncAndFollow();
  a_->syncAndFollow();
  b_->syncAndFollow();

  std::map<QString, QString> statusOnServer;
  QList<IntakeForm> onServer;
  for (const Json& row : standIn_->rows(QStringLiteral("intake_forms")))
    if (row.value("patient_id", Json()) == Json(patient.toStdString()) && !jsonBool(row, "deleted")) {
      onServer.append(IntakeForm::fromRemoteJson(row, std::nullopt));
      statusOnServer[onServer.back().id] = onServer.back().status;
    }
  const std::map<std::string, std::optional<IntakeForm>> charts{
      {"desk A", runTask(a_->intakes->getLatestForPatient(patient))},
      {"desk B", runTask(b_->intakes->getLatestForPatient(patient))},
      {"server", intakeForSafety(onServer)}};
  for (const auto& [where, chart] : charts) {
    SCOPED_TRACE(where);
    ASSERT_TRUE(chart);
    const RxPatientSafety checks = gatherRxPatientSafety(false, chart, clock, std::nullopt);
    for (const char* box : c.boxes) {
      EXPECT_TRUE(chart->conditions.contains(QString::fromLatin1(box)))
          << box << " is on the chart: " << chart->conditions.join(u',').toStdString();
      EXPECT_TRUE(checks.boxes.contains(QString::fromLatin1(box))) << box << " reaches the prescribing checks";
    }
    if (c.medications)
      EXPECT_TRUE(chart->medications.contains(QString::fromLatin1(c.medications))) << chart->medications.toStdString();
    if (c.allergies)
      EXPECT_TRUE(chart->allergies.contains(QString::fromLatin1(c.allergies))) << chart->allergies.toStdString();
    EXPECT_EQ(chart->isSmoker, flagNamed(c.smoker)) << "smoker";
    EXPECT_EQ(chart->isPregnant, flagNamed(c.pregnant)) << "pregnant";
  }
  for (const auto& [where, desk] : {std::pair{"desk A", a_.get()}, std::pair{"desk B", b_.get()}}) {
    SCOPED_TRACE(where);
    EXPECT_EQ(desk->outboxCount(), 0);
    std::map<QString, QString> statusHere;
    for (const IntakeForm& form : runTask(desk->intakes->getFormsForPatient(patient)))
      statusHere[form.id] = form.status;
    EXPECT_EQ(statusHere, statusOnServer) << "each version as the server holds it";
    for (const auto& [id, status] : statusOnServer) EXPECT_EQ(status, QStringLiteral("completed")) << id.toStdString();
    const std::optional<IntakeForm> chart = runTask(desk->intakes->getLatestForPatient(patient));
    ASSERT_TRUE(chart);
    const std::vector<InterviewItem> items = runTask(desk->interviews->getItems(kFiledInterview));
    for (const InterviewItem& item : items) {
      SCOPED_TRACE(item.attr.toStdString());
      EXPECT_TRUE(item.filedTo) << "every answer was filed";
      // A no a later yes took back stands in the chart no more.
      const bool takenBack = std::any_of(items.begin(), items.end(), [&](const InterviewItem& later) {
        return later.attr == item.attr && later.recordedAt.isAfter(item.recordedAt);
      });
      if (item.filedTo && !takenBack) EXPECT_TRUE(chartHolds(*chart, item)) << "an answer marked filed is in the chart";
    }
    if (c.toldNotKept) {
      const bool told = !runTask(desk->engine->takenBackChanges()).empty();
      EXPECT_EQ(told, c.toldNotKept->find(where[5]) != std::string::npos) << "told a change was not kept";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Desks, InterviewFilingReportWindows, ::testing::ValuesIn(kWindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
