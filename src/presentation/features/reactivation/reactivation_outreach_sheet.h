#pragma once

#include "domain/messaging/patient_channels.h"
#include "domain/messaging/patient_comms.h"
#include "domain/reminders/reactivation_outreach.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qiv {

class CommsSender;
class CommunicationLogRepository;
class FamilyRepository;
class OrvaneButton;
class PatientRepository;
class Spinner;

struct OutreachSheetDeps {
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
  CommsSender* sender = nullptr;
  CommunicationLogRepository* log = nullptr;
  // The sync status says the device is offline, or its last error was a network one.
  std::function<bool()> deviceOffline;
  std::function<QString()> clinicName;
  // The clinic's default locale: the draft's language.
  std::function<QString()> clinicLocale;
  std::function<QString()> newId;
  std::function<DateTime()> now;
  PatientChannel channel = PatientComms::active();
};

// The win-back message to one candidate: the draft from their strongest
// reason, editable, sent on the clinic's active channel to the patient or a
// minor's head of household, every attempt logged.
class ReactivationOutreachSheet : public QDialog {
  Q_OBJECT
 public:
  // Opens over the context's window, in the context's language.
  ReactivationOutreachSheet(OutreachSheetDeps deps, ReactivationCandidate candidate, QWidget* context = nullptr);

  const OutreachDraft& draft() const { return draft_; }
  bool persian() const { return persian_; }
  bool sending() const { return sending_; }
  bool canSend() const;
  QLineEdit* subjectField() const { return subject_; }
  QPlainTextEdit* messageField() const { return message_; }
  OrvaneButton* sendButton() const { return send_; }
  QString recipientLineText() const;
  QString noteText() const;

  QCoro::Task<> send();

 protected:
  // Its texts follow the language it is shown in, also while it is open; the
  // draft keeps the clinic's language.
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<std::optional<CommsRecipient>> lookUpRecipient();
  QCoro::Task<> firstLookUp();
  void render();
  bool fa() const;

  OutreachSheetDeps deps_;
  ReactivationCandidate candidate_;
  bool persian_ = true;
  OutreachDraft draft_;
  bool lookedUp_ = false;
  std::optional<CommsRecipient> recipient_;
  std::exception_ptr lookupError_;
  bool sending_ = false;
  QLabel* title_;
  QLabel* recipientLine_;
  QLabel* subjectLabel_;
  QLineEdit* subject_;
  QLabel* messageLabel_;
  QPlainTextEdit* message_;
  QLabel* note_;
  OrvaneButton* send_ = nullptr;
  Spinner* spinner_ = nullptr;
};

// Opens the sheet over the context's window; completes when it closes.
QCoro::Task<> showReactivationOutreachSheet(QWidget* context, ReactivationCandidate candidate, OutreachSheetDeps deps);

}  // namespace qiv
