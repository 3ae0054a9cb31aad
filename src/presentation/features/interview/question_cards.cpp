#include "presentation/features/interview/question_cards.h"

#include "presentation/features/interview/patient_blocks.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "domain/interview/answer_input_rules.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qiv {

namespace {

QString say(bool fa, const char16_t* en, const char16_t* persian) { return QString::fromUtf16(fa ? persian : en); }

// Patient screens draw their text larger than the staff's.
QString numberText(const std::optional<AnswerNumber>& n) {
  if (!n) return {};
  if (const auto* whole = std::get_if<qint64>(&*n)) return QString::number(*whole);
  return QString::number(std::get<double>(*n));
}

bool isChoice(QuestionType t) {
  return t == QuestionType::single || t == QuestionType::multi || t == QuestionType::date || t == QuestionType::tooth ||
         t == QuestionType::location;
}

}  // namespace

// ------------------------------------------------------------------ tile

ChoiceTile::ChoiceTile(const QString& label, bool multi, QWidget* parent) : QAbstractButton(parent), multi_(multi) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(label);
}

QSize ChoiceTile::minimumSizeHint() const { return {120, 56}; }

QSize ChoiceTile::sizeHint() const {
  const QFontMetrics fm(patientFont(this, &OrvaneText::bodyStrong));
  return {std::max(120, fm.horizontalAdvance(text()) + 64), 56};
}

int ChoiceTile::heightForWidth(int width) const {
  const QFontMetrics fm(patientFont(this, &OrvaneText::bodyStrong));
  const QRect text = fm.boundingRect(QRect(0, 0, std::max(20, width - 64), 10000), Qt::TextWordWrap, this->text());
  return std::max(56, text.height() + 28);
}

void ChoiceTile::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  p.setPen(QPen(on ? c.brand : c.lineSoft, on ? 2.5 : 1.2));
  p.setBrush(on ? c.brandTint : c.surface);
  p.drawRoundedRect(box, 14, 14);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF mark(rtl ? width() - 40 : 18, height() / 2.0 - 11, 22, 22);
  p.setPen(QPen(on ? c.brand : c.inkMuted, 2));
  p.setBrush(on ? c.brand : Qt::transparent);
  if (multi_) p.drawRoundedRect(mark.adjusted(2, 2, -2, -2), 4, 4);
  else p.drawEllipse(mark.adjusted(2, 2, -2, -2));
  if (on) {
    p.setPen(QPen(c.onBrand, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(mark.left() + 6, mark.center().y());
    tick.lineTo(mark.left() + 10, mark.bottom() - 6);
    tick.lineTo(mark.right() - 5, mark.top() + 7);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
  QFont f = patientFont(this, on ? &OrvaneText::bodyStrong : &OrvaneText::body);
  p.setFont(f);
  p.setPen(c.ink);
  const QRectF textRect = rtl ? QRectF(14, 0, width() - 62, height()) : QRectF(50, 0, width() - 64, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::TextWordWrap | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
             text());
}

// ------------------------------------------------------------------ card

QuestionCard::QuestionCard(InterviewQuestion question, AnswerChanged onChange, QWidget* parent)
    : QWidget(parent), question_(std::move(question)), onChange_(std::move(onChange)) {
  answer_.q = question_.id;
  setObjectName(QStringLiteral("question-") + question_.id);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(20, 18, 20, 18);
  column_->setSpacing(12);
  build();
  watchTheme(this, [this] { relabel(); });
}

bool QuestionCard::fa() const { return AppDate::isFa(this); }

bool QuestionCard::missingShown() const { return missing_ && !missing_->isHidden(); }

void QuestionCard::build() {
  title_ = new QLabel;
  title_->setWordWrap(true);
  column_->addWidget(title_);
  if (question_.type == QuestionType::yesno || question_.type == QuestionType::scale || isChoice(question_.type)) {
    auto* grid = new QWidget;
    tileGrid_ = new QGridLayout(grid);
    tileGrid_->setContentsMargins(0, 0, 0, 0);
    tileGrid_->setSpacing(10);
    column_->addWidget(grid);
  }
  if (question_.type == QuestionType::number) {
    number_ = new QLineEdit;
    number_->setObjectName(QStringLiteral("n-") + question_.id);
    number_->setMaxLength(AnswerInputRules::kNumberLength);
    number_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(number_, &QLineEdit::textEdited, this,
            [this](const QString& t) { hand(AnswerInputRules::typedNumber(answer_, t)); });
    column_->addWidget(number_);
  }
  if (question_.type == QuestionType::text) {
    text_ = new QPlainTextEdit;
    text_->setObjectName(QStringLiteral("t-") + question_.id);
    const int lines = AnswerRules::textLimit(question_) > AnswerRules::kDefaultTextLimit ? 6 : 3;
    text_->setMinimumHeight(lines * text_->fontMetrics().lineSpacing() + 24);
    connect(text_, &QPlainTextEdit::textChanged, this,
            [this] { hand(AnswerInputRules::typedText(answer_, text_->toPlainText())); });
    column_->addWidget(text_);
  }
  if (AnswerRules::offersWriteIn(question_)) {
    writeIn_ = new QPlainTextEdit;
    writeIn_->setObjectName(QStringLiteral("w-") + question_.id);
    writeIn_->setFixedHeight(writeIn_->fontMetrics().lineSpacing() * 2 + 24);
    writeIn_->hide();
    connect(writeIn_, &QPlainTextEdit::textChanged, this,
            [this] { hand(AnswerInputRules::typedWriteIn(question_, answer_, writeIn_->toPlainText())); });
    column_->addWidget(writeIn_);
  }
  if (!question_.id.startsWith(QStringLiteral("confirm."))) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const GeneralAnswer kinds[] = {GeneralAnswer::dontKnow, GeneralAnswer::inPerson, GeneralAnswer::preferNot};
    for (GeneralAnswer g : kinds) {
      if (g == GeneralAnswer::preferNot && !question_.sensitive) continue;
      auto* chip = new ChoiceTile(QString(), false);
      chip->setProperty("general", int(g));
      connect(chip, &QAbstractButton::clicked, this, [this, g] {
        InterviewAnswer next;
        if (answer_.general == g) {
          next = answer_;
          next.general.reset();
        } else {
          next.q = question_.id;
          next.general = g;
        }
        hand(next);
      });
      generals_ << chip;
      row->addWidget(chip);
    }
    row->addStretch();
    column_->addLayout(row);
  }
  missing_ = new QLabel;
  missing_->hide();
  column_->addWidget(missing_);
  relabel();
}

void QuestionCard::relabel() {
  const bool persian = fa();
  const auto c = OrvaneThemeX::mc(this);
  title_->setText(question_.text + (question_.required ? QStringLiteral(" *") : QString()));
  title_->setFont(patientFont(this, &OrvaneText::title));
  missing_->setText(say(persian, u"Please answer this first", u"لطفاً اول به این جواب دهید"));
  QPalette danger = missing_->palette();
  danger.setColor(QPalette::WindowText, c.danger);
  missing_->setPalette(danger);
  for (QAbstractButton* chip : generals_) {
    switch (GeneralAnswer(chip->property("general").toInt())) {
      case GeneralAnswer::dontKnow: chip->setText(say(persian, u"I don't know", u"نمی‌دانم")); break;
      case GeneralAnswer::inPerson:
        chip->setText(say(persian, u"I'd rather say in person", u"ترجیح می‌دهم حضوری بگویم"));
        break;
      case GeneralAnswer::preferNot:
        chip->setText(say(persian, u"I'd rather not say", u"ترجیح می‌دهم نگویم"));
        break;
    }
  }
  if (number_) number_->setPlaceholderText(question_.hint.value_or(QString()));
  if (text_) text_->setPlaceholderText(question_.hint.value_or(say(persian, u"Type here", u"اینجا بنویسید")));
  if (writeIn_)
    writeIn_->setPlaceholderText(
        say(persian, u"Write it in your own words", u"با کلمه‌های خودتان بنویسید"));
  // The tiles are worded in the language too: made again.
  if (tileGrid_) {
    for (ChoiceTile* t : tiles_) t->deleteLater();
    tiles_.clear();
    tileIds_.clear();
    std::vector<InterviewOption> options;
    if (question_.type == QuestionType::yesno)
      options = {{QStringLiteral("yes"), say(persian, u"Yes", u"بله"), false},
                 {QStringLiteral("no"), say(persian, u"No", u"نه"), false}};
    else if (question_.type == QuestionType::scale)
      for (int i = 0; i <= 10; ++i)
        options.push_back({QString::number(i), persian ? faDigits(QString::number(i)) : QString::number(i), false});
    else options = AnswerInputRules::optionsFor(question_, persian);
    const int columns = question_.type == QuestionType::scale ? 6 : 2;
    for (size_t i = 0; i < options.size(); ++i) {
      auto* tile = new ChoiceTile(options[i].label, question_.type == QuestionType::multi);
      const QString id = options[i].id;
      connect(tile, &QAbstractButton::clicked, this, [this, id] { tapped(id); });
      tileGrid_->addWidget(tile, int(i) / columns, int(i) % columns);
      tiles_ << tile;
      tileIds_ << id;
    }
  }
  showAnswer(answer_, flagMissing_);
}

void QuestionCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

void QuestionCard::tapped(const QString& id) {
  if (question_.type == QuestionType::yesno) return hand(AnswerInputRules::yesNo(answer_, id == u"yes"));
  if (question_.type == QuestionType::scale) return hand(AnswerInputRules::scaled(answer_, id.toInt()));
  const AnswerInputRules::Choice choice = AnswerInputRules::tap(question_, answer_, writing_, id);
  writing_ = choice.writing;
  hand(choice.answer);
}

void QuestionCard::hand(const InterviewAnswer& next) {
  answer_ = next;
  if (answer_.general) writing_ = false;
  showAnswer(answer_, flagMissing_);
  if (onChange_) onChange_(answer_);
}

void QuestionCard::showAnswer(const InterviewAnswer& answer, bool flagMissing) {
  answer_ = answer;
  answer_.q = question_.id;
  flagMissing_ = flagMissing;
  std::vector<QString> chosen;
  if (question_.type == QuestionType::yesno) chosen = answer_.selected;
  else if (question_.type == QuestionType::scale) {
    if (const auto n = answer_.numberValue()) chosen = {QString::number(qint64(*n))};
  } else chosen = AnswerInputRules::shownChosen(question_, answer_, writing_);
  for (int i = 0; i < tiles_.size(); ++i) {
    const QSignalBlocker quiet(tiles_[i]);
    tiles_[i]->setChecked(std::find(chosen.begin(), chosen.end(), tileIds_[i]) != chosen.end());
  }
  for (QAbstractButton* chip : generals_) {
    const QSignalBlocker quiet(chip);
    chip->setChecked(answer_.general && int(*answer_.general) == chip->property("general").toInt());
  }
  // A box reads its text once; later it keeps what the patient typed.
  if (number_ && number_->text().isEmpty()) number_->setText(numberText(answer_.number));
  if (text_ && text_->toPlainText().isEmpty() && answer_.text) {
    const QSignalBlocker quiet(text_);
    text_->setPlainText(*answer_.text);
  }
  if (writeIn_) {
    const bool shown = AnswerInputRules::writeInShown(question_, answer_, writing_);
    if (shown && writeIn_->isHidden() && answer_.text && writeIn_->toPlainText().isEmpty()) {
      const QSignalBlocker quiet(writeIn_);
      writeIn_->setPlainText(*answer_.text);
    }
    writeIn_->setVisible(shown);
  }
  missing_->setVisible(flagMissing_ && !AnswerRules::questionSatisfied(question_, &answer_));
}

// ------------------------------------------------------------------ page

PageQuestions::PageQuestions(AnswerChanged onChange, QWidget* parent)
    : QWidget(parent), onChange_(std::move(onChange)), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
}

void PageQuestions::showPage(const InterviewPage& page, const AnswerMap& answers, bool flagMissing) {
  if (page.id != pageId_ || cards_.size() != qsizetype(page.questions.size())) {
    for (QuestionCard* c : cards_) c->deleteLater();
    cards_.clear();
    pageId_ = page.id;
    for (const InterviewQuestion& q : page.questions) {
      auto* card = new QuestionCard(q, onChange_);
      column_->addWidget(card);
      cards_ << card;
    }
  }
  for (QuestionCard* card : cards_) {
    const InterviewAnswer* given = answers.find(card->question().id);
    InterviewAnswer a;
    a.q = card->question().id;
    card->showAnswer(given ? *given : a, flagMissing);
  }
}

}  // namespace qiv
