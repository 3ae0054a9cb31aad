#pragma once

#include "domain/wrapup/visit_events.h"

#include <QWidget>

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// One event of the visit taken from the clinic's records (a plan line done
// today, a film, a prescription): its text, struck through once dropped,
// "from the record", and unless read only the button that drops it from the
// visit or brings it back. The page hands the two presses to its holder
// (dismissEvent, restoreEvent).
class WrapupEventLine : public QWidget {
  Q_OBJECT

 public:
  WrapupEventLine(VisitEvent event, bool readOnly, bool dropped, QWidget* parent = nullptr);

  const VisitEvent& visitEvent() const { return event_; }
  // The drop or restore button; none when read only.
  OrvaneButton* button() const { return button_; }
  ThemedLabel* textLabel() const { return text_; }

 Q_SIGNALS:
  void dismissed(const QString& key);
  void restored(const QString& key);

 private:
  void retranslate();

  VisitEvent event_;
  bool dropped_;
  ThemedLabel* text_;
  ThemedLabel* source_;
  OrvaneButton* button_ = nullptr;
};

}  // namespace qiv
