#pragma once

// The patient's answering of one interview page: a card per question with
// its answer input (choice tiles, yes and no, the 0 to 10 scale, a number or
// text box, the write-in box), the general answers and the mark of a
// missing answer. Every tap or keystroke hands one new answer up; the cards
// keep nothing but whether a write-in box is open, and are updated in place
// with the answers they are given.

#include "domain/interview/answer_rules.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qiv {

// A large selectable tile: a round mark, or a check box for a multiple choice.
class ChoiceTile : public QAbstractButton {
  Q_OBJECT
 public:
  ChoiceTile(const QString& label, bool multi, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool multi_;
};

using AnswerChanged = std::function<void(const InterviewAnswer&)>;

class QuestionCard : public QWidget {
  Q_OBJECT
 public:
  QuestionCard(InterviewQuestion question, AnswerChanged onChange, QWidget* parent = nullptr);
  const InterviewQuestion& question() const { return question_; }
  // Shows the answer; `flagMissing` marks a required question left empty.
  void showAnswer(const InterviewAnswer& answer, bool flagMissing);
  const InterviewAnswer& answer() const { return answer_; }
  QList<ChoiceTile*> tiles() const { return tiles_; }
  QLineEdit* numberBox() const { return number_; }
  QPlainTextEdit* textBox() const { return text_; }
  QPlainTextEdit* writeInBox() const { return writeIn_; }
  bool missingShown() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void relabel();
  void tapped(const QString& id);
  void hand(const InterviewAnswer& next);
  bool fa() const;

  InterviewQuestion question_;
  AnswerChanged onChange_;
  InterviewAnswer answer_;
  bool writing_ = false;
  bool flagMissing_ = false;
  QLabel* title_ = nullptr;
  QLabel* missing_ = nullptr;
  QGridLayout* tileGrid_ = nullptr;
  QList<ChoiceTile*> tiles_;
  QList<QString> tileIds_;
  QLineEdit* number_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPlainTextEdit* writeIn_ = nullptr;
  QList<QAbstractButton*> generals_;
  QVBoxLayout* column_ = nullptr;
};

// The questions of one page, a card per top-level question, updated in
// place while the page stays the same.
class PageQuestions : public QWidget {
  Q_OBJECT
 public:
  PageQuestions(AnswerChanged onChange, QWidget* parent = nullptr);
  void showPage(const InterviewPage& page, const AnswerMap& answers, bool flagMissing);
  QList<QuestionCard*> cards() const { return cards_; }

 private:
  AnswerChanged onChange_;
  QString pageId_;
  QList<QuestionCard*> cards_;
  QVBoxLayout* column_;
};

}  // namespace qiv
