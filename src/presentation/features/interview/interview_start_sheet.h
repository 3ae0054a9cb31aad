#pragma once

// The staff start sheet of a patient's pre-visit interview: the start plan
// (blockers, the dentist's word on this interview, the form the patient
// gets, today's safety questions, the visit's earlier or open interview),
// the kind of visit and the patient's language, and the way on: hand this
// device over, send the link to the patient's phone, continue the open
// interview here, or end it now so its report is built from what was said.

#include "domain/interview/interview_start_rules.h"
#include "presentation/shared/visits/interview_start_sheets.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace qiv {

class AppLocalizations;
class LanguageToggle;
class OrvaneButton;
class PatientLinkException;
class SegmentedChoice;
class StartSheetFact;
struct PatientLink;

// What the sheet reaches; each is one call of the interview feature.
struct InterviewStartSheetServices {
  std::function<QCoro::Task<std::optional<InterviewStartPlan>>(std::optional<Appointment>, QString patientId)> prepare;
  std::function<QCoro::Task<Interview>(InterviewStartPlan, bool fa, InterviewKind, bool replace, InterviewChannel,
                                       RecordedVia)>
      start;
  std::function<QCoro::Task<>(QString patientId, bool fa)> rememberLanguage;
  // Whether the interview and its turns have all reached the server.
  std::function<QCoro::Task<bool>(QString interviewId)> flush;
  std::function<QCoro::Task<PatientLink>(QString interviewId)> issueLink;
  std::function<QCoro::Task<bool>(QString interviewId)> endNow;
  std::function<QCoro::Task<>(QString patientId, bool noAi)> setNoAi;
  std::function<bool()> mayWritePatient;
  std::function<bool()> maySetUp;  // may change the clinic's settings
  std::function<bool()> assistantAllowed;
  std::function<DateTime()> now;  // the sync clock
  // Patient mode of an interview, and the interview settings, over `opener`.
  std::function<void(QWidget* opener, QString interviewId)> openPatientMode;
  std::function<void(QWidget* opener)> openSettings;
};

// The sheet's body; it asks its sheet to close through `closeRequested`.
class InterviewStartSheet : public QWidget {
  Q_OBJECT
 public:
  InterviewStartSheet(InterviewStartPlan plan, InterviewStartSheetServices services, QWidget* opener,
                      QWidget* parent = nullptr);

  const InterviewStartPlan& plan() const { return plan_; }
  InterviewKind kind() const { return kind_; }
  bool fa() const { return fa_; }
  bool noAi() const { return noAi_; }
  bool staffFills() const { return staffFills_; }
  bool busy() const { return busy_; }
  // A part by its object name ("startSheet:start", "startSheet:link", ...);
  // null when the sheet has none.
  QWidget* part(const QString& name) const { return parts_.value(name); }
  SegmentedChoice* kindChoice() const { return kinds_; }
  // As tall as its wrapped lines need at its width, so the sheet fits it.
  QSize sizeHint() const override;
  LanguageToggle* languageToggle() const { return language_; }

  // The actions, each started by one control.
  QCoro::Task<> start(bool replace);
  QCoro::Task<> sendLink();
  QCoro::Task<> endOpen();
  void continueOpen();
  QCoro::Task<> setNoAi(bool value);

 Q_SIGNALS:
  void closeRequested();

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void build();
  void retranslate();
  void refresh();
  void setBusy(bool busy);
  QCoro::Task<> keepLanguage();
  QString baseLine(bool faUi) const;
  // The opener when it is still on screen.
  QWidget* shownOpener() const;
  void add(QWidget* part, const QString& name);

  InterviewStartPlan plan_;
  InterviewStartSheetServices s_;
  QPointer<QWidget> opener_;
  InterviewKind kind_;
  bool fa_;
  bool noAi_;
  bool staffFills_ = false;
  bool busy_ = false;
  const bool mayWritePatient_;

  QVBoxLayout* column_ = nullptr;
  QHash<QString, QWidget*> parts_;
  QLabel* title_ = nullptr;
  QLabel* name_ = nullptr;
  QList<QLabel*> blockerTexts_;
  StartSheetFact* mode_ = nullptr;
  QLabel* kindLabel_ = nullptr;
  SegmentedChoice* kinds_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  LanguageToggle* language_ = nullptr;
  QLabel* keptNote_ = nullptr;
  StartSheetFact* baseForm_ = nullptr;
  StartSheetFact* safety_ = nullptr;
  QCheckBox* staff_ = nullptr;
  QLabel* staffNote_ = nullptr;
  QCheckBox* assistant_ = nullptr;
  QLabel* assistantNote_ = nullptr;
  StartSheetFact* existing_ = nullptr;
  OrvaneButton* startButton_ = nullptr;
  OrvaneButton* linkButton_ = nullptr;
  OrvaneButton* continueButton_ = nullptr;
  OrvaneButton* endButton_ = nullptr;
  OrvaneButton* restartButton_ = nullptr;
  OrvaneButton* resendButton_ = nullptr;
  OrvaneButton* setUp_ = nullptr;
};

// The notice of a link that could not be made.
QString patientLinkErrorText(const AppLocalizations& t, const PatientLinkException& error);

// Reads the patient's start plan and opens the sheet over `context`'s window;
// completes when it closes. Nothing shows for a patient not in the store or
// when `context` went while the plan was read.
QCoro::Task<> showInterviewStartSheet(QWidget* context, QString patientId, std::optional<Appointment> appointment,
                                      InterviewStartSheetServices services);
// The link made for the patient: where it was sent, the address to copy.
QCoro::Task<> showPatientLinkDialog(QWidget* context, PatientLink link);
// The sheet and the link dialog open now, for tests; null when none.
InterviewStartSheet* openInterviewStartSheet();
QWidget* openPatientLinkDialog();

// The registered door: the sheet with the services the app wires.
class InterviewStartSheetDoor : public InterviewStartSheets {
 public:
  explicit InterviewStartSheetDoor(std::function<InterviewStartSheetServices()> services)
      : services_(std::move(services)) {}
  QCoro::Task<> show(QWidget* context, QString patientId, std::optional<Appointment> appointment) override;

 private:
  std::function<InterviewStartSheetServices()> services_;
};

}  // namespace qiv
