#pragma once

#include <QAbstractButton>
#include <QStringList>

namespace qiv {

// The safety strip folded into one line, for screens where the full card
// would crowd the work: a warning icon, the lines' texts joined and cut with
// an ellipsis, their count when more than one, and an expand sign. A click
// asks for the full card.
class SafetyLineButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SafetyLineButton(QWidget* parent = nullptr);

  // The texts of the strip's lines, in order.
  void setTexts(const QStringList& texts);
  // The summary as painted before it is cut to the width.
  const QString& summaryText() const { return summary_; }
  // The count shown after the summary; empty for a single line.
  QString countText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  QStringList texts_;
  QString summary_;
};

}  // namespace qiv
