#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/ledger_entry.h"
#include "domain/insurance/coverage_rule.h"
#include "domain/insurance/payer_catalog.h"
#include "presentation/features/claim/claim_pdf.h"
#include "presentation/features/insurance/contract_editor_sheet.h"
#include "uikit/feedback/fresh_values.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVariantAnimation;

namespace qiv {

class CardListView;
class RecordListView;
class ClaimRepository;
class ContractCardDelegate;
class Database;
class LiveTables;
class PdfExport;
struct ContractTile;
class EmptyState;
class ErrorView;
class OrvaneButton;
class PatientRepository;
class PayerContractRepository;
template <typename Record>
class RecordListModel;
class ThemedLabel;

// Basic contracts first, then the rest; each group by the payer's name in
// the language (Persian collation), then by id.
QList<PayerContract> sortContractsForDisplay(QList<PayerContract> contracts, bool fa);

// The payer picker's answer: a catalog insurer, or one the clinic names itself.
struct PickedPayer {
  std::optional<PayerInfo> payer;
  bool custom = false;
};
// The catalog insurers of a kind not yet under contract, in reader order.
QList<PayerInfo> payersToOffer(const QString& kind, const QSet<QString>& taken, bool fa);
// The insurer of a new contract: at once "another insurer" when every catalog
// insurer is taken, else a sheet of the ones left; none when dismissed.
QCoro::Task<std::optional<PickedPayer>> pickContractPayer(QWidget* context, QSet<QString> taken);
// A new contract for the picked insurer, not yet stored.
PayerContract newContractFor(const PickedPayer& picked, const DateTime& now);

struct InsuranceContractsDeps {
  PayerContractRepository* contracts = nullptr;
  ClaimRepository* claims = nullptr;
  PatientRepository* patients = nullptr;
  // Hands the statement over (saved and opened; the PDF export by default).
  std::function<QCoro::Task<>(InsuranceStatementPdf::Input)> exportStatement;
  // What the statement is saved and opened through: the app's, over its file
  // handover; none: one of the page's own.
  std::shared_ptr<PdfExport> exporter;
  // A day of the month wanted (the date pickers by default); none when cancelled.
  std::function<QCoro::Task<std::optional<DateTime>>(QWidget* context)> pickDay;
  // The payer picker and the editor (the sheets by default).
  std::function<QCoro::Task<std::optional<PickedPayer>>(QWidget*, QSet<QString>)> pickPayer;
  std::function<QCoro::Task<std::optional<PayerContract>>(QWidget*, PayerContract, bool, ContractSave)> edit;
  // Asks before a contract is removed (a dialog by default).
  std::function<QCoro::Task<bool>(QWidget*)> confirmDelete;
  std::function<QString()> clinicName;
  // A change of the contracts as stored (a pull, another window) reads them
  // again; none: they are read on opening and after this page's changes only.
  Database* db = nullptr;
};

// The clinic's insurance contracts ("/admin/insurance"): a painted card per
// contract, basic ones first, with its terms, an active switch and a menu
// (edit, monthly statement, delete); a tap on the card edits it. "Add
// contract" picks the insurer and opens the editor. Read when opened, after
// each of its own changes and when the contracts change in the store.
class InsuranceContractsPage : public QWidget {
  Q_OBJECT
 public:
  InsuranceContractsPage(InsuranceContractsDeps deps, QWidget* parent = nullptr);
  ~InsuranceContractsPage() override;

  QCoro::Task<> reload();
  QCoro::Task<> addContract();
  QCoro::Task<> editContract(PayerContract contract, std::optional<bool> customName = std::nullopt);
  QCoro::Task<> setActive(PayerContract contract, bool active);
  QCoro::Task<> deleteContract(PayerContract contract);
  QCoro::Task<> monthlyStatement(PayerContract contract);

  bool loading() const { return loading_; }
  const QList<PayerContract>& contracts() const { return contracts_; }
  const std::optional<QString>& statementFor() const { return statementFor_; }
  // Each card's texts in the order shown.
  QList<QStringList> cardTexts() const;
  QStringList shownIds() const;
  RecordListView* list() const;
  // A card, its menu button and its switch in the list's viewport (empty when not listed).
  QRect cardRect(const QString& contractId) const;
  QRect menuRect(const QString& contractId) const;
  QRect switchRect(const QString& contractId) const;
  // The card turns its spinner: its statement is being prepared.
  bool showsPreparing(const QString& contractId) const;
  // The name as its card paints it.
  QString shownName(const QString& contractId) const;
  EmptyState* emptyState() const { return empty_; }
  ErrorView* errorView() const { return error_; }
  OrvaneButton* addButton() const { return add_; }

  // The claims of a statement: those of the window, whatever their status, in the order given.
  static QList<InsuranceClaim> claimsInWindow(const QList<InsuranceClaim>& claims, const StatementWindow& window);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  // The menu under the card's button, at `at` on the screen.
  void showMenu(const PayerContract& contract, QPoint at);
  const PayerContract* contractOf(const QString& id) const;

  InsuranceContractsDeps deps_;
  LiveTables* live_;
  int loads_ = 0;
  QList<PayerContract> contracts_;
  bool loading_ = true;
  bool failed_ = false;
  std::optional<QString> statementFor_;
  ThemedLabel* title_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  QScrollArea* scroll_;
  EmptyState* empty_;
  OrvaneButton* add_;
  QWidget* listPane_;
  RecordListModel<ContractTile>* tiles_;
  CardListView* cards_;
  ContractCardDelegate* delegate_;
  // Turns the spinner of the card whose statement is prepared.
  QVariantAnimation* turn_;
};

}  // namespace qiv
