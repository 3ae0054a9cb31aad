#pragma once

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qiv {

class LabDateField;
class OrvaneButton;
class ThemedLabel;

// What is typed in by hand on the ledger, and how it is stored.
enum class LedgerEntryChoice { charge, payment, refund, discount };

// The instant stored for an entry put on clinic day `day`: `now` itself on
// the clinic's today, else noon of that day on the clinic's wall clock.
DateTime clinicLedgerEntryDate(const DateTime& day, const DateTime& now);
// The day lies after the clinic's today.
bool isFutureClinicLedgerDay(const DateTime& day, const DateTime& now);

// Where the dialog reads the providers it offers and the patient's visits
// that choose the default one; either may be absent.
struct LedgerEntryDialogSources {
  std::function<QCoro::Task<QList<Provider>>()> activeProviders;
  std::function<QCoro::Task<QList<Appointment>>(QString patientId)> appointments;
  // The dialog's clock; the device's by default.
  std::function<DateTime()> now;
  // The signed-in member's own provider: a charge's when no visit names one.
  std::function<std::optional<QString>()> ownProvider;
  // The provider of the charge a payment of the patient settles.
  std::function<QCoro::Task<std::optional<QString>>(QString patientId)> paymentProvider;
};

// Adds a charge, payment, refund or discount by hand: what it does to the
// balance before it is saved, a warning when a discount or refund overshoots,
// every check at its field, and the entry ready to write. It writes nothing.
class LedgerEntryDialog : public QDialog {
  Q_OBJECT
 public:
  LedgerEntryDialog(QString patientId, Money balance, LedgerEntryDialogSources sources, QWidget* parent = nullptr);

  // The entry made by Save; none until then.
  const std::optional<LedgerEntry>& entry() const { return result_; }
  std::optional<LedgerEntryChoice> choice() const { return choice_; }

  void choose(LedgerEntryChoice choice);
  void setDay(const DateTime& day);
  DateTime day() const { return day_; }
  void save();

  OrvaneButton* chip(LedgerEntryChoice choice) const { return chips_[int(choice)]; }
  QLineEdit* amountField() const { return amount_; }
  QLineEdit* descriptionField() const { return description_; }
  LabDateField* dateField() const { return date_; }
  QComboBox* providerBox() const { return provider_; }
  OrvaneButton* saveButton() const { return save_; }
  // What the dialog shows now (empty when hidden).
  QString choiceError() const;
  QString amountError() const;
  QString descriptionError() const;
  QString dateError() const;
  QString hintText() const;
  QString balanceAfterText() const;
  QString warningText() const;
  // Resolves once the providers and the default one were read.
  bool providersLoaded() const { return providersLoaded_; }

  // Opens the dialog over the context; the entry, or none when cancelled.
  static QCoro::Task<std::optional<LedgerEntry>> ask(QWidget* context, QString patientId, Money balance,
                                                     LedgerEntryDialogSources sources);

 Q_SIGNALS:
  void providersRead();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  QCoro::Task<> loadProviders();
  QCoro::Task<> pickDate();
  std::optional<Money> typed() const;
  std::optional<Money> balanceAfter() const;
  void refresh();
  // Sets each field's check in the dialog's language; true when all pass.
  bool check();
  bool fa() const;
  DateTime now() const;

  QString patientId_;
  Money balance_;
  LedgerEntryDialogSources sources_;
  DateTime day_;
  std::optional<LedgerEntryChoice> choice_;
  std::optional<QString> providerId_;
  bool providerChosen_ = false;
  // What the provider is until one is chosen: a charge's (the visit's, else
  // the member's own) and a payment's (the settled charge's).
  std::optional<QString> workProvider_;
  std::optional<QString> paidProvider_;
  void proposeProvider();
  QList<Provider> providers_;
  bool providersLoaded_ = false;
  std::optional<QString> choiceError_, amountError_, descriptionError_, dateError_;
  bool saved_ = false;
  std::optional<LedgerEntry> result_;

  QList<OrvaneButton*> chips_;
  ThemedLabel* choiceErrorLabel_;
  ThemedLabel* hint_;
  QLineEdit* amount_;
  ThemedLabel* amountErrorLabel_;
  ThemedLabel* after_;
  ThemedLabel* warning_;
  QLineEdit* description_;
  ThemedLabel* descriptionErrorLabel_;
  LabDateField* date_;
  QLabel* providerLabel_;
  QComboBox* provider_;
  ThemedLabel* heading_ = nullptr;
  ThemedLabel* typeLabel_ = nullptr;
  ThemedLabel* amountLabel_ = nullptr;
  QLabel* currency_ = nullptr;
  ThemedLabel* descriptionLabel_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* save_ = nullptr;
};

}  // namespace qiv
