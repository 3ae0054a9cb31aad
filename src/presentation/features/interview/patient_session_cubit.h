#pragma once

// The state holder of one patient-mode interview session: loads the
// interview and where the patient was, walks the base form page by page
// (each page written as an answers turn and its items), offers or starts the
// assistant once the interview's rows reached the server, and runs every
// engine call through the session's machine (PatientSessionMachine), whose
// effects it carries out: the calls, the waiting and poll timers, the page
// draft of owed answers and the switch to the form alone.

#include "domain/interview/base_form_session.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/patient_session_machine.h"
#include "domain/interview/urgency_reason.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

namespace qiv {

class InterviewRepository;
class InterviewEngine;
class PatientRepository;
class IntakeFormRepository;
class SyncTimers;
class SyncTimer;

// The session's screens also need who answers and how to greet the patient.
struct PatientSessionView {
  PatientSessionState session;
  InterviewKind kind = InterviewKind::newProblem;
  // The loaded interview's patient; empty until it is loaded.
  QString patientId;
  QString firstName;
  QString fullName;
  std::optional<bool> fa;
  Respondent respondent = Respondent::patient;
  RecordedVia recordedVia = RecordedVia::patient;
  std::optional<QString> companionRelation;
  std::map<QString, QString> texts;
  std::optional<qint64> rating;
  bool operator==(const PatientSessionView&) const = default;
  QString text(const QString& id) const;
  // The shown page is complete and fits.
  bool canContinue() const;
};

class PatientSessionCubit : public QObject {
  Q_OBJECT
 public:
  struct Deps {
    InterviewRepository* interviews = nullptr;
    PatientRepository* patients = nullptr;
    IntakeFormRepository* intakeForms = nullptr;
    // The interview catalog, read once.
    std::function<QCoro::Task<InterviewCatalog>()> catalog;
    // None when the clinic has no engine on this device.
    InterviewEngine* engine = nullptr;
    bool offerAssistant = false;
    bool showPatientReport = true;
    std::shared_ptr<SyncTimers> timers;
    std::function<DateTime()> now;
  };

  // The most either free text of the read-back holds.
  static constexpr qsizetype kClosingMax = 4500;

  PatientSessionCubit(QString interviewId, Deps deps, QObject* parent = nullptr);
  ~PatientSessionCubit() override;

  const PatientSessionView& state() const { return view_; }
  const PatientSessionMachine& machine() const { return machine_; }
  bool isOpen() const;

  QCoro::Task<> load();
  void setRespondent(Respondent respondent, std::optional<QString> relation = std::nullopt);
  QCoro::Task<> begin();
  void setAnswer(const InterviewAnswer& answer);
  QCoro::Task<> submit();
  void back();
  QCoro::Task<> acceptAssistant();
  QCoro::Task<> declineAssistant();
  void retryNow();
  QCoro::Task<CorrectionOutcome> correct(InterviewAnswer answer);
  // The patient's answer to one read-back line; a part not given keeps the
  // line's earlier one (a removal or a verdict given clears the other).
  void setReadback(int index, std::optional<bool> ok, std::optional<QString> correction = std::nullopt,
                   std::optional<bool> removed = std::nullopt);
  // Every line right, but those removed or carrying a typed correction.
  void confirmAllReadback();
  void setAddition(const QString& text);
  void setExtra(const QString& text);
  // Both free texts of the read-back fit their boxes.
  bool closingFits() const;
  // The patient is done with the read-back as it stands on screen; an
  // unanswered line or an over-long box only marks the screen.
  QCoro::Task<> finishReadback();
  // The patient ends the assistant's questions early: the read-back follows.
  QCoro::Task<> finishByPatient();
  // Staff end the interview now (the engine told when it runs it); no step
  // follows, the page leaves.
  QCoro::Task<> endByStaff();
  // Staff ask the assistant to close with one closing screen.
  QCoro::Task<> wrapUpByStaff();
  void doneWithReport();
  // The patient stops the interview: the engine is told when it runs it,
  // else it ends here, corrections that waited kept as correction turns.
  QCoro::Task<> stopByPatient();
  // The patient's rating on the thanks step.
  QCoro::Task<> rate(qint64 rating);
  QCoro::Task<> notMe();
  // The patient tells the clinic something went wrong; at most five reports
  // are kept (more answer true without one). False without an interview or
  // when it could not be written.
  QCoro::Task<bool> reportProblem(ProblemCategory category);
  void close();

 Q_SIGNALS:
  void stateChanged(const PatientSessionView& state);

 private:
  void publish();
  void show(PatientSessionState next);
  void apply(SessionEffects effects);
  QCoro::Task<> run(SessionCall call);
  QCoro::Task<EngineReply> perform(SessionCall call);
  QCoro::Task<EngineReply> afterCorrections(std::function<QCoro::Task<EngineReply>()> call);
  QCoro::Task<> showCurrent();
  QCoro::Task<> afterForm();
  QCoro::Task<> finishFormOnly();
  QCoro::Task<> startAssistant();
  QCoro::Task<> chooseFormAlone(bool offered);
  QCoro::Task<> withoutAssistant(QString code);
  QCoro::Task<> writeEvent(const QString& name, Json payload = Json::object());
  TurnRole role() const;
  std::vector<BaseTurn> baseAnswers(const std::vector<InterviewTurn>& turns) const;
  QCoro::Task<> keptCorrectionsAsTurns();
  // The engine's side of an ending: true when the engine took it (an
  // emergency reply handled as one), false to end on the device.
  QCoro::Task<bool> endOnEngine(std::function<QCoro::Task<EngineReply>()> call, InterviewEndReason reason);
  QCoro::Task<> endHere(InterviewEndReason reason, bool aiStarted);
  QCoro::Task<> runOwnerCall(std::function<QCoro::Task<EngineReply>()> call);
  // The answers given on the form page shown, not sent yet, kept as the
  // page's draft when the session closes (staff leave patient mode), so the
  // page shows them again when the interview is resumed.
  void keepFormPageDraft();
  // The tier the patient is told of: the interview's, except that a tier
  // the form's answers raised follows those answers as they stand, so a Yes
  // taken back no longer reads "see you today" to her (staff keep the tier
  // and are told it was taken back).
  UrgencyTier patientTier(UrgencyTier interviewTier) const;

  QString id_;
  Deps deps_;
  PatientSessionMachine machine_;
  PatientSessionView view_;
  std::optional<Interview> interview_;
  std::optional<InterviewCatalog> catalog_;
  std::optional<IntakeForm> intake_;
  std::unique_ptr<BaseFormSession> form_;
  // A form page's draft read at load, shown once on the page it was kept for.
  std::optional<AnswerMap> formDraft_;
  bool formDraftStored_ = false;
  std::optional<bool> withAssistant_;
  bool offer_ = false;
  bool choosing_ = false;
  bool closed_ = false;
  std::unique_ptr<SyncTimer> waitTimer_;
  std::unique_ptr<SyncTimer> callTimer_;
  // The owner's calls a pause may repeat, by number (start, read-back).
  std::map<quint64, std::function<QCoro::Task<EngineReply>()>> held_;
  quint64 nextHeld_ = 1;
};

// Makes the session of an interview with the clinic's stores, engine and
// settings; registered in the composition root.
struct PatientSessionCubits {
  std::function<std::unique_ptr<PatientSessionCubit>(QString interviewId)> build;
};

}  // namespace qiv
