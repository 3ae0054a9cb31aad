/*
 * Checks how PatientContextBuilder merges a patient's stored record with alerts, intake form,
 * findings, plans and appointments into one context. The fixture saves the patient on the device
 * and fills sources_ with coroutines that return fixed data. A test changes intake_ or replaces a
 * source, then calls build(), which runs a new builder to its end. The tests cover the merged
 * result, sources that throw, and the word matching that finds duplicate allergies.
 */
#include "core/errors/app_exception.h"
#include "domain/patients/patient_context_builder.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class PatientContextTest : public PatientFixture {
 protected:
  // The patient goes through the real repository, since the builder reads it there; the rest comes
  // from the sources and needs no stored rows.
  void SetUp() override {
    PatientFixture::SetUp();
    Patient p = patient(QStringLiteral("p"), QStringLiteral("Sara"), QStringLiteral("Zand"));
    p.medicalHistoryNotes = QStringLiteral("Diabetic.");
    p.sex = QStringLiteral("female");
    p.dateOfBirth = DateTime::local(1990, 5, 1);
    runTask(device_->patients->savePatient(p, false));

    sources_.alerts = [](QString) -> QCoro::Task<QList<PatientAlert>> {
      co_return QList<PatientAlert>{{QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("Penicillin allergy"),
                                     QStringLiteral("critical"), DateTime::now()}};
    };
    // Captures this and reads intake_ when called, so a test may set the form after SetUp. While
    // it is unset, the patient has no form.
    sources_.latestIntake = [this](QString) -> QCoro::Task<std::optional<IntakeForm>> {
      co_return std::optional<IntakeForm>(intake_);
    };
    // One open finding and one finished, whose status is written in lower case. The second starts
    // as a copy, so each field that should differ is set again.
    sources_.findings = [](QString) -> QCoro::Task<QList<ClinicalRecord>> {
      ClinicalRecord caries;
      caries.toothNumber = 16;
      caries.surfaceId = QStringLiteral("O");
      caries.conditionCode = QStringLiteral("CARIES");
      caries.status = QStringLiteral("PLANNED");
      ClinicalRecord done = caries;
      done.toothNumber = 26;
      done.conditionCode = QStringLiteral("CROWN");
      done.surfaceId = QStringLiteral("WHOLE");
      done.status = QStringLiteral("done");
      co_return QList<ClinicalRecord>{caries, done};
    };
    sources_.plans = [](QString) -> QCoro::Task<QList<TreatmentPlan>> {
      TreatmentPlan plan;
      plan.id = QStringLiteral("plan");
      co_return QList<TreatmentPlan>{plan};
    };
    // Only the first item counts as planned treatment: the second was declined and the third is
    // completed.
    sources_.planItems = [](QString) -> QCoro::Task<QList<PlanItemFacts>> {
      co_return QList<PlanItemFacts>{
          {QStringLiteral("D2391"), QStringLiteral("Composite"), 16, QStringLiteral("Planned"), std::nullopt, 0, 1},
          {QStringLiteral("D7140"), QStringLiteral("Extraction"), 18, QStringLiteral("Planned"),
           QStringLiteral("Declined"), 0, 2},
          {QStringLiteral("D0120"), QStringLiteral("Exam"), std::nullopt, QStringLiteral("Completed"), std::nullopt, 0,
           3}};
    };
    // The appointment nearest to now has no notes and the one of 30 days ago has an old complaint.
    // The expected text is tomorrow's, with its outer spaces trimmed.
    sources_.appointments = [this](QString) -> QCoro::Task<QList<Appointment>> {
      ++appointmentReads_;
      Appointment far, near, blank;
      far.startTime = DateTime::now().subtract(std::chrono::hours(24 * 30));
      far.notes = QStringLiteral("Old complaint");
      near.startTime = DateTime::now().add(std::chrono::hours(24));
      near.notes = QStringLiteral(" Broken filling ");
      blank.startTime = DateTime::now();
      co_return QList<Appointment>{far, near, blank};
    };
  }

  // The task is run to its end in here because the builder is a local object and must outlive its
  // coroutine. FDI numbering leaves tooth 16 as "#16".
  PatientContext build(bool fa = false) {
    PatientContextBuilder builder(*device_->patients, sources_, [] { return ToothNumberingSystem::fdi; });
    return runTask(builder.build(QStringLiteral("p"), fa));
  }

  PatientRecordSources sources_;
  std::optional<IntakeForm> intake_;
  int appointmentReads_ = 0;
};

TEST_F(PatientContextTest, GathersEveryPartOnce) {
  IntakeForm intake;
  // Three different separators, the Persian comma among them, must give four names.
  intake.allergies = QString::fromUtf16(u"penicillin; Latex, aspirin، ibuprofen");
  intake.medications = QStringLiteral(" Metformin ");
  intake.conditions = {QStringLiteral("diabetes")};
  intake_ = intake;

  const PatientContext c = build();
  EXPECT_FALSE(c.partial());
  // The alert comes first. "penicillin" shares a word with it and is dropped, so one alert and
  // four reported names make four entries, not five.
  EXPECT_EQ(c.ai.allergies, (QList<QString>{QStringLiteral("Penicillin allergy"), QStringLiteral("Latex"),
                                            QStringLiteral("aspirin"), QStringLiteral("ibuprofen")}));
  // Holds only what the form adds to the record, so penicillin is missing here as well.
  EXPECT_EQ(c.ai.reportedIntake.allergies,
            (QList<QString>{QStringLiteral("Latex"), QStringLiteral("aspirin"), QStringLiteral("ibuprofen")}));
  EXPECT_EQ(c.ai.medications, QStringLiteral("Metformin"));
  // The note's final full stop gives way to the separator: "Diabetic." and the label join as
  // "Diabetic; Diabetes".
  EXPECT_EQ(c.ai.medicalHistory, QStringLiteral("Diabetic; Diabetes"));  // the ticked condition by its label
  EXPECT_EQ(c.ai.openFindings, (QList<QString>{QStringLiteral("#16 Caries (O)")}));
  // "done" is completed work, as everywhere else.
  EXPECT_EQ(c.ai.completedWork, (QList<QString>{QStringLiteral("#26 Crown")}));
  EXPECT_EQ(c.ai.plannedTreatment, (QList<QString>{QStringLiteral("D2391 Composite #16")}));
  EXPECT_EQ(c.ai.chiefComplaint, QStringLiteral("Broken filling"));
  // The complaint was taken from an appointment, so the patient reported none on the form.
  EXPECT_EQ(c.ai.reportedIntake.chiefComplaint, std::nullopt);
  EXPECT_EQ(c.ai.sex, QStringLiteral("female"));
  // The age grows with the calendar, so only its presence can be checked.
  EXPECT_TRUE(c.ai.ageYears.has_value());

  intake.chiefComplaint = QStringLiteral("Pain");
  // intake_ holds a copy, so the edited form has to be assigned again.
  intake_ = intake;
  // The first build did read the appointments. Counting from 0 shows that a complaint on the form
  // makes that read unnecessary.
  appointmentReads_ = 0;
  EXPECT_EQ(build(true).ai.chiefComplaint, QStringLiteral("Pain"));
  EXPECT_EQ(appointmentReads_, 0);
  EXPECT_EQ(build(true).ai.medicalHistory, QString::fromUtf16(u"Diabetic؛ دیابت"));
}

TEST_F(PatientContextTest, AFailingSourceMarksTheContextPartial) {
  // With no co_return in its body this lambda is no coroutine: it throws at the call, before there
  // is a task to await. The builder has to catch that too.
  sources_.alerts = [](QString) -> QCoro::Task<QList<PatientAlert>> { throw AppException(QStringLiteral("disk")); };
  sources_.findings = [](QString) -> QCoro::Task<QList<ClinicalRecord>> { throw AppException(QStringLiteral("disk")); };
  const PatientContext c = build();
  EXPECT_TRUE(c.partial());
  EXPECT_EQ(c.unread, (QStringList{QStringLiteral("alerts"), QStringLiteral("findings")}));
  // Nothing read of the allergies is not "no allergies": the reader sees the context is partial.
  EXPECT_TRUE(c.ai.allergies.isEmpty());
  EXPECT_TRUE(c.ai.openFindings.isEmpty());
  // With no form to join, the note keeps its full stop.
  EXPECT_EQ(c.ai.medicalHistory, QStringLiteral("Diabetic."));
  EXPECT_FALSE(c.ai.plannedTreatment.isEmpty());
}

TEST(SameClinicalEntityTest, WordsShared) {
  // One shared word is enough, whatever its case or surrounding spaces.
  EXPECT_TRUE(
      PatientContextBuilder::sameClinicalEntity(QStringLiteral("Penicillin allergy"), QStringLiteral(" penicillin")));
  EXPECT_TRUE(PatientContextBuilder::sameClinicalEntity(QStringLiteral("LATEX"), QStringLiteral("latex")));
  EXPECT_FALSE(PatientContextBuilder::sameClinicalEntity(QStringLiteral("aspirin"), QStringLiteral("ibuprofen")));
  // Words of any script, a half-space between two of them.
  EXPECT_TRUE(PatientContextBuilder::sameClinicalEntity(QString::fromUtf16(u"حساسیت به پنی‌سیلین"),
                                                        QString::fromUtf16(u"پنی‌سیلین")));
  EXPECT_FALSE(
      PatientContextBuilder::sameClinicalEntity(QString::fromUtf16(u"آسپرین"), QString::fromUtf16(u"ایبوپروفن")));
}

}  // namespace
}  // namespace qiv::test
