#pragma once

// The patient's answering of one interview page: the page's parts under
// their headers, a card per question with its notes, its answer input
// (choice tiles, yes and no, the 0 to 10 scale, a number or text box, the
// write-in box), the general answers, the mark of a missing answer and the
// nested cards of its open follow-ups; the review card of a base-form page,
// a row per value in the patient's file with "Change" or "Keep as it was".
// Every tap or keystroke hands one new answer up; the cards keep nothing but
// whether a write-in box is open and what the boxes hold, and are updated in
// place with the answers they are given.

#include "domain/interview/answer_rules.h"
#include "uikit/icons/app_icon.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qiv {

class CardNote;
class DictationField;
class FollowUpArea;
class TextEditingController;
struct DictationBarDeps;

// Where the typed answers of a page file their dictated words: the
// interview's engine pages and its read-back name one; without one the boxes
// are typed only.
struct InterviewDictation {
  QString interviewId;
  QString patientId;
  const DictationBarDeps* deps = nullptr;
  bool operator==(const InterviewDictation&) const = default;
  // "interview.answer:<interview>:<question>"
  QString answerTarget(const QString& questionId) const;
};

// A large selectable tile: a round mark, or a check box for a multiple
// choice; an unchosen round tile shows its own icon when it has one.
class ChoiceTile : public QAbstractButton {
  Q_OBJECT
 public:
  ChoiceTile(const QString& label, bool multi, QWidget* parent = nullptr);
  void setTileIcon(std::optional<AppIconKind> icon);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool multi_;
  std::optional<AppIconKind> icon_;
};

// The 0 to 10 pain scale: the chosen value in large figures over eleven
// round points, wrapped and centred, "No pain" at the start and "Worst pain"
// at the end, in the interface's digits.
class PainScale : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPoint = 48;
  explicit PainScale(std::function<void(int)> onPick, QWidget* parent = nullptr);
  void setValue(std::optional<int> value);
  std::optional<int> value() const { return value_; }
  const QList<QAbstractButton*>& points() const { return points_; }
  QLabel* figure() const { return figure_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int pointRows(int width) const;
  void place();
  void relabel();
  std::function<void(int)> onPick_;
  std::optional<int> value_;
  QLabel* figure_;
  QList<QAbstractButton*> points_;
  QLabel* start_;
  QLabel* end_;
};

using AnswerChanged = std::function<void(const InterviewAnswer&)>;

class QuestionCard : public QWidget {
  Q_OBJECT
 public:
  // A follow-up card stands unframed under its parent, marked by a bar on
  // its start edge.
  QuestionCard(InterviewQuestion question, AnswerChanged onChange, bool followUp = false,
               std::optional<InterviewDictation> dictation = std::nullopt, QWidget* parent = nullptr);
  ~QuestionCard() override;
  const InterviewQuestion& question() const { return question_; }
  // Shows the card's answer out of the page's answers, and the cards of the
  // follow-ups they open; `flagMissing` marks a required question left empty.
  void showAnswers(const AnswerMap& answers, bool flagMissing);
  // A card alone (the correction sheet): its answer is all there is.
  void showAnswer(const InterviewAnswer& answer, bool flagMissing);
  const InterviewAnswer& answer() const { return answer_; }
  bool isFollowUp() const { return followUp_; }
  QList<ChoiceTile*> tiles() const { return tiles_; }
  QLineEdit* numberBox() const { return number_; }
  QPlainTextEdit* textBox() const;
  QPlainTextEdit* writeInBox() const;
  DictationField* textField() const { return text_; }
  PainScale* scale() const { return scale_; }
  QList<QuestionCard*> followUpCards() const;
  // The notes shown under the question (confidential, several choices, optional).
  QStringList notes() const;
  QString currentValue() const;
  bool missingShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void relabel();
  void tapped(const QString& id);
  void hand(const InterviewAnswer& next);
  void showOwn();
  bool fa() const;

  InterviewQuestion question_;
  AnswerChanged onChange_;
  bool followUp_;
  std::optional<InterviewDictation> dictation_;
  InterviewAnswer answer_;
  AnswerMap answers_;
  bool writing_ = false;
  bool flagMissing_ = false;
  QLabel* title_ = nullptr;
  QList<CardNote*> notes_;
  QWidget* current_ = nullptr;
  QLabel* currentLabel_ = nullptr;
  QLabel* currentValue_ = nullptr;
  CardNote* missing_ = nullptr;
  QWidget* tileBox_ = nullptr;
  QList<ChoiceTile*> tiles_;
  QList<QString> tileIds_;
  PainScale* scale_ = nullptr;
  QLineEdit* number_ = nullptr;
  TextEditingController* textController_ = nullptr;
  DictationField* text_ = nullptr;
  TextEditingController* writeInController_ = nullptr;
  DictationField* writeIn_ = nullptr;
  QList<QAbstractButton*> generals_;
  FollowUpArea* followUps_ = nullptr;
  QVBoxLayout* column_ = nullptr;
};

// One value of the patient's file on a review card: "Change" marks it
// changed (struck through, tinted), "Keep as it was" takes that back; the
// follow-ups a change opens stand under it.
class ReviewRow : public QWidget {
  Q_OBJECT
 public:
  ReviewRow(InterviewQuestion question, AnswerChanged onChange,
            std::optional<InterviewDictation> dictation = std::nullopt, QWidget* parent = nullptr);
  const InterviewQuestion& question() const { return question_; }
  void showAnswers(const AnswerMap& answers, bool flagMissing);
  bool changed() const { return changed_; }
  QAbstractButton* changeButton() const { return change_; }
  QAbstractButton* keepButton() const { return keep_; }
  QLabel* valueLabel() const { return value_; }
  QList<QuestionCard*> followUpCards() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  InterviewQuestion question_;
  AnswerChanged onChange_;
  bool changed_ = false;
  QLabel* label_;
  QLabel* value_;
  QAbstractButton* change_;
  QAbstractButton* keep_;
  FollowUpArea* followUps_;
};

// The review section of a base-form page: one framed card, a row per question.
class FileReviewCard : public QWidget {
  Q_OBJECT
 public:
  FileReviewCard(std::vector<InterviewQuestion> questions, AnswerChanged onChange,
                 std::optional<InterviewDictation> dictation = std::nullopt, QWidget* parent = nullptr);
  void showAnswers(const AnswerMap& answers, bool flagMissing);
  const QList<ReviewRow*>& rows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<ReviewRow*> rows_;
  QList<QWidget*> dividers_;
};

// The questions of one page in its parts, updated in place while the page
// stays the same; each time the marking of missing answers comes on, the
// first incomplete question is scrolled into view.
class PageQuestions : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kScrollMs = 300;
  PageQuestions(AnswerChanged onChange, QWidget* parent = nullptr);
  // Set before a page is shown; the page's cards are made with it.
  void setDictation(std::optional<InterviewDictation> dictation);
  // `reviewCards`: the section "confirm" shows as one review card (the base
  // form), else a card per question (the engine's pages).
  void showPage(const InterviewPage& page, const AnswerMap& answers, bool flagMissing, bool reviewCards = true);
  QList<QuestionCard*> cards() const { return cards_; }
  QList<FileReviewCard*> reviewCards() const { return reviews_; }
  QList<QLabel*> headers() const { return headers_; }
  // The card that stands for a top-level question (a review card under its
  // section's first question), none once another page came.
  QWidget* anchorOf(const QString& questionId) const;
  // Scrolls the first incomplete question's card to a tenth of the way down
  // the scrolling area around the page.
  void showFirstMissing();

 private:
  void rebuild(const InterviewPage& page, bool reviewCards);

  AnswerChanged onChange_;
  std::optional<InterviewDictation> dictation_;
  std::optional<InterviewPage> page_;
  AnswerMap answers_;
  bool reviewMode_ = true;
  bool flagMissing_ = false;
  QList<QuestionCard*> cards_;
  QList<FileReviewCard*> reviews_;
  QList<QLabel*> headers_;
  std::map<QString, QWidget*> anchors_;
  QVBoxLayout* column_;
};

}  // namespace qiv
