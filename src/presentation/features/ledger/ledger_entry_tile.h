#pragma once

#include "domain/entities/ledger_entry.h"

#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace qiv {

template <typename Record>
class RecordListModel;

// One row of the ledger list: the entry and whether a reversing entry
// on the ledger names it.
struct LedgerRowItem {
  LedgerEntry entry;
  bool reversed = false;
  friend bool operator==(const LedgerRowItem&, const LedgerRowItem&) = default;
};

// What a ledger row shows, worked out once per row.
struct LedgerTileView {
  enum class Tone { raises, lowers, muted };
  QString title;
  QString subtitle;
  QString amount;  // the magnitude, with the clinic's currency
  Tone tone = Tone::lowers;
  bool raises = false;  // a plus badge (else a minus badge)
  bool struck = false;  // the amount struck through
};

// `staffBy`: the author line of a member id (none when unknown).
LedgerTileView ledgerTileView(const LedgerRowItem& row, bool fa,
                              const std::function<std::optional<QString>(const std::optional<QString>&)>& staffBy);

// Paints each ledger row as a card on the surface colour: a round badge with
// a plus (raises the balance) or a minus, the title in its own direction, the
// date / kind / reversed / author line, and the amount at the far end, in the
// alert colour when it raises the balance, muted and struck through when the
// entry was reversed.
class LedgerEntryDelegate : public QStyledItemDelegate {
 public:
  LedgerEntryDelegate(RecordListModel<LedgerRowItem>* model, QObject* parent);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static constexpr int kRowHeight = 76;
  static constexpr int kMaxWidth = 1080;

 private:
  RecordListModel<LedgerRowItem>* model_;
};

}  // namespace qiv
