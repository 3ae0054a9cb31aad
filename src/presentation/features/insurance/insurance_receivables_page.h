#pragma once

#include "core/utils/statement_window.h"
#include "domain/insurance/insurance_receivables.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class ClaimRepository;
class Database;
class EmptyState;
class InsuranceReceivablesReads;
class LiveTables;
class PatientCoverageRepository;
class PatientRepository;
class ResponsiveGridLayout;
class ThemedLabel;

struct InsuranceReceivablesDeps {
  ClaimRepository* claims = nullptr;
  InsuranceReceivablesReads* reads = nullptr;
  PatientRepository* patients = nullptr;
  PatientCoverageRepository* coverages = nullptr;
  // A change of the claims, payments, patients or coverages as stored (a
  // pull, another window) reads the figures again; none: they stay as read.
  Database* db = nullptr;
  // Opens a location and completes when its page closes (the router's push by default).
  std::function<QCoro::Task<>(QWidget* context, QString location)> push;
  // The device's clock.
  std::function<DateTime()> now;
};

// What the insurers owe the clinic ("/reporting/insurance"): a card per
// insurer with its outstanding shares aged by the service day and what it
// paid this month, a card for claims whose insurer was typed by hand, and
// the two totals. Reads only, and again when what they stand on changes.
class InsuranceReceivablesPage : public QWidget {
  Q_OBJECT
 public:
  explicit InsuranceReceivablesPage(InsuranceReceivablesDeps deps, QWidget* parent = nullptr);
  ~InsuranceReceivablesPage() override;

  QCoro::Task<> load();
  QCoro::Task<> retry();
  // Opens the patient's claims, or their insurance page when they have none on file.
  QCoro::Task<> openUnfiled(QString claimId);

  // What is on screen, for tests: the summary, then each card's lines.
  QStringList summaryTexts() const;
  QList<QStringList> cardTexts() const;
  bool showsError() const;
  bool showsEmpty() const;
  const std::optional<QList<PayerReceivable>>& receivables() const { return receivables_; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QWidget* payerCard(const PayerReceivable& r);
  QWidget* unfiledCard();

  InsuranceReceivablesDeps deps_;
  LiveTables* live_;
  std::optional<QList<PayerReceivable>> receivables_;
  UnfiledReceivables unfiled_;
  QHash<QString, QString> patientNames_;
  QHash<QString, bool> insuranceOnFile_;
  std::optional<StatementWindow> window_;
  std::optional<QString> error_;
  bool started_ = false;
  int loads_ = 0;
  ThemedLabel* title_;
  QStackedLayout* stack_;
  QWidget* progress_;
  QWidget* errorHost_;
  QVBoxLayout* errorColumn_;
  QScrollArea* scroll_;
  QVBoxLayout* content_;
  EmptyState* empty_;
  QList<QWidget*> shown_;
  QStringList summary_;
  QList<QStringList> cards_;
};

}  // namespace qiv
