#pragma once

#include "domain/entities/appointment.h"
#include "domain/entities/patient.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;

namespace qiv {

class AppTextField;
class AppointmentRequestRepository;
class GlassSheet;
class IconButton;
class OrvaneButton;
class PatientRepository;
class RecordListView;
template <typename Record>
class RecordListModel;

struct RequestEditorDeps {
  AppointmentRequestRepository* requests = nullptr;
  PatientRepository* patients = nullptr;
  // The current instant (the system's when absent).
  std::function<DateTime()> clock;
  // Asks for a calendar day (the booking date picker when absent).
  std::function<QCoro::Task<std::optional<DateTime>>(QWidget* context, DateTime initial)> pickDate;
};

// The sheet that adds a request to the waitlist or edits one: the patient
// found by a live search, the reason, the preferred time of day and day, the
// urgency and notes. Read-only, with the booking gate's sentence, for a member
// who may not book. It closes with "saved", with "gone" when another device
// deleted the request meanwhile, or with nothing.
class RequestEditor : public QWidget {
  Q_OBJECT
 public:
  RequestEditor(RequestEditorDeps deps, std::optional<AppointmentRequest> request,
                std::optional<QString> readOnlyMessage, GlassSheet* sheet, QWidget* parent = nullptr);

  AppTextField* searchField() const { return search_; }
  RecordListView* results() const { return results_; }
  QList<Patient> resultPatients() const;
  bool showsNoMatch() const;
  const std::optional<Patient>& chosenPatient() const { return patient_; }
  AppTextField* reasonField() const { return reason_; }
  AppTextField* notesField() const { return notes_; }
  QComboBox* windowBox() const { return window_; }
  OrvaneButton* dateButton() const { return dateButton_; }
  IconButton* clearDateButton() const { return clearDate_; }
  QCheckBox* urgentBox() const { return urgent_; }
  OrvaneButton* saveButton() const { return save_; }
  OrvaneButton* closeButton() const { return close_; }
  OrvaneButton* changeButton() const { return change_; }
  QWidget* onlineCard() const { return online_; }
  const std::optional<DateTime>& preferredDay() const { return day_; }
  bool readOnly() const { return readOnlyMessage_.has_value(); }

  QCoro::Task<> runSearch(QString text);
  void pick(const Patient& patient);
  QCoro::Task<> pickDate();
  QCoro::Task<> save();

 private:
  void refreshPatient();
  void refreshDate();
  QString detailText(const Patient& patient) const;
  bool fa() const;

  RequestEditorDeps deps_;
  std::optional<AppointmentRequest> request_;
  std::optional<QString> readOnlyMessage_;
  QPointer<GlassSheet> sheet_;
  std::optional<Patient> patient_;
  std::optional<DateTime> day_;
  quint64 searchSeq_ = 0;
  bool noMatch_ = false;
  bool saving_ = false;
  QWidget* chosen_ = nullptr;
  QLabel* chosenName_ = nullptr;
  QLabel* chosenDetail_ = nullptr;
  OrvaneButton* change_ = nullptr;
  AppTextField* search_ = nullptr;
  RecordListView* results_ = nullptr;
  RecordListModel<Patient>* resultModel_ = nullptr;
  QLabel* noMatchLabel_ = nullptr;
  QWidget* online_ = nullptr;
  AppTextField* reason_;
  QComboBox* window_;
  OrvaneButton* dateButton_;
  IconButton* clearDate_;
  QCheckBox* urgent_;
  AppTextField* notes_;
  OrvaneButton* save_ = nullptr;
  OrvaneButton* close_ = nullptr;
};

// Opens the editor in a glass sheet over the context; "saved", "gone" or none.
QCoro::Task<std::optional<QString>> showRequestEditor(QWidget* context, RequestEditorDeps deps,
                                                      std::optional<AppointmentRequest> request,
                                                      std::optional<QString> readOnlyMessage);

}  // namespace qiv
