#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <functional>

class QAbstractItemView;

namespace qiv {

// A pill on a patient row: the status, the demo mark, a tag.
struct PatientRowChip {
  QString text;
  QColor color;
  // Never gives way to the "+N" count: the details are cut short to leave it
  // room (the demo mark, which says that the row is no real patient).
  bool kept = false;
  bool operator==(const PatientRowChip&) const = default;
};

// Paints a patient row of a record list: the initials in a tinted circle,
// the name, and under it the details (file number, phone) followed by the
// row's chips, then a chevron. Every row is one height whatever it holds, so
// a roster of tens of thousands is laid out without asking rows their size:
// chips that do not fit the details line give way to a "+N" count, except
// the kept ones, for which the details give way.
class PatientRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using ChipsOf = std::function<QList<PatientRowChip>(int row)>;

  PatientRowDelegate(int avatarRadius, bool chevron, ChipsOf chips = {}, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where each chip of a row was drawn last (tests and accessibility), and how
  // many gave way.
  struct Shown {
    qsizetype chip = 0;  // its index in the row's chips
    QRect box;
  };
  struct Placed {
    QList<Shown> chips;
    int hidden = 0;
  };
  static Placed placeChips(const QList<PatientRowChip>& chips, const QFont& font, const QRect& line);
  // The width the details (file number, phone) may take on a line of that
  // width before `chips`: all of it but the room of the kept chips and of a
  // "+N" chip for the others.
  static int detailsRoom(int lineWidth, const QList<PatientRowChip>& chips, const QFont& chipFont);
  // The details line as a row paints it: the details, `detailsWidth` wide
  // or cut to their room (none when 0), then the chips that fit after them.
  struct DetailsLine {
    int detailsWidth = 0;
    Placed placed;
  };
  static DetailsLine layDetailsLine(int detailsWidth, const QList<PatientRowChip>& chips, const QFont& chipFont,
                                    const QRect& line);

 private:
  int radius_;
  bool chevron_;
  ChipsOf chips_;
};

// The entrance of a list's first rows, over the list's own row delegate:
// rows 0 to 11 fade in one after another, 40 ms apart, each sliding in from
// 5 % of its width on the end side; later rows are there at once. Plays on
// start() while motion is on; otherwise, and once played, every row paints
// as the inner delegate paints it.
class RowEntranceDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kAnimatedRows = 12;
  static constexpr int kStaggerMs = 40;
  static constexpr int kFadeMs = 300;
  static constexpr double kSlide = 0.05;

  // Takes the view's delegate as the inner one and stands in its place.
  explicit RowEntranceDelegate(QAbstractItemView* view);

  void start();
  bool running() const { return clock_.state() == QAbstractAnimation::Running; }
  QAbstractItemDelegate* inner() const { return inner_; }

  // How a row looks `elapsedMs` into the entrance: its opacity and the part
  // of its width it has still to travel.
  struct Look {
    double opacity = 1;
    double slide = 0;
  };
  static Look lookAt(int row, int elapsedMs);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  QPointer<QAbstractItemView> view_;
  QAbstractItemDelegate* inner_;
  QVariantAnimation clock_;
};

// Paints one chip as a pill: a 14 % fill and a 50 % border of its colour, the
// text in its colour, made to read at 4.5:1 on the fill over each of the
// opaque `grounds` the row may lie on.
void paintPatientChip(QPainter& p, const QRect& box, const PatientRowChip& chip, const QFont& font,
                      const QList<QColor>& grounds);
// The size of that pill for its text.
QSize patientChipSize(const QString& text, const QFont& font);

}  // namespace qiv
