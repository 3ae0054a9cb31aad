#pragma once

#include "domain/entities/visit_record.h"

#include <QWidget>
#include <optional>

namespace qiv {

class OutcomeOption;

// The row of choices with which the dentist says what came of a visit: done,
// partly done, not done and, where it applies, no clinical work. It shows the
// value it is given and reports a choice; tapping the chosen option again
// clears it. Read only, it shows the value and ignores taps.
class VisitOutcomePicker : public QWidget {
  Q_OBJECT

 public:
  explicit VisitOutcomePicker(QWidget* parent = nullptr);

  void setValue(std::optional<VisitOutcome> value);
  std::optional<VisitOutcome> value() const { return value_; }
  void setShowNoClinicalWork(bool show);
  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return readOnly_; }
  // The option of an outcome, for the tests that tap it; none when not shown.
  QWidget* optionFor(VisitOutcome outcome) const;

 Q_SIGNALS:
  void changed(std::optional<VisitOutcome> outcome);

 private:
  void tapped(VisitOutcome outcome);
  void refresh();

  std::optional<VisitOutcome> value_;
  bool readOnly_ = false;
  QList<OutcomeOption*> options_;
  QWidget* divider_ = nullptr;
};

}  // namespace qiv
