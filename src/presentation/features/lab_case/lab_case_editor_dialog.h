#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/inventory_item.h"
#include "domain/entities/patient.h"
#include "presentation/features/lab_case/lab_case_bloc.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <exception>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace qiv {

class AppTextField;
class LabDateField;
class OrvaneButton;
class PatientRepository;
class TextEditingController;
class ThemedLabel;
class FreshValues;

enum class LabCaseEditorOutcome { saved, deleted };

// A write of the editor: none when it succeeded, else the error. `opened`:
// the case as the editor opened it, with the values a refused save showed
// since (none for a new case).
using LabCaseSaveAction =
    std::function<QCoro::Task<LabCaseWriteResult>(LabCase labCase, std::optional<LabCase> opened)>;
using LabCaseDeleteAction = std::function<QCoro::Task<LabCaseWriteResult>()>;

struct LabCaseEditorDeps {
  PatientRepository* patients = nullptr;
  // The signed-in member is a lab technician.
  bool labMember = false;
};

// The dialog in which a lab case is added, edited or deleted: the patient
// by search, the lab, the days sent and due back (not before the day sent),
// the status and notes. The write itself is the opening screen's; a failed
// write keeps everything entered, a case gone meanwhile closes the dialog.
// A lab technician editing a case keeps its patient and lab and cannot
// delete it.
class LabCaseEditorDialog : public QDialog {
  Q_OBJECT
 public:
  LabCaseEditorDialog(LabCaseEditorDeps deps, LabCaseSaveAction onSave, std::optional<LabCase> existing,
                      LabCaseDeleteAction onDelete, QWidget* parent = nullptr);
  ~LabCaseEditorDialog() override;

  std::optional<LabCaseEditorOutcome> outcome() const { return outcome_; }
  bool busy() const { return busy_; }
  bool labSeatEdit() const;

  // What a person does, as the controls do it.
  void save();
  void requestDelete();
  void cancel();
  void pickPatient(const Patient& patient);
  void clearPatient();
  void setSentDay(const DateTime& day);
  void setExpectedDay(const DateTime& day);

  std::optional<QString> chosenPatientId() const { return patientId_; }
  DateTime sentDay() const { return sent_; }
  DateTime expectedDay() const { return expected_; }
  AppTextField* labField() const { return labField_; }
  AppTextField* notesField() const { return notesField_; }
  AppTextField* searchField() const { return searchField_; }
  LabDateField* sentField() const { return sentField_; }
  LabDateField* expectedField() const { return expectedField_; }
  QComboBox* statusBox() const { return status_; }
  OrvaneButton* saveButton() const { return saveButton_; }
  OrvaneButton* deleteButton() const { return deleteButton_; }
  OrvaneButton* changeButton() const { return change_; }
  // The patients offered under the search field, in order.
  QList<Patient> offered() const { return results_; }
  QString noResultsText() const;
  QString chosenPatientText() const;

 protected:
  void reject() override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadPatient(QString id);
  QCoro::Task<> search(QString text);
  QCoro::Task<> runAction(std::function<QCoro::Task<LabCaseWriteResult>()> action, LabCaseEditorOutcome outcome);
  QCoro::Task<> askDelete();
  QCoro::Task<> pickDay(bool sent);
  void retranslate();
  void refresh();
  void rebuildResults();
  QString patientLine(const Patient& patient) const;
  bool fa() const;

  LabCaseEditorDeps deps_;
  LabCaseSaveAction onSave_;
  std::optional<LabCase> existing_;
  LabCaseDeleteAction onDelete_;
  std::optional<LabCaseEditorOutcome> outcome_;

  TextEditingController* labText_;
  TextEditingController* notesText_;
  TextEditingController* searchText_;
  std::optional<QString> patientId_;
  std::optional<Patient> patient_;
  bool patientLookedUp_ = false;
  QString patientName_;
  QList<Patient> results_;
  bool resultShown_ = false;
  int searchSeq_ = 0;
  DateTime sent_;
  DateTime expected_;
  QString status_value_;
  bool busy_ = false;
  bool closing_ = false;
  std::optional<QString> labError_;

  ThemedLabel* title_;
  OrvaneButton* deleteButton_ = nullptr;
  QWidget* searchBox_;
  AppTextField* searchField_;
  ThemedLabel* noResults_;
  QVBoxLayout* resultsColumn_;
  QWidget* chosenBox_;
  ThemedLabel* chosenName_;
  ThemedLabel* chosenLine_;
  OrvaneButton* change_ = nullptr;
  AppTextField* labField_;
  LabDateField* sentField_;
  LabDateField* expectedField_;
  ThemedLabel* statusLabel_;
  QComboBox* status_;
  AppTextField* notesField_;
  ThemedLabel* notice_;
  OrvaneButton* cancelButton_;
  OrvaneButton* saveButton_;
  FreshValues* fresh_ = nullptr;
};

// Opens the editor over the context's window and waits until it closes.
QCoro::Task<std::optional<LabCaseEditorOutcome>> showLabCaseEditor(QWidget* context, LabCaseEditorDeps deps,
                                                                   LabCaseSaveAction onSave,
                                                                   std::optional<LabCase> existing = std::nullopt,
                                                                   LabCaseDeleteAction onDelete = {});

// A failed lab case write as the user is told: a case gone as a notice,
// anything else as an error.
void reportLabCaseError(QWidget* context, const std::exception_ptr& error);
// "This lab case has been deleted."
QString labCaseGoneText(bool fa);

// The dialog open now, if any (tests drive it).
LabCaseEditorDialog* openLabCaseEditor();

}  // namespace qiv
