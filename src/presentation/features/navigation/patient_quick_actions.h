#pragma once

#include "core/utils/money.h"
#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class AppointmentRepository;
class PatientRepository;
class Permissions;
class PaymentLedger;
class DeskRequestSettlement;

// One-step actions on a patient or a visit that several screens offer
// without opening the full editor: take a payment, confirm an appointment,
// mark a no-show. Each checks the member's right in the action itself,
// writes through the repositories, tells the outcome and answers whether
// something was written. (Booking is QuickActions::book of the router kit.)
class PatientQuickActions {
 public:
  struct Services {
    Permissions* permissions = nullptr;
    AppointmentRepository* appointments = nullptr;
    // Names the patient whose record a payment goes into; none names no one.
    PatientRepository* patients = nullptr;
    // None while no ledger is registered: payments are refused.
    std::function<PaymentLedger*()> ledger;
    // None: a payment is never recorded as a pending request's.
    std::function<DeskRequestSettlement*()> settlement;
    // Asks for the amount of the named patient's payment; none when cancelled. Replaced in tests.
    std::function<QCoro::Task<std::optional<Money>>(QWidget* context, std::optional<Money> suggested,
                                                    Money awaitingInsurance, QString patientName)>
        askAmount;
    // Prints the receipt of a recorded payment in the interface language (the
    // ledger gives it with its receipt document); none: "Print receipt" says
    // receipts are not available on this device yet.
    std::function<QCoro::Task<>(QWidget* context, LedgerEntry payment)> printReceipt;
    // Whether a change saved now stays on this device for a while; none: it goes up.
    std::function<bool()> keepsChangesHere;
  };

  explicit PatientQuickActions(Services services);

  QCoro::Task<bool> takePayment(QWidget* context, QString patientId);
  QCoro::Task<bool> confirmAppointment(QWidget* context, QString appointmentId);
  QCoro::Task<bool> markNoShow(QWidget* context, QString appointmentId);

  // The payment dialog (title naming the patient, the amount in the app's
  // money field, the awaiting-insurance line, Cancel and Save).
  static QCoro::Task<std::optional<Money>> askAmountDialog(QWidget* context, std::optional<Money> suggested,
                                                           Money awaitingInsurance, QString patientName = {});
  // The amount suggested and the awaiting line from the totals.
  static std::optional<Money> suggestedAmount(Money balance, Money awaiting);
  static Money shownAwaiting(Money balance, Money awaiting);
  static QString receiptsNotAvailable(bool persian);

 private:
  QCoro::Task<bool> mayTakePayment(QString patientId);
  QCoro::Task<bool> setVisit(QWidget* context, QString appointmentId, bool noShow);
  void offerReceipt(QWidget* context, const LedgerEntry& payment);

  Services services_;
};

}  // namespace qiv
