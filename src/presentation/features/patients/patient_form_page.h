#pragma once

#include "presentation/features/patients/patient_form_bloc.h"

#include <QDialog>
#include <QWidget>
#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace qiv {

class AppTextField;
class DobField;
class EmptyState;
class OrvaneButton;
class TextEditingController;

// The form on which staff create or edit a patient: the main card (file
// number, names, phone, someone to reach), "More details" (date of birth,
// sex, e-mail, preferred name, national id, referral, medical notes for a
// member who may read clinical data), the duplicate check of a new patient
// and the file-number check before the save.
class PatientFormPage : public QWidget {
  Q_OBJECT
 public:
  enum Field {
    firstName,
    lastName,
    phone,
    kinName,
    kinRelation,
    kinPhone,
    email,
    telegram,
    medicalNotes,
    nationalId,
    preferredName,
    referral,
    fileNumber,
    fieldCount
  };

  // Without an id the form is empty; with one the patient is read first.
  PatientFormPage(PatientRepository& patients, FamilyRepository& families, bool canReadClinical,
                  std::optional<QString> patientId, PatientFormBloc::PhotoUploader uploader = {},
                  QWidget* parent = nullptr);

  AppTextField* field(Field f) const { return fields_[f]; }
  DobField* dobField() const { return dob_; }
  QComboBox* sexBox() const { return sex_; }
  OrvaneButton* saveButton() const { return save_; }
  QToolButton* detailsToggle() const { return detailsToggle_; }
  bool detailsOpen() const;
  EmptyState* notFound() const { return notFound_; }
  PatientFormBloc* bloc() const { return bloc_; }
  QString title() const;
  bool isDirty() const;
  void save();

 Q_SIGNALS:
  // A dialog of the form opened (the duplicate warning, the file-number question).
  void dialogOpened(QDialog* dialog);
  void saved(const qiv::Patient& patient, bool created);
  void openPatient(const QString& id);

 private:
  void buildForm(const std::optional<Patient>& existing);
  QCoro::Task<> loadNow(QString id);
  QCoro::Task<> saveNow();
  QCoro::Task<int> ask(QDialog* dialog);
  std::optional<QString> validatePhone(const QString& value, const std::optional<QString>& stored, bool own) const;
  void showState(const PatientFormState& state);
  void setDetailsOpen(bool open);

  PatientRepository& patients_;
  FamilyRepository& families_;
  bool canReadClinical_;
  bool isFa_;
  std::optional<Patient> existing_;
  PatientFormBloc* bloc_;
  std::array<TextEditingController*, fieldCount> texts_{};
  std::array<AppTextField*, fieldCount> fields_{};
  std::array<QString, fieldCount> seeds_{};
  std::optional<DateTime> seedDob_;
  std::optional<QString> seedSex_;
  std::optional<QString> suggested_;
  bool fileTouched_ = false;
  bool checking_ = false;
  QLabel* title_;
  QStackedLayout* stack_;
  QWidget* form_ = nullptr;
  QWidget* details_ = nullptr;
  QToolButton* detailsToggle_ = nullptr;
  DobField* dob_ = nullptr;
  QComboBox* sex_ = nullptr;
  OrvaneButton* save_ = nullptr;
  EmptyState* notFound_;
};

}  // namespace qiv
