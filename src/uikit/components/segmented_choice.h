#pragma once

#include "uikit/icons/app_icon.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

namespace qiv {

class OrvaneButton;

// One choice of several, side by side: the chosen segment is tonal, the
// others outlined; no check marks. A segment's label may run in its own
// direction (a language's name in that language).
class SegmentedChoice : public QWidget {
  Q_OBJECT

 public:
  struct Segment {
    QVariant value;
    QString label;
    std::optional<AppIconKind> icon;
    // The label's own reading direction; none: the control's.
    std::optional<Qt::LayoutDirection> direction;
  };

  explicit SegmentedChoice(QList<Segment> segments, QWidget* parent = nullptr);

  // Shows a choice without reporting it.
  void setValue(const QVariant& value);
  QVariant value() const { return value_; }
  int count() const { return int(buttons_.size()); }
  OrvaneButton* segment(int index) const { return buttons_.value(index); }
  // The segment of a value; null when none has it.
  OrvaneButton* segmentOf(const QVariant& value) const;

 Q_SIGNALS:
  // A segment other than the chosen one was pressed.
  void chosen(const QVariant& value);

 private:
  void refresh();

  QList<Segment> segments_;
  QList<OrvaneButton*> buttons_;
  QVariant value_;
};

}  // namespace qiv
