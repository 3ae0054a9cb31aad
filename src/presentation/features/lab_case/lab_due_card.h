#pragma once

#include "core/utils/date_time.h"
#include "data/analytics/operations_rows.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_colors.h"

#include <optional>

namespace qiv {

struct LabDueTile;

// What a card says: the patient (or "Unknown patient"), the line under the
// name (due day, lab, author), "N days overdue" or "Due today" (empty when
// neither), and the colours of its badge and label.
struct LabDueTexts {
  QString title;
  QString line;
  QString label;
  QColor OrvaneColors::*tone = &OrvaneColors::brand;
  QColor OrvaneColors::*tint = &OrvaneColors::brandTint;
};
LabDueTexts labDueTexts(const LabDueTile& tile, bool fa);
// How many times cards' texts have been worked out in this process (the
// tests read it: painting the cards again works out none).
int labDueTextsWorkedOut();

// One case due back soon or late, as its card shows it.
struct LabDueTile {
  LabCaseDue due;
  std::optional<QString> author;  // none for a lab member or an unknown author
  DateTime now;
  bool opensPatient = false;
  // The language the card speaks.
  bool fa = false;

  // Worked out when first asked and kept while the tile stays as it is: a
  // list of thousands is painted, sized and read aloud over and over.
  const LabDueTexts& texts() const {
    return texts_.get([this] { return labDueTexts(*this, fa); });
  }
  friend bool operator==(const LabDueTile&, const LabDueTile&) = default;

 private:
  CardTexts<LabDueTexts> texts_;
};

// "1 day overdue", "3 days overdue", "Due today", or nothing.
QString labDueLabel(bool fa, int daysLate);

// Paints the cards of the lab cases due in columns of at least 360 px (four
// at most): the flask badge in the case's tone, the name and the line under
// it each on one line cut with "…", the label as a chip, and the button that
// marks the case received. Every card is as tall as the others.
class LabDueCardDelegate : public CardListDelegate {
  Q_OBJECT
 public:
  static constexpr int kMinColumn = 360;
  static constexpr int kMaxColumns = 4;
  // Half the space between two cards, around each card.
  static constexpr int kHalfGap = 7;

  LabDueCardDelegate(RecordListModel<LabDueTile>* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  QRect cardIn(const QModelIndex& index, const QRect& cell) const override;
  // The received button ("received").
  QList<CardButton> buttonsOf(const QModelIndex& index, const QRect& cell,
                              const QAbstractItemView* view) const override;
  // Only the card of a patient the member may open.
  bool opensOnTap(const QModelIndex& index) const override;

  static int layoutWidth(const QAbstractItemView* view);
  static int columnsFor(int width);
  // The card inside its cell, and its received button.
  static QRect cardRect(const QRect& cell);
  static QRect receivedRect(const QRect& cell, Qt::LayoutDirection direction);
  // The name and the line as the card in `cell` shows them.
  QStringList shownTexts(const QModelIndex& index, const QRect& cell, const QWidget* view) const;

 private:
  struct Fonts {
    QFont title, small, chip;
    int titleHeight = 0, smallHeight = 0, chipHeight = 0;
    explicit Fonts(const OrvaneTheme& theme);
  };
  // The width of the name and line beside the badge and before the button.
  static int textWidth(const QRect& card);

  RecordListModel<LabDueTile>* model_;
  ThemeFonts<Fonts> fonts_;
};

}  // namespace qiv
