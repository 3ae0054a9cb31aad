#pragma once

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/entities/patient.h"
#include "domain/ledger/payment_request_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class PatientContactPrefsRepository;

class CommsSender;
class CommunicationLogRepository;
class EmailReminderService;
class FamilyRepository;
class LedgerRepository;
class PatientRepository;
class PaymentRequestRepository;
class RequestLedgerWrites;
template <typename T>
class ValueWatch;

enum class PrOutcome {
  done,
  voided,
  reversed,
  reopenedOnly,
  legacyPaymentLocked,
  alreadyPaid,
  alreadyCancelled,
  notPaid,
  paidKeepsReceipt,
  hasLedgerPayment,
  changed,
  gone,
  inFlight,
  invalidAmount,
  futureDate,
  noPatientEmail,
  patientArchived,
  demoPatient,
  emailFailed,
  emailNoAnswer,
  notAllowed,
  failed,
};

// The answer of one operation on a payment request.
struct PrResult {
  PrOutcome outcome = PrOutcome::done;
  // The head of household a message went to for a minor.
  std::optional<Patient> head;
  // The failure of an operation that answers `failed`.
  std::exception_ptr error;
  // The request as read before the operation changed it.
  std::optional<PaymentRequest> request;
  // What a partial receipt leaves owed.
  Money remainder;

  bool success() const {
    return outcome == PrOutcome::done || outcome == PrOutcome::voided || outcome == PrOutcome::reversed ||
           outcome == PrOutcome::reopenedOnly;
  }
};

struct PaymentRequestsDeps {
  PaymentRequestRepository* requests = nullptr;
  LedgerRepository* ledger = nullptr;
  // The request's write and its ledger write in one unit.
  RequestLedgerWrites* together = nullptr;
  PatientRepository* patients = nullptr;
  EmailReminderService* email = nullptr;
  // Given only when the patients' channel is SMS.
  CommsSender* sender = nullptr;
  FamilyRepository* families = nullptr;
  CommunicationLogRepository* log = nullptr;
  // The patient's insurance claims; none while the clinic has no claim store.
  std::function<QCoro::Task<QList<InsuranceClaim>>(QString patientId)> claims;
  // Owner or manager (or the clinic's owner).
  std::function<bool()> isAdmin;
  // The member may contact patients.
  std::function<bool()> mayContact;
  // The clinic's default locale, read when a message is composed.
  std::function<QString()> defaultLocale;
  // The patients' message choices: a message goes in the patient's own language.
  PatientContactPrefsRepository* contactPrefs = nullptr;
  std::function<DateTime()> now;
  // How long a send is waited for before the answer counts as missing.
  std::chrono::milliseconds sendLimit = std::chrono::seconds(20);
};

// One patient's payment requests and their operations: create, mark received
// (matching a payment already on the ledger), undo received, cancel, reopen,
// delete, restore and send. Each operation re-reads what it acts on and
// answers with an outcome; none throws. Operations on one request never
// overlap (the second answers `inFlight`).
class PaymentRequestsCubit : public QObject {
  Q_OBJECT
 public:
  PaymentRequestsCubit(QString patientId, PaymentRequestsDeps deps, QObject* parent = nullptr);
  ~PaymentRequestsCubit() override;

  const PaymentRequestsState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }

  QCoro::Task<> load();
  void close();

  QCoro::Task<PrResult> create(std::optional<Money> amount, QString note);
  // `day`: the clinic day chosen (midnight).
  QCoro::Task<PrResult> markReceived(QString requestId, DateTime day, std::optional<Money> amount);
  QCoro::Task<PrResult> undoReceived(QString requestId, RequestPaymentStanding expected);
  QCoro::Task<PrResult> cancel(QString requestId);
  QCoro::Task<PrResult> reopen(QString requestId);
  QCoro::Task<PrResult> remove(QString requestId);
  QCoro::Task<PrResult> restore(PaymentRequest request);
  QCoro::Task<PrResult> emailRequest(QString requestId);
  QCoro::Task<PrResult> whileBusy(QString requestId, std::function<QCoro::Task<>()> job);
  QCoro::Task<RequestPrefill> newRequestPrefill();

  // The instant of a receipt on clinic day `day`: `now` on today, noon of the
  // day on the clinic's clock before it, none after it.
  static std::optional<DateTime> clinicReceivedAt(const DateTime& day, const DateTime& now);

 Q_SIGNALS:
  void stateChanged(const PaymentRequestsState& state);

 private:
  // What an operation works with once it has started. Its job holds a copy,
  // never the holder: the page closes and destroys the holder while an
  // operation may still wait, and the operation runs to its end.
  struct Ops {
    PaymentRequestsDeps deps;
    QString patientId;
    DateTime now() const;
    bool isAdmin() const { return deps.isAdmin && deps.isAdmin(); }
    QCoro::Task<QList<LedgerEntry>> readLedger() const;
    QCoro::Task<PrResult> takeBackAndReopen(PaymentRequest request, LedgerEntry payment, bool mayReverse) const;
    QCoro::Task<std::optional<struct CommsRecipient>> recipientOf(Patient patient) const;
    QCoro::Task<> logMessage(bool sms, QString subject, QString text, std::optional<Patient> head, bool fa,
                             bool sent) const;
  };
  Ops ops() const { return Ops{deps_, patientId_}; }

  QCoro::Task<PrResult> exclusive(QString requestId, std::function<QCoro::Task<PrResult>()> job);
  QCoro::Task<> refresh();
  void publish(PaymentRequestsState next);
  DateTime now() const;
  bool isAdmin() const { return deps_.isAdmin && deps_.isAdmin(); }

  QString patientId_;
  PaymentRequestsDeps deps_;
  PaymentRequestsState state_;
  std::unique_ptr<ValueWatch<QList<PaymentRequest>>> requestsWatch_;
  std::unique_ptr<ValueWatch<QList<LedgerEntry>>> ledgerWatch_;
  bool closed_ = false;
};

}  // namespace qiv
