#pragma once

#include <QWidget>

class QVBoxLayout;

namespace qiv {

struct InterviewHistory;

// What a patient's interviews say across visits: the interviews so far, how
// measured features moved, answers that changed since the interview before,
// and what earlier interviews left open. A card without actions.
class InterviewHistoryCard : public QWidget {
  Q_OBJECT
 public:
  explicit InterviewHistoryCard(QWidget* parent = nullptr);
  // Rebuilds the sections in the language given.
  void setHistory(const InterviewHistory& history, bool fa);

 private:
  class ThemedLabel* title_;
  QVBoxLayout* sections_;
};

}  // namespace qiv
