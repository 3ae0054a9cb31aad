/*
 * Shows facts already on file as rows of one card, each of which can be kept or marked as changed,
 * with follow-up questions opening under it. A click alters nothing in the row itself: it reports
 * an answer through the callback, and the row follows when showAnswers brings the answers back.
 * The owner must therefore call showAnswers after taking an answer in. FileReviewCard hands the
 * answers on to its rows and paints the surface and the dividers behind them.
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

ReviewRow::ReviewRow(InterviewQuestion question, AnswerChanged onChange, std::optional<InterviewDictation> dictation,
                     QWidget* parent)
    : QWidget(parent),
      question_(std::move(question)),
      onChange_(std::move(onChange)),
      label_(new QLabel),
      value_(new QLabel) {
  // The parameter has been moved from by now, so the id is read from the member.
  setObjectName(QStringLiteral("review-") + question_.id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  label_->setWordWrap(true);
  value_->setWordWrap(true);
  words->addWidget(label_);
  words->addWidget(value_);
  top->addLayout(words, 1);
  auto* change = new QPushButton;
  change->setObjectName(QStringLiteral("review-change"));
  change->setMinimumHeight(48);
  change->setCursor(Qt::PointingHandCursor);
  change_ = change;
  auto* keep = new QPushButton;
  keep->setObjectName(QStringLiteral("review-keep"));
  keep->setFlat(true);
  keep->setMinimumHeight(48);
  keep->setCursor(Qt::PointingHandCursor);
  keep_ = keep;
  top->addWidget(change_, 0, Qt::AlignVCenter);
  top->addWidget(keep_, 0, Qt::AlignVCenter);
  column->addLayout(top);
  // The follow-ups report through the same callback as the row, so one owner receives both kinds
  // of answer.
  followUps_ = new FollowUpArea(onChange_, std::move(dictation));
  column->addWidget(followUps_);
  connect(change_, &QAbstractButton::clicked, this, [this] {
    // This option is the mark showAnswers looks for; the two spellings must stay equal.
    if (onChange_) onChange_(InterviewAnswer{.q = question_.id, .selected = {QStringLiteral("changed")}});
  });
  connect(keep_, &QAbstractButton::clicked, this, [this] {
    // An answer with nothing selected takes the change back: showAnswers finds no "changed" in it
    // and treats it like no answer at all.
    if (onChange_) onChange_(InterviewAnswer{.q = question_.id});
  });
  relabel();
  watchTheme(this, [this] { relabel(); });
}

QList<QuestionCard*> ReviewRow::followUpCards() const { return followUps_->cards(); }

void ReviewRow::showAnswers(const AnswerMap& answers, bool flagMissing) {
  const InterviewAnswer* a = answers.find(question_.id);
  const bool changed =
      a && std::find(a->selected.begin(), a->selected.end(), QStringLiteral("changed")) != a->selected.end();
  if (changed != changed_) {
    changed_ = changed;
    relabel();
  }
  // Runs even when changed_ stayed the same, since the follow-ups also depend on the other answers
  // and on flagMissing.
  followUps_->show(AnswerRules::openFollowUps(question_, answers), answers, flagMissing);
}

// Sets texts, fonts, colours and button visibility together, so one call serves a new language, a
// new theme and a flip of changed_. The old value stays readable but struck out when changed, and
// just one of the two buttons shows at a time.
void ReviewRow::relabel() {
  const bool fa = AppDate::isFa(this);
  const auto c = OrvaneThemeX::mc(this);
  label_->setText(question_.text);
  label_->setFont(patientFont(this, &OrvaneText::small));
  cardInk(label_, c.inkMuted);
  value_->setText(question_.current.value_or(QString()));
  QFont valueFont = patientFont(this, &OrvaneText::bodyStrong);
  valueFont.setStrikeOut(changed_);
  value_->setFont(valueFont);
  cardInk(value_, changed_ ? c.inkMuted : c.ink);
  change_->setText(cardSay(fa, u"Change", u"تغییر"));
  change_->setFont(patientFont(this, &OrvaneText::button));
  keep_->setText(cardSay(fa, u"Keep as it was", u"همان قبلی"));
  keep_->setFont(patientFont(this, &OrvaneText::button));
  keep_->setIcon(QIcon(appIconPixmap(AppIconKind::undo, 20, c.brand)));
  cardInk(keep_, c.brand);
  change_->setVisible(!changed_);
  keep_->setVisible(changed_);
  // The tint behind the row depends on changed_ too, and paintEvent has to run again to add or
  // drop it.
  update();
}

void ReviewRow::paintEvent(QPaintEvent*) {
  if (!changed_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor tint = OrvaneThemeX::mc(this).brandTint;
  // Scales the theme's own alpha instead of replacing it: 0.8 becomes 0.28.
  tint.setAlphaF(tint.alphaF() * 0.35);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(QRectF(rect()), 14, 14);
}

void ReviewRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

FileReviewCard::FileReviewCard(std::vector<InterviewQuestion> questions, AnswerChanged onChange,
                               std::optional<InterviewDictation> dictation, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("file-review"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 6, 4, 6);
  column->setSpacing(1);
  for (InterviewQuestion& q : questions) {
    // The question is moved into its row, but the callback and the dictation are copied because
    // the next row needs them as well.
    auto* row = new ReviewRow(std::move(q), onChange, dictation);
    column->addWidget(row);
    rows_ << row;
  }
}

void FileReviewCard::showAnswers(const AnswerMap& answers, bool flagMissing) {
  for (ReviewRow* row : rows_) row->showAnswers(answers, flagMissing);
}

void FileReviewCard::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.lineSoft, 1.2));
  p.setBrush(c.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 18, 18);
  // A thin line between rows, none before the first.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(c.lineSoft, 1));
  for (int i = 1; i < rows_.size(); ++i) {
    // The column's spacing of 1 leaves this pixel free between rows: a row starting at 60 has its
    // line at 59, where no row paints over it.
    const int y = rows_[i]->geometry().top() - 1;
    p.drawLine(rows_[i]->geometry().left() + 14, y, rows_[i]->geometry().right() - 14, y);
  }
}

}  // namespace qiv
