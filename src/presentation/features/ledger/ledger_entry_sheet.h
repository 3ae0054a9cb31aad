#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/ledger_entry.h"
#include "domain/ledger/ledger_balance.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;

namespace qiv {

class OrvaneButton;

// What the entry sheet asks its page to do.
enum class LedgerSheetAction { receipt, correct };

// One ledger entry in full: its kind (and "Reversed"), the amount, date,
// provider, author and description, why it cannot be corrected here when it
// cannot, and the receipt and correction buttons that apply.
class LedgerEntrySheet : public QWidget {
  Q_OBJECT
 public:
  struct Input {
    LedgerEntry entry;
    LedgerCorrection correction;
    std::optional<DateTime> reversedOn;
    std::optional<QString> providerLabel;
    std::optional<QString> reference;
    bool canPrint = false;
    // The author's name when known.
    std::optional<QString> recordedBy;
  };

  LedgerEntrySheet(const Input& input, bool fa, QWidget* parent = nullptr);

  QString kindText() const;
  QString amountText() const;
  // (label, value) rows in order.
  QList<std::pair<QString, QString>> detailRows() const { return rows_; }
  // The reason the entry cannot be corrected; empty when it can.
  QString blockedText() const;
  OrvaneButton* receiptButton() const { return receipt_; }
  OrvaneButton* correctButton() const { return correct_; }
  bool showsReversedChip() const { return reversedChip_ != nullptr; }

 Q_SIGNALS:
  void answered(std::optional<LedgerSheetAction> action);

 private:
  QLabel* kind_;
  QLabel* amount_;
  QLabel* blocked_ = nullptr;
  QWidget* reversedChip_ = nullptr;
  QList<std::pair<QString, QString>> rows_;
  OrvaneButton* receipt_ = nullptr;
  OrvaneButton* correct_ = nullptr;
};

// Shows the sheet over the page's window as a modal bottom sheet at most 680
// wide; completes with its answer, none when closed without one. Replaceable
// in tests.
using LedgerSheetOpener =
    std::function<QCoro::Task<std::optional<LedgerSheetAction>>(QWidget* parent, LedgerEntrySheet::Input input)>;
QCoro::Task<std::optional<LedgerSheetAction>> showLedgerEntrySheet(QWidget* parent, LedgerEntrySheet::Input input);

}  // namespace qiv
