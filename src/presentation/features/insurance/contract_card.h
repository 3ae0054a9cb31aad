#pragma once

#include "domain/entities/ledger_entry.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"

namespace qiv {

// The names of a contract's terms, on its card and in its editor.
QString contractShareLabel(bool fa);
QString contractCeilingLabel(bool fa);
QString contractReferralLabel(bool fa);

// What a contract's card says: the insurer's name, its kind, the patient
// share, the default ceiling and "Referral letter required" (each empty when
// the contract has none), and "Active" or "Inactive".
struct ContractTexts {
  QString name;
  QString kind;
  QString share;
  QString ceiling;
  QString referral;
  QString state;
  // The texts in the card's order, the empty ones left out.
  QStringList shown() const;
};
ContractTexts contractTexts(const PayerContract& contract, bool fa);

// One contract as its card shows it.
struct ContractTile {
  PayerContract contract;
  // Its monthly statement is being prepared: the card turns a spinner.
  bool preparing = false;
  // The language the card speaks.
  bool fa = false;

  ContractTile() = default;
  ContractTile(PayerContract contract, bool preparing, bool fa)
      : contract(std::move(contract)), preparing(preparing), fa(fa) {}
  const ContractTexts& texts() const {
    return texts_.get([this] { return contractTexts(contract, fa); });
  }
  friend bool operator==(const ContractTile&, const ContractTile&) = default;

 private:
  CardTexts<ContractTexts> texts_;
};

// Paints the contracts' cards in columns of at least 360 px (four at most):
// the name on one line cut with "…" (in a muted ink when inactive), the kind
// as a chip, the spinner while its statement is prepared, the menu button,
// the terms on a line each, and "Active" or "Inactive" with its switch (a
// check box, as the kit has no switch). Every card is as tall as the others.
class ContractCardDelegate : public CardListDelegate {
  Q_OBJECT
 public:
  static constexpr int kMinColumn = 360;
  static constexpr int kMaxColumns = 4;
  // Half the space between two cards, around each card.
  static constexpr int kHalfGap = 7;

  ContractCardDelegate(RecordListModel<ContractTile>* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  QRect cardIn(const QModelIndex& index, const QRect& cell) const override;
  // The menu button ("menu"), then the switch ("switch").
  QList<CardButton> buttonsOf(const QModelIndex& index, const QRect& cell,
                              const QAbstractItemView* view) const override;

  // The card inside its cell, its menu button, its switch and its spinner.
  static QRect cardRect(const QRect& cell);
  static QRect menuRect(const QRect& cell, Qt::LayoutDirection direction);
  QRect switchRect(const QRect& cell, Qt::LayoutDirection direction, const QWidget* view) const;
  QRect spinnerRect(const QRect& cell, Qt::LayoutDirection direction) const;
  // The name as the card in `cell` shows it.
  QString shownName(const QModelIndex& index, const QRect& cell, const QWidget* view) const;
  // Where the spinner stands in its turn, in degrees.
  void setTurn(double degrees) { turn_ = degrees; }

 private:
  struct Fonts {
    QFont title, small, chip;
    int titleHeight = 0, smallHeight = 0, chipHeight = 0;
    explicit Fonts(const OrvaneTheme& theme);
  };
  int headerHeight(const Fonts& f) const;
  static QSize indicatorSize(const QWidget* view);
  // The switch's box, without the room around it that takes taps too.
  QRect switchBox(const QRect& cell, Qt::LayoutDirection direction, const QWidget* view) const;

  RecordListModel<ContractTile>* model_;
  double turn_ = 0;
  ThemeFonts<Fonts> fonts_;
};

}  // namespace qiv
