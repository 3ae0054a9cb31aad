#pragma once

#include "domain/entities/patient.h"
#include "domain/ledger/payment_receipt.h"
#include "presentation/features/ledger/ledger_bloc.h"
#include "presentation/features/ledger/ledger_entry_dialog.h"
#include "presentation/features/ledger/ledger_entry_sheet.h"
#include "presentation/features/ledger/ledger_entry_tile.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedLayout;
class QLabel;

namespace qiv {

class DirectedText;
class EmptyState;
class OrvaneButton;
class PatientRepository;
class PaymentRequestRepository;
class DeskRequestSettlement;
class PdfExport;
class RecordListView;
class ThemedLabel;
template <typename Record>
class RecordListModel;

struct LedgerPageDeps {
  LedgerRepository* ledger = nullptr;
  PatientRepository* patients = nullptr;
  // None: no entry is known to belong to a payment request.
  PaymentRequestRepository* requests = nullptr;
  // None: a payment is never recorded as a pending request's.
  DeskRequestSettlement* settlement = nullptr;
  // Every provider of the clinic, inactive ones too; none: no names.
  std::function<QCoro::Task<QList<Provider>>()> providers;
  // The patient's insurance claims; none while the clinic has no claim store.
  std::function<QCoro::Task<QList<InsuranceClaim>>(QString patientId)> claims;
  LedgerEntryDialogSources dialogSources;
  // The shell's quick payment (it records and tells the payment itself).
  std::function<QCoro::Task<bool>(QWidget* context, QString patientId)> takePayment;
  // Whether the member may open a surface ("patients.paymentRequests").
  std::function<bool(QStringView surfaceId)> canSee;
  // Owner or manager (or the clinic's owner).
  std::function<bool()> isAdmin;
  // Whether a change saved now stays on this device for a while; none: it goes up.
  std::function<bool()> keepsChangesHere;
  // The entry dialog and the entry sheet; the real ones unless replaced.
  std::function<QCoro::Task<std::optional<LedgerEntry>>(QWidget*, QString patientId, Money balance)> openDialog;
  LedgerSheetOpener openSheet;
  // Asks a yes-or-no question; the real dialog unless replaced.
  std::function<QCoro::Task<bool>(QWidget*, QString title, QString message, QString yes)> confirm;
  // Saves and opens the statement and the receipts: the app's, through its
  // file handover; none: one of the page's own.
  std::shared_ptr<PdfExport> exporter;
};

// "Billing & Ledger" of one patient: the balance, what insurers still owe and
// what the patient has to pay, every entry, and the page's work on them:
// adding entries, taking a payment, the statement, receipts, and voiding,
// reversing or restoring an entry, each told once.
class LedgerPage : public QWidget {
  Q_OBJECT
 public:
  // Hands the patient's statement over through `exporter` (the statement PDF by default).
  using PresentStatement =
      std::function<QCoro::Task<>(std::shared_ptr<PdfExport> exporter, Patient patient, QList<LedgerEntry> entries,
                                  bool fa, QString clinicName, QList<InsuranceClaim> claims)>;
  // Hands one payment receipt over through `exporter` (the receipt PDF by default).
  using PresentReceipt =
      std::function<QCoro::Task<>(std::shared_ptr<PdfExport> exporter, PaymentReceipt receipt, bool fa)>;
  static PresentStatement presentStatement;
  static PresentReceipt presentReceipt;

  LedgerPage(QString patientId, LedgerPageDeps deps, QWidget* parent = nullptr);
  ~LedgerPage() override;

  LedgerBloc& bloc() const { return *bloc_; }
  const QString& patientId() const { return patientId_; }
  QString titleText() const;
  QString captionText() const;
  bool showsProgress() const;
  QString errorText() const;
  bool showsPatientMissing() const;
  EmptyState* missingState() const { return missing_; }
  EmptyState* emptyState() const { return empty_; }
  // The header's figure lines ("label", "amount") in order; the amounts' colours.
  QList<std::pair<QString, QString>> figureLines() const;
  QColor balanceColor() const;
  OrvaneButton* addButton() const { return add_; }
  OrvaneButton* statementButton() const { return statement_; }
  OrvaneButton* requestsButton() const { return requests_; }
  OrvaneButton* claimsButton() const { return claimsButton_; }
  OrvaneButton* takePaymentButton() const { return fab_; }
  RecordListView* list() const { return list_; }
  RecordListModel<LedgerRowItem>* model() const { return model_; }
  int claimReads() const { return claimReads_; }

  // What the controls start.
  QCoro::Task<> addEntry();
  QCoro::Task<> exportStatement();
  QCoro::Task<> openEntry(QString entryId);
  QCoro::Task<> printReceipt(LedgerEntry entry, QString reference = {});
  QCoro::Task<> openClaims();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct RequestCodes {
    QHash<QString, QString> byEntry;
    QHash<QString, QString> byRequest;
    QStringList requestIds;
    std::optional<QString> referenceOf(const LedgerEntry& entry) const;
  };

  void render();
  void renderLoaded(const LedgerState& s);
  void onState(const LedgerState& state);
  void sayOutcome(const LedgerOutcome& outcome);
  void goBack();
  bool fa() const;
  bool patientLive() const;
  bool patientMissing() const;
  std::optional<Patient> patient() const;
  QCoro::Task<> loadClaims();
  QCoro::Task<> loadProviderNames();
  QCoro::Task<RequestCodes> requestCodes();
  QCoro::Task<> correct(LedgerEntry entry, LedgerCorrectionAction action);
  void noticeWithUndo(const QString& text, std::function<void()> undo);

  QString patientId_;
  LedgerPageDeps deps_;
  std::unique_ptr<LedgerBloc> bloc_;
  std::unique_ptr<ValueWatch<std::optional<Patient>>> patientWatch_;
  QHash<QString, QString> providerNames_;
  QList<InsuranceClaim> claims_;
  std::shared_ptr<const QList<LedgerEntry>> claimsReadFor_;
  int claimReads_ = 0;

  OrvaneButton* back_;
  ThemedLabel* name_;
  ThemedLabel* caption_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ThemedLabel* error_;
  EmptyState* missing_;
  QWidget* content_;
  QWidget* header_;
  ThemedLabel* balanceLabel_;
  ThemedLabel* balanceAmount_;
  QWidget* awaitingRow_;
  ThemedLabel* awaitingLabel_;
  ThemedLabel* awaitingAmount_;
  QWidget* dueRow_;
  ThemedLabel* dueLabel_;
  ThemedLabel* dueAmount_;
  OrvaneButton* add_;
  OrvaneButton* statement_;
  OrvaneButton* requests_;
  OrvaneButton* claimsButton_;
  EmptyState* empty_;
  RecordListView* list_;
  RecordListModel<LedgerRowItem>* model_;
  OrvaneButton* fab_;
};

// A question with Cancel and a filled answer button; true only on that button.
QCoro::Task<bool> askLedgerQuestion(QWidget* context, QString title, QString message, QString yes);
// The same question between two answers: `no` in Cancel's place.
QCoro::Task<bool> askLedgerChoice(QWidget* context, QString title, QString message, QString yes, QString no);
// "Payment recorded", and where the device keeps it until it is online,
// that it is kept here.
QString paymentRecordedText(bool fa, bool keptHere);

}  // namespace qiv
