#pragma once

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <functional>

namespace qiv {

// A pill on a patient row: the status, the demo mark, a tag.
struct PatientRowChip {
  QString text;
  QColor color;
  bool operator==(const PatientRowChip&) const = default;
};

// Paints a patient row of a record list: the initials in a tinted circle,
// the name, and under it the details (file number, phone) followed by the
// row's chips, then a chevron. Every row is one height whatever it holds, so
// a roster of tens of thousands is laid out without asking rows their size:
// chips that do not fit the details line give way to a "+N" count.
class PatientRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using ChipsOf = std::function<QList<PatientRowChip>(int row)>;

  PatientRowDelegate(int avatarRadius, bool chevron, ChipsOf chips = {}, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where each chip of a row was drawn last (tests and accessibility), and how
  // many gave way.
  struct Placed {
    QList<QRect> chips;
    int hidden = 0;
  };
  static Placed placeChips(const QList<PatientRowChip>& chips, const QFont& font, const QRect& line);

 private:
  int radius_;
  bool chevron_;
  ChipsOf chips_;
};

// Paints one chip as a pill: a 14 % fill and a 50 % border of its colour, the
// text in its colour.
void paintPatientChip(QPainter& p, const QRect& box, const PatientRowChip& chip, const QFont& font);
// The size of that pill for its text.
QSize patientChipSize(const QString& text, const QFont& font);

}  // namespace qiv
