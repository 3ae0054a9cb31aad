#pragma once

#include "domain/appointments/waitlist.h"
#include "uikit/theme/orvane_theme.h"

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>

namespace qiv {

template <typename Record>
class RecordListModel;

// What one request's card shows, worked out once per load.
struct WaitlistTile {
  AppointmentRequest request;
  // The member may change the schedule: the card has its menu.
  bool menu = false;
  QString title;
  QString subtitle;
  // Shown when the request cannot be reached.
  QString noContact;
  QString online;  // the "Online" chip, or empty
  QString status;  // the status chip, or empty
  QString menuTip;
  bool urgent = false;
  bool waiting = false;
  QStringList chips() const;
  // The menu's choices for the request, in order: "schedule", "edit", "cancel", "waiting", "delete".
  QStringList menuChoices() const;
  bool operator==(const WaitlistTile&) const = default;
};

WaitlistTile waitlistTile(const AppointmentRequest& request, const WaitlistMatch* match, bool menu, bool fa);
// A choice's label in the card's menu ("Open" for "edit" while booking is refused).
QString waitlistMenuLabel(const QString& choice, bool fa);

// Paints the waitlist's requests as a grid of cards, 440 px wide at least and
// at most four a row, 14 px apart: a disc (a flag for an urgent request), the
// title (two lines at most), the subtitle (three), "No contact details", the
// chips, and the menu's button at the top end. The cards of one row are as
// tall as its tallest. Mirrored in a right-to-left interface.
class WaitlistCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kMinColumn = 440;
  static constexpr int kMaxColumns = 4;
  // Half the space between two cards, around each card.
  static constexpr int kHalfGap = 7;

  WaitlistCardDelegate(RecordListModel<WaitlistTile>* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Room under the last row of cards (the floating button's).
  void setBottomSpace(int space) { bottomSpace_ = space; }
  int bottomSpace() const { return bottomSpace_; }
  // The width the view lays its cells out in, and the columns it holds.
  static int layoutWidth(const QAbstractItemView* view);
  static int columnsFor(int width);
  // The card inside its cell, and its menu's button.
  static QRect cardRect(const QRect& cell);
  static QRect menuRect(const QRect& cell, Qt::LayoutDirection direction);

 private:
  struct Fonts {
    QFont title, small, chip;
    int titleHeight = 0, smallHeight = 0, chipHeight = 0;
    QString key;
  };
  // The theme's fonts, read again only when the theme changes: laying out
  // the grid asks every card its size.
  const Fonts& fontsOf(const QWidget* view) const;
  int cardHeight(int row, int width, const Fonts& fonts) const;
  mutable std::shared_ptr<const OrvaneTheme> fontsTheme_;
  mutable Fonts fonts_;

  RecordListModel<WaitlistTile>* model_;
  int bottomSpace_ = 16;
  // Measuring wrapped texts is the dear part of laying out thousands of
  // cards: each card's height is kept until its texts, the width or the
  // fonts change.
  struct Kept {
    QString title, subtitle, fontKey;
    bool noContact = false, chips = false, menu = false;
    int width = 0;
    int height = 0;
  };
  mutable QHash<QString, Kept> kept_;
};

}  // namespace qiv
