#pragma once

// The flow board's screen elements: the visits of a chair as painted cards
// in a list, the head of a chair column, and the strip that names the day
// shown. None of them reads data or keeps state of the day: the page hands
// them everything and receives their taps.

#include "domain/entities/appointment.h"
#include "presentation/features/board/front_desk_seams.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_accessibility.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

namespace qiv {

class IconButton;
class OrvaneButton;
class ThemedLabel;

// The patient's answer to the reminder as the board words it.
QString boardAnswerLabel(bool fa, const std::optional<QString>& status);
AppIconKind boardAnswerIcon(const std::optional<QString>& status);

// What the page knows of one visit when it draws the board.
struct BoardCardInputs {
  Appointment appointment;
  std::optional<AppointmentType> type;
  DateTime now;
  bool live = false;  // the board shows today
  QList<PatientTag> tags;
  bool tappable = false;
  bool hasMenu = false;
  QString tapHint;
  // The visit's interview badge, wrap-up chip and the patient's follow-up
  // chip, in that order, as their features gave them.
  QList<FrontDeskChip> chips;
};

// What one card shows, in the interface's language: a row of the chair's
// list. Two items that are equal draw the same card, so a new list of the day
// repaints only the visits whose card changed (a wait only by the minute).
struct BoardCardItem {
  Appointment appointment;
  QString time;
  QString extras;  // the recurring mark and the visit type
  QString name;
  QString status;  // the stored visit status, normalized
  QString statusLabel;
  // The patient's answer (its effective code) while the patient has not
  // arrived and the visit is not over; none otherwise.
  std::optional<QString> answer;
  QString answerLabel;
  QString wait;  // "12 min"; empty when no wait is shown
  QList<PatientTag> tags;
  QList<FrontDeskChip> chips;
  bool tappable = false;
  bool hasMenu = false;
  QString tapHint;
  QString menuTip;
  // Read after the name: time, type, status, answer, wait and tags.
  QString spoken;

  // Only a patient who can't come is shown as a chip; other answers are a quiet line.
  bool answerIsChip() const { return answer && *answer == u"declined"; }
  friend bool operator==(const BoardCardItem&, const BoardCardItem&) = default;
};

BoardCardItem boardCardItem(const BoardCardInputs& inputs, const QLocale& locale);

// A chair's cards, keyed by appointment id: a screen reader reads each as
// the patient's name with the card's facts, and the tap hint as what a press does.
class BoardCardModel : public RecordListModel<BoardCardItem> {
 public:
  explicit BoardCardModel(QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// Paints a card: the standard card on the surface colour with a stripe in the
// status colour down its start edge; the start time with the recurring mark
// and the visit type; the patient's name cut with an ellipsis; the tags; and a
// wrapping row of the status chip, the other features' chips, the answer and
// the wait. The "more" button sits at the top end corner when the card has a
// menu. Mirrored in a right-to-left interface; colours and fonts come from
// the view's theme at every paint.
class BoardCardDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kGap = 8;  // between two cards
  static constexpr int kMenuSize = 48;
  // The bytes of card pictures a list keeps: about two screens of a chair's
  // cards on a high-density display.
  static constexpr qsizetype kPictureBudget = 12 << 20;

  // Where a press on a card lands.
  struct Hit {
    enum Kind { none, body, menu, chip } kind = none;
    int chipIndex = -1;  // the item's chip, for `chip`
  };

  BoardCardDelegate(BoardCardModel* model, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // `rect` is the row's box in the view's viewport, `point` in the same.
  Hit hitAt(const QWidget* view, const QRect& rect, const BoardCardItem& item, const QPoint& point) const;
  QRect menuRect(const QWidget* view, const QRect& rect, const BoardCardItem& item) const;
  // A point of the card's body clear of every chip and of the menu button.
  QPoint bodyPoint(const QWidget* view, const QRect& rect, const BoardCardItem& item) const;
  // The card in its row, and the buttons it paints in reading order: the
  // "more" button ("menu") at the top, then each chip that opens something
  // ("chip" and its index among the item's chips).
  QRect cardBox(const QWidget* view, const QRect& rect, const BoardCardItem& item) const;
  QList<CardButton> buttonsOf(const QWidget* view, const QRect& rect, const BoardCardItem& item) const;

 private:
  // A card painted once is kept as a picture until what it shows, its size,
  // its state, its colours or the theme change: a new list of the day
  // repaints a column by copying the cards that stayed as they were.
  struct Painted {
    BoardCardItem item;
    QSize size;
    qreal ratio = 1;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    const void* theme = nullptr;
    QFont font;
    QColor status, answer;
    int state = 0;
    QPixmap picture;
    bool sameAs(const Painted& other) const;
  };
  void drawCard(QPainter* p, const QStyleOptionViewItem& option, const BoardCardItem& item, bool overMenu) const;

  // A card's height as last measured: the view asks for it whenever it
  // places or paints a row, and measuring lays out the whole card.
  struct Measured {
    BoardCardItem item;
    int width = 0;
    int fonts = 0;  // the generation of the cards' fonts
    int height = 0;
  };

  BoardCardModel* model_;
  mutable QCache<QString, Painted> painted_;
  mutable QHash<QString, Measured> heights_;
};

// The list of one chair's cards. A press on a card's body, Enter or Space
// runs its tap; the "more" button, a right click, the menu key or Shift+F10
// open its status sheet; a press on a chip that opens something opens it.
// Selection, the current card and the scroll position follow their visits
// across every new list. A screen reader meets each card as an item that its
// press taps, and its "more" button and the chips that open something as
// buttons.
class BoardCardList : public RecordListView, public AccessibleCards {
  Q_OBJECT
 public:
  explicit BoardCardList(QWidget* parent = nullptr);
  BoardCardModel* cards() const { return model_; }
  // Laid out whole at the height of its cards, with no scroll bar of its own
  // (the narrow board's single list scrolls them all).
  void setFitsContents(bool fits);
  bool fitsContents() const { return fits_; }
  // Scrolls the card into sight and gives its box in the viewport; empty
  // when the id is not listed.
  QRect cardRect(const QString& id);
  // Where a user presses the card's body or its "more" button, in the
  // viewport; none when the card is not listed or has no menu.
  std::optional<QPoint> tapPoint(const QString& id);
  std::optional<QPoint> menuPoint(const QString& id);
  // The point under the pointer in the viewport, for the hovered menu button.
  std::optional<QPoint> hoverPoint() const { return hover_; }

  QStringList accessibleCardIds() const override { return model_->ids(); }
  QRect accessibleCardRect(const QString& id) const override;
  QList<CardButton> accessibleButtons(const QString& id) const override;
  // Once the press is over, as a tap's: what it opens may change the list.
  void pressFromOutside(const QString& id, const QString& button) override;

 Q_SIGNALS:
  void tapped(const QString& id);
  void menuRequested(const QString& id);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void updateGeometries() override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  QRect rowRect(const QModelIndex& index) const;
  BoardCardDelegate::Hit hitAt(const QPoint& point, QModelIndex* index = nullptr) const;
  void requestMenu(const QModelIndex& index);

  BoardCardModel* model_;
  BoardCardDelegate* delegate_;
  bool fits_ = false;
  std::optional<QPoint> hover_;
  QPersistentModelIndex pressed_;
  // A mouse event is being handled: an activation it brings is the press's.
  bool inMouse_ = false;
};

// The head of a chair column: the chair's name and its number of visits.
class BoardChairHeader : public QWidget {
 public:
  explicit BoardChairHeader(QWidget* parent = nullptr);
  void set(const QString& chair, int count);
  QString nameText() const;
  QString countText() const;

 private:
  ThemedLabel* name_;
  ThemedLabel* count_;
};

// The day shown, with the previous and next day and a way back to today.
class BoardDayBar : public QWidget {
  Q_OBJECT
 public:
  BoardDayBar(std::function<void(int days)> onShift, std::function<void()> onToday, QWidget* parent = nullptr);
  void set(const DateTime& day, bool isToday);
  QString dateText() const;
  IconButton* previousButton() const { return previous_; }
  IconButton* nextButton() const { return next_; }
  OrvaneButton* todayButton() const { return today_; }

 private:
  ThemedLabel* date_;
  IconButton* previous_;
  IconButton* next_;
  OrvaneButton* today_;
};

}  // namespace qiv
