/*
 * Turns the submitted form into stored records and reports the course as states: submitting first,
 * then success or error. saveNow runs its steps in a fixed order, since each needs the one before:
 * re-read the patient, settle the household, upload the photo, build the value, save it. A failure
 * of the photo upload is only flagged in the success state, while a failed read or save ends in
 * error. The bloc may be destroyed during any await, so self is checked before members are used
 * again.
 */
#include "presentation/features/patients/patient_form_bloc.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/new_uuid.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace qiv {

namespace {

std::optional<QString> clean(const QString& text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? std::nullopt : std::optional(t);
}

}  // namespace

// Known minors are passed over in both loops. Two people aged 40 and 12 give the first; a child of
// 12 and someone without a date give the undated one; two children give none, and the family is
// then stored without a head.
std::optional<QString> firstHouseholdHead(const QList<HouseholdCandidate>& people, const DateTime& now) {
  const HouseholdCandidate* oldest = nullptr;
  for (const HouseholdCandidate& p : people) {
    if (!p.dateOfBirth || ageInYears(*p.dateOfBirth, now) < 18) continue;
    if (!oldest || *p.dateOfBirth < *oldest->dateOfBirth) oldest = &p;
  }
  if (oldest) return oldest->id;
  for (const HouseholdCandidate& p : people)
    if (!p.dateOfBirth) return p.id;
  return std::nullopt;
}

QString photoExtension(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  return suffix.isEmpty() ? QStringLiteral("jpg") : suffix;
}

PatientFormBloc::PatientFormBloc(PatientRepository& patients, FamilyRepository& families, PhotoUploader uploader,
                                 QObject* parent)
    : QObject(parent), patients_(patients), families_(families), uploader_(std::move(uploader)) {}

void PatientFormBloc::save(SavePatientForm form) {
  startDetached(saveNow(std::move(form)), QStringLiteral("PatientForm"), QStringLiteral("save the patient"));
}

// saveNow passes the patient as the form opened it for current, not the row it has just re-read.
// savePatientEdit gets that same value as its base, so a field nobody touched is equal on both
// sides.
Patient PatientFormBloc::build(const SavePatientForm& form, const std::optional<Patient>& current, const QString& id,
                               const std::optional<QString>& familyId, const std::optional<QString>& photoKey,
                               bool newPhoto, const DateTime& now) {
  Patient p;
  p.id = id;
  p.firstName = form.firstName.trimmed();
  p.lastName = form.lastName.trimmed();
  p.dateOfBirth = form.dateOfBirth;
  p.sex = form.sex;
  p.phoneNumber = storedPhone(form.phone);
  p.email = clean(form.email);
  p.telegramHandle = clean(form.telegram);
  p.familyId = familyId;
  // Hidden from this member: the stored notes are kept as they are.
  p.medicalHistoryNotes =
      form.medicalNotes ? clean(*form.medicalNotes) : (current ? current->medicalHistoryNotes : std::nullopt);
  p.status = current ? current->status : PatientStatus::active;
  p.photoKey = photoKey;
  // After an upload photoKey names the new picture, and a kept URL would still point to the
  // previous one.
  p.photoUrl = newPhoto || !current ? std::nullopt : current->photoUrl;
  p.nationalId = clean(latinDigits(form.nationalId));
  p.preferredName = clean(form.preferredName);
  p.referralSource = clean(form.referralSource);
  p.emergencyContactName = clean(form.kinName);
  p.emergencyContactRelation = clean(form.kinRelation);
  p.emergencyContactPhone = storedPhone(form.kinPhone);
  p.fileNumber = normalizeFileNumber(form.fileNumber);
  p.createdBy = current ? current->createdBy : std::nullopt;
  p.createdAt = current ? current->createdAt : now;
  return p;
}

QCoro::Task<> PatientFormBloc::saveNow(SavePatientForm form) {
  QPointer<PatientFormBloc> self(this);
  State submitting;
  submitting.kind = State::Kind::submitting;
  emitState(std::move(submitting));
  const DateTime now = DateTime::now();
  try {
    std::optional<Patient> current;
    if (form.existing) {
      current = co_await patients_.getPatientById(form.existing->id);
      if (!self) co_return;
      // Lands in the handler at the end, so a patient deleted while the form was open shows as an
      // error and is not created again.
      if (!current) throw PatientGoneException(form.existing->id);
    }
    // An edit is made from the patient as the form opened it: the save lands
    // only what the member changed of it, over what is stored by then.
    const std::optional<Patient>& opened = form.existing;
    const QString id = current ? current->id : newUuid();
    std::optional<QString> familyId = opened ? opened->familyId : std::nullopt;

    if (!current && form.householdPatient) {
      const auto other = co_await patients_.getPatientById(form.householdPatient->id);
      if (!self) co_return;
      if (other && other->familyId && !other->familyId->isEmpty()) {
        familyId = other->familyId;
      } else if (other) {
        const QString family = newUuid();
        const auto head = firstHouseholdHead({{other->id, other->dateOfBirth}, {id, form.dateOfBirth}}, now);
        // The family is stored before anyone is pointed at it. If setFamily then reports no
        // change, the new family has no members and is deleted again, and the patient is saved
        // without a household.
        co_await families_.saveFamily(Family{family, head, now});
        if (!self) co_return;
        const auto moved = co_await patients_.setFamily(other->id, family);
        if (!self) co_return;
        if (moved && moved->changed()) {
          familyId = family;
        } else {
          try {
            co_await families_.deleteFamily(family);
          } catch (...) {
          }
          if (!self) co_return;
        }
      }
    }

    std::optional<QString> photoKey = opened ? opened->photoKey : std::nullopt;
    bool photoFailed = false;
    bool newPhoto = false;
    if (form.photoBytes) {
      // A missing uploader throws into the same handler as a failed upload. Either way photoKey
      // keeps its earlier value and the typed data is still saved.
      try {
        if (!uploader_) throw std::runtime_error("no photo upload in this build");
        photoKey = co_await uploader_(id, *form.photoBytes, form.photoExtension.value_or(QStringLiteral("jpg")));
        newPhoto = true;
      } catch (...) {
        photoFailed = true;
      }
      if (!self) co_return;
    }

    Patient patient = build(form, opened, id, familyId, photoKey, newPhoto, now);
    // An edit hands back the patient as savePatientEdit returns it, and that value goes into the
    // success state.
    if (opened) patient = co_await patients_.savePatientEdit(std::move(patient), *opened);
    else co_await patients_.savePatient(patient, false);
    if (!self) co_return;
    emitState({State::Kind::success, patient, photoFailed, {}});
  } catch (...) {
    if (!self) co_return;
    emitState({State::Kind::error, std::nullopt, false, std::current_exception()});
  }
}

// The state is stored before the signal, so a slot that asks state() sees what it was sent.
void PatientFormBloc::emitState(State next) {
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

}  // namespace qiv
