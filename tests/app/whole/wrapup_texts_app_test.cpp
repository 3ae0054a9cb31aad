// What the wrap-up reads and signs of a patient who answered an interview
// before the visit, through the app's own wiring over the real store and the
// local backend: the digest's complaint is why the patient came (never the
// allergy the interview recorded first), an allergy with its reaction is one
// red line of the Background, an answer without words of its own reads with
// its question, and the dentist's own narrative is headed as the dentist's.

#include "core/di/service_registry.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_repository.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/interview_items_table.h"
#include "data/local/tables/interviews_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/visit_wrapup_signer.h"
#include "domain/ai/ai_availability.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/entities/status_codes.h"
#include "domain/entities/visit_record.h"
#include "domain/interview/base_form_inputs.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/base_form_planner.h"
#include "domain/interview/base_form_session.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_texts.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/interview_report/next_steps.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/visit_wrapup/assist/assist_page.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/next_checks_section.h"
#include "presentation/features/visit_wrapup/elements/suggestions_view.h"
#include "presentation/features/visit_wrapup/elements/visit_bar.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_tile.h"
#include "presentation/features/visit_wrapup/pages/visit_page.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/features/visit_wrapup/pages/wrapup_plan_page.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "support/app/app_harness.h"
#include "support/app/booking_form.h"
#include "support/backend/run_task.h"
#include "support/clock_at_wall_time.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_colors.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimeEdit>

namespace qiv::test {
namespace {

using TextsSeed = WrapupVisitSeed;

const QString kTypedAllergy = QStringLiteral("Penicillin - hives and swelling");
const QString kComplaint = QStringLiteral("Severe toothache on the lower left");
const QString kAppointmentNote = QStringLiteral("Broken filling, lower left");

// An answer of the seeded interview, recorded `minute` minutes into the
// evening it was answered (before the seeded facts, so that it is shown).
InterviewItemRow textsItem(const char* id, const char* attr, const QString& text, const char* asked, int minute,
                           const QString& clinic) {
  const DateTime at = DateTime::local(2025, 2, 27, 20, minute);
  InterviewItemRow item;
  item.id = QString::fromLatin1(id);
  item.interviewId = TextsSeed::interview;
  item.patientId = TextsSeed::patient;
  item.kind = QStringLiteral("fact");
  item.attr = QString::fromLatin1(attr);
  item.attrKind = QStringLiteral("state");
  item.valueJson = QStringLiteral("{}");
  item.itemText = text;
  item.polarity = QStringLiteral("present");
  item.weight = 1;
  item.conflictsWithJson = QStringLiteral("[]");
  item.source = QStringLiteral("patient_form");
  item.sourceRefJson = QString::fromStdString(Json{{"question", attr}, {"asked", asked}}.dump());
  item.recordedAt = at;
  item.status = QStringLiteral("confirmed");
  item.settlesJson = QStringLiteral("[]");
  item.createdAt = at;
  item.clinicId = clinic;
  item.updatedAt = at;
  return item;
}

// The patient's answers as the interview recorded them: the allergy first,
// then (when told) why they came, and a yes-or-no question answered no
// without words; the allergy filed into the intake form as the report files it.
void writeTextsAnswers(Connection& c, const QString& clinic, bool toldComplaint) {
  c.insert(textsItem("wt-fact-allergy", "allergy.current", kTypedAllergy,
                     "Are you allergic to any medicine or material?", 0, clinic));
  if (toldComplaint)
    c.insert(textsItem("wt-fact-complaint", "complaint.main", kComplaint, "What brings you in today?", 1, clinic));
  InterviewItemRow night =
      textsItem("wt-fact-wakes", "features.night_pain", QString(), "Does the pain wake you at night?", 2, clinic);
  night.polarity = QStringLiteral("absent");
  c.insert(night);
  IntakeFormRow intake;
  intake.id = QStringLiteral("wt-intake");
  intake.patientId = TextsSeed::patient;
  intake.allergies = kTypedAllergy;
  intake.status = QStringLiteral("completed");
  intake.createdAt = DateTime::local(2025, 2, 27, 20, 30);
  intake.clinicId = clinic;
  intake.updatedAt = intake.createdAt;
  c.insert(intake);
  auto appointment = c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {TextsSeed::appointment});
  appointment->notes = kAppointmentNote;
  c.insertOrUpdate(*appointment);
}

class WrapupTextsApp : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
  }
  bool startAs(const char* role, bool toldComplaint, QList<BackendStandIn::WrapupScriptStep> script = {}) {
    if (!app_.start() || !app_.signIn(QString::fromLatin1(role))) return false;
    app_.setLook(false, false);
    const QString clinic = app_.demoClinicId();
    runTask(app_.registry().get<AppDatabase>().run([clinic, toldComplaint](Connection& c) {
      TextsSeed::write(c, clinic);
      writeTextsAnswers(c, clinic, toldComplaint);
    }));
    app_.backend().putRow(QStringLiteral("patients"), Json{{"id", TextsSeed::patient.toStdString()},
                                                           {"clinic_id", clinic.toStdString()},
                                                           {"first_name", "Sara"},
                                                           {"last_name", "Amini"},
                                                           {"deleted", false}});
    app_.backend().scriptWrapupStages(TextsSeed::draft().id, std::move(script));
    runTask(store().createDraftIfAbsent(TextsSeed::draft()));
    return true;
  }
  VisitWrapupRepository& store() { return app_.registry().get<VisitWrapupRepository>(); }
  VisitWrapupPage* openPage() {
    if (!app_.go(QStringLiteral("/patients/") + TextsSeed::patient + QStringLiteral("/wrapup/") +
                 TextsSeed::draft().id))
      return nullptr;
    VisitWrapupPage* page = nullptr;
    if (!AppHarness::waitUntil([&] {
          page = app_.pageAs<VisitWrapupPage>();
          return page && page->cubit()->state().record && page->cubit()->state().facts &&
                 page->cubit()->state().mayWrite && page->maySign() && !page->cubit()->state().running;
        }))
      return nullptr;
    return page;
  }
  // Signs the open page once its red warnings are knowingly continued.
  bool signFrom(VisitWrapupPage* page) {
    VisitWrapupCubit* cubit = page->cubit();
    runTask(cubit->setOutcome(VisitOutcome::done));
    for (const WrapupWarning& red : cubit->state().openRed())
      runTask(cubit->chooseOnWarning(red, QStringLiteral("Checked with the patient")));
    if (!AppHarness::waitUntil([&] { return cubit->state().openRed().isEmpty(); })) return false;
    startDetached(page->sign(), QStringLiteral("test"), QStringLiteral("sign"));
    return AppHarness::waitUntil(
        [&] { return cubit->state().record && cubit->state().record->isSigned() && !cubit->state().signing; });
  }

  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

// Told by the interview, or only on the appointment: the digest signed names
// that reason, never the allergy the interview recorded first.
TEST_P(WrapupTextsApp, TheSignedDigestsComplaintIsWhyThePatientCame) {
  const bool toldComplaint = GetParam();
  ASSERT_TRUE(startAs("dentist", toldComplaint));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  const QString expected = QStringLiteral("Complaint: ") + (toldComplaint ? kComplaint : kAppointmentNote);
  const std::optional<VisitDigest> shown = page->cubit()->state().digest();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text.split(u'\n').first(), expected) << shown->text.toStdString();
  EXPECT_FALSE(shown->text.contains(u"Penicillin")) << "no finding names the allergy";

  ASSERT_TRUE(signFrom(page));
  const auto record = runTask(store().getRecord(TextsSeed::draft().id));
  ASSERT_TRUE(record && record->isSigned());
  EXPECT_EQ(record->digest.split(u'\n').first(), expected) << record->digest.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Reasons, WrapupTextsApp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FromTheInterview" : "FromTheAppointment"; });

using WrapupTextsReadApp = WrapupTextsApp;

TEST_F(WrapupTextsReadApp, TheBackgroundReadsTheAllergyWithItsReactionAndEachAnswerWithItsQuestion) {
  ASSERT_TRUE(startAs("dentist", true));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  const VisitWrapupState& state = page->cubit()->state();

  QStringList red, others;
  for (const WrapupLineSpec& line : backgroundLines(state, true, false))
    (line.color == &OrvaneColors::danger ? red : others) << line.text;
  EXPECT_EQ(red, (QStringList{QStringLiteral("Penicillin — hives and swelling"), QStringLiteral("Penicillin allergy")}))
      << "one fact each, the reaction kept with its allergen";
  for (const QString& line : others) {
    EXPECT_FALSE(line.trimmed().isEmpty()) << "no empty row";
    EXPECT_FALSE(line.contains(u"hives")) << "the allergy is read once: " << line.toStdString();
  }
  EXPECT_TRUE(others.contains(QStringLiteral("Does the pain wake you at night? (patient says no)")))
      << others.join(u'|').toStdString();

  // The page shows the same lines.
  VisitPage* visit = page->visitPage();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return shownTexts(visit->background()).contains(QStringLiteral("Penicillin — hives and swelling"));
  })) << shownTexts(visit->background()).join(u'|').toStdString();
  for (const QString& text : shownTexts(visit->background())) EXPECT_NE(text, QStringLiteral("swelling"));

  // The note's Subjective reads the answer with its question.
  const SoapTexts soap = buildSoap(false, *state.facts, state.narrative(), *state.record, state.rows);
  EXPECT_TRUE(soap.subjective.contains(QStringLiteral("• Does the pain wake you at night? (patient says no)")))
      << soap.subjective.toStdString();
  for (const QString& line : soap.subjective.split(u'\n'))
    EXPECT_FALSE(line.startsWith(QStringLiteral("• ("))) << "an answer without its question: " << line.toStdString();
}

// An emergency's Background leads with what raised it: the patient's own
// safety answers, built from the base form as the tablet builds them (the
// face swollen and trouble breathing, Yes), stand red, each with its
// question, before the record's alerts and before the fold, however many
// answers follow; an allergy told with its reaction ("penicillin, I get
// hives") is one allergy, on the page and on the patient's safety strip.
TEST_F(WrapupTextsReadApp, AnEmergencysBackgroundShowsEveryRedFlagWithItsQuestionBeforeTheFold) {
  ASSERT_TRUE(startAs("dentist", true));
  const QString told = QStringLiteral("penicillin, I get hives");
  InterviewRepository& interviews = app_.registry().get<InterviewRepository>();
  const InterviewCatalog catalog = runTask(app_.registry().get<InterviewCatalogLoader>().load());
  const std::optional<Interview> interview = runTask(interviews.getInterview(TextsSeed::interview));
  ASSERT_TRUE(interview);
  BaseFormSession session(catalog, BaseFormInputRules::baseFormInputsFor(*interview, std::nullopt));
  ASSERT_TRUE(session.current());
  const InterviewPage shown = *session.current();
  AnswerMap answers;
  answers.put("complaint.main", InterviewAnswer{.q = "complaint.main", .text = kComplaint});
  const std::set<QString> yes = {QStringLiteral("features.swelling"), QStringLiteral("features.breathing"),
                                 QStringLiteral("features.pain"), QStringLiteral("habit.tobacco")};
  for (const InterviewQuestion& q : shown.allQuestions()) {
    if (q.type == QuestionType::yesno)
      answers.put(q.id, InterviewAnswer{
                            .q = q.id, .selected = {yes.count(q.attr) ? QStringLiteral("yes") : QStringLiteral("no")}});
    else if (q.type == QuestionType::scale || q.type == QuestionType::number)
      answers.put(q.id, InterviewAnswer{.q = q.id, .number = 6});
    else if (q.type == QuestionType::single && !q.options.empty())
      answers.put(q.id, InterviewAnswer{.q = q.id, .selected = {q.options.front().id}});
    else if (q.attr == u"allergy.current") answers.put(q.id, InterviewAnswer{.q = q.id, .text = told});
    else if (q.attr == u"med.current")
      answers.put(q.id, InterviewAnswer{.q = q.id, .text = QStringLiteral("Metformin 500 mg")});
  }
  const BaseSubmitOutcome out = session.submit(answers);
  ASSERT_EQ(session.tier(), UrgencyTier::emergency);
  std::vector<InterviewItem> items =
      BaseFormItems::itemsForPage(out.answers, *interview, DateTime::local(2025, 2, 27, 20, 10), shown, "wt-turn");
  ASSERT_GT(items.size(), 8u) << "answers enough to fold";
  runTask(interviews.saveItems(items));
  const QString clinic = app_.demoClinicId();
  runTask(app_.registry().get<AppDatabase>().run([clinic, told](Connection& c) {
    c.execute(QStringLiteral("UPDATE interviews SET urgency = 'emergency' WHERE id = ?"), {TextsSeed::interview});
    c.execute(QStringLiteral("UPDATE interview_items SET deleted = 1 WHERE id = 'wt-fact-allergy'"));
    c.execute(QStringLiteral("UPDATE intake_forms SET allergies = ? WHERE id = 'wt-intake'"), {told});
  }));

  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  const VisitWrapupState& state = page->cubit()->state();
  ASSERT_EQ(state.facts->urgency, QStringLiteral("emergency"));
  QStringList red;
  QStringList lines;
  for (const WrapupLineSpec& line : backgroundLines(state, true, false)) {
    lines << line.text;
    if (line.color == &OrvaneColors::danger) red << line.text;
  }
  // Asked in the interview's language, read in the member's throughout: the
  // catalog's question and a chosen answer in its words.
  const auto inEnglish = [&](const InterviewQuestion& q) {
    return BaseFormPlanner::catalogQuestion(catalog, q.id, false).value_or(q);
  };
  const auto askedOf = [&](const char* attr) {
    for (const InterviewQuestion& q : shown.allQuestions())
      if (q.attr == QLatin1String(attr)) return inEnglish(q).text;
    return QString();
  };
  for (const char* attr : {"features.swelling", "features.breathing"})
    EXPECT_TRUE(red.contains(askedOf(attr) + QStringLiteral(" — yes"))) << attr << ": " << red.join(u'|').toStdString();
  EXPECT_EQ(red.filter(QStringLiteral("hives")), QStringList{QStringLiteral("penicillin — I get hives")})
      << "one allergy with its reaction: " << red.join(u'|').toStdString();
  for (const QString& line : lines) EXPECT_FALSE(line.startsWith(QStringLiteral("I get hives"))) << line.toStdString();
  // The red lines lead, and every answer reads with its question.
  EXPECT_EQ(lines.mid(0, red.size()), red) << lines.join(u'|').toStdString();
  // "Since when" is answered by a choice that alone says not what it answers.
  for (const InterviewQuestion& q : shown.allQuestions())
    if (q.attr == u"features.onset") {
      const InterviewQuestion english = inEnglish(q);
      ASSERT_FALSE(english.options.empty());
      EXPECT_TRUE(lines.contains(english.text + QStringLiteral(" — ") + english.options.front().label))
          << lines.join(u'|').toStdString();
    }

  // On the page: every red line stands before the fold.
  VisitPage* visit = page->visitPage();
  QWidget* more = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    more = visit->findChild<QWidget*>(QStringLiteral("wrapupVisitPage:backgroundMore"));
    return more != nullptr;
  })) << "a background long enough to fold";
  EXPECT_FALSE(more->isVisibleTo(visit));
  const QStringList unfolded = shownTexts(visit->background());
  for (const QString& line : red) EXPECT_TRUE(unfolded.contains(line)) << line.toStdString() << " is folded away";

  // The patient's safety strip tells the allergy once, with its reaction.
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + TextsSeed::patient));
  auto* profile = app_.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return shownTexts(profile).join(u'|').contains(QStringLiteral("penicillin — I get hives"));
  })) << shownTexts(profile).join(u'|').toStdString();
  for (const QString& text : shownTexts(profile)) EXPECT_FALSE(text.startsWith(u"I get hives")) << text.toStdString();
}

// An urgent visit's signed note keeps every answer the dentist must see,
// however many the patient gave: the swelling that made it urgent, the pain
// score and smoking among them, none left out after the first few.
TEST_F(WrapupTextsReadApp, TheSignedSubjectiveOfAnUrgentVisitKeepsTheSwellingThePainScoreAndSmoking) {
  ASSERT_TRUE(startAs("dentist", true));
  const QString clinic = app_.demoClinicId();
  runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) {
    c.execute(QStringLiteral("UPDATE interviews SET urgency = 'emergency' WHERE id = ?"), {TextsSeed::interview});
    // No note of the day yet: the signing writes the visit's own.
    c.execute(QStringLiteral("DELETE FROM clinical_notes WHERE id = ?"), {TextsSeed::noteToday});
    InterviewItemRow swelling =
        textsItem("wt-fact-swelling", "features.swelling", QString(), "Is your face or gum swollen?", 3, clinic);
    swelling.redFlag = true;
    InterviewItemRow score = textsItem("wt-fact-score", "features.pain_scale", QStringLiteral("9"),
                                       "How bad is it, from 0 to 10?", 4, clinic);
    score.attrKind = QStringLiteral("measure");
    for (const InterviewItemRow& row :
         {swelling, score, textsItem("wt-fact-smoking", "habit.tobacco", QString(), "Do you smoke?", 5, clinic),
          textsItem("wt-fact-meds", "med.current", QStringLiteral("Metformin 500 mg"),
                    "Which medicines do you take now?", 6, clinic),
          textsItem("wt-fact-diabetes", "cond.diabetes", QStringLiteral("Diabetes"),
                    "Do you have any of these conditions?", 7, clinic)})
      c.insert(row);
  }));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->cubit()->state().facts->urgency, QStringLiteral("emergency"));
  ASSERT_TRUE(signFrom(page));

  const QString noteId = soapNoteIdFor(TextsSeed::draft().id);
  const QString subjective = runTask(app_.registry().get<AppDatabase>().run([noteId](Connection& c) {
    return c.scalar(QStringLiteral("SELECT subjective FROM clinical_notes WHERE id = ?"), {noteId}).toText();
  }));
  ASSERT_FALSE(subjective.isEmpty()) << "the signed note";
  for (const QString& line :
       {QStringLiteral("• Is your face or gum swollen? — yes"), QStringLiteral("• How bad is it, from 0 to 10? — 9"),
        QStringLiteral("• Do you smoke? — yes"), QStringLiteral("• Metformin 500 mg"), QStringLiteral("• Diabetes"),
        QStringLiteral("• ") + kComplaint})
    EXPECT_TRUE(subjective.contains(line)) << line.toStdString() << "\n" << subjective.toStdString();
  EXPECT_TRUE(subjective.startsWith(QStringLiteral("• Is your face or gum swollen? — yes")))
      << "the red flag first: " << subjective.toStdString();

  // The signed background on screen, the red flag first, the rest folded after its first lines.
  app_.root()->window()->resize(1200, 900);
  shootAndCheckEveryLook(
      QStringLiteral("wrapup_texts_app"), QStringLiteral("background_of_an_urgent_visit"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        app_.waitSettled();
      },
      [](bool fa) {
        return QStringList{QStringLiteral("Is your face or gum swollen? — ") +
                           (fa ? QStringLiteral("بله") : QStringLiteral("yes"))};
      });
  app_.setLook(false, false);
  ASSERT_TRUE(app_.waitSettled());
  // The screen folds a long background behind "more"; the note kept it all.
  page = app_.pageAs<VisitWrapupPage>();
  ASSERT_TRUE(page);
  VisitPage* visit = page->visitPage();
  QWidget* toggle = visit->findChild<QWidget*>(QStringLiteral("wrapupVisitPage:backgroundToggle"));
  QWidget* more = visit->findChild<QWidget*>(QStringLiteral("wrapupVisitPage:backgroundMore"));
  ASSERT_TRUE(toggle && more) << shownTexts(visit->background()).join(u'|').toStdString();
  EXPECT_FALSE(more->isVisibleTo(visit));
  ASSERT_TRUE(app_.click(toggle));
  EXPECT_TRUE(more->isVisibleTo(visit));
}

// The patient told an emergency at the kiosk (the bleeding will not stop,
// high blood pressure, amlodipine); the receptionist answered its badge with
// "Start a new interview…", which replaced it for the visit. The wrap-up
// reads the newer interview and every answer of the emergency the record has
// not filed: the Background shows them, the visit is read as an emergency,
// and the signed note keeps them.
TEST_F(WrapupTextsReadApp, TheEmergencysAnswersReachTheBackgroundAndTheSignedNoteAfterANewInterview) {
  ASSERT_TRUE(startAs("dentist", true));
  const QString clinic = app_.demoClinicId();
  runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) {
    c.execute(QStringLiteral("DELETE FROM clinical_notes WHERE id = ?"), {TextsSeed::noteToday});
    const DateTime kiosk = DateTime::local(2025, 2, 27, 19, 30);
    InterviewRow urgent = c.selectRows<InterviewsTable>(QStringLiteral("WHERE id = ?"), {TextsSeed::interview}).at(0);
    urgent.id = QStringLiteral("wt-urgent");
    urgent.urgency = QStringLiteral("emergency");
    urgent.flagsJson = QStringLiteral(R"(["replaced"])");
    urgent.interpretationJson = std::nullopt;
    urgent.startedAt = urgent.createdAt = urgent.updatedAt = kiosk;
    urgent.endedAt = kiosk.add(std::chrono::minutes(5));
    c.insert(urgent);
    InterviewItemRow bleeding = textsItem("wt-urgent-bleeding", "safety.bleeding", QString(),
                                          "Is there bleeding that will not stop?", 31, clinic);
    bleeding.redFlag = true;
    for (InterviewItemRow row : {bleeding,
                                 textsItem("wt-urgent-bp", "cond.hypertension", QStringLiteral("High blood pressure"),
                                           "Do you have any of these conditions?", 32, clinic),
                                 textsItem("wt-urgent-amlodipine", "med.current", QStringLiteral("Amlodipine 5 mg"),
                                           "Which medicines do you take now?", 33, clinic)}) {
      row.interviewId = urgent.id;
      row.status = QStringLiteral("unreviewed");
      c.insert(row);
    }
  }));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  const VisitWrapupState& state = page->cubit()->state();
  EXPECT_EQ(state.facts->interviewId, TextsSeed::interview) << "the newer interview is the visit's";
  EXPECT_EQ(state.facts->urgency, QStringLiteral("emergency"));
  QStringList lines, red;
  for (const WrapupLineSpec& line : backgroundLines(state, true, false)) {
    lines << line.text;
    if (line.color == &OrvaneColors::danger) red << line.text;
  }
  EXPECT_TRUE(red.contains(QStringLiteral("Is there bleeding that will not stop? — yes")))
      << red.join(u'|').toStdString();
  for (const char* told : {"High blood pressure", "Amlodipine 5 mg"})
    EXPECT_TRUE(lines.contains(QString::fromLatin1(told))) << told << ": " << lines.join(u'|').toStdString();

  ASSERT_TRUE(signFrom(page));
  const QString noteId = soapNoteIdFor(TextsSeed::draft().id);
  const QString subjective = runTask(app_.registry().get<AppDatabase>().run([noteId](Connection& c) {
    return c.scalar(QStringLiteral("SELECT subjective FROM clinical_notes WHERE id = ?"), {noteId}).toText();
  }));
  for (const char* line :
       {"• Is there bleeding that will not stop? — yes", "• High blood pressure", "• Amlodipine 5 mg"})
    EXPECT_TRUE(subjective.contains(QString::fromUtf8(line))) << line << "\n" << subjective.toStdString();
  // The signature names both interviews it showed: their urgent alerts are
  // the ones it closes.
  const QString answers = runTask(app_.registry().get<AppDatabase>().run([](Connection& c) {
    return c.scalar(QStringLiteral("SELECT answers_json FROM visit_records WHERE id = ?"), {TextsSeed::draft().id})
        .toText();
  }));
  const QList<QString> shown = WrapupAnswers::decode(answers).shownInterviews;
  for (const QString& id : {TextsSeed::interview, QStringLiteral("wt-urgent")})
    EXPECT_TRUE(shown.contains(id)) << id.toStdString() << ": " << answers.toStdString();
}

TEST_F(WrapupTextsReadApp, TheDentistsOwnNarrativeIsHeadedAsTheDentists) {
  ASSERT_TRUE(startAs("dentist", true));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  cubit->setNarrative(QStringLiteral("Pulp exposed on 36; pulpotomy done."));
  timers_->advance(std::chrono::milliseconds(700));
  const QString lineId = narrativeNoteId(TextsSeed::draft().id, *app_.registry().get<ClinicSession>().userId);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const VisitNote& note : cubit->state().notes)
      if (note.id == lineId && !note.body.isEmpty()) return true;
    return false;
  }));
  const VisitWrapupState& state = cubit->state();
  const SoapTexts soap = buildSoap(false, *state.facts, state.narrative(), *state.record, state.rows);
  EXPECT_TRUE(soap.plan.contains(QStringLiteral("Dentist's narrative:\nPulp exposed on 36; pulpotomy done.")))
      << soap.plan.toStdString();
  EXPECT_FALSE(soap.plan.contains(u"Written by staff")) << soap.plan.toStdString();
}

// The history a signed visit files into the intake form is headed by where
// it came from, in each language.
TEST_F(WrapupTextsReadApp, TheFiledHistorySaysItCameFromTheVisitWrapUp) {
  ASSERT_TRUE(startAs("dentist", true));
  ClinicalEntry history;
  history.id = QStringLiteral("wt-hx");
  history.patientId = TextsSeed::patient;
  history.recordId = TextsSeed::draft().id;
  history.section = EntrySection::entry;
  history.kind = QStringLiteral("history");
  history.attr = QStringLiteral("med.anticoag");
  history.polarity = QStringLiteral("present");
  history.text = QStringLiteral("takes warfarin daily");
  history.source = EntrySource::doctorManual;
  for (const bool fa : {false, true}) {
    // A record of its own for each language: each files into a form of its own.
    VisitRecord record = TextsSeed::draft();
    record.id += fa ? QStringLiteral("-fa") : QStringLiteral("-en");
    history.recordId = record.id;
    const QString formId = runItemId(record.id, QStringLiteral("intake"));
    runTask(app_.registry().get<HistoryFiling>()(record, {history}, SyncClock::now(), fa));
    const auto form = runTask(app_.registry().get<AppDatabase>().run(
        [formId](Connection& c) { return c.selectOne<IntakeFormsTable>(QStringLiteral("WHERE id = ?"), {formId}); }));
    ASSERT_TRUE(form);
    const QString day = AppDate::formatAtFor(record.occurredAt, fa);
    EXPECT_EQ(form->notes.split(u'\n').first(),
              fa ? QStringLiteral("از جمع‌بندی ویزیت ") + day +
                       QStringLiteral("، با امضای دندان‌پزشک")
                 : QStringLiteral("From the visit wrap-up of ") + day + QStringLiteral(", signed by the dentist"))
        << form->notes.toStdString();
  }
}

// A care row of the visit, from the clinic's template or said for it.
ClinicalEntry textsCareRow(const char* id, EntrySource source, const char* status, bool deleted, int ord) {
  ClinicalEntry row;
  row.id = QString::fromLatin1(id);
  row.patientId = TextsSeed::patient;
  row.recordId = TextsSeed::draft().id;
  row.section = EntrySection::care;
  row.kind = QStringLiteral("instruction");
  row.text = QString::fromLatin1(id).mid(3).replace(u'-', u' ');
  row.source = source;
  row.status = QString::fromLatin1(status);
  row.deleted = deleted;
  row.edited = deleted;
  row.ord = ord;
  return row;
}

// The clinic's standard care lines (those the clinic's template gives the
// visit's work) sit folded under one line that counts the confirmed ones
// still standing; unfolded it shows every one of them; the dentist's own
// instruction stays in view beside it.
TEST_F(WrapupTextsReadApp, ThePlanPageFoldsTheClinicsTemplateCareUnderOneCountedLine) {
  ASSERT_TRUE(startAs("dentist", true));
  runTask(store().saveEntries({textsCareRow("wt-call-if-bleeding", EntrySource::doctorManual, "confirmed", false, 604)},
                              false));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  runTask(cubit->goToPage(2));
  WrapupPlanPage* plan = page->planPage();
  const auto fold = [&]() -> WrapupFold* {
    WrapupFold* f =
        plan->content() ? plan->content()->findChild<WrapupFold*>(QStringLiteral("wrapupPlan:templateCare")) : nullptr;
    return f && f->isVisible() ? f : nullptr;
  };
  const auto templateRows = [&] {
    QStringList ids;
    for (const ClinicalEntry& r : cubit->state().rows)
      if (r.section == EntrySection::care && r.source == EntrySource::template_ && (!r.deleted || r.edited))
        ids << r.id;
    ids.sort();
    return ids;
  };
  const auto standing = [&] {
    int n = 0;
    for (const ClinicalEntry& r : cubit->state().rows)
      if (r.section == EntrySection::care && r.source == EntrySource::template_ && !r.deleted && r.isConfirmed()) ++n;
    return n;
  };
  // Shown is not yet laid out: a head still without its height takes no click.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return cubit->state().page == 2 && fold() && !fold()->head()->rect().isEmpty();
  })) << "the visit's work brings the clinic's care template";
  const int before = standing();
  ASSERT_GE(before, 2);
  EXPECT_EQ(fold()->titleLabel()->text(),
            QStringLiteral("From the clinic's templates · ") + QString::number(before) + QStringLiteral(" lines"));
  EXPECT_FALSE(fold()->isExpanded());
  const auto shownTiles = [&](QWidget* in) {
    QStringList ids;
    for (WrapupRowTile* tile : in->findChildren<WrapupRowTile*>())
      if (tile->isVisibleTo(plan)) ids << tile->row().id;
    ids.sort();
    return ids;
  };
  EXPECT_EQ(shownTiles(plan->content()), QStringList{QStringLiteral("wt-call-if-bleeding")})
      << "folded: only the dentist's own line";

  ASSERT_TRUE(app_.click(fold()->head()));
  ASSERT_TRUE(fold()->isExpanded());
  EXPECT_EQ(shownTiles(fold()), templateRows()) << "unfolded, every template line";

  // One struck: no longer counted, still listed; the fold stays open as the page is remade.
  std::optional<ClinicalEntry> first;
  for (const ClinicalEntry& r : cubit->state().rows)
    if (r.section == EntrySection::care && r.source == EntrySource::template_ && !r.deleted) first = r;
  ASSERT_TRUE(first);
  runTask(cubit->strikeRow(*first));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return fold() && fold()->titleLabel()->text() == QStringLiteral("From the clinic's templates · ") +
                                                         QString::number(before - 1) + QStringLiteral(" lines");
  })) << (fold() ? fold()->titleLabel()->text().toStdString() : std::string());
  EXPECT_TRUE(fold()->isExpanded());
  EXPECT_EQ(shownTiles(fold()), templateRows());

  app_.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("wrapup_texts_app"), QStringLiteral("template_care"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] {
          VisitWrapupPage* shown = app_.pageAs<VisitWrapupPage>();
          plan = shown ? shown->planPage() : nullptr;
          return plan && fold();
        });
        if (plan && fold()) plan->ensureWidgetVisible(fold(), 0, 120);
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("مراقبت و دستور به بیمار")}
                  : QStringList{QStringLiteral("Care and instructions"), QStringLiteral("call if bleeding")};
      });

  app_.setLook(true, false);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    plan = app_.pageAs<VisitWrapupPage>() ? app_.pageAs<VisitWrapupPage>()->planPage() : nullptr;
    return plan && fold() &&
           fold()->titleLabel()->text() ==
               QStringLiteral("از قالب مطب، ") + faDigits(QString::number(before - 1)) + QStringLiteral(" خط");
  }));
}

// A patient who came without a visit: the interview's "assist" books the
// walk-in first, starting now, then opens the assist of the visit booked.
TEST_F(WrapupTextsReadApp, TheAssistOfAWalkInBooksTheVisitFirstThenOpensItsAssist) {
  // Ten in the morning: the walk-in booked now ends today, whatever the hour the suite runs.
  const ClockAtWallTime clock(QTime(10, 0));
  clock.keepsBackend(app_.backend());
  ASSERT_TRUE(startAs("dentist", true));
  const DateTime now = SyncClock::now();
  startDetached(app_.registry().get<WrapupLauncher>().openAssistWalkIn(app_.page(), TextsSeed::patient),
                QStringLiteral("test"), QStringLiteral("walk-in assist"));
  QPointer<AppointmentFormPage> form;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (form = app_.pageAs<AppointmentFormPage>()) != nullptr; }))
      << "the booking form, not nothing";
  EXPECT_EQ(form->patientField()->value(), TextsSeed::patient);
  const QTime wall = ClinicClock::wall(now).toQDateTime().time();
  EXPECT_LE(std::abs(form->startEdit()->time().secsTo(wall)), 15 * 60) << "starting now";
  ASSERT_TRUE(saveBookingForm(form));

  QString booked;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Appointment& a :
         runTask(app_.registry().get<AppointmentRepository>().getAppointmentsForPatient(TextsSeed::patient)))
      if (ClinicClock::dayOf(a.startTime) == ClinicClock::today(now)) booked = a.id;
    return !booked.isEmpty();
  }));
  ASSERT_TRUE(app_.waitForRoute(QStringLiteral("/patients/") + TextsSeed::patient + QStringLiteral("/assist/") +
                                visitRecordIdFor(booked)))
      << app_.location().toStdString();
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app_.pageAs<AssistPage>() != nullptr; }));
  EXPECT_TRUE(runTask(store().getRecord(visitRecordIdFor(booked)))) << "the walk-in's record is made";
}

// A visit of the dentist's own, finished today `minutesAgo` minutes ago.
Appointment textsFinishedVisitOfToday(ServiceRegistry& registry, const char* id, int minutesAgo) {
  const DateTime now = SyncClock::now();
  const DateTime dayStart = ClinicClock::dayStart(ClinicClock::today(now));
  Appointment visit;
  visit.id = QString::fromLatin1(id);
  visit.patientId = TextsSeed::patient;
  visit.startTime = std::max(dayStart, now.subtract(std::chrono::minutes(minutesAgo)));
  visit.endTime = visit.startTime.add(std::chrono::minutes(20));
  visit.operatoryId = QStringLiteral("Op 1");
  visit.status = QStringLiteral("Completed");
  visit.visitStatus = VisitStatus::completed;
  visit.arrivedAt = visit.startTime;
  visit.createdAt = visit.startTime;
  visit.providerId = registry.get<ClinicSession>().providerId;
  visit.typeCode = QStringLiteral("exam");
  runTask(registry.get<AppointmentRepository>().saveAppointment(visit));
  return visit;
}

// Signed with one write the device cannot make (the medical history, on a
// build without its filing): the page says how many were left to do by
// hand, then offers the next of today's visits without a wrap-up and, on
// "Next wrap-up", opens it in the signed one's place.
TEST_F(WrapupTextsReadApp, ASigningWithAWriteLeftSaysSoAndOffersTheNextWrapUpOfToday) {
  const auto timers = timers_;
  app_.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<VisitWrapupTimers>(
        [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    registry.registerLazySingleton<HistoryFiling>([] { return std::make_unique<HistoryFiling>(); });
  };
  ASSERT_TRUE(startAs("dentist", true));
  ServiceRegistry& registry = app_.registry();
  // The demo clinic's own visits would count among today's wrap-ups left, and
  // which of them have begun hangs on the hour the test runs: they are taken
  // off, so that the day holds this test's two visits alone.
  const std::string removedAt = SyncDate::toIso(SyncClock::now().add(std::chrono::seconds(1))).toStdString();
  for (Json row : app_.backend().rows(QStringLiteral("appointments"))) {
    row["deleted"] = true;
    row["updated_at"] = removedAt;
    app_.backend().putRow(QStringLiteral("appointments"), row);
  }
  runTask(registry.get<SyncEngine>().syncNow());
  const Appointment first = textsFinishedVisitOfToday(registry, "wt-today-1", 50);
  const Appointment second = textsFinishedVisitOfToday(registry, "wt-today-2", 20);
  WrapupLauncher& launcher = registry.get<WrapupLauncher>();
  const QString firstRecord = runTask(launcher.ensureVisitRecord(first));
  ClinicalEntry history;
  history.id = QStringLiteral("wt-next-hx");
  history.patientId = TextsSeed::patient;
  history.recordId = firstRecord;
  history.section = EntrySection::entry;
  history.kind = QStringLiteral("history");
  history.attr = QStringLiteral("med.anticoag");
  history.polarity = QStringLiteral("present");
  history.text = QStringLiteral("takes warfarin daily");
  history.source = EntrySource::doctorManual;
  history.status = QStringLiteral("confirmed");
  history.ord = 500;
  runTask(store().saveEntries({history}, false));

  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + TextsSeed::patient + QStringLiteral("/wrapup/") + firstRecord));
  VisitWrapupPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app_.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record && page->cubit()->state().facts && page->cubit()->state().mayWrite &&
           page->maySign() && !page->cubit()->state().running;
  }));
  QStringList ticked;
  for (const SyncItem& item : page->cubit()->state().syncItems(SyncClock::now(), page->cubit()->procedures()))
    if (syncTicked(item, page->cubit()->state().record->answers)) ticked << item.id;
  ASSERT_TRUE(ticked.contains(QStringLiteral("filing:wt-next-hx"))) << ticked.join(u',').toStdString();
  ASSERT_TRUE(signFrom(page));
  EXPECT_EQ(page->cubit()->state().skipped.size(), 1) << page->cubit()->state().skipped.join(u',').toStdString();
  EXPECT_TRUE(AppHarness::sawNotice(
      app_.appWindow(), QStringLiteral("Wrap-up signed — 1 item could not be written; please do it by hand")));

  QDialog* offer = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    offer = openQuestion();
    return offer && offer->objectName() == u"wrapupNext";
  })) << "the next of today's visits is offered";
  EXPECT_TRUE(shownTexts(offer).contains(QStringLiteral("1 more visit of today has no wrap-up.")))
      << shownTexts(offer).join(u'|').toStdString();
  auto* next = offer->findChild<QAbstractButton*>(QStringLiteral("next"));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text(), QStringLiteral("Next wrap-up"));
  QTest::mouseClick(next, Qt::LeftButton);
  const QString secondPath =
      QStringLiteral("/patients/") + TextsSeed::patient + QStringLiteral("/wrapup/") + visitRecordIdFor(second.id);
  ASSERT_TRUE(app_.waitForRoute(secondPath)) << app_.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    VisitWrapupPage* shown = app_.pageAs<VisitWrapupPage>();
    return shown && shown->cubit()->state().record && shown->cubit()->state().record->id == visitRecordIdFor(second.id);
  }));
  app_.router().pop();
  EXPECT_NE(app_.location(),
            QStringLiteral("/patients/") + TextsSeed::patient + QStringLiteral("/wrapup/") + firstRecord)
      << "the next wrap-up took the signed one's place";
}

// The prepare stage's brief and tree of suggestions, as the hosted function
// answers it for this visit.
const Json kTextsTree = {
    {"brief",
     Json::array({{{"topic", "complaint"},
                   {"text", "Severe toothache on the lower left"},
                   {"cites", Json::array({"iv:wt-fact-complaint"})}},
                  {{"topic", "pain"}, {"text", "Pain with cold drinks on the lower left"}, {"cites", Json::array()}}})},
    {"nodes", Json::array({{{"id", "ex-cold"},
                            {"group", "exam"},
                            {"kind", "check"},
                            {"label", "Cold test"},
                            {"key", "test:cold"},
                            {"teeth", Json::array({36})}},
                           {{"id", "dx-pulp"},
                            {"group", "diagnosis"},
                            {"kind", "choice"},
                            {"label", "Irreversible pulpitis"},
                            {"key", "dx:pulpitis"},
                            {"teeth", Json::array({36})}},
                           {{"id", "wk-pulpotomy"},
                            {"group", "work"},
                            {"kind", "check"},
                            {"label", "Pulpotomy"},
                            {"key", "proc:D3220"},
                            {"teeth", Json::array({36})}},
                           {{"id", "wk-pulpotomy-note"},
                            {"group", "work"},
                            {"kind", "value"},
                            {"label", "Material used"},
                            {"parent", "wk-pulpotomy"}}})}};

// With AI on, the visit page offers the prepare stage's tree: its brief, a
// chip per suggestion, a suggestion's own field once its parent is picked;
// the next-checks view beside it takes a question of the dentist's own and
// gives it back when struck.
TEST_F(WrapupTextsReadApp, TheSuggestionsAndNextChecksFollowThePrepareStagesTree) {
  BackendStandIn::WrapupScriptStep prepare;
  prepare.action = QStringLiteral("prepare");
  prepare.output = kTextsTree;
  ASSERT_TRUE(startAs("dentist", true, {prepare}));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  app_.root()->window()->resize(1280, 800);
  VisitPage* visit = page->visitPage();
  SuggestionsView* suggestions = visit->suggestions();
  const auto chip = [&](const char* id) {
    return suggestions->findChild<OrvaneButton*>(QStringLiteral("suggest:") + QString::fromLatin1(id));
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return cubit->state().tree() && suggestions->isVisibleTo(visit) && chip("wk-pulpotomy") && chip("dx-pulp") &&
           chip("ex-cold");
  })) << "the tree's suggestions, once the prepare stage answered";
  EXPECT_FALSE(suggestions->field(QStringLiteral("wk-pulpotomy-note"))) << "no field before its parent is picked";
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    const QStringList shown = shownTexts(visit->brief());
    return shown.contains(QStringLiteral("Severe toothache on the lower left")) &&
           shown.contains(QStringLiteral("Penicillin — hives and swelling"));
  })) << shownTexts(visit->brief()).join(u'|').toStdString();

  // A pick is the record's, and opens what hangs under it.
  const QString runId = cubit->state().tree()->runId();
  const auto picked = [&](const VisitRecord& record, const char* id) {
    const NodePicks picks = record.answers.picksOf(runId);
    return std::any_of(picks.begin(), picks.end(), [&](const auto& p) { return p.first == QLatin1String(id); });
  };
  ASSERT_TRUE(app_.click(chip("wk-pulpotomy")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(store().getRecord(TextsSeed::draft().id));
    return record && picked(*record, "wk-pulpotomy");
  })) << "the pick is stored on the record";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return suggestions->field(QStringLiteral("wk-pulpotomy-note")); }));
  ASSERT_TRUE(app_.click(chip("dx-pulp")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return picked(*cubit->state().record, "dx-pulp"); }));

  // The next interview: a question of the dentist's own, listed with what the interview will do.
  NextChecksSection* checks = visit->nextChecks();
  ASSERT_TRUE(checks->isVisibleTo(visit));
  checks->ownQuestion()->setText(QStringLiteral("Does the tooth still hurt with cold drinks?"));
  runTask(checks->addOwn());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return checks->askLines().size() == 1; }));
  EXPECT_TRUE(checks->ownQuestion()->text().isEmpty());
  EXPECT_TRUE(shownTexts(checks).contains(QStringLiteral("Does the tooth still hurt with cold drinks?")))
      << shownTexts(checks).join(u'|').toStdString();
  EXPECT_EQ(checks->notice()->text(), QStringLiteral("The interview before the next visit will ask these."));

  shootAndCheckEveryLook(
      QStringLiteral("wrapup_texts_app"), QStringLiteral("suggestions"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] {
          VisitWrapupPage* p = app_.pageAs<VisitWrapupPage>();
          return p && p->cubit()->state().tree() && !p->cubit()->state().running;
        });
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("برای مصاحبهٔ بعد")}
                  : QStringList{QStringLiteral("Pulpotomy"), QStringLiteral("Irreversible pulpitis"),
                                QStringLiteral("For the next interview"),
                                QStringLiteral("Does the tooth still hurt with cold drinks?")};
      });
  app_.setLook(false, false);
  page = app_.pageAs<VisitWrapupPage>();
  checks = page->visitPage()->nextChecks();

  // Struck, it leaves the list and the record's questions.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return checks->askLines().size() == 1; }));
  IconButton* remove = checks->askLines().first()->findChild<IconButton*>();
  ASSERT_TRUE(remove);
  ASSERT_TRUE(app_.click(remove));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return checks->askLines().isEmpty(); }));
  EXPECT_TRUE(page->cubit()->state().asks().isEmpty());
}

// The interview report of a patient who came without a visit: its "assist"
// opens the booking form (where it did nothing), and the booked visit's
// assist once it is saved.
// A suggestion's own field typed in and never left (no Tab, no click
// elsewhere): the signing still finds its text, and the record keeps it.
TEST_F(WrapupTextsReadApp, ASuggestionsValueTypedAndNeverLeftIsSignedWithTheVisit) {
  BackendStandIn::WrapupScriptStep prepare;
  prepare.action = QStringLiteral("prepare");
  prepare.output = kTextsTree;
  ASSERT_TRUE(startAs("dentist", true, {prepare}));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  SuggestionsView* suggestions = page->visitPage()->suggestions();
  OrvaneButton* pulpotomy = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    pulpotomy = suggestions->findChild<OrvaneButton*>(QStringLiteral("suggest:wk-pulpotomy"));
    return cubit->state().tree() && pulpotomy && pulpotomy->isVisible();
  }));
  ASSERT_TRUE(app_.click(pulpotomy));
  SuggestField* material = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    material = suggestions->field(QStringLiteral("wk-pulpotomy-note"));
    return material && material->edit()->isEnabled();
  }));
  const QString typed = QStringLiteral("MTA, 3 mm");
  material->edit()->setFocus();
  QTest::keyClicks(material->edit(), typed);

  ASSERT_TRUE(signFrom(page));
  const auto record = runTask(store().getRecord(TextsSeed::draft().id));
  ASSERT_TRUE(record && record->isSigned());
  const NodePicks picks = record->answers.picksOf(cubit->state().tree()->runId());
  const auto note = std::find_if(picks.begin(), picks.end(),
                                 [](const auto& p) { return p.first == QLatin1String("wk-pulpotomy-note"); });
  ASSERT_NE(note, picks.end()) << "the typed value is among the signed picks";
  EXPECT_EQ(note->second, typed);
}

TEST_F(WrapupTextsReadApp, TheInterviewReportsAssistWithoutAVisitBooksTheWalkInFirst) {
  // Ten in the morning: the walk-in booked now ends today, whatever the hour the suite runs.
  const ClockAtWallTime clock(QTime(10, 0));
  clock.keepsBackend(app_.backend());
  ASSERT_TRUE(startAs("dentist", true));
  AiSwitchesOverride assistOn({}, true);
  InterviewRepository& interviews = app_.registry().get<InterviewRepository>();
  Interview interview;
  interview.id = QStringLiteral("wt-walk-in-interview");
  interview.patientId = TextsSeed::patient;
  interview.startedAt = SyncClock::now().subtract(std::chrono::minutes(5));
  interview.endedAt = interview.startedAt;
  interview.structureState = QStringLiteral("done");
  runTask(interviews.saveInterview(interview));
  InterviewItem complaint;
  complaint.id = QStringLiteral("wt-walk-in-complaint");
  complaint.interviewId = interview.id;
  complaint.patientId = TextsSeed::patient;
  complaint.attr = QStringLiteral("complaint.main");
  complaint.text = kComplaint;
  complaint.source = ItemSource::patientForm;
  complaint.status = ItemStatus::confirmed;
  complaint.recordedAt = complaint.createdAt = complaint.updatedAt = interview.startedAt;
  runTask(interviews.saveItems({complaint}));

  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + interview.id));
  QWidget* assist = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    auto* report = app_.pageAs<InterviewReportPage>();
    assist = report ? report->nextSteps()->findChild<QWidget*>(QStringLiteral("report:next:assist")) : nullptr;
    return assist && assist->isVisible();
  })) << "the assist is offered for the walk-in";
  ASSERT_TRUE(app_.click(assist));
  QPointer<AppointmentFormPage> form;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (form = app_.pageAs<AppointmentFormPage>()) != nullptr; }))
      << "the booking form opens: " << app_.location().toStdString();
  EXPECT_EQ(form->patientField()->value(), TextsSeed::patient);
  ASSERT_TRUE(saveBookingForm(form));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return app_.location().startsWith(QStringLiteral("/patients/") + TextsSeed::patient + QStringLiteral("/assist/"));
  })) << app_.location().toStdString();
}

// The UI's language changed with a wrap-up open: its facts are read again in
// that language, so the visit's plan lines and its background read as the
// rest of the page, not in the language the page was opened in.
TEST_F(WrapupTextsReadApp, TheFactsFollowTheLanguageTheWrapUpIsReadIn) {
  ASSERT_TRUE(startAs("dentist", true));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  ASSERT_FALSE(cubit->state().facts->fa);
  const QString english = cubit->state().facts->typeName;
  ASSERT_EQ(english, QStringLiteral("Treatment session"));
  app_.setLook(true, false);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return app_.pageAs<VisitWrapupPage>() == page && cubit->state().facts->fa &&
           cubit->state().facts->typeName != english;
  })) << cubit->state().facts->typeName.toStdString()
      << " fa " << cubit->state().facts->fa;
  const QString persian = cubit->state().facts->typeName;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shownTexts(page->visitBar()).join(u'|').contains(persian); }))
      << shownTexts(page->visitBar()).join(u'|').toStdString();
  app_.setLook(false, false);
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return !cubit->state().facts->fa && cubit->state().facts->typeName == english; }));
}
// The note a signing writes, in the language the wrap-up is read in: each
// tooth once and in the note's own digits, the chart's finding and the day's
// completed work without a word said twice, and a reason to call the clinic
// filed as one.
using WrapupNoteApp = WrapupTextsApp;
TEST_P(WrapupNoteApp, TheSignedNoteSaysEachLineOnceInItsOwnWordsAndDigits) {
  const bool fa = GetParam();
  ASSERT_TRUE(startAs("dentist", true));
  runTask(app_.registry().get<AppDatabase>().run([](Connection& c) {
    c.execute(QStringLiteral("DELETE FROM clinical_notes WHERE id = ?"), {TextsSeed::noteToday});
    // The filling of 36 done in the visit too: its care lines follow it.
    c.execute(QStringLiteral("UPDATE treatment_plan_items SET status = 'Completed', completed_at = (SELECT "
                             "completed_at FROM treatment_plan_items WHERE id = ?) WHERE id = ?"),
              {TextsSeed::pulpotomyLine, TextsSeed::fillingLine});
  }));
  app_.setLook(fa, false);
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit()->state().facts->fa == fa; }));
  // The plan brings the filling's care lines from the clinic's templates.
  runTask(page->cubit()->goToPage(2));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& r : page->cubit()->state().rows)
      if (r.section == EntrySection::care && r.kind == u"call" && !r.deleted && r.isConfirmed()) return true;
    return false;
  })) << "the filling's reasons to call";
  ASSERT_TRUE(signFrom(page));
  const QString noteId = soapNoteIdFor(TextsSeed::draft().id);
  const QStringList note = runTask(app_.registry().get<AppDatabase>().run([noteId](Connection& c) {
    QStringList parts;
    for (const char* column : {"objective", "assessment", "plan"})
      parts << c.scalar(QStringLiteral("SELECT %1 FROM clinical_notes WHERE id = ?").arg(QLatin1String(column)),
                        {noteId})
                   .toText();
    return parts;
  }));
  const QString all = note.join(u'\n');
  ASSERT_FALSE(all.trimmed().isEmpty()) << "the signed note";
  // The chart's finding and the work of the visit, each tooth once in the note's digits.
  const QStringList lines = all.split(u'\n');
  for (const QString& expected :
       fa ? QStringList{QStringLiteral("• ۳۶: پوسیدگی (چارت)"), QStringLiteral("• ۴۶: پالپوتومی — انجام شد")}
          : QStringList{QStringLiteral("• 36: Caries (chart)"), QStringLiteral("• 46: Pulpotomy — done")})
    EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n" << all.toStdString();
  const QString done = fa ? QStringLiteral("انجام شد") : QStringLiteral("done");
  for (const QString& line : lines) {
    // The teeth a line leads with; a typed reading may name a tooth in its own words.
    const QString lead = line.section(QStringLiteral(": "), 0, 0);
    static const QRegularExpression latinTeeth(QStringLiteral("^• [0-9][0-9, ،]*$"));
    if (fa) EXPECT_FALSE(latinTeeth.match(lead).hasMatch()) << "Latin teeth in a Persian note: " << line.toStdString();
    EXPECT_LE(line.count(done), 1) << "said done twice: " << line.toStdString();
  }
  // A reason to call is headed as one in the note's language; its words are
  // those the patient was told, in the patient's own (Persian here).
  const QString call = (fa ? QStringLiteral("• تماس با مطب اگر: ") : QStringLiteral("• Call the clinic if: ")) +
                       QStringLiteral("ترمیم موقع گاز گرفتن بلند حس می‌شود.");
  EXPECT_TRUE(lines.contains(call)) << all.toStdString();
}
INSTANTIATE_TEST_SUITE_P(Languages, WrapupNoteApp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Persian" : "English"; });

// Three interviews of one visit, each started from the urgent sheet of the
// one before ("Start a new interview…"): the Background names each answer's
// interview with its start in the clinic's day and time, the newest first and
// the two it replaced marked as replaced; their urgent answers stay red
// before the fold, though the replaced ones also said no to the same question
// and told another complaint and other medicines. The signed note says the
// same, in the same order, and names all three.
using WrapupInterviewsApartApp = WrapupTextsApp;
TEST_P(WrapupInterviewsApartApp, TheBackgroundNamesEachAnswersInterviewTheNewestFirst) {
  const bool fa = GetParam();
  ASSERT_TRUE(startAs("dentist", true));
  const QString clinic = app_.demoClinicId();
  const auto at = [](int hour, int minute) { return ClinicClock::instantAt(QDate(2025, 2, 27), QTime(hour, minute)); };
  const QString first = QStringLiteral("wt-first");
  const QString second = QStringLiteral("wt-second");
  runTask(app_.registry().get<AppDatabase>().run([&](Connection& c) {
    c.execute(QStringLiteral("DELETE FROM clinical_notes WHERE id = ?"), {TextsSeed::noteToday});
    InterviewRow current = c.selectRows<InterviewsTable>(QStringLiteral("WHERE id = ?"), {TextsSeed::interview}).at(0);
    current.startedAt = at(20, 0);
    c.insertOrUpdate(current);
    for (const auto& [id, start] : {std::pair{first, at(19, 0)}, std::pair{second, at(19, 30)}}) {
      InterviewRow replaced = current;
      replaced.id = id;
      replaced.urgency = QStringLiteral("emergency");
      replaced.flagsJson = QStringLiteral(R"(["replaced"])");
      replaced.interpretationJson = std::nullopt;
      replaced.startedAt = replaced.createdAt = replaced.updatedAt = start;
      replaced.endedAt = start.add(std::chrono::minutes(5));
      c.insert(replaced);
    }
    const auto told = [&](const QString& interview, const char* id, const char* attr, const QString& text,
                          const char* asked, int minute) {
      InterviewItemRow row = textsItem(id, attr, text, asked, minute, clinic);
      row.interviewId = interview;
      row.status = QStringLiteral("unreviewed");
      return row;
    };
    InterviewItemRow breathing =
        told(first, "wt-first-breathing", "features.breathing", QString(), "Do you have difficulty breathing?", 40);
    breathing.redFlag = true;
    InterviewItemRow swelling =
        told(second, "wt-second-swelling", "features.swelling", QString(), "Is your face or gum swollen?", 50);
    swelling.redFlag = true;
    InterviewItemRow noBreathing =
        told(second, "wt-second-breathing", "features.breathing", QString(), "Do you have difficulty breathing?", 51);
    noBreathing.polarity = QStringLiteral("absent");
    for (const InterviewItemRow& row :
         {breathing,
          told(first, "wt-first-complaint", "complaint.main", QStringLiteral("Swollen cheek since yesterday"),
               "What brings you in today?", 41),
          told(first, "wt-first-meds", "med.current", QStringLiteral("Amlodipine 5 mg"),
               "Which medicines do you take now?", 42),
          swelling, noBreathing,
          told(second, "wt-second-meds", "med.current", QStringLiteral("Ibuprofen 400 mg"),
               "Which medicines do you take now?", 52)})
      c.insert(row);
  }));
  app_.setLook(fa, false);
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit()->state().facts->fa == fa; }));
  app_.root()->window()->resize(1200, 900);
  const VisitWrapupState& state = page->cubit()->state();
  EXPECT_EQ(state.facts->interviewId, TextsSeed::interview) << "the newest is the visit's interview";
  EXPECT_EQ(state.facts->shownInterviews, (QList<QString>{TextsSeed::interview, second, first}));
  EXPECT_EQ(state.facts->urgency, QStringLiteral("emergency")) << "the replaced ones' urgency stands";
  EXPECT_EQ(state.facts->complaint, kComplaint) << "why the patient came, as the newest interview says";

  // Each interview named with its start in the clinic's day and time, as the
  // app writes dates in each language.
  const QString current =
      fa ? QStringLiteral("مصاحبه، ۹ اسفند ۱۴۰۳، ۲۰:۰۰") : QStringLiteral("Interview, Feb 27, 2025, 20:00");
  const QString secondNamed =
      fa ? QStringLiteral("مصاحبهٔ جایگزین‌شده، ۹ اسفند ۱۴۰۳، ۱۹:۳۰")
         : QStringLiteral("Replaced interview, Feb 27, 2025, 19:30");
  const QString firstNamed =
      fa ? QStringLiteral("مصاحبهٔ جایگزین‌شده، ۹ اسفند ۱۴۰۳، ۱۹:۰۰")
         : QStringLiteral("Replaced interview, Feb 27, 2025, 19:00");
  const QString yes = fa ? QStringLiteral("بله") : QStringLiteral("yes");
  const QString saysNo = fa ? QStringLiteral(" (بیمار گفت ندارد)") : QStringLiteral(" (patient says no)");
  struct Told {
    QString text;
    QString interview;
    bool red;
  };
  // In the order the Background reads them: the urgent answers first, then
  // the rest, each group the newest interview first.
  const QList<Told> table = {
      {QStringLiteral("Is your face or gum swollen? — ") + yes, secondNamed, true},
      {QStringLiteral("Do you have difficulty breathing? — ") + yes, firstNamed, true},
      {kComplaint, current, false},
      {QStringLiteral("Does the pain wake you at night?") + saysNo, current, false},
      {QStringLiteral("Do you have difficulty breathing?") + saysNo, secondNamed, false},
      {QStringLiteral("Ibuprofen 400 mg"), secondNamed, false},
      {QStringLiteral("Swollen cheek since yesterday"), firstNamed, false},
      {QStringLiteral("Amlodipine 5 mg"), firstNamed, false},
  };

  // The page, unfolded, shows the lines its Background is built from.
  VisitPage* visit = page->visitPage();
  const QList<WrapupLineSpec> specs = backgroundLines(state, true, fa);
  const auto shownLines = [&] {
    QList<std::pair<QString, QString>> out;
    for (QWidget* line : visit->background()->findChildren<QWidget*>(QStringLiteral("wrapupLine"))) {
      if (!line->isVisibleTo(visit)) continue;
      QStringList texts;
      for (QLabel* label : line->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
      out.append({texts.value(0), texts.value(1)});
    }
    return out;
  };
  // A picture of the screen in its language, as it opens: the urgent answers
  // of the replaced interviews and the newest one's first answers.
  ASSERT_TRUE(app_.waitSettled());
  expectLookShows(app_.root()->window(), fa, {current, secondNamed, firstNamed});
  const QString shots = testBuildDir() + QStringLiteral("/shots/wrapup_texts_app");
  QDir().mkpath(shots);
  EXPECT_TRUE(savePicture(
      app_.root()->window()->grab(),
      shots + QStringLiteral("/three_interviews_") + QString::fromUtf16(fa ? u"fa" : u"en") + QStringLiteral(".png")));

  const QList<std::pair<QString, QString>> beforeTheFold = shownLines();
  if (QWidget* toggle = visit->findChild<QWidget*>(QStringLiteral("wrapupVisitPage:backgroundToggle")))
    ASSERT_TRUE(app_.click(toggle));
  QList<std::pair<QString, QString>> expectedShown;
  for (const WrapupLineSpec& spec : specs) expectedShown.append({spec.text, spec.trailing});
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shownLines() == expectedShown; }));
  // Unfolded, each line stands at the height its wrapped text needs, none
  // squeezed into the height the fold had.
  ASSERT_TRUE(app_.waitSettled());
  for (QWidget* line : visit->background()->findChildren<QWidget*>(QStringLiteral("wrapupLine")))
    EXPECT_GE(line->height(), line->heightForWidth(line->width()))
        << shownTexts(line).join(u'|').toStdString() << " is squeezed";

  qsizetype previous = -1;
  for (const Told& row : table) {
    SCOPED_TRACE(row.text.toStdString());
    const auto line = std::find_if(specs.begin(), specs.end(), [&](const auto& s) { return s.text == row.text; });
    ASSERT_NE(line, specs.end()) << "on the Background";
    EXPECT_EQ(line->trailing, row.interview) << "named with its interview";
    EXPECT_EQ(line->color == &OrvaneColors::danger, row.red);
    const qsizetype place = line - specs.begin();
    EXPECT_GT(place, previous) << "in its interview's order";
    previous = place;
    if (row.red)
      EXPECT_TRUE(beforeTheFold.contains(std::pair{line->text, line->trailing})) << "the urgent answer stays in view";
  }
  for (const WrapupLineSpec& spec : specs)
    if (spec.icon == AppIconKind::person)
      EXPECT_TRUE(spec.trailing == current || spec.trailing == secondNamed || spec.trailing == firstNamed)
          << "every answer names its interview: " << spec.text.toStdString() << " | " << spec.trailing.toStdString();

  // The signed note reads the same answers, each with its interview, in the same order.
  ASSERT_TRUE(signFrom(page));
  const QString noteId = soapNoteIdFor(TextsSeed::draft().id);
  const QString subjective = runTask(app_.registry().get<AppDatabase>().run([noteId](Connection& c) {
    return c.scalar(QStringLiteral("SELECT subjective FROM clinical_notes WHERE id = ?"), {noteId}).toText();
  }));
  const QStringList noteLines = subjective.split(u'\n');
  previous = -1;
  for (const Told& row : table) {
    const qsizetype place =
        noteLines.indexOf(QStringLiteral("• ") + row.text + QStringLiteral(" (") + row.interview + u')');
    EXPECT_GT(place, previous) << row.text.toStdString() << "\n" << subjective.toStdString();
    previous = std::max(previous, place);
  }
  const QString answers = runTask(app_.registry().get<AppDatabase>().run([](Connection& c) {
    return c.scalar(QStringLiteral("SELECT answers_json FROM visit_records WHERE id = ?"), {TextsSeed::draft().id})
        .toText();
  }));
  EXPECT_EQ(WrapupAnswers::decode(answers).shownInterviews, (QList<QString>{TextsSeed::interview, second, first}))
      << "the signature names the three it showed";
}
INSTANTIATE_TEST_SUITE_P(Languages, WrapupInterviewsApartApp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Persian" : "English"; });

// The Persian summary over the Sign button keeps the note's Latin name apart
// from the count after it: without the isolate "SOAP، ۰" was one left-to-right
// run and the sentence read out of order.
TEST(WrapupSignSummaryText, ThePersianSummaryIsolatesTheNotesLatinName) {
  const QString fa = wrapupSignSummary(1, 0, 2, QStringLiteral("درمان انجام شد"), true);
  const qsizetype at = fa.indexOf(u"SOAP");
  ASSERT_GT(at, 0) << fa.toStdString();
  EXPECT_EQ(fa.at(at - 1), QChar(0x2068)) << fa.toStdString();
  EXPECT_EQ(fa.mid(at + 4, 3), QString(QChar(0x2069)) + QStringLiteral("، ")) << fa.toStdString();
  EXPECT_FALSE(wrapupSignSummary(1, 0, 2, QStringLiteral("Treated"), false).contains(QChar(0x2068)));
}

}  // namespace
}  // namespace qiv::test
