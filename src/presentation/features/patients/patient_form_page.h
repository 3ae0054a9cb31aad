#pragma once

#include "data/sync/sync_snapshot.h"
#include "presentation/features/patients/patient_form_bloc.h"
#include "presentation/features/patients/patient_photo.h"
#include "uikit/router/route.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace qiv {

class ChangedElsewhereNote;
class ChangedElsewhereRefused;
class FreshValues;

class PatientTitle;

class AppTextField;
class DobField;
class EmptyState;
class ErrorView;
class OrvaneButton;
class TextEditingController;

// What the form uses besides the repositories; each may be absent.
struct PatientFormServices {
  // Stores a picked photo; without one a picked photo cannot be kept.
  PatientFormBloc::PhotoUploader uploader;
  // The sync engine's status now, for the words of the saved message.
  std::function<SyncSnapshot()> syncStatus;
  // Picks a photo; without one (or without an uploader) no photo is offered.
  PhotoPicker* picker = nullptr;
};

// The form on which staff create or edit a patient: the main card (file
// number, names, phone, someone to reach), "More details" (date of birth,
// sex, e-mail, preferred name, national id, referral, medical notes for a
// member who may read clinical data), the duplicate check of a new patient
// and the file-number check before the save.
class PatientFormPage : public QWidget, public LeaveGuardedPage {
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
                  std::optional<QString> patientId, PatientFormServices services = {}, QWidget* parent = nullptr);

  AppTextField* field(Field f) const { return fields_[f]; }
  DobField* dobField() const { return dob_; }
  QComboBox* sexBox() const { return sex_; }
  OrvaneButton* saveButton() const { return save_; }
  QToolButton* detailsToggle() const { return detailsToggle_; }
  bool detailsOpen() const;
  EmptyState* notFound() const { return notFound_; }
  // The failed read with its Retry; none until a read fails.
  ErrorView* loadError() const { return loadError_; }
  PatientFormBloc* bloc() const { return bloc_; }
  // The refusal of a save over a value another device changed meanwhile,
  // with the fresh value beside the member's; hidden otherwise.
  ChangedElsewhereNote* changedElsewhere() const { return changedElsewhere_; }
  // Each refused field marked with the fresh value under it.
  FreshValues* freshValues() const { return fresh_; }
  QString title() const;
  bool isDirty() const;
  bool isBusy() const;
  // Whether the page may close now without asking: saved, or unchanged and idle.
  bool mayLeave() const { return saved_ || (!isDirty() && !isBusy()); }
  void save();
  // Closes the page (back, Escape), first asking whether to discard changes
  // when there are some; a busy form stays.
  void requestLeave();
  // Asked by the router before it closes the page (the rail, a go elsewhere):
  // a changed form asks whether to discard its changes.
  QCoro::Task<bool> confirmLeaving() override;

  // The household a new patient joins: the tile, its clear button, the choice.
  QPushButton* householdTile() const { return householdTile_; }
  QToolButton* householdClear() const { return householdClear_; }
  const std::optional<Patient>& household() const { return household_; }
  void pickHousehold();
  void clearHousehold();
  QToolButton* backButton() const { return back_; }
  // The photo: the button over the preview that opens the sheet (Camera,
  // Gallery, Remove photo), and the photo picked in this form.
  QToolButton* photoButton() const { return photoButton_; }
  const std::optional<QByteArray>& pickedPhoto() const { return photoBytes_; }
  const std::optional<QString>& pickedExtension() const { return photoExtension_; }
  void openPhotoSheet();
  void pickPhoto(PhotoSource source);
  void removePhoto();
  // The words of the notice after a save: a new patient that has not reached
  // the server yet is said to be saved on this device.
  QString savedMessage(bool created) const;
  void showChangedElsewhere(const ChangedElsewhereRefused& refusal);

 Q_SIGNALS:
  // A dialog of the form opened (the duplicate warning, the file-number question).
  void dialogOpened(QDialog* dialog);
  void saved(const qiv::Patient& patient, bool created);
  void openPatient(const QString& id);
  // Outside a router's stack: the page asks its host to close it (back, or
  // discarded changes).
  void left();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Words in both languages, for a form that changes its language in place.
  struct Words {
    QString en, fa;
    QString of(bool persian) const { return persian ? fa : en; }
  };

  void buildForm(const std::optional<Patient>& existing);
  // Sets every word of the page in the language it stands in now.
  void relabel();
  QCoro::Task<> loadNow(QString id);
  QCoro::Task<> saveNow();
  QCoro::Task<int> ask(QDialog* dialog);
  static std::optional<QString> validateEmail(const QString& text, bool fa);
  // The patient's name kept whole inside text of the other direction.
  static QString isolatedName(const Patient& p);
  std::optional<QString> validatePhone(const QString& value, const std::optional<QString>& stored, bool own) const;
  void showState(const PatientFormState& state);
  void setDetailsOpen(bool open);
  QCoro::Task<> confirmLeave();
  // Asks whether to discard the changes; true when the user discards them.
  QCoro::Task<bool> askToDiscard();
  QCoro::Task<> pickHouseholdNow();
  QCoro::Task<> photoSheetNow();
  QCoro::Task<> pickPhotoNow(PhotoSource source);
  void showPhoto();
  void showHousehold();
  void showFileNumberHelp();
  void markFreshValues();
  void leave();

  PatientRepository& patients_;
  FamilyRepository& families_;
  bool canReadClinical_;
  bool isFa_;
  bool editing_;  // an existing patient, read or still being read
  std::optional<Patient> existing_;
  PatientFormBloc* bloc_;
  std::array<TextEditingController*, fieldCount> texts_{};
  std::array<AppTextField*, fieldCount> fields_{};
  std::array<QString, fieldCount> seeds_{};
  std::array<Words, fieldCount> labels_{};
  std::array<Words, fieldCount> helps_{};
  std::optional<DateTime> seedDob_;
  std::optional<QString> seedSex_;
  std::optional<QString> suggested_;
  PatientFormServices services_;
  std::optional<Patient> household_;
  std::optional<QByteArray> photoBytes_;
  std::optional<QString> photoExtension_;
  bool fileTouched_ = false;
  bool checking_ = false;
  bool saved_ = false;
  QPointer<QDialog> discardDialog_;
  QLabel* title_;
  PatientTitle* patientTitle_ = nullptr;
  QStackedLayout* stack_;
  QWidget* form_ = nullptr;
  ChangedElsewhereNote* changedElsewhere_ = nullptr;
  FreshValues* fresh_ = nullptr;
  QWidget* details_ = nullptr;
  QLabel* reach_ = nullptr;
  QToolButton* detailsToggle_ = nullptr;
  DobField* dob_ = nullptr;
  QComboBox* sex_ = nullptr;
  OrvaneButton* save_ = nullptr;
  QPushButton* householdTile_ = nullptr;
  QToolButton* householdClear_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* photoButton_ = nullptr;
  QWidget* avatar_ = nullptr;
  QLabel* picked_ = nullptr;
  EmptyState* notFound_;
  ErrorView* loadError_ = nullptr;
};

}  // namespace qiv
