#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/patient.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace qiv {

class FamilyRepository;
class PatientRepository;

// What the form hands over on save: texts as typed (untrimmed).
struct SavePatientForm {
  std::optional<Patient> existing;
  QString firstName, lastName;
  std::optional<DateTime> dateOfBirth;
  std::optional<QString> sex;
  QString phone, email, telegram;
  // None when the member may not see clinical notes: the stored notes stay.
  std::optional<QString> medicalNotes;
  QString nationalId, preferredName, referralSource;
  QString kinName, kinRelation, kinPhone;
  QString fileNumber;
  std::optional<Patient> householdPatient;
  std::optional<QByteArray> photoBytes;
  std::optional<QString> photoExtension;
};

struct PatientFormState {
  enum class Kind { initial, submitting, success, error };
  Kind kind = Kind::initial;
  std::optional<Patient> saved;
  bool photoFailed = false;
  std::exception_ptr error;
};

// The person who heads a new household: the oldest adult (the first listed
// on equal dates), else the first without a known date of birth, else none.
struct HouseholdCandidate {
  QString id;
  std::optional<DateTime> dateOfBirth;
};
std::optional<QString> firstHouseholdHead(const QList<HouseholdCandidate>& people, const DateTime& now);

// The extension of a picked photo's file: its suffix, "jpg" when it has none.
QString photoExtension(const QString& path);

// Writes the patient form: re-reads the stored patient, links a new patient
// to a household, uploads a picked photo and saves the patient.
class PatientFormBloc : public QObject {
  Q_OBJECT
 public:
  using State = PatientFormState;
  // Returns the stored photo's reference.
  using PhotoUploader = std::function<QCoro::Task<QString>(QString patientId, QByteArray bytes, QString extension)>;

  PatientFormBloc(PatientRepository& patients, FamilyRepository& families, PhotoUploader uploader = {},
                  QObject* parent = nullptr);

  const State& state() const { return state_; }
  void save(SavePatientForm form);
  // The patient value the form's texts give (no reads, no writes).
  static Patient build(const SavePatientForm& form, const std::optional<Patient>& current, const QString& id,
                       const std::optional<QString>& familyId, const std::optional<QString>& photoKey, bool newPhoto,
                       const DateTime& now);

 Q_SIGNALS:
  void stateChanged(const qiv::PatientFormState& state);

 private:
  QCoro::Task<> saveNow(SavePatientForm form);
  void emitState(State next);

  PatientRepository& patients_;
  FamilyRepository& families_;
  PhotoUploader uploader_;
  State state_;
};

}  // namespace qiv
