// The stand-in's side of the intake link: "send-intake-link" with the checks
// the message functions make (a record instead of a mail: nothing leaves
// this backend), and the hook that stores a patient's answers as a pending
// intake, as the hosted questionnaire does.

#include "domain/forms/intake_constants.h"
#include "domain/messaging/patient_comms.h"
#include "local_backend/backend_standin.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include <QDateTime>
#include <QUuid>

namespace qiv::local_backend {

namespace {

// The longest text an answer keeps: a questionnaire's box, not a document.
constexpr qsizetype kIntakeAnswerChars = 4000;

StandInResponse intakeRefusal(int status, const char* code) { return jsonResponse(status, Json{{"error", code}}); }

// An address as compared: trimmed, in lower case; none when it is no single address.
std::optional<QString> intakeEmail(const QString& text) {
  const QString email = text.trimmed().toLower();
  const qsizetype at = email.indexOf(u'@');
  if (at <= 0 || at != email.lastIndexOf(u'@') || !email.mid(at).contains(u'.') || email.contains(u' ') ||
      email.contains(u',') || email.contains(u';'))
    return std::nullopt;
  return email;
}

// A text answer: absent is empty; anything but text, or longer than a box holds, is refused.
std::optional<QString> intakeText(const Json& answers, const char* key) {
  const auto it = answers.find(key);
  if (it == answers.end() || it->is_null()) return QString();
  if (!it->is_string()) return std::nullopt;
  const QString text = it->get<QString>().trimmed();
  if (text.size() > kIntakeAnswerChars) return std::nullopt;
  return text;
}

// A yes-or-no answer that stays unknown when not given (null), so that a
// question the form did not ask never reads as "No"; none when not a boolean.
std::optional<Json> intakeOptFlag(const Json& answers, const char* key) {
  const auto it = answers.find(key);
  if (it == answers.end() || it->is_null()) return Json();
  if (!it->is_boolean()) return std::nullopt;
  return *it;
}

}  // namespace

std::optional<StandInResponse> BackendStandIn::Impl::intakeFunction(const StandInCaller& caller, const QString& name,
                                                                    const Json& body) {
  if (name != u"send-intake-link") return std::nullopt;
  if (auto refused = contactCallerRefusal(caller)) return refused;
  const QString clinic = caller.clinicId;

  const Json patientId = body.value("patientId", Json());
  const Json email = body.value("email", Json());
  const QString lang = jsonString(body, "lang");
  if (!patientId.is_string() || !email.is_string() || (lang != u"fa" && lang != u"en"))
    return intakeRefusal(400, "invalid_input");
  const std::optional<QString> to = intakeEmail(email.get<QString>());
  if (!to) return intakeRefusal(400, "one_recipient");

  // A live, reachable patient of the caller's clinic; a patient of another clinic reads as none.
  const auto row = storedRow(QStringLiteral("patients"), patientId.get<QString>());
  if (!row || jsonBool(*row, "deleted") || jsonString(*row, "clinic_id") != clinic)
    return intakeRefusal(400, "recipient_not_patient");
  const Patient patient = patientOfRow(*row);
  if (!PatientComms::isReachable(patient)) return intakeRefusal(400, "recipient_not_patient");
  // The patient's own address, or for a minor without one the household head's.
  std::optional<Patient> head;
  if (const auto family = patient.familyId ? storedRow(QStringLiteral("families"), *patient.familyId) : std::nullopt;
      family && !jsonBool(*family, "deleted") && jsonString(*family, "clinic_id") == clinic) {
    const auto headRow = storedRow(QStringLiteral("patients"), jsonString(*family, "head_of_household_patient_id"));
    if (headRow && !jsonBool(*headRow, "deleted") && jsonString(*headRow, "clinic_id") == clinic)
      head = patientOfRow(*headRow);
  }
  const auto recipient = PatientComms::recipientFor(patient, DateTime::fromMillisecondsSinceEpoch(nowSeconds() * 1000),
                                                    head, PatientChannel::email);
  if (!recipient || intakeEmail(recipient->address) != to) return intakeRefusal(400, "recipient_not_patient");
  if (messagesToday(clinic) >= q->messageDailyCap_) return intakeRefusal(429, "daily_cap");

  recordMessage(name, clinic, *to, QStringLiteral("intake link for patient %1 (%2)").arg(patient.id, lang),
                QStringLiteral("intake"));
  // As the hosted function: a bare 200.
  return jsonResponse(200, Json());
}

std::optional<QString> BackendStandIn::submitIntake(const QString& clinicId, const QString& patientId,
                                                    const Json& answers) {
  const auto patient = row(QStringLiteral("patients"), patientId);
  if (!patient || jsonBool(*patient, "deleted") || jsonString(*patient, "clinic_id") != clinicId || clinicId.isEmpty())
    return std::nullopt;
  if (!answers.is_object()) return std::nullopt;
  const auto complaint = intakeText(answers, "chief_complaint");
  const auto medications = intakeText(answers, "medications");
  const auto allergies = intakeText(answers, "allergies");
  const auto notes = intakeText(answers, "notes");
  const auto smoker = intakeOptFlag(answers, "is_smoker");
  const auto pregnant = intakeOptFlag(answers, "is_pregnant");
  if (!complaint || !medications || !allergies || !notes || !smoker || !pregnant) return std::nullopt;
  // Only the intake's own conditions, each once, in the order ticked.
  QList<QString> codes;
  const Json conditions = answers.value("conditions", Json::array());
  if (!conditions.is_array() && !conditions.is_null()) return std::nullopt;
  if (conditions.is_array()) {
    for (const Json& c : conditions) {
      if (!c.is_string() || !IntakeConstants::byCode(c.get<QString>())) return std::nullopt;
      if (!codes.contains(c.get<QString>())) codes.append(c.get<QString>());
    }
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // In whole seconds, as the devices keep instants: an attach sends the
  // submission's time back as it read it, and the row must read the same.
  const QString now = QDateTime::fromSecsSinceEpoch(d_->nowSeconds(), Qt::UTC)
                          .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000+00:00"));
  putRow(QStringLiteral("pending_intakes"), Json{{"id", id},
                                                 {"patient_id", patientId},
                                                 {"chief_complaint", *complaint},
                                                 {"conditions_json", IntakeConstants::encodeConditions(codes)},
                                                 {"medications", *medications},
                                                 {"allergies", *allergies},
                                                 {"is_smoker", *smoker},
                                                 {"is_pregnant", *pregnant},
                                                 {"notes", *notes},
                                                 {"submitted_at", now},
                                                 {"attached", false},
                                                 {"clinic_id", clinicId},
                                                 {"updated_at", now},
                                                 {"deleted", false}});
  return id;
}

}  // namespace qiv::local_backend
