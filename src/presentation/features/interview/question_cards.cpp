/*
 * Shows one interview question as a card and turns each tap or edit into a complete new answer.
 * The widgets are made once for the question's type, while their words, fonts and colours are set
 * in a separate pass that runs again when the language, direction or theme changes. Input goes
 * through AnswerInputRules to hand(), which stores the answer, redraws the card and its
 * follow-ups, and tells the listener last. Answers from the page come in through showAnswers() and
 * reach the same redraw, so the answer decides what is marked as chosen. Only an open write-in box
 * needs a flag of its own, writing_.
 */
#include "presentation/features/interview/question_cards.h"

#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/question_card_parts.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "domain/interview/answer_input_rules.h"
#include "domain/interview/interview_page.h"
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

// Empty without an answer. A whole number is written as an integer and a double in Qt's default
// format, so 7 gives "7" and 36.5 gives "36.5".
QString numberText(const std::optional<AnswerNumber>& n) {
  if (!n) return {};
  if (const auto* whole = std::get_if<qint64>(&*n)) return QString::number(*whole);
  return QString::number(std::get<double>(*n));
}

// The types whose tiles come from AnswerInputRules::optionsFor. Yes and no also has tiles, but
// with fixed options and its own tap rule, so callers test for it separately.
bool isChoice(QuestionType t) {
  return t == QuestionType::single || t == QuestionType::multi || t == QuestionType::date || t == QuestionType::tooth ||
         t == QuestionType::location;
}

// Width in pixels, shared by the margin set in relabel() and the bar drawn in paintEvent(); the
// two must agree or the text would run into the bar.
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
  // The font goes first because the icon is sized from its line height. The colour is drawn into
  // the pixmap, so this has to be called again after a theme change.
  void set(const QString& text, const QColor& colour) {
    text_->setText(text);
    text_->setFont(patientFont(this, &OrvaneText::small));
    cardInk(text_, colour);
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

// The order matters: the column must exist before build() fills it, and build() must be done
// before a theme change can call relabel(), which uses the widgets without checking most of them.
// The answer carries the question's id from the start, since every change is made from it.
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

// Asks isHidden() and not isVisible(), which would be false whenever a parent is hidden, even with
// the mark turned on.
bool QuestionCard::missingShown() const { return missing_ && !missing_->isHidden(); }

// Null unless the question is a text question.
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

// Adds the parts from top to bottom in the order they are shown. Most are left without words here;
// the relabel() at the end fills them in and makes the tiles. Members of inputs the question lacks
// stay null or empty, which the later passes test for.
void QuestionCard::build() {
  title_ = new QLabel;
  title_->setWordWrap(true);
  column_->addWidget(title_);
  // relabel() words the notes by position, so the order here, the sensitive note before the one
  // for the type, and both conditions must match those there.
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
    // Only the empty grid is made here; relabel() puts the tiles in, two to a row.
    tileBox_ = new QWidget;
    auto* grid = new QGridLayout(tileBox_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    // Two columns of one width: a column of long answers never squeezes the other.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column_->addWidget(tileBox_);
  }
  if (question_.type == QuestionType::number) {
    number_ = new QLineEdit;
    number_->setObjectName(QStringLiteral("n-") + question_.id);
    number_->setMaxLength(AnswerInputRules::kNumberLength);
    number_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for the user's typing but not for setText(), so filling the box from an
    // answer in showOwn() does not come back as a new answer.
    connect(number_, &QLineEdit::textEdited, this,
            [this](const QString& t) { hand(AnswerInputRules::typedNumber(answer_, t)); });
    column_->addWidget(number_);
  }
  if (question_.type == QuestionType::text) {
    textController_ = new TextEditingController({}, this);
    // A question that allows more than the default length gets a box of 6 to 12 lines instead of 3
    // to 6.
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
      o.dictation.label = cardSay(fa(), u"Say it instead of typing", u"به‌جای نوشتن، بگویید");
    }
    text_ = new DictationField(textController_, dictation_ ? dictation_->deps : nullptr, o);
    text_->field()->textEdit()->setObjectName(QStringLiteral("t-") + question_.id);
    column_->addWidget(text_);
  }
  // The write-in box starts hidden and is opened by showOwn(). It is given no dictation, even when
  // the card has one.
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
  // Questions whose id starts with "confirm." get no general answers; generals_ then stays empty
  // and the loops over it do nothing.
  if (!question_.id.startsWith(QStringLiteral("confirm."))) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const GeneralAnswer kinds[] = {GeneralAnswer::dontKnow, GeneralAnswer::inPerson, GeneralAnswer::preferNot};
    for (GeneralAnswer g : kinds) {
      // An ordinary question therefore has two chips and a sensitive one three.
      if (g == GeneralAnswer::preferNot && !question_.sensitive) continue;
      auto* chip = new ChoiceTile(QString(), false);
      // The kind is kept on the chip as a number, from which relabel() finds its word and
      // showOwn() its checked state.
      chip->setProperty("general", int(g));
      connect(chip, &QAbstractButton::clicked, this, [this, g] {
        InterviewAnswer next;
        // Tapping the chip that is already chosen takes only the general answer back. Tapping
        // another starts from an empty answer, so a general answer never stands beside chosen
        // options, a number or text: with dontKnow set, a tap on inPerson leaves just the
        // question's id and inPerson.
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
  // The nested cards get the same listener as this one, so their answers go straight to it and not
  // through this card's hand(). This card learns of them with the next showAnswers().
  followUps_ = new FollowUpArea(onChange_, dictation_);
  column_->addWidget(followUps_);
  relabel();
}

// Sets all that depends on language, direction or theme, and may run any number of times. It ends
// with showOwn(), because the tiles it makes start out unchecked.
void QuestionCard::relabel() {
  const bool persian = fa();
  const auto c = OrvaneThemeX::mc(this);
  // Room for the start edge's bar; margins are not mirrored with the direction.
  if (followUp_) {
    // 17 pixels: 3 for the bar and 14 between it and the text.
    const int start = kFollowUpBar + 14;
    if (layoutDirection() == Qt::RightToLeft) column_->setContentsMargins(0, 4, start, 4);
    else column_->setContentsMargins(start, 4, 0, 4);
  }
  title_->setText(question_.text + (question_.required ? QStringLiteral(" *") : QString()));
  QFont titleFont = patientFont(this, followUp_ ? &OrvaneText::bodyStrong : &OrvaneText::title);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  // Counts through notes_ in the order build() added them. A sensitive question with several
  // choices uses 0 for the confidential note and 1 for the other; one that is not sensitive uses 0
  // for its only note.
  int note = 0;
  if (question_.sensitive)
    notes_[note++]->set(
        cardSay(
            persian,
            u"Answering is up to you. Your answer is confidential and stays in your medical record at this clinic.",
            u"جواب دادن اختیاری است. جواب شما محرمانه است و در پروندهٔ پزشکی‌تان در همین مطب می‌ماند."),
        c.inkMuted);
  if (question_.type == QuestionType::multi)
    notes_[note++]->set(cardSay(persian, u"You can pick more than one.",
                                u"می‌توانید چند گزینه را با هم بزنید."),
                        c.inkMuted);
  else if (question_.type == QuestionType::text && !question_.required)
    notes_[note++]->set(cardSay(persian, u"Optional — if there's nothing to add, leave it empty.",
                                u"اختیاری — اگر چیزی نیست، خالی بگذارید."),
                        c.inkMuted);
  if (current_) {
    currentLabel_->setText(cardSay(persian, u"In your file", u"در پرونده‌تان"));
    currentLabel_->setFont(patientFont(this, &OrvaneText::small));
    cardInk(currentLabel_, c.inkMuted);
    currentValue_->setFont(patientFont(this, &OrvaneText::bodyStrong));
    cardInk(currentValue_, c.ink);
  }
  missing_->set(cardSay(persian, u"Please answer this first", u"لطفاً اول به این جواب دهید"), c.danger);
  for (QAbstractButton* chip : generals_)
    chip->setText(generalAnswerWord(GeneralAnswer(chip->property("general").toInt()), persian));
  if (number_) number_->setPlaceholderText(question_.hint.value_or(QString()));
  if (text_) text_->field()->setHint(question_.hint.value_or(cardSay(persian, u"Type here", u"اینجا بنویسید")));
  if (writeIn_)
    writeIn_->field()->setHint(
        cardSay(persian, u"Write it in your own words", u"با کلمه‌های خودتان بنویسید"));
  // The tiles are worded in the language too: made again.
  if (tileBox_) {
    auto* grid = static_cast<QGridLayout*>(tileBox_->layout());
    // Old tiles are deleted once control is back in the event loop, but both lists are emptied
    // now, so that showOwn() meets only the new tiles. tiles_ and tileIds_ are matched by index
    // and must change together.
    for (ChoiceTile* t : tiles_) t->deleteLater();
    tiles_.clear();
    tileIds_.clear();
    std::vector<InterviewOption> options;
    // The ids stay "yes" and "no" in both languages; only the labels are translated, so a stored
    // answer still matches after a language change.
    if (question_.type == QuestionType::yesno)
      options = {{QStringLiteral("yes"), patientYesNoWord(true, persian), false},
                 {QStringLiteral("no"), patientYesNoWord(false, persian), false}};
    else options = AnswerInputRules::optionsFor(question_, persian);
    for (size_t i = 0; i < options.size(); ++i) {
      auto* tile = new ChoiceTile(options[i].label, question_.type == QuestionType::multi);
      const QString id = options[i].id;
      // Icons go by id and not by label, so they hold in either language.
      if (id == u"yes") tile->setTileIcon(AppIconKind::check);
      else if (id == u"no") tile->setTileIcon(AppIconKind::close);
      else if (id == QLatin1String(AnswerInputRules::kWriteIn)) tile->setTileIcon(AppIconKind::edit);
      connect(tile, &QAbstractButton::clicked, this, [this, id] { tapped(id); });
      // Fills row by row: the third option, index 2, goes to row 1, column 0.
      grid->addWidget(tile, int(i) / 2, int(i) % 2);
      tiles_ << tile;
      tileIds_ << id;
    }
  }
  showOwn();
  update();
}

// Handles language and direction changes; theme changes reach relabel() through watchTheme.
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
    // Right to left, the bar moves to the right edge, the side where relabel() left the wide
    // margin.
    p.fillRect(QRect(rtl ? width() - kFollowUpBar : 0, 0, kFollowUpBar, height()), c.brand);
    return;
  }
  const bool missing = missingShown();
  // The frame is thicker as well as red when an answer is missing. Insetting the rectangle by half
  // the pen, 1.2 for the 2.4 one, keeps the whole stroke inside the widget.
  const double pen = missing ? 2.4 : 1.2;
  p.setPen(QPen(missing ? c.danger : c.lineSoft, pen));
  p.setBrush(c.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 18, 18);
}

// Yes and no has no write-in and goes straight to its own rule. For the other tiles the rule
// returns both the answer and whether the write-in box is open; writing_ must be stored before
// hand(), which redraws from it.
void QuestionCard::tapped(const QString& id) {
  if (question_.type == QuestionType::yesno) return hand(AnswerInputRules::yesNo(answer_, id == u"yes"));
  const AnswerInputRules::Choice choice = AnswerInputRules::tap(question_, answer_, writing_, id);
  writing_ = choice.writing;
  hand(choice.answer);
}

// The one way out for each input of this card. The new answer goes into answers_ before the
// follow-ups are worked out from that map, and the listener is called last, so that if it answers
// with showAnswers() the card is already in step. A general answer closes the write-in box.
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
  // showAnswers() looks the answer up by this question's id, so one that came with another id or
  // none is still found.
  own.q = question_.id;
  showAnswers(AnswerMap{own}, flagMissing);
}

// Takes over the page's answers as they are; a question missing from them gets an empty answer.
// writing_ is kept unless a general answer is given, so a write-in box opened but still empty
// survives the page's update.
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

// Brings the inputs in line with answer_, writing_ and flagMissing_. It runs after every tap and
// keystroke, so it must neither report a change nor disturb a box being typed in.
void QuestionCard::showOwn() {
  std::vector<QString> chosen;
  if (question_.type == QuestionType::yesno) chosen = answer_.selected;
  else if (isChoice(question_.type)) chosen = AnswerInputRules::shownChosen(question_, answer_, writing_);
  for (int i = 0; i < tiles_.size(); ++i) {
    // The tile is set from the answer, not by the user, so its signals are held back while its
    // state changes.
    const QSignalBlocker quiet(tiles_[i]);
    tiles_[i]->setChecked(std::find(chosen.begin(), chosen.end(), tileIds_[i]) != chosen.end());
  }
  if (scale_) {
    const auto n = answer_.numberValue();
    // With no number in the answer the scale is cleared, for example after a general answer
    // replaced it.
    scale_->setValue(n ? std::optional<int>(int(*n)) : std::nullopt);
  }
  for (QAbstractButton* chip : generals_) {
    const QSignalBlocker quiet(chip);
    chip->setChecked(answer_.general && int(*answer_.general) == chip->property("general").toInt());
  }
  // An empty box takes the answer's text (the first showing, a page resumed
  // with what was typed on it); one with words keeps what the patient typed.
  if (textController_ && answer_.text && textController_->text().isEmpty()) textController_->setText(*answer_.text);
  // Filled only while empty, so that a number half typed is not rewritten under the cursor.
  if (number_ && number_->text().isEmpty()) number_->setText(numberText(answer_.number));
  if (writeIn_) {
    const bool shown = AnswerInputRules::writeInShown(question_, answer_, writing_);
    // True only on the change from hidden to shown. The box takes the answer's text and the focus
    // at that moment; on later keystrokes it is already open, so the focus is not pulled back to
    // it.
    const bool opening = shown && writeIn_->isHidden();
    if (opening && answer_.text && writeInController_->text().isEmpty()) writeInController_->setText(*answer_.text);
    writeIn_->setVisible(shown);
    if (opening) writeIn_->field()->editor()->setFocus();
  }
  // Worked out from the card's own answer, so the mark goes as soon as a sufficient answer is
  // given, without waiting for the page.
  const bool missing = flagMissing_ && !AnswerRules::questionSatisfied(question_, &answer_);
  // Acts only on a change. The update() is needed because the frame's colour and width are drawn
  // in paintEvent() and depend on this mark.
  if (missing != missingShown()) {
    missing_->setVisible(missing);
    update();
  }
}

}  // namespace qiv
