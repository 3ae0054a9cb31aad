#pragma once

#include "data/prescriptions/orphaned_rx_drafts.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"

namespace qiv {

// What a draft's card says: the patient (or "Unknown patient"), the day and
// who prepared it, and the medications (or "No medications yet").
struct OrphanedRxTexts {
  QString title;
  QString line1;
  QString line2;
  friend bool operator==(const OrphanedRxTexts&, const OrphanedRxTexts&) = default;
};
// Dates and medication names in the language asked for.
OrphanedRxTexts orphanedRxTexts(const OrphanedRxDraft& draft, bool fa);

// One unsigned draft left by a member whose access was turned off, as its card shows it.
struct OrphanedRxTile {
  OrphanedRxDraft draft;
  // The member signs: the card opens the draft and shows the delete button.
  bool actions = false;
  // The language the card speaks.
  bool fa = false;

  OrphanedRxTile() = default;
  OrphanedRxTile(OrphanedRxDraft draft, bool actions, bool fa) : draft(std::move(draft)), actions(actions), fa(fa) {}
  const OrphanedRxTexts& texts() const {
    return texts_.get([this] { return orphanedRxTexts(draft, fa); });
  }
  friend bool operator==(const OrphanedRxTile&, const OrphanedRxTile&) = default;

 private:
  CardTexts<OrphanedRxTexts> texts_;
};

// Paints the drafts as one column of cards: the receipt icon, the name on
// one line, the day and author on one line, the medications on at most two,
// each cut with "…", and the delete button when actions are offered. Every
// card is as tall as the others.
class OrphanedRxCardDelegate : public CardListDelegate {
  Q_OBJECT
 public:
  // Half the space between two cards, above and below each card.
  static constexpr int kHalfGap = 5;

  OrphanedRxCardDelegate(RecordListModel<OrphanedRxTile>* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  QRect cardIn(const QModelIndex& index, const QRect& cell) const override;
  // The delete button ("delete") when actions are offered.
  QList<CardButton> buttonsOf(const QModelIndex& index, const QRect& cell,
                              const QAbstractItemView* view) const override;
  bool opensOnTap(const QModelIndex& index) const override;

  // The card inside its cell, and its delete button.
  static QRect cardRect(const QRect& cell);
  static QRect deleteRect(const QRect& cell, Qt::LayoutDirection direction);
  // The name, line 1 and line 2 (its lines joined by "\n") as the card in `cell` shows them.
  QStringList shownTexts(const QModelIndex& index, const QRect& cell, const QWidget* view) const;

 private:
  struct Fonts {
    QFont title, small;
    int titleHeight = 0, smallHeight = 0;
    explicit Fonts(const OrvaneTheme& theme);
  };
  // The width of the texts beside the icon and before the button (room for it is kept either way).
  static int textWidth(const QRect& card);

  RecordListModel<OrphanedRxTile>* model_;
  ThemeFonts<Fonts> fonts_;
};

}  // namespace qiv
