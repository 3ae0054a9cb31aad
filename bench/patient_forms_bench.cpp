// A patient's forms page over 300 filled forms of 80 questions (a third of
// them drafts), with the clinic's templates, consents and intakes watched
// as the app's page watches them:
// - opened: from the page built to its rows laid out and painted at
//   1280x900. Baseline: the page's four watched reads of the same store to
//   their first values. Goal: within two frames (33 ms) over the reads.
// - a delivery: from a new filled form written to its row listed (the
//   suggestions, drafts and signed rows with their summaries worked out again)
//   and the page painted. Baseline: the same write seen by a watched read of
//   the patient's forms, each side alone with its read. Goal: within one frame
//   (16 ms) over the watched read.
#include "bench_forms.h"
#include "bench_record_lists.h"

#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_form_template_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "domain/forms/form_library.h"
#include "presentation/features/forms/patient_forms_cubit.h"
#include "presentation/features/forms/patient_forms_page.h"
#include "presentation/shared/records/record_delete.h"

#include <memory>

namespace qiv::bench {
namespace {

constexpr int kFilledForms = 300;
const QString kFormsPatient = QStringLiteral("r-1");

Json eightyAnswers(const QList<FormFieldDef>& fields, int form) {
  Json answers = Json::object();
  for (const FormFieldDef& f : fields) {
    const std::string key = f.key.toStdString();
    switch (f.type) {
      case FormFieldType::shortText:
      case FormFieldType::longText: answers[key] = QStringLiteral("Answer %1 of form %2").arg(f.key).arg(form); break;
      case FormFieldType::number: answers[key] = QStringLiteral("12"); break;
      case FormFieldType::date: answers[key] = QStringLiteral("2024-03-01"); break;
      case FormFieldType::yesNo: answers[key] = form % 2 == 0; break;
      case FormFieldType::choice: answers[key] = f.options.at(1).value; break;
      case FormFieldType::multiChoice:
        answers[key] = Json::array({f.options.at(0).value, f.options.at(2).value});
        break;
      case FormFieldType::acknowledge: answers[key] = true; break;
      default: break;
    }
  }
  return answers;
}

FormSubmission filledForm(int i, const QList<FormFieldDef>& fields) {
  const FormTemplate& library = FormLibrary::templates().at(i % FormLibrary::templates().size());
  FormTemplate tpl = library;
  tpl.fields = fields;
  const DateTime created = DateTime::fromMillisecondsSinceEpoch(1704100000000 + qint64(i) * 3600000);
  FormSubmission s = FormSubmission::fromTemplate(tpl, QStringLiteral("form-%1").arg(i, 5, 10, QLatin1Char('0')),
                                                  kFormsPatient, eightyAnswers(fields, i), created);
  if (i % 3) {
    s.status = QStringLiteral("completed");
    s.signedAt = created.add(std::chrono::hours(1));
    s.signerName = QStringLiteral("Sara Karimi");
    s.signerRelation = FormSignerRelation::self;
  }
  return s;
}

// The filled forms the page lists.
int filledRows(const PatientFormsPage& page) {
  int count = 0;
  for (const QString& key : page.shownRows())
    if (!key.startsWith(u"suggested:")) ++count;
  return count;
}

// The page has every one of its four reads: `count` filled forms listed, the
// templates, the consent and the intake.
bool pageRead(const PatientFormsPage& page, int count) {
  const PatientFormsState& state = page.cubit().state();
  return filledRows(page) == count && !state.templates.isEmpty() && !state.consents.isEmpty() &&
         !state.intakes.isEmpty();
}

// The stores of a patient's forms over one bench device, filled with 300 forms.
struct FormsStores {
  explicit FormsStores(BenchDevice& device)
      : submissions(*device.db, *device.engine, device.session, *device.permissions),
        templates(*device.db, *device.engine, device.session, *device.permissions),
        consents(*device.db, *device.engine, device.session, *device.permissions),
        intakes(*device.db, *device.engine, device.session, *device.permissions) {
    for (int i = 0; i < kFilledForms; ++i)
      runTask(submissions.saveSubmission(filledForm(i, fields), std::nullopt), std::chrono::minutes(1));
    // Older paperwork the suggestions weigh: a signed consent and a completed intake.
    Consent consent;
    consent.id = QStringLiteral("consent-1");
    consent.patientId = kFormsPatient;
    consent.title = QStringLiteral("Treatment consent");
    consent.body = QStringLiteral("I agree to the planned treatment.");
    consent.status = QStringLiteral("signed");
    consent.signedAt = DateTime::fromMillisecondsSinceEpoch(1704000000000);
    consent.signerName = QStringLiteral("Sara Karimi");
    consent.createdAt = DateTime::fromMillisecondsSinceEpoch(1704000000000);
    runTask(consents.saveConsent(consent, std::nullopt), std::chrono::minutes(1));
    IntakeForm intake;
    intake.id = QStringLiteral("intake-1");
    intake.patientId = kFormsPatient;
    intake.chiefComplaint = QStringLiteral("Pain on the lower left");
    intake.status = QStringLiteral("completed");
    intake.signerName = QStringLiteral("Sara Karimi");
    intake.signedAt = DateTime::fromMillisecondsSinceEpoch(1704000000000);
    intake.createdAt = DateTime::fromMillisecondsSinceEpoch(1704000000000);
    runTask(intakes.saveForm(intake), std::chrono::minutes(1));
  }
  PatientFormsDeps deps() {
    PatientFormsDeps d;
    d.consents = &consents;
    d.intakes = &intakes;
    d.submissions = &submissions;
    d.templates = &templates;
    return d;
  }
  const QList<FormFieldDef> fields = eightyQuestionsOfEveryKind();
  OfflineFormSubmissionRepository submissions;
  OfflineFormTemplateRepository templates;
  OfflineConsentRepository consents;
  OfflineIntakeFormRepository intakes;
};

void patientFormsOpened() {
  RecordDelete::setPermissionCheck([](const QString&, bool) { return true; });
  RecordListBench bench(10);
  FormsStores stores(bench.device);
  bool steady = true;
  const Paired paired = interleave(
      9,
      [&] {
        PatientFormsPage page(kFormsPatient, stores.deps());
        steady = RecordListBench::showUntil(page, {1280, 900}, [&] { return pageRead(page, kFilledForms); }) && steady;
      },
      [&] {
        // Each read answered, with its rows or its failure, as the page's holder takes it.
        int answered = 0;
        const auto answers = [&answered](ValueWatchBase* watch) {
          QObject::connect(watch, &ValueWatchBase::updated, [&answered] { ++answered; });
          QObject::connect(watch, &ValueWatchBase::failed, [&answered](std::exception_ptr) { ++answered; });
        };
        const auto submissions = stores.submissions.watchSubmissionsForPatient(kFormsPatient);
        const auto templates = stores.templates.watchOverrides();
        const auto consents = stores.consents.watchConsentsForPatient(kFormsPatient);
        const auto intakes = stores.intakes.watchFormsForPatient(kFormsPatient);
        answers(submissions.get());
        answers(templates.get());
        answers(consents.get());
        answers(intakes.get());
        steady = spinUntil([&] {
                   return answered >= 4 ||
                          (submissions->value() && templates->value() && consents->value() && intakes->value());
                 }) &&
                 steady;
      });
  RecordListBench::reportOver(
      QStringLiteral("a patient's forms page of 300 forms of 80 questions opened and painted (%1 ms over the reads)"),
      paired, QStringLiteral("within 33 ms over the page's watched reads"), 0.033, steady);
  bench.stop();
  RecordDelete::setPermissionCheck({});
}
QIV_BENCH_GOAL(patientFormsOpened);

void patientFormsDeliveryShown() {
  RecordDelete::setPermissionCheck([](const QString&, bool) { return true; });
  RecordListBench bench(10);
  FormsStores stores(bench.device);
  int next = kFilledForms;
  bool steady = true;
  // The timed step of both sides: the form written until `shown` holds.
  const auto written = [&](const FormSubmission& form, const std::function<bool()>& shown, QWidget* painted) {
    return RecordListBench::secondsUntil(
        [&] { runTask(stores.submissions.saveSubmission(form, std::nullopt), std::chrono::minutes(1)); }, shown, steady,
        painted);
  };
  // Each side alone with its one read of the patient's forms: the page
  // (opened and listed before the clock starts) or the watch (with its first
  // value). Both re-read all 300 forms after the write.
  const Paired paired = interleaveBothSpans(
      15,
      [&] {
        PatientFormsPage page(kFormsPatient, stores.deps());
        steady = RecordListBench::showUntil(page, {1280, 900}, [&] { return pageRead(page, next); }) && steady;
        const FormSubmission form = filledForm(next++, stores.fields);
        const QString key =
            (form.status == u"completed" ? QStringLiteral("signed:") : QStringLiteral("draft:")) + form.id;
        return written(
            form, [&] { return page.tileFor(key) != nullptr; }, &page);
      },
      [&] {
        const std::unique_ptr<ValueWatch<QList<FormSubmission>>> watch =
            stores.submissions.watchSubmissionsForPatient(kFormsPatient);
        const auto listed = [&watch](qsizetype count) { return watch->value() && watch->value()->size() == count; };
        steady = spinUntil([&] { return listed(next); }) && steady;
        return written(
            filledForm(next++, stores.fields), [&] { return listed(next); }, nullptr);
      });
  RecordListBench::reportOver(
      QStringLiteral("a patient's forms page of 300 forms, a new form shown (%1 ms over the watched read)"), paired,
      QStringLiteral("within 16 ms over the write and watched read"), 0.016, steady);
  bench.stop();
  RecordDelete::setPermissionCheck({});
}
QIV_BENCH_GOAL(patientFormsDeliveryShown);

}  // namespace
}  // namespace qiv::bench
