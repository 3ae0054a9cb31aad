#pragma once

#include "domain/entities/ledger_entry.h"
#include "domain/insurance/insurance_estimator.h"
#include "domain/insurance/payer_estimate.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

class QVBoxLayout;
class QHBoxLayout;

namespace qiv {

struct AppTextFieldOptions;
class StatusChip;
class ThemedLabel;

// The calendar policy years are counted in: always the Jalali one.
PolicyCalendar clinicPolicyCalendar();
QString payerKindLabel(bool fa, const QString& kind);
// An amount field's currency, in the reader's words (ClinicConfig::amountAffixes).
void insuranceAmountDecoration(AppTextFieldOptions& options, bool fa);
// An optional amount field: (invalid, value); blank is (false, none).
std::pair<bool, std::optional<double>> parseCeilingInput(const QString& text);
// Basic first, then the rest, each by payer name (Persian collation), then id.
QList<PatientCoverage> sortCoveragesForDisplay(QList<PatientCoverage> coverages, bool fa);
// The custom payer's contract bearing the typed name (folded), an active one first.
std::optional<PayerContract> customContractNamed(const QString& name, const QList<PayerContract>& contracts);
// A pill telling the payer's kind, and one telling whether the clinic has a contract with it.
StatusChip* payerKindChip(const QString& kind, bool fa, QWidget* parent = nullptr);
StatusChip* contractBadge(bool contracted, bool fa, QWidget* parent = nullptr);

// The insurer's and the patient's share of an estimate, on the sunken
// surface: title, the alone note, the two amounts, the ceiling left, the
// referral or ceiling warning, and the already-claimed note. No actions.
class InsuranceEstimateCard : public QWidget {
  Q_OBJECT
 public:
  explicit InsuranceEstimateCard(QWidget* parent = nullptr);
  void setEstimate(PayerEstimate estimate);
  const PayerEstimate& estimate() const { return estimate_; }
  // The texts shown, top to bottom.
  QStringList shownTexts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  PayerEstimate estimate_;
  QVBoxLayout* column_;
  ThemedLabel* title_;
  ThemedLabel* alone_;
  QWidget* amounts_;
  ThemedLabel* insurerLabel_;
  ThemedLabel* insurerAmount_;
  ThemedLabel* patientLabel_;
  ThemedLabel* patientAmount_;
  ThemedLabel* ceiling_;
  ThemedLabel* warning_;
  ThemedLabel* claimed_;
};

}  // namespace qiv
