#pragma once

#include "domain/entities/patient.h"
#include "presentation/features/claim/claim_builder_page.h"
#include "presentation/features/claim/claim_cubit.h"

#include "presentation/features/claim/claim_paid_dialog.h"
#include "presentation/shared/records/signatures_shown.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QStackedLayout;

namespace qiv {

class PatientTitle;

class ClaimCard;
class EmptyState;
class ErrorView;
class OrvaneButton;
class PatientRepository;
class ResponsiveGridLayout;
class ThemedLabel;

struct ClaimPageDeps {
  PatientRepository* patients = nullptr;
  // Whether the member may delete a claim: `locked` for one that is no draft.
  std::function<bool(bool locked)> mayDelete;
  // The claim builder (a new claim without one given), held open while `save`
  // stores its claim; the stored claim, none when left.
  // Absent while this build has no builder page: "New claim" and "Edit" say so.
  std::function<QCoro::Task<std::optional<InsuranceClaim>>(QWidget* context, QString patientId,
                                                           std::optional<InsuranceClaim> claim, ClaimSave save)>
      buildClaim;
  // Prints the claim for the patient in the language.
  std::function<QCoro::Task<>(InsuranceClaim claim, Patient patient, bool fa)> exportPdf;
  // The mark-paid dialog (the claims page's own by default); tests answer it.
  std::function<QCoro::Task<std::optional<ClaimPaidInput>>(QWidget* context, InsuranceClaim claim)> askPaid;
};

// One patient's insurance claims ("/patients/:id/claims"): a card per claim,
// newest first, and every action on a claim through the claim state holder,
// whose refusals become notices.
class ClaimPage : public QWidget {
  Q_OBJECT
 public:
  ClaimPage(ClaimCubit* cubit, ClaimPageDeps deps, QWidget* parent = nullptr);

  ClaimCubit* cubit() const { return cubit_; }
  QList<ClaimCard*> cards() const { return order_; }
  ClaimCard* cardOf(const QString& claimId) const { return cards_.value(claimId); }
  EmptyState* emptyState() const { return empty_; }
  OrvaneButton* newClaimButton() const { return add_; }
  QString titleText() const;

  // What the controls start; each shows its own notices.
  QCoro::Task<> newClaim();
  QCoro::Task<> runAction(QString claimId, QString code);
  // The status move chosen in the "Change status" dialog.
  // `shown`: the claim as its card showed it when the member chose the move;
  // none: as the card shows it now.
  QCoro::Task<> moveTo(QString claimId, QString chosen, std::optional<InsuranceClaim> shown = std::nullopt);

  static QString refusalText(const std::exception_ptr& error, bool fa);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Stores the builder's claim while the builder stays open; a failure other
  // than a value changed on another device (which the builder shows) is kept
  // in `failure`, told here once the builder has closed.
  ClaimSave storing(std::shared_ptr<std::exception_ptr> failure);
  void render(const ClaimState& state);
  bool fa() const;
  void voiceError(const std::exception_ptr& error);
  std::optional<ClaimCard*> findCard(const QString& id) const;
  QCoro::Task<> markPaid(ClaimCard* card);
  QCoro::Task<bool> confirmLeavePaid(InsuranceClaim claim, std::optional<LedgerEntry> payment,
                                     std::optional<QString> lead);
  QCoro::Task<std::optional<QString>> askStatus(QString current);
  QCoro::Task<std::optional<QString>> showDetails(ClaimCard* card);

  ClaimCubit* cubit_;
  ClaimPageDeps deps_;
  ThemedLabel* title_;
  PatientTitle* patientTitle_ = nullptr;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  QScrollArea* scroll_;
  QWidget* gridHost_;
  ResponsiveGridLayout* grid_;
  EmptyState* empty_;
  OrvaneButton* add_;
  QHash<QString, ClaimCard*> cards_;
  QList<ClaimCard*> order_;
  // The claims this page showed filed (past their draft).
  SignaturesShown filedShown_;
};

}  // namespace qiv
