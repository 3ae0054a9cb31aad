#pragma once

#include "domain/entities/ledger_entry.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace qiv {

class AppCard;
class IconButton;
class StatusChip;
class ThemedLabel;

// One claim on the claims page: payer, day, lines and total, the shares, what
// the insurer paid, the referral number, lines taken back, the status and
// filing chips, the tracking number, and the action menu. A tap runs "edit"
// for a draft and "details" otherwise.
class ClaimCard : public QWidget {
  Q_OBJECT
 public:
  struct View {
    InsuranceClaim claim;
    std::optional<ClaimSubmission> submission;
    std::optional<LedgerEntry> payment;
    QList<ClaimProcedure> takenBack;
    bool mayDelete = false;
  };
  ClaimCard(std::function<void(const QString& id, const QString& action)> onAction, QWidget* parent = nullptr);

  void setView(View view);
  const View& view() const { return view_; }
  // The texts shown, top to bottom (chips included).
  QStringList lines() const;
  // The menu's action codes in order.
  QStringList actions() const;
  IconButton* menuButton() const { return menu_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void openMenu();

  std::function<void(const QString&, const QString&)> onAction_;
  View view_;
  AppCard* card_;
  ThemedLabel* title_;
  ThemedLabel* summary_;
  ThemedLabel* shares_;
  ThemedLabel* received_;
  ThemedLabel* referral_;
  ThemedLabel* takenBack_;
  QHBoxLayout* chips_;
  QList<StatusChip*> chipWidgets_;
  ThemedLabel* tracking_;
  IconButton* menu_;
};

// Texts of the claims page shared by its cards, sheet and dialogs.
QString claimPageMoney(bool fa, double amount);
QString claimReceivedLine(const std::optional<LedgerEntry>& payment, bool fa);
QString claimActionLabel(const QString& code, bool fa);

}  // namespace qiv
