#pragma once

#include <QWidget>

class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// The frame of the plan page's advisory cards over the chart: a warning icon,
// the title and "Dismiss" at the head, a note under them, then the card's rows.
// Hidden until it has something to say; once dismissed it stays out.
class PlanAdvisoryCard : public QWidget {
  Q_OBJECT
 public:
  OrvaneButton* dismissButton() const { return dismiss_; }
  QString titleText() const;
  QStringList rowTexts() const;

 protected:
  // `name` leads the object names of the dismiss button and the note.
  PlanAdvisoryCard(const QString& name, int rowSpacing, QWidget* parent);
  // Sets the head's texts in the reader's language and shows the card.
  void showHead(bool fa, const QString& title, const QString& note);
  // Takes the rows out before a new set is added to rows().
  void clearRows();
  QVBoxLayout* rows() const { return rows_; }
  bool dismissed() const { return dismissed_; }
  virtual void redraw() = 0;

  QStringList rowTexts_;

 private:
  ThemedLabel* title_;
  ThemedLabel* note_;
  QVBoxLayout* rows_;
  OrvaneButton* dismiss_;
  bool dismissed_ = false;
};

}  // namespace qiv
