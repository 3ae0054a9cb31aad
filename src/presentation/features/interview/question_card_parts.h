#pragma once

// What the question cards' files share: the words of a card in the
// interface's language, a widget's ink, and the open follow-ups of a
// question as nested cards.

#include "presentation/features/interview/question_cards.h"
#include "uikit/components/motion.h"

#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

inline QString cardSay(bool fa, const char16_t* en, const char16_t* persian) {
  return QString::fromUtf16(fa ? persian : en);
}

inline void cardInk(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::ButtonText, colour);
  w->setPalette(p);
}

// The cards of a question's open follow-ups, kept by question id while they
// stay open, so that what is typed in them survives a new answer above.
class FollowUpArea : public QWidget {
 public:
  FollowUpArea(AnswerChanged onChange, std::optional<InterviewDictation> dictation)
      : onChange_(std::move(onChange)), dictation_(std::move(dictation)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    hide();
  }
  void show(const std::vector<InterviewQuestion>& open, const AnswerMap& answers, bool flagMissing) {
    for (auto it = cards_.begin(); it != cards_.end();) {
      const bool stays = std::any_of(open.begin(), open.end(), [&](const InterviewQuestion& q) {
        return q.id == (*it)->question().id && q == (*it)->question();
      });
      if (stays) {
        ++it;
        continue;
      }
      column_->removeWidget(*it);
      (*it)->hide();
      (*it)->deleteLater();
      it = cards_.erase(it);
    }
    for (size_t i = 0; i < open.size(); ++i) {
      if (int(i) < cards_.size() && cards_[int(i)]->question().id == open[i].id) continue;
      auto* card = new QuestionCard(open[i], onChange_, true, dictation_);
      column_->insertWidget(int(i), card);
      cards_.insert(int(i), card);
      fadeIn(card, 0, 220);
    }
    for (QuestionCard* card : cards_) card->showAnswers(answers, flagMissing);
    setVisible(!cards_.isEmpty());
  }
  const QList<QuestionCard*>& cards() const { return cards_; }

 private:
  AnswerChanged onChange_;
  std::optional<InterviewDictation> dictation_;
  QList<QuestionCard*> cards_;
  QVBoxLayout* column_;
};

}  // namespace qiv
