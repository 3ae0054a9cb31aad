#include "presentation/features/interview/question_cards.h"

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

QString say(bool fa, const char16_t* en, const char16_t* persian) { return QString::fromUtf16(fa ? persian : en); }

QString numberText(const std::optional<AnswerNumber>& n) {
  if (!n) return {};
  if (const auto* whole = std::get_if<qint64>(&*n)) return QString::number(*whole);
  return QString::number(std::get<double>(*n));
}

bool isChoice(QuestionType t) {
  return t == QuestionType::single || t == QuestionType::multi || t == QuestionType::date || t == QuestionType::tooth ||
         t == QuestionType::location;
}

void inkOf(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::ButtonText, colour);
  w->setPalette(p);
}

const QString kConfirmSection = QStringLiteral("confirm");
constexpr int kFollowUpBar = 3;

}  // namespace

QString InterviewDictation::answerTarget(const QString& questionId) const {
  return QStringLiteral("interview.answer:") + interviewId + QLatin1Char(':') + questionId;
}

// A small note of a card: an icon on the text's first line, in a colour or
// the muted ink.
class CardNote : public QWidget {
 public:
  explicit CardNote(AppIconKind icon) : icon_(icon), mark_(new QLabel), text_(new QLabel) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(mark_, 0, Qt::AlignTop);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
  }
  void set(const QString& text, const QColor& colour) {
    text_->setText(text);
    text_->setFont(patientFont(this, &OrvaneText::small));
    inkOf(text_, colour);
    const int size = QFontMetrics(text_->font()).height();
    mark_->setPixmap(appIconPixmap(icon_, size, colour));
  }
  QString text() const { return text_->text(); }

 private:
  AppIconKind icon_;
  QLabel* mark_;
  QLabel* text_;
};

// The "In your file" box: a rounded, sunken panel.
class SunkenBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).surfaceSunken);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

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

// ------------------------------------------------------------------ tile

ChoiceTile::ChoiceTile(const QString& label, bool multi, QWidget* parent) : QAbstractButton(parent), multi_(multi) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(label);
}

void ChoiceTile::setTileIcon(std::optional<AppIconKind> icon) {
  icon_ = icon;
  update();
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
  if (!on && !multi_ && icon_) {
    paintAppIcon(p, *icon_, mark, c.inkMuted);
  } else {
    p.setPen(QPen(on ? c.brand : c.inkMuted, 2));
    p.setBrush(on ? c.brand : Qt::transparent);
    if (multi_) p.drawRoundedRect(mark.adjusted(2, 2, -2, -2), 4, 4);
    else p.drawEllipse(mark.adjusted(2, 2, -2, -2));
  }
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

// ------------------------------------------------------------------ scale

namespace {

// One round point of the pain scale.
class ScalePoint : public QAbstractButton {
 public:
  explicit ScalePoint(int value) : value_(value) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(PainScale::kPoint, PainScale::kPoint);
  }
  int value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    p.setPen(on ? Qt::NoPen : QPen(c.lineSoft, 1.2));
    p.setBrush(on ? c.brand : c.surface);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    p.setPen(on ? c.onBrand : c.ink);
    p.setFont(patientFont(this, &OrvaneText::bodyStrong));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  int value_;
};

constexpr int kPointGap = 8;
constexpr int kScaleGap = 10;

}  // namespace

PainScale::PainScale(std::function<void(int)> onPick, QWidget* parent)
    : QWidget(parent),
      onPick_(std::move(onPick)),
      figure_(new QLabel(this)),
      start_(new QLabel(this)),
      end_(new QLabel(this)) {
  setObjectName(QStringLiteral("pain-scale"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  figure_->setAlignment(Qt::AlignCenter);
  figure_->hide();
  for (int i = 0; i <= 10; ++i) {
    auto* point = new ScalePoint(i);
    point->setParent(this);
    connect(point, &QAbstractButton::clicked, this, [this, i] {
      setValue(i);
      if (onPick_) onPick_(i);
    });
    points_ << point;
  }
  relabel();
  watchTheme(this, [this] { relabel(); });
}

int PainScale::pointRows(int width) const {
  const int perRow = std::max(1, (width + kPointGap) / (kPoint + kPointGap));
  return (int(points_.size()) + perRow - 1) / perRow;
}

int PainScale::heightForWidth(int width) const {
  const int rows = pointRows(width);
  int h = rows * kPoint + (rows - 1) * kPointGap + kScaleGap + start_->sizeHint().height();
  if (value_) h += figure_->sizeHint().height() + kScaleGap;
  return h;
}

QSize PainScale::sizeHint() const {
  const int w = int(points_.size()) * (kPoint + kPointGap) - kPointGap;
  return {w, heightForWidth(w)};
}

QSize PainScale::minimumSizeHint() const { return {kPoint * 3, heightForWidth(kPoint * 3)}; }

void PainScale::setValue(std::optional<int> value) {
  const bool shownBefore = bool(value_);
  value_ = value;
  for (QAbstractButton* point : points_) {
    const QSignalBlocker quiet(point);
    point->setChecked(value && static_cast<ScalePoint*>(point)->value() == *value);
  }
  relabel();
  if (shownBefore != bool(value_)) updateGeometry();
  place();
}

void PainScale::relabel() {
  const bool fa = AppDate::isFa(this);
  const auto c = OrvaneThemeX::mc(this);
  QFont big = patientFont(this, &OrvaneText::pageTitle);
  big.setBold(true);
  figure_->setFont(big);
  inkOf(figure_, c.ink);
  figure_->setText(value_ ? (fa ? faDigits(QString::number(*value_)) : QString::number(*value_)) : QString());
  figure_->setVisible(bool(value_));
  for (QAbstractButton* point : points_) {
    const QString n = QString::number(static_cast<ScalePoint*>(point)->value());
    point->setText(fa ? faDigits(n) : n);
    point->setAccessibleName(point->text());
  }
  for (QLabel* end : {start_, end_}) {
    end->setFont(patientFont(this, &OrvaneText::small));
    inkOf(end, c.inkMuted);
  }
  start_->setText(say(fa, u"No pain", u"بدون درد"));
  end_->setText(say(fa, u"Worst pain", u"بدترین درد"));
  place();
}

void PainScale::place() {
  const int w = width();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int y = 0;
  if (value_) {
    const int h = figure_->sizeHint().height();
    figure_->setGeometry(0, 0, w, h);
    y = h + kScaleGap;
  }
  const int perRow = std::max(1, (w + kPointGap) / (kPoint + kPointGap));
  for (int first = 0; first < points_.size(); first += perRow) {
    const int n = std::min(perRow, int(points_.size()) - first);
    const int rowWidth = n * kPoint + (n - 1) * kPointGap;
    const int x0 = (w - rowWidth) / 2;
    for (int i = 0; i < n; ++i) {
      const int offset = i * (kPoint + kPointGap);
      // The scale reads in the interface's direction: 0 at the start.
      const int x = rtl ? w - x0 - offset - kPoint : x0 + offset;
      points_[first + i]->setGeometry(x, y, kPoint, kPoint);
    }
    y += kPoint + kPointGap;
  }
  y += kScaleGap - kPointGap;
  const int h = start_->sizeHint().height();
  const QRect startSide = rtl ? QRect(w / 2, y, w - w / 2, h) : QRect(0, y, w / 2, h);
  const QRect endSide = rtl ? QRect(0, y, w / 2, h) : QRect(w / 2, y, w - w / 2, h);
  start_->setGeometry(startSide);
  end_->setGeometry(endSide);
  start_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
  end_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight));
}

void PainScale::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PainScale::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

// ------------------------------------------------------------------ card

QuestionCard::QuestionCard(InterviewQuestion question, AnswerChanged onChange, bool followUp,
                           std::optional<InterviewDictation> dictation, QWidget* parent)
    : QWidget(parent),
      question_(std::move(question)),
      onChange_(std::move(onChange)),
      followUp_(followUp),
      dictation_(std::move(dictation)) {
  answer_.q = question_.id;
  setObjectName(QStringLiteral("question-") + question_.id);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(20, 20, 20, 20);
  column_->setSpacing(12);
  build();
  watchTheme(this, [this] { relabel(); });
}

QuestionCard::~QuestionCard() = default;

bool QuestionCard::fa() const { return AppDate::isFa(this); }

bool QuestionCard::missingShown() const { return missing_ && !missing_->isHidden(); }

QPlainTextEdit* QuestionCard::textBox() const { return text_ ? text_->field()->textEdit() : nullptr; }

QPlainTextEdit* QuestionCard::writeInBox() const { return writeIn_ ? writeIn_->field()->textEdit() : nullptr; }

QList<QuestionCard*> QuestionCard::followUpCards() const { return followUps_->cards(); }

QStringList QuestionCard::notes() const {
  QStringList out;
  for (CardNote* n : notes_)
    if (!n->isHidden()) out << n->text();
  return out;
}

QString QuestionCard::currentValue() const { return currentValue_ ? currentValue_->text() : QString(); }

void QuestionCard::build() {
  title_ = new QLabel;
  title_->setWordWrap(true);
  column_->addWidget(title_);
  if (question_.sensitive) notes_ << new CardNote(AppIconKind::lockOutline);
  if (question_.type == QuestionType::multi || (question_.type == QuestionType::text && !question_.required))
    notes_ << new CardNote(AppIconKind::info);
  for (CardNote* n : notes_) column_->addWidget(n);
  if (question_.current) {
    current_ = new SunkenBox;
    current_->setObjectName(QStringLiteral("in-your-file"));
    auto* box = new QVBoxLayout(current_);
    box->setContentsMargins(14, 10, 14, 10);
    box->setSpacing(2);
    currentLabel_ = new QLabel;
    currentValue_ = new QLabel(*question_.current);
    currentValue_->setWordWrap(true);
    box->addWidget(currentLabel_);
    box->addWidget(currentValue_);
    column_->addWidget(current_);
  }
  if (question_.type == QuestionType::scale) {
    scale_ = new PainScale([this](int v) { hand(AnswerInputRules::scaled(answer_, v)); });
    column_->addWidget(scale_);
  }
  if (question_.type == QuestionType::yesno || isChoice(question_.type)) {
    tileBox_ = new QWidget;
    auto* grid = new QGridLayout(tileBox_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    column_->addWidget(tileBox_);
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
    textController_ = new TextEditingController({}, this);
    const bool tall = AnswerRules::textLimit(question_) > AnswerRules::kDefaultTextLimit;
    DictationFieldOptions o;
    o.maxLength = AnswerRules::textLimit(question_);
    o.minLines = tall ? 6 : 3;
    o.maxLines = tall ? 12 : 6;
    o.onChanged = [this](const QString& t) { hand(AnswerInputRules::typedText(answer_, t)); };
    // Typed answers of the engine's pages may be said instead.
    if (dictation_) {
      o.dictation.target = dictation_->answerTarget(question_.id);
      o.dictation.patientId = dictation_->patientId;
      o.dictation.purpose = SpeechPurpose::general;
      o.dictation.label = say(fa(), u"Say it instead of typing", u"به‌جای نوشتن، بگویید");
    }
    text_ = new DictationField(textController_, dictation_ ? dictation_->deps : nullptr, o);
    text_->field()->textEdit()->setObjectName(QStringLiteral("t-") + question_.id);
    column_->addWidget(text_);
  }
  if (AnswerRules::offersWriteIn(question_)) {
    writeInController_ = new TextEditingController({}, this);
    DictationFieldOptions o;
    o.maxLength = AnswerRules::kDefaultTextLimit;
    o.minLines = 1;
    o.maxLines = 6;
    o.onChanged = [this](const QString& t) { hand(AnswerInputRules::typedWriteIn(question_, answer_, t)); };
    writeIn_ = new DictationField(writeInController_, nullptr, o);
    writeIn_->field()->textEdit()->setObjectName(QStringLiteral("w-") + question_.id);
    writeIn_->hide();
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
  missing_ = new CardNote(AppIconKind::errorOutline);
  missing_->hide();
  column_->addWidget(missing_);
  followUps_ = new FollowUpArea(onChange_, dictation_);
  column_->addWidget(followUps_);
  relabel();
}

void QuestionCard::relabel() {
  const bool persian = fa();
  const auto c = OrvaneThemeX::mc(this);
  // Room for the start edge's bar; margins are not mirrored with the direction.
  if (followUp_) {
    const int start = kFollowUpBar + 14;
    if (layoutDirection() == Qt::RightToLeft) column_->setContentsMargins(0, 4, start, 4);
    else column_->setContentsMargins(start, 4, 0, 4);
  }
  title_->setText(question_.text + (question_.required ? QStringLiteral(" *") : QString()));
  QFont titleFont = patientFont(this, followUp_ ? &OrvaneText::bodyStrong : &OrvaneText::title);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  int note = 0;
  if (question_.sensitive)
    notes_[note++]->set(
        say(persian,
            u"Answering is up to you. Your answer is confidential and stays in your medical record at this clinic.",
            u"جواب دادن اختیاری است. جواب شما محرمانه است و در پروندهٔ پزشکی‌تان در همین مطب می‌ماند."),
        c.inkMuted);
  if (question_.type == QuestionType::multi)
    notes_[note++]->set(say(persian, u"You can pick more than one.",
                            u"می‌توانید چند گزینه را با هم بزنید."),
                        c.inkMuted);
  else if (question_.type == QuestionType::text && !question_.required)
    notes_[note++]->set(say(persian, u"Optional — if there's nothing to add, leave it empty.",
                            u"اختیاری — اگر چیزی نیست، خالی بگذارید."),
                        c.inkMuted);
  if (current_) {
    currentLabel_->setText(say(persian, u"In your file", u"در پرونده‌تان"));
    currentLabel_->setFont(patientFont(this, &OrvaneText::small));
    inkOf(currentLabel_, c.inkMuted);
    currentValue_->setFont(patientFont(this, &OrvaneText::bodyStrong));
    inkOf(currentValue_, c.ink);
  }
  missing_->set(say(persian, u"Please answer this first", u"لطفاً اول به این جواب دهید"), c.danger);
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
  if (text_) text_->field()->setHint(question_.hint.value_or(say(persian, u"Type here", u"اینجا بنویسید")));
  if (writeIn_)
    writeIn_->field()->setHint(
        say(persian, u"Write it in your own words", u"با کلمه‌های خودتان بنویسید"));
  // The tiles are worded in the language too: made again.
  if (tileBox_) {
    auto* grid = static_cast<QGridLayout*>(tileBox_->layout());
    for (ChoiceTile* t : tiles_) t->deleteLater();
    tiles_.clear();
    tileIds_.clear();
    std::vector<InterviewOption> options;
    if (question_.type == QuestionType::yesno)
      options = {{QStringLiteral("yes"), say(persian, u"Yes", u"بله"), false},
                 {QStringLiteral("no"), say(persian, u"No", u"نه"), false}};
    else options = AnswerInputRules::optionsFor(question_, persian);
    for (size_t i = 0; i < options.size(); ++i) {
      auto* tile = new ChoiceTile(options[i].label, question_.type == QuestionType::multi);
      const QString id = options[i].id;
      if (id == u"yes") tile->setTileIcon(AppIconKind::check);
      else if (id == u"no") tile->setTileIcon(AppIconKind::close);
      else if (id == QLatin1String(AnswerInputRules::kWriteIn)) tile->setTileIcon(AppIconKind::edit);
      connect(tile, &QAbstractButton::clicked, this, [this, id] { tapped(id); });
      grid->addWidget(tile, int(i) / 2, int(i) % 2);
      tiles_ << tile;
      tileIds_ << id;
    }
  }
  showOwn();
  update();
}

void QuestionCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

void QuestionCard::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (followUp_) {
    // Set off by a bar on its start edge instead of a frame.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.fillRect(QRect(rtl ? width() - kFollowUpBar : 0, 0, kFollowUpBar, height()), c.brand);
    return;
  }
  const bool missing = missingShown();
  const double pen = missing ? 2.4 : 1.2;
  p.setPen(QPen(missing ? c.danger : c.lineSoft, pen));
  p.setBrush(c.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 18, 18);
}

void QuestionCard::tapped(const QString& id) {
  if (question_.type == QuestionType::yesno) return hand(AnswerInputRules::yesNo(answer_, id == u"yes"));
  const AnswerInputRules::Choice choice = AnswerInputRules::tap(question_, answer_, writing_, id);
  writing_ = choice.writing;
  hand(choice.answer);
}

void QuestionCard::hand(const InterviewAnswer& next) {
  answer_ = next;
  if (answer_.general) writing_ = false;
  // Shown at once, follow-ups included; the page's new answers follow.
  answers_.put(question_.id, answer_);
  showOwn();
  followUps_->show(AnswerRules::openFollowUps(question_, answers_), answers_, flagMissing_);
  if (onChange_) onChange_(answer_);
}

void QuestionCard::showAnswer(const InterviewAnswer& answer, bool flagMissing) {
  InterviewAnswer own = answer;
  own.q = question_.id;
  showAnswers(AnswerMap{own}, flagMissing);
}

void QuestionCard::showAnswers(const AnswerMap& answers, bool flagMissing) {
  answers_ = answers;
  const InterviewAnswer* given = answers.find(question_.id);
  answer_ = given ? *given : InterviewAnswer{.q = question_.id};
  answer_.q = question_.id;
  if (answer_.general) writing_ = false;
  flagMissing_ = flagMissing;
  showOwn();
  followUps_->show(AnswerRules::openFollowUps(question_, answers_), answers_, flagMissing_);
}

void QuestionCard::showOwn() {
  std::vector<QString> chosen;
  if (question_.type == QuestionType::yesno) chosen = answer_.selected;
  else if (isChoice(question_.type)) chosen = AnswerInputRules::shownChosen(question_, answer_, writing_);
  for (int i = 0; i < tiles_.size(); ++i) {
    const QSignalBlocker quiet(tiles_[i]);
    tiles_[i]->setChecked(std::find(chosen.begin(), chosen.end(), tileIds_[i]) != chosen.end());
  }
  if (scale_) {
    const auto n = answer_.numberValue();
    scale_->setValue(n ? std::optional<int>(int(*n)) : std::nullopt);
  }
  for (QAbstractButton* chip : generals_) {
    const QSignalBlocker quiet(chip);
    chip->setChecked(answer_.general && int(*answer_.general) == chip->property("general").toInt());
  }
  // A box reads its text once; later it keeps what the patient typed.
  if (!seeded_) {
    seeded_ = true;
    if (textController_ && answer_.text) textController_->setText(*answer_.text);
  }
  if (number_ && number_->text().isEmpty()) number_->setText(numberText(answer_.number));
  if (writeIn_) {
    const bool shown = AnswerInputRules::writeInShown(question_, answer_, writing_);
    const bool opening = shown && writeIn_->isHidden();
    if (opening && answer_.text && writeInController_->text().isEmpty()) writeInController_->setText(*answer_.text);
    writeIn_->setVisible(shown);
    if (opening) writeIn_->field()->editor()->setFocus();
  }
  const bool missing = flagMissing_ && !AnswerRules::questionSatisfied(question_, &answer_);
  if (missing != missingShown()) {
    missing_->setVisible(missing);
    update();
  }
}

// ------------------------------------------------------------------ review

ReviewRow::ReviewRow(InterviewQuestion question, AnswerChanged onChange, std::optional<InterviewDictation> dictation,
                     QWidget* parent)
    : QWidget(parent),
      question_(std::move(question)),
      onChange_(std::move(onChange)),
      label_(new QLabel),
      value_(new QLabel) {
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
  followUps_ = new FollowUpArea(onChange_, std::move(dictation));
  column->addWidget(followUps_);
  connect(change_, &QAbstractButton::clicked, this, [this] {
    if (onChange_) onChange_(InterviewAnswer{.q = question_.id, .selected = {QStringLiteral("changed")}});
  });
  connect(keep_, &QAbstractButton::clicked, this, [this] {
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
  followUps_->show(AnswerRules::openFollowUps(question_, answers), answers, flagMissing);
}

void ReviewRow::relabel() {
  const bool fa = AppDate::isFa(this);
  const auto c = OrvaneThemeX::mc(this);
  label_->setText(question_.text);
  label_->setFont(patientFont(this, &OrvaneText::small));
  inkOf(label_, c.inkMuted);
  value_->setText(question_.current.value_or(QString()));
  QFont valueFont = patientFont(this, &OrvaneText::bodyStrong);
  valueFont.setStrikeOut(changed_);
  value_->setFont(valueFont);
  inkOf(value_, changed_ ? c.inkMuted : c.ink);
  change_->setText(say(fa, u"Change", u"تغییر"));
  change_->setFont(patientFont(this, &OrvaneText::button));
  keep_->setText(say(fa, u"Keep as it was", u"همان قبلی"));
  keep_->setFont(patientFont(this, &OrvaneText::button));
  keep_->setIcon(QIcon(appIconPixmap(AppIconKind::undo, 20, c.brand)));
  inkOf(keep_, c.brand);
  change_->setVisible(!changed_);
  keep_->setVisible(changed_);
  update();
}

void ReviewRow::paintEvent(QPaintEvent*) {
  if (!changed_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor tint = OrvaneThemeX::mc(this).brandTint;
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
    const int y = rows_[i]->geometry().top() - 1;
    p.drawLine(rows_[i]->geometry().left() + 14, y, rows_[i]->geometry().right() - 14, y);
  }
}

// ------------------------------------------------------------------ page

PageQuestions::PageQuestions(AnswerChanged onChange, QWidget* parent)
    : QWidget(parent), onChange_(std::move(onChange)), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
}

void PageQuestions::setDictation(std::optional<InterviewDictation> dictation) {
  if (dictation_ == dictation) return;
  dictation_ = std::move(dictation);
  page_.reset();  // the cards are made again with it
}

QWidget* PageQuestions::anchorOf(const QString& questionId) const {
  const auto it = anchors_.find(questionId);
  return it == anchors_.end() ? nullptr : it->second;
}

void PageQuestions::rebuild(const InterviewPage& page, bool reviewCards) {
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
        inkOf(intro, OrvaneThemeX::mc(this).inkMuted);
        column_->addWidget(intro);
      }
    }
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
  if (!page_ || page.id != page_->id || page.questions.size() != page_->questions.size() ||
      page.sections != page_->sections || reviewCards != reviewMode_)
    rebuild(page, reviewCards);
  page_ = page;
  reviewMode_ = reviewCards;
  answers_ = answers;
  for (QuestionCard* card : cards_) card->showAnswers(answers, flagMissing);
  for (FileReviewCard* review : reviews_) review->showAnswers(answers, flagMissing);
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
    if (reviewMode_ && part.section.id == kConfirmSection) target = part.questions.front().id;
    break;
  }
  QWidget* card = anchorOf(target);
  if (!card || !card->isVisible()) return;
  QScrollArea* area = nullptr;
  for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
  if (!area || !area->widget()) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QScrollBar* bar = area->verticalScrollBar();
  const int top = card->mapTo(area->widget(), QPoint(0, 0)).y();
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
