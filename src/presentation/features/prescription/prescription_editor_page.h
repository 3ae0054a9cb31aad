#pragma once

#include "domain/entities/prescription.h"
#include "domain/prescriptions/rx_patient_safety.h"
#include "presentation/features/prescription/rx_sign_dialog.h"
#include "presentation/features/prescription/rx_signing.h"
#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QVBoxLayout;

namespace qiv {

class DetailHeader;
class OrvaneButton;
class PatientAlertRepository;
class PatientSafetyStreams;
class Preferences;
class PrescriptionRepository;
class RxAttachmentService;
class RxSafetyReportCards;
class RxTemplateRepository;
class ChangedElsewhereNote;
class FreshValues;
class TextEditingController;
class ThemedLabel;
class WrapLayout;

// Stores what the editor made (`edited`) over the prescription as it opened
// (`opened`, none for a new one): nothing on success, else the refusal or error.
using RxSave = std::function<QCoro::Task<RxWriteResult>(Prescription edited, std::optional<Prescription> opened)>;

struct RxEditorDeps {
  RxTemplateRepository* templates = nullptr;
  PrescriptionRepository* prescriptions = nullptr;       // the patient's earlier scripts for the quick start
  PatientAlertRepository* alerts = nullptr;              // the safety strip; none: no strip
  const PatientSafetyStreams* safetyPictures = nullptr;  // the strip's picture; none: the alerts alone
  RxRules rules;
  RxAttachmentService* attachments = nullptr;
  Preferences* preferences = nullptr;  // the drug picker's counts
  // The system's file dialog for images: the chosen paths, none for none.
  std::function<QStringList(QWidget* parent)> pickImages;
  // A picked file's bytes (throws when unreadable), and the removal of a
  // copy the app itself made of it (the file the user chose stays).
  std::function<QByteArray(const QString& path)> readPicked;
  std::function<void(const QString& path)> dropPickerCopy;
  std::function<DateTime()> now;
  // The picker and the sign dialog; the app's own unless a test answers them.
  // `onHand`: the lines the prescription already holds, marked in the list.
  std::function<QCoro::Task<std::optional<QList<Medication>>>(QWidget* parent, RxPatientSafety picture,
                                                              QList<Medication> onHand)>
      pickDrugs;
  std::function<QCoro::Task<std::optional<RxSignDecision>>(QWidget* parent, RxSignInput input)> signDialog;
};

// The six fields of a medication line, in screen order.
enum class RxField { name, dosage, dose, frequency, duration, quantity };

// Writes a new prescription or edits a draft: medication lines from the drug
// picker, templates or the patient's previous script, a live safety report
// of the lines as typed, photos, the prescriber and notes; saved as a draft
// or, for members who sign, signed at once (with acknowledgement when the
// check asks for it). Leaving with unsaved work asks first.
class PrescriptionEditorPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  PrescriptionEditorPage(QString patientId, std::optional<Prescription> initial, QString patientName, RxSave onSave,
                         RxEditorDeps deps, QWidget* parent = nullptr);
  ~PrescriptionEditorPage() override;

  QString titleText() const;
  QString captionText() const;
  bool dirty() const { return dirty_; }
  bool saving() const { return saving_; }
  int rowCount() const { return int(rows_.size()); }
  TextEditingController* rowField(int row, RxField field) const;
  QWidget* rowCard(int row) const;
  // Every row's line as it would be saved (blank ones included).
  QList<Medication> rowLines() const;
  TextEditingController* doctorText() const { return doctor_; }
  TextEditingController* notesText() const { return notes_; }
  RxSafetyReportCards* reportCards() const { return report_; }
  // A save refused over a value another device changed meanwhile, with the fresh value beside the member's.
  ChangedElsewhereNote* changedElsewhere() const { return changedElsewhere_; }
  const RxPatientSafety& safety() const { return safetyData_; }
  bool safetyLoaded() const { return safetyLoaded_; }
  // The quick start's chips: "repeat" and the templates' ids, in order.
  QStringList quickStartChips() const;
  const QList<RxTemplate>& templates() const { return templates_; }
  std::optional<Prescription> lastPrescription() const { return lastRx_; }
  bool quickStartLoaded() const { return quickStartLoaded_; }
  const QList<RxImage>& images() const { return images_; }
  const QList<RxImage>& pendingImages() const { return pendingImages_; }
  QString pendingNote() const;
  bool attaching() const { return attaching_; }
  OrvaneButton* signButton() const { return signSave_; }
  OrvaneButton* draftButton() const { return draft_; }
  OrvaneButton* addMedicationButton() const { return addMedication_; }

  void addBlankRow();
  void removeRow(int row);
  void addMedications(const QList<Medication>& lines);
  QCoro::Task<> openPicker();
  QCoro::Task<> applyTemplate(RxTemplate rxTemplate);
  QCoro::Task<> repeatLast();
  QCoro::Task<> pickTemplate();
  QCoro::Task<> deleteTemplate(RxTemplate rxTemplate);
  QCoro::Task<> saveAsTemplate();
  QCoro::Task<> save(bool sign);
  // The attach sheet's "Choose a file", and what it runs on the files chosen.
  QCoro::Task<> pickFromFiles();
  QCoro::Task<> attachFiles(QStringList paths);
  void removeImage(int index);
  void undoRemoveImage(int index, RxImage image);
  // Back: leaves at once unless there is unsaved work (then asks).
  void tryLeave();
  QCoro::Task<bool> confirmLeaving() override;

 Q_SIGNALS:
  // The first read of the patient's safety picture arrived.
  void safetyArrived();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Shows the draft as another desk left it after a signature was refused
  // over it: each part the member left alone (the lines, the notes) takes the
  // other desk's, each she changed keeps hers, and where both changed one
  // part she is asked which stays. The editor is then made over that draft.
  QCoro::Task<> showFreshDraft(Prescription fresh);
  struct Row;
  QCoro::Task<> loadQuickStart();
  QCoro::Task<> prefillDoctor();
  QCoro::Task<> loadSafetyOnce();
  QCoro::Task<> closeWindowAfterCheck();
  QCoro::Task<bool> askDiscard();
  Row* newRow(const std::optional<Medication>& m);
  void dropBlankRows();
  void clearRows();
  QList<Medication> collectMeds() const;
  QString snapshot() const;
  bool hasContent() const;
  void recomputeDirty();
  void refreshReport();
  void refreshQuickStart();
  void refreshImages();
  void renderHeader();
  QCoro::Task<> applyMedicationsJson(QString medicationsJson, QString notes);
  QCoro::Task<> store(QList<std::pair<QByteArray, QString>> files);
  QCoro::Task<> waitForSafety();
  bool fa() const { return isFa_; }
  // Words of a widget in the language now, and again whenever it changes.
  template <typename W, typename Apply>
  void onLanguage(W* widget, Apply apply) {
    QPointer<W> guard(widget);
    apply(widget, isFa_);
    relabels_.push_back([guard, apply](bool fa) {
      if (guard) apply(guard.data(), fa);
    });
  }
  std::vector<std::function<void(bool)>> relabels_;

  QString patientId_;
  std::optional<Prescription> initial_;
  QString patientName_;
  RxSave onSave_;
  RxEditorDeps deps_;
  bool isFa_ = false;
  QList<Row*> rows_;
  TextEditingController* notes_;
  TextEditingController* doctor_;
  TextEditingController* templateName_;
  QList<RxImage> images_;
  QList<RxImage> pendingImages_;
  bool attaching_ = false;
  RxPatientSafety safetyData_;
  bool safetyLoaded_ = false;
  bool safetyStarted_ = false;
  QList<RxTemplate> templates_;
  std::optional<Prescription> lastRx_;
  bool quickStartLoaded_ = false;
  QString openedAs_;
  bool dirty_ = false;
  bool leaving_ = false;
  bool saving_ = false;
  bool pickerOpen_ = false;
  bool closingWindow_ = false;
  QPointer<QWidget> watchedWindow_;
  QPointer<QDialog> discard_;

  DetailHeader* header_;
  ThemedLabel* caption_;
  RxSafetyReportCards* report_;
  ChangedElsewhereNote* changedElsewhere_ = nullptr;
  FreshValues* fresh_ = nullptr;
  QWidget* reportGap_;
  QWidget* quickStart_;
  WrapLayout* quickChips_;
  QVBoxLayout* rowsColumn_;
  ThemedLabel* noRows_;
  OrvaneButton* addMedication_;
  ThemedLabel* pendingLabel_;
  QWidget* imagesHost_;
  WrapLayout* imagesWrap_;
  OrvaneButton* signSave_;
  OrvaneButton* draft_;
};

}  // namespace qiv
