/*
 * Turns one interview page into a vertical column of cards and keeps them in step with the
 * answers. showPage is the entry: it has rebuild make the widgets anew when the page's structure
 * changes, then hands the answers to the cards on each call. Edits travel the other way through
 * onChange_, which the cards receive when they are made. anchors_ maps question ids to cards, so
 * that showFirstMissing can scroll the surrounding area to the first incomplete answer once
 * missing ones are flagged.
 */
#include "presentation/features/interview/question_cards.h"

#include "presentation/features/interview/question_card_parts.h"

#include "presentation/features/interview/patient_blocks.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "domain/interview/answer_input_rules.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "uikit/components/motion.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiv {

namespace {

const QString kConfirmSection = QStringLiteral("confirm");

}  // namespace

PageQuestions::PageQuestions(AnswerChanged onChange, QWidget* parent)
    : QWidget(parent), onChange_(std::move(onChange)), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
}

void PageQuestions::setDictation(std::optional<InterviewDictation> dictation) {
  // Dropping page_ makes the next showPage rebuild; until then the present cards keep the
  // dictation they were built with.
  if (dictation_ == dictation) return;
  dictation_ = std::move(dictation);
  page_.reset();  // the cards are made again with it
}

QWidget* PageQuestions::anchorOf(const QString& questionId) const {
  const auto it = anchors_.find(questionId);
  return it == anchors_.end() ? nullptr : it->second;
}

void PageQuestions::rebuild(const InterviewPage& page, bool reviewCards) {
  // takeAt hands the layout item over to the caller, so it is deleted here. The widget remains a
  // child of this one until the event loop deletes it, so it is hidden at once, and a card whose
  // own signal led here outlives the call.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  cards_.clear();
  reviews_.clear();
  headers_.clear();
  anchors_.clear();
  const std::vector<PagePart> parts = page.parts();
  for (size_t i = 0; i < parts.size(); ++i) {
    const PagePart& part = parts[i];
    // The first part's title and intro are the page's, shown above.
    if (i > 0 && !part.section.title.isEmpty()) {
      auto* title = new QLabel(part.section.title);
      title->setWordWrap(true);
      QFont f = patientFont(this, &OrvaneText::title);
      f.setBold(true);
      title->setFont(f);
      column_->addWidget(title);
      headers_ << title;
      if (part.section.intro && !part.section.intro->isEmpty()) {
        auto* intro = new QLabel(*part.section.intro);
        intro->setWordWrap(true);
        intro->setFont(patientFont(this, &OrvaneText::body));
        watchTheme(intro, [intro] { cardInk(intro, OrvaneThemeX::mc(intro).inkMuted); });
        column_->addWidget(intro);
      }
    }
    // Also guards the front() below, which needs at least one question.
    if (part.questions.empty()) continue;
    if (reviewCards && part.section.id == kConfirmSection) {
      auto* review = new FileReviewCard(part.questions, onChange_, dictation_);
      column_->addWidget(review);
      reviews_ << review;
      anchors_[part.questions.front().id] = review;
      continue;
    }
    for (const InterviewQuestion& q : part.questions) {
      auto* card = new QuestionCard(q, onChange_, false, dictation_);
      column_->addWidget(card);
      cards_ << card;
      anchors_[q.id] = card;
    }
  }
}

void PageQuestions::showPage(const InterviewPage& page, const AnswerMap& answers, bool flagMissing, bool reviewCards) {
  // An unset page_ is tested first because the other tests read through it. When nothing here
  // differs, the cards stay and only their answers are refreshed.
  if (!page_ || page.id != page_->id || page.questions.size() != page_->questions.size() ||
      page.sections != page_->sections || reviewCards != reviewMode_)
    rebuild(page, reviewCards);
  page_ = page;
  reviewMode_ = reviewCards;
  answers_ = answers;
  for (QuestionCard* card : cards_) card->showAnswers(answers, flagMissing);
  for (FileReviewCard* review : reviews_) review->showAnswers(answers, flagMissing);
  // Only the change from off to on scrolls; a later call with the flag still set leaves the
  // reader's position alone.
  const bool turnedOn = flagMissing && !flagMissing_;
  flagMissing_ = flagMissing;
  // After the marks are laid out.
  if (turnedOn) QTimer::singleShot(0, this, [this] { showFirstMissing(); });
}

void PageQuestions::showFirstMissing() {
  if (!page_ || !isVisible()) return;
  const std::optional<InterviewQuestion> first = AnswerRules::firstIncomplete(*page_, answers_);
  if (!first) return;
  QString target = first->id;
  for (const PagePart& part : page_->parts()) {
    const bool holds = std::any_of(part.questions.begin(), part.questions.end(),
                                   [&](const InterviewQuestion& q) { return q.id == first->id; });
    if (!holds) continue;
    // A reviewed section has one card, anchored under its first question, so that id stands in for
    // the others.
    if (reviewMode_ && part.section.id == kConfirmSection) target = part.questions.front().id;
    break;
  }
  QWidget* card = anchorOf(target);
  if (!card || !card->isVisible()) return;
  QScrollArea* area = nullptr;
  for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
  if (!area || !area->widget()) return;
  // Pending layout requests are carried out now, since the card's position and the bar's range
  // would otherwise predate the marks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QScrollBar* bar = area->verticalScrollBar();
  const int top = card->mapTo(area->widget(), QPoint(0, 0)).y();
  // Leaves a tenth of the viewport above the card: a top of 900 in a viewport 600 high gives 840,
  // or 800 if the bar ends there.
  const int to = std::clamp(top - area->viewport()->height() / 10, bar->minimum(), bar->maximum());
  if (!motionEnabled()) {
    bar->setValue(to);
    return;
  }
  auto* scroll = new QVariantAnimation(bar);
  scroll->setDuration(kScrollMs);
  QEasingCurve easeOut(QEasingCurve::BezierSpline);
  easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  scroll->setEasingCurve(easeOut);
  scroll->setStartValue(bar->value());
  scroll->setEndValue(to);
  connect(scroll, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
  scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace qiv
