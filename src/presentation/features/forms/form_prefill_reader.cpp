/*
 * Collects what is known of a patient and makes an unsaved form from it. newFormFor() awaits
 * loadPrefillSource(), then derives the answers and the signer from the facts it returns. The
 * reader's pointers are borrowed and must outlive the awaited read.
 */
#include "presentation/features/forms/form_prefill_reader.h"

#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/new_uuid.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_repository.h"

#include <QUuid>
#include <atomic>

namespace qiv {

namespace {

const QString kPrefillTag = QStringLiteral("FormFill");

// No preferences, no stored value or a failed read all mean English. Only exactly "fa" counts as
// Persian.
bool storedLanguageFa(Preferences* preferences) {
  if (!preferences) return false;
  try {
    const std::optional<QVariant> v = preferences->value(QStringLiteral("app_locale"));
    return v && v->toString() == u"fa";
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

QCoro::Task<FormPrefillSource> loadPrefillSource(FormPrefillReader reader, QString patientId) {
  FormPrefillSource source;
  // Filled before the patient is read, so that the early returns below still carry both facts.
  source.clinicName = reader.clinicName ? nonEmpty(reader.clinicName()) : std::nullopt;
  source.now = reader.now ? reader.now() : DateTime::now();
  if (!reader.patients) co_return source;
  std::optional<Patient> patient;
  try {
    patient = co_await reader.patients->getPatientById(patientId);
  } catch (const std::exception& e) {
    // One flag for the whole process: the first failure finds false and logs, later ones stay
    // silent.
    static std::atomic_bool logged{false};
    if (!logged.exchange(true)) AppLogger::failure(kPrefillTag, QStringLiteral("prefill read failed"), e);
    co_return source;
  }
  if (!patient) co_return source;
  source.firstName = nonEmpty(patient->firstName);
  source.lastName = nonEmpty(patient->lastName);
  source.dateOfBirth = patient->dateOfBirth;
  source.phone = patient->phoneNumber;
  source.email = patient->email;
  source.nationalId = patient->nationalId;
  source.referralSource = patient->referralSource;
  // The label follows the stored interface language.
  source.sexLabel = patientSexLabel(storedLanguageFa(reader.preferences), patient->sex);
  co_return source;
}

QCoro::Task<FormSubmission> newFormFor(FormPrefillReader reader, QString patientId, FormTemplate tpl) {
  // Copied first, because the reader is moved away on the next line.
  const std::function<DateTime()> now = reader.now;
  const FormPrefillSource source = co_await loadPrefillSource(std::move(reader), patientId);
  const auto [signerName, relation] = defaultSigner(source);
  // The clock is read again after the wait, so the draft's time can be later than the source's.
  FormSubmission s = FormSubmission::fromTemplate(tpl, newUuid(), patientId, prefillAnswers(tpl.fields, source),
                                                  (now ? now() : DateTime::now()).truncatedToSeconds());
  s.signerName = signerName;
  s.signerRelation = relation;
  co_return s;
}

}  // namespace qiv
