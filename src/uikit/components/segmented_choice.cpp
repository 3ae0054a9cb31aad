/*
 * Shows several buttons of which the one matching the current value is marked. A press and
 * setValue both change value_ and then let refresh() set every button from it, but only a press
 * emits chosen. The lists of segments and buttons share one order, so an index in one is valid in
 * the other.
 */
#include "uikit/components/segmented_choice.h"

#include "uikit/components/orvane_button.h"

#include <QHBoxLayout>

namespace qiv {

SegmentedChoice::SegmentedChoice(QList<Segment> segments, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (const Segment& s : segments_) {
    auto* button = new OrvaneButton(OrvaneButton::Variant::outlined, s.label, {}, s.icon, this);
    if (s.direction) button->setLayoutDirection(*s.direction);
    button->setCheckable(true);
    const QVariant value = s.value;
    button->setAction([this, value] {
      // The press has already toggled the checkable button off; refresh() checks it again, and
      // nothing is emitted.
      if (value == value_) {
        refresh();
        return;
      }
      value_ = value;
      refresh();
      // Emitted last, so a listener that reads value() gets the new choice.
      Q_EMIT chosen(value);
    });
    buttons_ << button;
    row->addWidget(button);
  }
  row->addStretch(1);
  refresh();
}

void SegmentedChoice::setValue(const QVariant& value) {
  if (value == value_) return;
  value_ = value;
  refresh();
}

OrvaneButton* SegmentedChoice::segmentOf(const QVariant& value) const {
  for (int i = 0; i < segments_.size(); ++i)
    if (segments_[i].value == value) return buttons_[i];
  return nullptr;
}

void SegmentedChoice::refresh() {
  for (int i = 0; i < segments_.size(); ++i) {
    const bool on = segments_[i].value == value_;
    buttons_[i]->setChecked(on);
    buttons_[i]->setVariant(on ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
  }
}

}  // namespace qiv
