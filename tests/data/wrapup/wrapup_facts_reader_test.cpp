// The wrap-up's facts of a visit read from the real encrypted store: the
// seeded full visit in both languages, its window, the visit's interview and
// the patient's history, and the edge cases of the window and the type.

#include "support/chart_store_fixture.h"
#include "support/wrapup_visit_seed.h"

#include "data/alerts/offline_patient_alert_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/interview/offline_interview_repository.h"
#include "data/local/tables/appointment_types_table.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/patients_table.h"
#include "data/patients/offline_patient_repository.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/form_template.h"
#include "domain/interview/base_form_planner.h"
#include "domain/interview/interview_records.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;

// Reads the wrap-up's facts from a store that holds one seeded visit and compares them field by
// field. SetUp writes the seed, builds three repositories over one database, engine and session,
// and hands them to the reader along with three lookups for the patient, the forms and the alerts.
// A test changes rows through run, calls read and checks the value it gets back. The reader gets a
// fixed time, so results do not depend on the day the tests run. TearDown has to undo all this
// before the base fixture takes the store away.
class WrapupFactsReading : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // The seed is written under the session's own clinic id. The repositories below get the same
    // session, so the rows and their readers agree on the clinic.
    run([this](Connection& c) { Seed::write(c, session_.clinicId); });
    interviews_ = std::make_unique<OfflineInterviewRepository>(*db_, *engine_, session_);
    wrapups_ = std::make_unique<OfflineVisitWrapupRepository>(*db_, *engine_, session_, *permissions_);
    intakes_ = std::make_unique<OfflineIntakeFormRepository>(*db_, *engine_, session_, *permissions_);
    RxSafetySources safety;
    // The lambdas copy this plain pointer, since a unique_ptr cannot be copied into them. It stays
    // valid while db_ lives, and TearDown drops the reader before the base class tears down.
    AppDatabase* db = db_.get();
    // The id is taken by value because this is a coroutine: after a suspension a reference to the
    // caller's string could dangle, while a parameter held by value lives in the coroutine's
    // frame.
    safety.patient = [db](QString id) -> QCoro::Task<std::optional<Patient>> {
      const auto row = co_await db->run(
          [id](Connection& c) { return c.selectOne<PatientsTable>(QStringLiteral("WHERE id = ?"), {id}); });
      // A patient who is not in the store comes back as nullopt, so the caller can tell that from
      // a patient with empty fields.
      if (!row) co_return std::nullopt;
      co_return OfflinePatientRepository::toEntity(*row);
    };
    OfflineIntakeFormRepository* intakes = intakes_.get();
    safety.intakeForms = [intakes](QString id) -> QCoro::Task<QList<IntakeForm>> {
      co_return co_await intakes->getFormsForPatient(id);
    };
    // The alerts come from a static function run on the store's connection, so no alert repository
    // has to be built for the fixture.
    safety.alerts = [db](QString id) -> QCoro::Task<QList<PatientAlert>> {
      co_return co_await db->run([id](Connection& c) { return OfflinePatientAlertRepository::liveAlerts(c, id); });
    };
    // The last argument supplies the time, pinned to a point of the seeded visit. With the real
    // clock, whatever depends on the present moment would change from run to run.
    reader_ = std::make_unique<WrapupFactsReader>(*db_, *interviews_, *wrapups_, *intakes_, safety, nullptr,
                                                  [] { return Seed::inVisit(50); });
  }
  // The store closes first, then the objects go in reverse order of building: the reader was given
  // the repositories, so it goes before them. The base teardown comes last, as it undoes what the
  // base SetUp made.
  void TearDown() override {
    closeStore();
    reader_.reset();
    intakes_.reset();
    wrapups_.reset();
    interviews_.reset();
    ChartStoreFixture::TearDown();
  }
  // Takes the work by value and moves it on, so a temporary lambda can be passed. The tests read
  // right after calling this and count on the rows being written by the time it returns.
  template <typename F>
  void run(F work) {
    onStore(*db_, std::move(work));
  }
  // Runs the reader's coroutine to its end, so a test handles the facts as a plain value. The
  // second argument picks Persian texts; without it they come in English.
  WrapupFacts read(const VisitRecord& record, bool fa = false) { return runTask(reader_->read(record, fa)); }

  // Keeps the order of the lines, so a comparison of ids also checks how the reader ordered them.
  static QList<QString> idsOf(const QList<WrapupPlanLine>& lines) {
    QList<QString> ids;
    for (const WrapupPlanLine& l : lines) ids.append(l.id);
    return ids;
  }
  // Adds a 30-minute appointment for the seeded patient: one that starts at 12:00 ends at 12:30.
  // The arrival time stays empty unless it is given, and the window test depends on it.
  void putAppointment(const QString& id, const DateTime& start, const char* status, const char* visitStatus,
                      std::optional<DateTime> arrived = std::nullopt) {
    // The arguments are captured by value, so the work has its own copies of the strings and
    // times. The two char pointers are copied as pointers only, which holds because the callers
    // pass string literals.
    run([=, this](Connection& c) {
      AppointmentRow a;
      a.id = id;
      a.patientId = Seed::patient;
      a.startTime = start;
      a.endTime = start.add(std::chrono::minutes(30));
      a.operatoryId = QStringLiteral("Chair 2");
      a.status = QString::fromLatin1(status);
      a.visitStatus = QString::fromLatin1(visitStatus);
      a.confirmationStatus = QStringLiteral("confirmed");
      a.arrivedAt = arrived;
      a.clinicId = session_.clinicId;
      a.createdAt = start;
      a.updatedAt = start;
      c.insert(a);
    });
  }

  // These are declared in the order they are built, with the reader last. Members are destroyed in
  // reverse order, so the reader would still go first if TearDown did not reset them.
  std::unique_ptr<OfflineInterviewRepository> interviews_;
  std::unique_ptr<OfflineVisitWrapupRepository> wrapups_;
  std::unique_ptr<OfflineIntakeFormRepository> intakes_;
  std::unique_ptr<WrapupFactsReader> reader_;
};

// All the expectations here come from a single read. ASSERT_EQ on a list's size stops the test
// before an index could run past a list that is too short.
TEST_F(WrapupFactsReading, TheSeededVisitReadsWhole) {
  const WrapupFacts f = read(Seed::draft());
  EXPECT_EQ(f.patientId, Seed::patient);
  EXPECT_EQ(f.visitAt, Seed::start());
  EXPECT_FALSE(f.fa);
  // fa follows the language asked for, while patientFa follows the language of the interview, so
  // the two can differ as they do here.
  EXPECT_TRUE(f.patientFa) << "the interview was in Persian";
  // In a common year a birthday on 29 February has not come yet on the 28th. For a birth in 1992
  // that gives 2025 - 1992 - 1 = 32, where subtracting the years alone would say 33.
  EXPECT_EQ(f.age, 32) << "born on 29 February, seen on the 28th";
  EXPECT_EQ(f.sex, "female");
  EXPECT_EQ(f.appointmentId, Seed::appointment);
  EXPECT_EQ(f.typeName, "Treatment session");
  EXPECT_EQ(f.appointmentKind, "treatment");
  EXPECT_EQ(f.visitState, "in_chair");
  EXPECT_EQ(f.startTime, Seed::start());
  EXPECT_EQ(f.endTime, Seed::end());
  EXPECT_EQ(f.providerId, Seed::provider);
  EXPECT_EQ(f.planId, Seed::plan);
  EXPECT_EQ(f.visitNumber, 1);

  // One line can be in two of these lists. The pulpotomy is planned today and done today, so it
  // has left the open plan; the filling is planned today and still open; the crown is open but not
  // meant for today.
  EXPECT_EQ(idsOf(f.plannedToday), (QList<QString>{Seed::fillingLine, Seed::pulpotomyLine}));
  EXPECT_EQ(idsOf(f.doneToday), QList<QString>{Seed::pulpotomyLine});
  EXPECT_EQ(idsOf(f.openPlan), (QList<QString>{Seed::fillingLine, Seed::crownLine}));
  ASSERT_EQ(f.doneToday.size(), 1);
  const WrapupPlanLine& done = f.doneToday.first();
  EXPECT_EQ(done.name, "Pulpotomy");
  EXPECT_EQ(done.tooth, 46);
  EXPECT_EQ(done.fee, 220);
  EXPECT_EQ(done.category, ProcedureCategory::endo);
  EXPECT_EQ(f.postOpCallDay, 1) << "a pulpotomy calls for a check-in";

  ASSERT_EQ(f.rx.size(), 1);
  EXPECT_EQ(f.rx[0], (WrapupRx{Seed::rxToday, false, {"Amoxicillin 500 mg"}}));
  ASSERT_EQ(f.films.size(), 1);
  EXPECT_EQ(f.films[0], (WrapupFilm{Seed::filmToday, "periapical", {36, 37}, "deep caries on 36"}));
  ASSERT_EQ(f.chart.size(), 1);
  // The expected label comes from conditionLabel itself, so the test checks which condition the
  // reader names and does not break when the label is reworded.
  EXPECT_EQ(f.chart[0], (WrapupChartLine{Seed::chartToday, 36, conditionLabel(false, "CARIES"), "EXISTING"}));
  EXPECT_EQ(f.consents, (QList<WrapupLine>{{Seed::consentToday, "Treatment consent", false}}));
  EXPECT_TRUE(f.labs.isEmpty());
  // A consult's id is the row's id behind the prefix "patho:", unlike the consents above, which
  // carry the bare row id.
  EXPECT_EQ(f.consults,
            (QList<WrapupLine>{{"patho:" + Seed::pathologyToday, "AI pathology consult: benign fibroma", false}}));
  EXPECT_EQ(f.noteIds, QList<QString>{Seed::noteToday});

  EXPECT_EQ(f.interviewId, Seed::interview);
  EXPECT_EQ(f.interviewState, "ready");
  EXPECT_EQ(f.urgency, "today");
  EXPECT_TRUE(f.aiStarted);
  EXPECT_EQ(f.companion, std::nullopt);
  EXPECT_EQ(f.answeredOn, DateTime::local(2025, 2, 27, 20, 7)) << "answered the evening before";
  // The checks below go by position: an answer that was confirmed, one the patient said no to, one
  // in the AI's words that nobody has confirmed, and a check to be made at the visit.
  ASSERT_EQ(f.interviewFacts.size(), 4);
  EXPECT_TRUE(f.interviewFacts[0].confirmed);
  EXPECT_TRUE(f.interviewFacts[1].saidNo);
  EXPECT_TRUE(f.interviewFacts[2].inAiWords);
  EXPECT_FALSE(f.interviewFacts[2].confirmed);
  EXPECT_EQ(f.interviewFacts[3],
            (WrapupInterviewFact{.id = "wv-check", .attr = "check.cold", .text = "lingering pain", .isCheck = true}));
  // Each explanation becomes one line: its name, what speaks for it, what speaks against it and
  // what would settle it. The pain at night counts against it because the patient does not have
  // it, hence the "(absent)".
  EXPECT_EQ(f.reasoning, QList<QString>{"Reversible pulpitis — for: Pain with cold drinks on the lower left — against: "
                                        "Pain at night (absent) — settled by: a cold test"});

  EXPECT_EQ(f.alerts, QList<QString>{"Penicillin allergy"});
  // Tooth 18 is the one the chart marks as MISSING, as the chart line in the history below shows.
  EXPECT_EQ(f.missingTeeth, std::set<int>{18});
  ASSERT_EQ(f.openProblems.size(), 1);
  EXPECT_EQ(f.openProblems[0].id, Seed::problem);
  // The next lines dereference this optional, which is undefined when it is empty, so the test has
  // to stop here if nothing was carried over.
  ASSERT_TRUE(f.carryOver);
  EXPECT_EQ(f.carryOver->recordId, Seed::earlierRecord);
  ASSERT_EQ(f.carryOver->treatment.size(), 1);
  EXPECT_EQ(f.carryOver->treatment[0].text, "filling on 36");
  ASSERT_EQ(f.carryOver->checks.size(), 1);
  ASSERT_EQ(f.earlierOutcomes.size(), 1);
  EXPECT_EQ(f.earlierOutcomes[0],
            (WrapupEarlierOutcome{Seed::earlierVisit(), Seed::earlierRecord, "done", "36: deep caries"}));
  EXPECT_EQ(f.earlierDigests, (QList<WrapupEarlierDigest>{{Seed::earlierVisit(), Seed::earlierRecord,
                                                           "Found deep caries on 36; filling planned."}}));
  EXPECT_EQ(f.nextVisitAt, DateTime::local(2025, 3, 14, 10, 0));
  EXPECT_EQ(f.recallMonths, 6);
  EXPECT_EQ(f.names, (QList<QString>{"Sara", "Ahmadi", "Sari", "Reza Ahmadi"}));
  // These two lists reach past the visit's window: the chart and the films have two rows each
  // here, while the lists for the visit above hold one each.
  EXPECT_EQ(f.chartAll.size(), 2);
  EXPECT_EQ(f.chartAll[0].id, Seed::chartToday) << "newest first";
  EXPECT_EQ(f.filmsAll.size(), 2);
  EXPECT_EQ(f.filmsAll[0].id, Seed::filmToday);

  QList<QString> history;
  // Keeps the part of the reference before its colon and drops the id: a reference that starts
  // with "plan:" gives "plan Tooth extraction 18, visit 3, Planned, Declined". The full reference
  // of the first line is checked after the list.
  for (const WrapupHistoryLine& h : f.history) history.append(h.ref.section(u':', 0, 0) + u' ' + h.text);
  // The order of the kinds is part of what is expected: plan, chart, film, prescription, lab,
  // notes, earlier records. The visit's own rows are left out, so the film is the one of 46 and
  // not the one of 36 and 37, and the chart line is 18 and not today's caries on 36.
  EXPECT_EQ(history, (QList<QString>{
                         "plan Tooth extraction 18, visit 3, Planned, Declined",
                         "plan Scaling & polishing, visit 1, Completed, Accepted",
                         "chart 18: " + conditionLabel(false, "MISSING") + " (EXISTING)",
                         "film Periapical 46",
                         "rx Prescription: Ibuprofen 400 mg — 1 tablet — 3 days",
                         "lab Lab: Dental Lab North (Returned) — night guard",
                         // The notes come as their query gives them (no order asked for): in
                         // the order of the patient's index of notes, by their day.
                         "soap P: recall in 6 months",
                         "soap S: pain on cold, 36 | P: filling next visit",
                         "rec [finding] deep caries",
                         "rec [treatment] filling on 36",
                     }));
  EXPECT_EQ(f.history[0].ref, shortRef(QStringLiteral("plan:"), Seed::declinedLine));
}

// The reader's own words change with the language: type and procedure names, labels, markers and
// the comma between parts. Stored texts such as "benign fibroma", the drug line and the states
// "Planned" and "Declined" stay as they are.
TEST_F(WrapupFactsReading, PersianTextsComeInPersian) {
  const WrapupFacts f = read(Seed::draft(), true);
  EXPECT_TRUE(f.fa);
  EXPECT_EQ(f.typeName, "جلسهٔ درمان");
  // value(0) gives a default entry when the list is empty, so a missing line shows up as a failed
  // comparison and not as a read past the end.
  EXPECT_EQ(f.doneToday.value(0).name, "پالپوتومی");
  EXPECT_EQ(f.consults.value(0).text, "مشاورهٔ پاتولوژی با هوش مصنوعی: benign fibroma");
  EXPECT_EQ(f.reasoning.value(0),
            "Reversible pulpitis — له: Pain with cold drinks on the lower left — علیه: Pain at "
            "night (ندارد) — روشن می‌شود با: a cold test");
  EXPECT_EQ(f.history.value(0).text, "کشیدن دندان 18، ویزیت 3، Planned، Declined");
  EXPECT_EQ(f.history.value(4).text, "نسخه: Ibuprofen 400 mg — 1 tablet — 3 days");
  EXPECT_EQ(f.history.value(5).text, "لابراتوار: Dental Lab North (Returned) — night guard");
}

// Reads twice from the same changed store, first with the appointment and then without it. The
// film moved to 11:55 is outside the first window and inside the second, which tells the two rules
// apart.
TEST_F(WrapupFactsReading, ALaterVisitThatDayEndsTheWindowAndOneWithoutAppointmentSpansTheDay) {
  // A cancelled later visit leaves the window as it was; a checked-out one
  // at noon ends it there, so the afternoon's film falls outside.
  putAppointment(QStringLiteral("later-cancelled"), DateTime::local(2025, 2, 28, 11, 0), "cancelled", "cancelled");
  // The window ends at the arrival, 11:50, and not at the start, 12:00. The film at 11:55 lies
  // between the two, so it would still be counted if the start were used.
  putAppointment(QStringLiteral("later-done"), DateTime::local(2025, 2, 28, 12, 0), "completed", "checked_out",
                 DateTime::local(2025, 2, 28, 11, 50));
  run([](Connection& c) {
    // The time is bound through ColumnTraits, so this raw update stores it in the form the typed
    // rows use for a date.
    c.execute(QStringLiteral("UPDATE radiographs SET capture_date = ? WHERE id = ?"),
              {ColumnTraits<DateTime>::toSql(DateTime::local(2025, 2, 28, 11, 55)), Seed::filmToday});
  });
  WrapupFacts f = read(Seed::draft());
  EXPECT_TRUE(f.films.isEmpty()) << "after the next visit's arrival";
  // The prescription is still found, which shows that the window was cut short and not emptied.
  EXPECT_EQ(f.rx.size(), 1);

  // Without an appointment the whole clinic day counts, from its start.
  VisitRecord between = Seed::draft();
  between.appointmentId.reset();
  between.kind = VisitRecordKind::between;
  // The record is dated 18:00 and the film 11:55, so finding the film shows that the window opens
  // at the start of the day and not at the record's own time.
  between.occurredAt = DateTime::local(2025, 2, 28, 18, 0);
  f = read(between);
  EXPECT_EQ(f.films.size(), 1);
  EXPECT_TRUE(f.typeName.isEmpty());
  EXPECT_TRUE(f.appointmentKind.isEmpty());
  EXPECT_TRUE(f.visitState.isEmpty());
  EXPECT_FALSE(f.startTime);
  // Without an appointment there is nothing planned for the visit, yet the line done that day
  // still counts, as the next check shows.
  EXPECT_TRUE(f.plannedToday.isEmpty());
  EXPECT_EQ(f.postOpCallDay, 1) << "from the line done that day";
  EXPECT_FALSE(f.interviewId) << "a between-visits record picks no interview";
  EXPECT_EQ(f.interviewState, "none");
  EXPECT_TRUE(f.interviewFacts.isEmpty());
}

// The visit's reason is a complaint the patient gave, never one they said
// no to; a score carries its question; a run that kept the patient's answer
// as given is not in the AI's words.
TEST_F(WrapupFactsReading, TheComplaintIsOneThePatientGaveAndEachAnswerSaysWhoWordedIt) {
  const DateTime evening = DateTime::local(2025, 2, 27, 20, 30);
  // Builds a confirmed answer from the patient's form, and each test row then overrides what
  // differs. The minute sets the rows apart in time: 1 gives 20:31 on the evening before the
  // visit.
  const auto item = [&](const char* id, const char* attr, const char* text, int minute) {
    InterviewItem row;
    row.id = QString::fromLatin1(id);
    row.interviewId = Seed::interview;
    row.patientId = Seed::patient;
    row.attr = QString::fromLatin1(attr);
    row.text = QString::fromUtf8(text);
    row.source = ItemSource::patientForm;
    row.status = ItemStatus::confirmed;
    row.recordedAt = row.createdAt = row.updatedAt = evening.add(std::chrono::minutes(minute));
    return row;
  };
  InterviewItem denied = item("wv-complaint-no", "complaint.main", "Toothache", 0);
  // The row stays confirmed, since a no can be confirmed as well. The status alone therefore
  // cannot make an answer the complaint; the polarity has to be looked at too.
  denied.polarity = Polarity::absent;
  // This row stays in the store, so the second read finds two answers under "complaint.main" and
  // has to pick "Broken filling" over "Toothache".
  runTask(interviews_->saveItems({denied}));
  EXPECT_TRUE(read(Seed::draft()).complaint.isEmpty()) << "the patient said no to it";

  InterviewItem score = item("wv-score", "features.pain_scale", "7", 2);
  score.attrKind = AttrKind::measure;
  score.sourceRef = Json{{"asked", "How bad is it, from 0 to 10?"}};
  InterviewItem kept = item("wv-run-kept", "pain.onset", "A few days", 3);
  kept.runId = QStringLiteral("wv-run");
  kept.status = ItemStatus::unreviewed;
  // The row belongs to a run, yet its text and the quote are both "A few days": the run added no
  // wording of its own.
  kept.sourceRef = Json{{"asked", "Since when?"}, {"quote", "A few days"}};
  runTask(interviews_->saveItems({item("wv-complaint", "complaint.main", "Broken filling", 1), score, kept}));
  const WrapupFacts f = read(Seed::draft());
  EXPECT_EQ(f.complaint, "Broken filling");
  // Finds a fact by its id, so the checks do not depend on where the new rows land among the
  // seeded ones.
  const auto fact = [&](const QString& id) {
    for (const WrapupInterviewFact& x : f.interviewFacts)
      if (x.id == id) return x;
    return WrapupInterviewFact{};
  };
  EXPECT_EQ(f.factLine(fact(QStringLiteral("wv-score")), false), "How bad is it, from 0 to 10? — 7");
  EXPECT_EQ(f.factLine(fact(QStringLiteral("wv-score")), true), "How bad is it, from 0 to 10? — ۷")
      << "a Persian line's score in Persian digits";
  EXPECT_FALSE(fact(QStringLiteral("wv-run-kept")).inAiWords) << "the patient's answer as given";
  EXPECT_TRUE(fact(QStringLiteral("wv-fact-ai")).inAiWords) << "a run's own wording";
}

TEST_F(WrapupFactsReading, AClinicTypeNamesTheVisitButTheBuiltInKindStands) {
  run([this](Connection& c) {
    AppointmentTypeRow t;
    t.id = QStringLiteral("own-treatment");
    t.code = QStringLiteral("treatment");
    // The kind has to differ from the code here. With "treatment" in both, the check on
    // appointmentKind could not show that the clinic's own kind is passed over.
    t.kind = QStringLiteral("exam");
    t.nameEn = QStringLiteral("Long session");
    t.nameFa = QStringLiteral("جلسهٔ طولانی");
    t.active = true;
    t.createdAt = Seed::start();
    t.clinicId = session_.clinicId;
    t.updatedAt = Seed::start();
    c.insert(t);
  });
  const WrapupFacts f = read(Seed::draft());
  EXPECT_EQ(f.typeName, "Long session");
  EXPECT_EQ(f.appointmentKind, "treatment");

  // A chosen interview that is gone leaves its id and no facts.
  VisitRecord chosen = Seed::draft();
  chosen.interviewId = QStringLiteral("gone");
  const WrapupFacts g = read(chosen);
  EXPECT_EQ(g.interviewId, "gone");
  EXPECT_EQ(g.interviewState, "none");
  // The seeded interview is still in the store, so empty reasoning shows that the reader does not
  // fall back to it when the chosen one is missing.
  EXPECT_TRUE(g.reasoning.isEmpty());
}

// A note written in the other language than the interview was held in reads
// in the note's language throughout: each question of the clinic's catalog
// and each answer the patient chose by its words in that language, a yes or
// a no in its words, a score in its digits; words the patient typed stay as
// typed, and a question the catalog does not hold stays as it was asked.
TEST(WrapupFactLines, ANoteInTheOtherLanguageReadsInItThroughout) {
  const InterviewCatalog catalog = runTask(InterviewCatalogLoader().load());
  // Gives an option's words in one language, or an empty string if the question or the option is
  // not in the catalog. The options are copied into a temporary that lives as long as the loop,
  // and an unknown question gives an empty one.
  const auto label = [&](const char* question, const char* option, bool fa) {
    const std::optional<InterviewQuestion> q =
        BaseFormPlanner::catalogQuestion(catalog, QString::fromLatin1(question), fa);
    for (const InterviewOption& o : q ? q->options : std::vector<InterviewOption>{})
      if (o.id == QLatin1String(option)) return o.label;
    return QString();
  };
  // An empty result means that the catalog does not hold the question, and the loop over the cases
  // relies on this.
  const auto asked = [&](const char* question, bool fa) {
    const std::optional<InterviewQuestion> q =
        BaseFormPlanner::catalogQuestion(catalog, QString::fromLatin1(question), fa);
    return q ? q->text : QString();
  };
  struct Case {
    const char* name;
    bool heldFa;  // the interview's language; the note is in the other one
    const char* question;
    const char* attr;
    Polarity polarity;
    // The words stored with the answer, in the interview's language; empty for a plain yes or no.
    QString text;
    // The answer as data, such as the id of the chosen option or the score. An id does not depend
    // on the language, so the words of either language can be found from it.
    Json value;
    AttrKind kind;
    QString expected;
  };
  const QString diabetesEn = label("cond", "diabetes", false);
  // An unknown option would give an empty label, and the case of the ticked condition would then
  // compare texts without the condition's words.
  ASSERT_FALSE(diabetesEn.isEmpty());
  // Expected lines are put together from the catalog's own texts, so rewording a question does not
  // break them. "A few days" with the choice "days", for example, has to come out as the Persian
  // question, a dash and the Persian label of "days". Words the patient typed are expected alone,
  // without a question before them.
  const Case cases[] = {
      {"a yes", false, "complaint.pain", "features.pain", Polarity::present, QString(), Json{{"answer", "yes"}},
       AttrKind::state, asked("complaint.pain", true) + QStringLiteral(" — بله")},
      {"a no", false, "complaint.pain", "features.pain", Polarity::absent, QString(), Json{{"answer", "no"}},
       AttrKind::state, asked("complaint.pain", true) + QStringLiteral(" (بیمار گفت ندارد)")},
      {"a chosen answer", false, "complaint.since", "features.onset", Polarity::present, QStringLiteral("A few days"),
       Json{{"choice", "days"}}, AttrKind::state,
       asked("complaint.since", true) + QStringLiteral(" — ") + label("complaint.since", "days", true)},
      {"a condition ticked", false, "cond", "cond.diabetes", Polarity::present, diabetesEn,
       Json{{"choice", "diabetes"}}, AttrKind::state,
       asked("cond", true) + QStringLiteral(" — ") + label("cond", "diabetes", true)},
      {"a score", false, "complaint.pain.scale", "features.pain_scale", Polarity::present, QStringLiteral("7"),
       Json{{"n", 7}}, AttrKind::measure, asked("complaint.pain.scale", true) + QStringLiteral(" — ۷")},
      {"typed words", false, "complaint.main", "complaint.main", Polarity::present, QStringLiteral("Toothache"),
       Json{{"text", "Toothache"}}, AttrKind::state, QStringLiteral("Toothache")},
      {"a question the catalog does not hold", false, "assistant.q1", "features.chewing", Polarity::present,
       QStringLiteral("When I chew"), Json{{"text", "When I chew"}}, AttrKind::state, QStringLiteral("When I chew")},
      {"an English note of a Persian interview", true, "complaint.since", "features.onset", Polarity::present,
       label("complaint.since", "days", true), Json{{"choice", "days"}}, AttrKind::state,
       asked("complaint.since", false) + QStringLiteral(" — ") + label("complaint.since", "days", false)},
  };
  for (const Case& c : cases) {
    // Adds the case's name to any failure inside the loop, where the line number alone would not
    // tell which case failed.
    SCOPED_TRACE(c.name);
    InterviewItem item;
    item.id = QStringLiteral("iv:") + QString::fromLatin1(c.attr);
    item.interviewId = QStringLiteral("iv");
    item.attr = QString::fromLatin1(c.attr);
    item.polarity = c.polarity;
    item.text = c.text;
    item.value = c.value;
    item.attrKind = c.kind;
    item.source = ItemSource::patientForm;
    const QString heldIn = asked(c.question, c.heldFa);
    // "question" is the id to look up in the catalog and "asked" is the wording the patient saw.
    // For "assistant.q1" the catalog has no text, so a fixed English question takes its place.
    item.sourceRef = Json{{"question", c.question},
                          {"asked", heldIn.isEmpty() ? QStringLiteral("Does it hurt when you chew?") : heldIn}};
    const QList<WrapupInterviewFact> facts = WrapupFactsReader::interviewFactsOf({item}, &catalog);
    ASSERT_EQ(facts.size(), 1);
    // The fact is built once and turned into a line twice, in the other language here and in its
    // own below. No catalog is passed to factLine, so the fact itself has to carry what both lines
    // need.
    EXPECT_EQ(WrapupFacts().factLine(facts.first(), !c.heldFa), c.expected);
    // In the language it was held in, it reads as it was asked.
    const QString same = WrapupFacts().factLine(facts.first(), c.heldFa);
    // A yes or a no has no stored text, and every string contains the empty one, so the check
    // would prove nothing for those cases.
    if (!c.text.isEmpty()) EXPECT_TRUE(same.contains(c.text)) << same.toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
