/*
 * Decides whether a patient may be messaged and at which address, with the head of household
 * standing in for a minor. recipientFor holds the whole rule and touches no storage; resolve reads
 * the household and its head only when that rule could need them, then lets it decide. Demo and
 * archived records are turned away before an address is looked up, and the same test applies to
 * the head.
 */
#include "domain/messaging/patient_comms.h"

#include "core/utils/clock.h"
#include "core/utils/digits.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"

#include <QRegularExpression>

namespace qiv {

namespace {

// Outside text: a pattern never runs over more than this.
constexpr qsizetype kOutsideTextLimit = 256;

}  // namespace

QString PatientComms::channel(PatientChannel channel) { return code(channel); }

bool PatientComms::isReachable(const Patient& patient) {
  if (isDemoId(patient.id)) return false;
  return PatientStatus::normalize(patient.status) != PatientStatus::archived;
}

QString PatientComms::notReachableText(bool fa, const Patient& patient) {
  if (isDemoId(patient.id))
    return fa ? QStringLiteral(
                    "این بیمار نمونه است؛ هیچ پیامی برایش فرستاده نمی‌شود.")
              : QStringLiteral("This is the demo patient — nothing is sent to her.");
  return fa ? QStringLiteral(
                  "این بیمار بایگانی شده است؛ پیامی برایش فرستاده نمی‌شود.")
            : QStringLiteral("This patient is archived — nothing is sent to them.");
}

std::optional<QString> PatientComms::addressOf(const Patient& patient, PatientChannel channel) {
  switch (channel) {
    case PatientChannel::sms: return normalizeVozeMobile(patient.phoneNumber.value_or(QString()));
    case PatientChannel::telegram: return telegramAddress(patient.telegramHandle);
    case PatientChannel::email: break;
  }
  const QString email = patient.email.value_or(QString()).trimmed();
  // A field holding only blanks counts as no address, which lets a minor with such a field still
  // fall back to the head.
  if (email.isEmpty()) return std::nullopt;
  return email;
}

std::optional<QString> PatientComms::telegramAddress(const std::optional<QString>& handle) {
  const QString text = latinDigits(withoutInvisibleMarks(handle.value_or(QString()).left(kOutsideTextLimit))).trimmed();
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression bareName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
  // The pattern takes ASCII only, so the digits must be Latin by now. "clinic_1" becomes
  // "@clinic_1"; a text that already starts with "@", "+" or a digit doesn't match and goes out as
  // it stands.
  if (bareName.match(text).hasMatch()) return u'@' + text;
  return text;
}

bool PatientComms::isMinor(const Patient& patient, const DateTime& now) {
  // Without a birth date the patient counts as an adult, so the head is not used in their place.
  if (!patient.dateOfBirth) return false;
  const DateTime& birth = *patient.dateOfBirth;
  int age = now.year() - birth.year();
  // Takes one year off until this year's birthday: born 10 May 2008, a patient is 17 on 9 May 2026
  // and 18 the day after. Someone born on 29 February turns 18 on 1 March when that year has no
  // such day.
  if (now.month() < birth.month() || (now.month() == birth.month() && now.day() < birth.day())) --age;
  return age < 18;
}

std::optional<CommsRecipient> PatientComms::recipientFor(const Patient& patient, const DateTime& now,
                                                         const std::optional<Patient>& head, PatientChannel channel) {
  if (!isReachable(patient)) return std::nullopt;
  if (auto own = addressOf(patient, channel)) return CommsRecipient{*own, std::nullopt};
  const std::optional<QString> family = nonEmptyId(patient.familyId);
  // The check on `family` is needed because two missing ids would compare equal. Comparing the
  // head's own household id keeps out a head whose record has moved to another household.
  if (!head || head->id == patient.id || !family || nonEmptyId(head->familyId) != family) return std::nullopt;
  if (!isReachable(*head) || !isMinor(patient, now)) return std::nullopt;
  const auto address = addressOf(*head, channel);
  if (!address) return std::nullopt;
  return CommsRecipient{*address, head};
}

QCoro::Task<std::optional<CommsRecipient>> PatientComms::resolve(Patient patient, FamilyRepository& families,
                                                                 PatientRepository& patients,
                                                                 std::optional<DateTime> now, PatientChannel channel) {
  // One instant serves both age checks, so a birthday passing during the reads can't change the
  // answer halfway.
  const DateTime at = now.value_or(Clock::now());
  if (!isReachable(patient)) co_return std::nullopt;
  // An own address settles the matter at any age, so nothing is read from storage.
  if (addressOf(patient, channel)) co_return recipientFor(patient, at, std::nullopt, channel);
  std::optional<Patient> head;
  const std::optional<QString> familyId = nonEmptyId(patient.familyId);
  if (familyId && isMinor(patient, at)) {
    try {
      const std::optional<Family> family = co_await families.getFamily(*familyId);
      const std::optional<QString> headId = family ? nonEmptyId(family->headOfHouseholdPatientId) : std::nullopt;
      if (headId && *headId != patient.id) head = co_await patients.getPatientById(*headId);
    } catch (...) {
      // An unreadable household reads as none: the minor has no one to reach.
      head.reset();
    }
  }
  co_return recipientFor(patient, at, head, channel);
}

}  // namespace qiv
