/*
 * Shows the patient what was understood from the interview, lets them confirm, correct or remove
 * each line, and collects two optional closing texts before sending. The answers live in the
 * session: a tap or keystroke goes there, and the cards are redrawn from its answers when show()
 * runs. Position ties it together, with card i standing for readback line i and answer i, so the
 * cards must keep the order they were built in. Send first checks the length of the closing texts,
 * then leaves completeness to finishReadback().
 */
#include "presentation/features/interview/patient_step_screens.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "presentation/features/interview/question_cards.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_style.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qiv::patient_screens {

namespace {

// A free-text box of the read-back: it keeps its own typed text, and under
// the interview's dictation it may be said, its recordings filed under
// "<key>:<interview>".
DictationField* closingBox(const QString& key, const QString& value, const QString& hint, QWidget* owner,
                           const std::optional<InterviewDictation>& dictation,
                           std::function<void(const QString&)> onChanged) {
  auto* text = new TextEditingController(value, owner);
  DictationFieldOptions o;
  o.hint = hint;
  o.maxLength = int(PatientSessionCubit::kClosingMax);
  o.minLines = 3;
  o.maxLines = 8;
  o.onChanged = std::move(onChanged);
  // Without dictation these options stay at their defaults and the box gets null deps.
  if (dictation) {
    o.dictation.target = key + QLatin1Char(':') + dictation->interviewId;
    o.dictation.patientId = dictation->patientId;
    o.dictation.purpose = SpeechPurpose::general;
    o.dictation.label =
        pick(AppDate::isFa(owner), u"Say it instead of typing", u"به‌جای نوشتن، بگویید");
  }
  auto* box = new DictationField(text, dictation ? dictation->deps : nullptr, o);
  // For the key "interview.add" the box is named "interview.add-field" and the text edit inside it
  // "interview.add".
  box->setObjectName(key + QStringLiteral("-field"));
  box->field()->textEdit()->setObjectName(key);
  return box;
}

// One line of the read-back with its three choices. The tiles and the box report to the session
// under index_, and showAnswer() draws what the session holds.
class ReadbackCard : public QFrame {
 public:
  ReadbackCard(int index, const ReadbackLine& line, PatientSessionCubit& session, QWidget* parent)
      : QFrame(parent), index_(index), session_(session) {
    setObjectName(QStringLiteral("readback-%1").arg(index));
    const bool fa = AppDate::isFa(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    // Persian quotes its lines with guillemets; curly quotes stand reversed
    // in a right-to-left line.
    text_ = label((fa ? QStringLiteral("«%1»") : QStringLiteral("“%1”")).arg(line.text), &OrvaneText::body, this);
    column->addWidget(text_);
    confirmed_ = label(pick(fa, u"You confirmed this before", u"این را قبلاً تأیید کرده‌اید"),
                       &OrvaneText::small, this);
    confirmed_->setVisible(false);
    confirmedLine_ = line.confirmed;
    column->addWidget(confirmed_);
    right_ = new ChoiceTile(pick(fa, u"That's right", u"درست است"), false);
    fix_ = new ChoiceTile(pick(fa, u"Correct it", u"اصلاح"), false);
    remove_ = new ChoiceTile(pick(fa, u"Remove it", u"حذف"), false);
    // None of the three taps passes a correction, so setReadback() keeps text typed earlier, and
    // it is back in the box if the patient returns to "Correct it".
    QObject::connect(right_, &ChoiceTile::clicked, this, [this] { session_.setReadback(index_, true); });
    QObject::connect(fix_, &ChoiceTile::clicked, this, [this] { session_.setReadback(index_, false); });
    QObject::connect(remove_, &ChoiceTile::clicked, this,
                     [this] { session_.setReadback(index_, false, std::nullopt, true); });
    column->addWidget(row({right_, fix_, remove_}, 8));
    correction_ = new QPlainTextEdit;
    correction_->setObjectName(QStringLiteral("readback-correction-%1").arg(index));
    correction_->setPlaceholderText(pick(fa, u"What should it say?", u"درستش چیست؟"));
    correction_->setFont(patientFont(this, &OrvaneText::body));
    // Room for three lines plus 16 pixels: a line spacing of 24 gives 24 * 3 + 16 = 88.
    correction_->setMaximumHeight(QFontMetrics(correction_->font()).lineSpacing() * 3 + 16);
    correction_->setVisible(false);
    QObject::connect(correction_, &QPlainTextEdit::textChanged, this, [this] {
      // Cut at 1500 UTF-16 units. Setting the shortened text fires textChanged again, and that
      // inner call finds exactly 1500 and goes straight to reporting it.
      if (correction_->toPlainText().size() > 1500) {
        QTextCursor cursor = correction_->textCursor();
        correction_->setPlainText(correction_->toPlainText().left(1500));
        correction_->setTextCursor(cursor);
      }
      // The choice is passed as nullopt, so typing changes the text and leaves the chosen tile
      // alone.
      session_.setReadback(index_, std::nullopt, correction_->toPlainText());
    });
    column->addWidget(correction_);
    missing_ = label(pick(fa, u"Please answer this first", u"لطفاً اول به این جواب دهید"), &OrvaneText::small, this);
    tint(missing_, OrvaneThemeX::mc(this).danger);
    column->addWidget(missing_);
  }
  // Draws the card from the session's answer, or from nullopt when the line has none. A removed
  // line is stored with ok false too, so removed has to be taken out of correcting, or two tiles
  // would be checked at once.
  void showAnswer(const std::optional<ReadbackAnswer>& a, bool showIncomplete) {
    const bool right = a && a->ok == true;
    const bool removed = a && a->removed;
    const bool correcting = a && a->ok == false && !removed;
    const bool missing = showIncomplete && !(a && a->answered());
    right_->setChecked(right);
    fix_->setChecked(correcting);
    remove_->setChecked(removed);
    // Shown while the line is marked right, and hidden once the patient corrects or removes it.
    confirmed_->setVisible(confirmedLine_ && right);
    QFont f = text_->font();
    f.setStrikeOut(removed);
    text_->setFont(f);
    tint(text_, removed ? OrvaneThemeX::mc(this).inkMuted : OrvaneThemeX::mc(this).ink);
    // Filled when the box opens and not while it stays open, since rewriting the text as the
    // patient types would move the cursor.
    if (correcting && !correction_->isVisible()) {
      startAtReadingEdge(correction_);
      // Blocks textChanged, so that filling the box is not reported back to the session as typing.
      const QSignalBlocker block(correction_);
      correction_->setPlainText(a->correction);
      correction_->setVisible(true);
      correction_->setFocus();
    } else if (!correcting) {
      correction_->setVisible(false);
    }
    missing_->setVisible(missing);
    const auto c = OrvaneThemeX::mc(this);
    // Order matters: missing wins over the chosen state. Missing and removed share the danger
    // colour, and the border width tells them apart, 2 against 1.
    border_ = missing ? c.danger : right ? c.brand : removed ? c.danger : correcting ? c.warn : c.lineSoft;
    wide_ = missing;
    fill_ = right ? withAlpha(c.brand, 0.08) : c.surface;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, wide_ ? 2 : 1));
    p.setBrush(fill_);
    // Pulled in by 1 on each side so that the outer half of a 2-wide border stays inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
  }

 private:
  int index_;
  PatientSessionCubit& session_;
  QLabel* text_;
  QLabel* confirmed_;
  bool confirmedLine_ = false;
  ChoiceTile* right_;
  ChoiceTile* fix_;
  ChoiceTile* remove_;
  QPlainTextEdit* correction_;
  QLabel* missing_;
  QColor border_;
  QColor fill_;
  bool wide_ = false;
};

// The whole read-back step. The cards are built once from the state given to the constructor, and
// show() updates them in place.
class ReadbackScreen : public StepScreen {
 public:
  // Made over `at`, as the page screen is, so that it speaks the patient's language.
  ReadbackScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session,
                 std::optional<InterviewDictation> dictation)
      : StepScreen(at), session_(session) {
    setObjectName(QStringLiteral("patient-readback"));
    const bool fa = AppDate::isFa(this);
    const PatientSessionState& s = v.session;
    send_ = new PatientBigButton(pick(fa, u"Send", u"ثبت و ادامه"), [this] {
      // finishReadback() turns overlong text away too, but without saying why, so the notice comes
      // from here.
      if (!session_.closingFits()) {
        showAppNotice(this, tooLong(AppDate::isFa(this)));
        return;
      }
      startDetached(session_.finishReadback(), kPageTag, QStringLiteral("read-back"));
    });
    send_->setObjectName(QStringLiteral("readback-send"));
    auto* screen = new PatientReadable(send_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    screen->addChild(label(s.readbackIntro.isEmpty() ? pick(fa, u"This is what I understood. Is it right?",
                                                            u"این‌ها را فهمیدم. درست است؟")
                                                     : s.readbackIntro,
                           &OrvaneText::pageTitle, this));
    for (int i = 0; i < int(s.readback.size()); ++i) {
      auto* card = new ReadbackCard(i, s.readback[size_t(i)], session_, this);
      cards_.append(card);
      screen->addChild(card);
    }
    // With no lines there is nothing to confirm together; finishReadback() then counts the lines
    // as complete and checks the closing texts alone.
    if (!s.readback.empty()) {
      auto* all = textButton(
          pick(fa, u"All correct", u"همه درست است"), this, [this] { session_.confirmAllReadback(); },
          AppIconKind::check);
      all->setObjectName(QStringLiteral("readback-all"));
      screen->addChild(row({nullptr, all}));
    }
    screen->addChild(label(pick(fa, u"Something missing? Add it here", u"چیزی جا افتاده؟ اینجا اضافه کنید"),
                           &OrvaneText::title, this));
    screen->addChild(closingBox(
        QStringLiteral("interview.add"), s.addition,
        pick(
            fa, u"In your own words — we may ask a short question about it",
            u"با زبان خودتان بنویسید؛ شاید یک سؤال کوتاه درباره‌اش بپرسیم"),
        this, dictation, [this](const QString& t) { session_.setAddition(t); }));
    if (!s.askMore.isEmpty()) screen->addChild(label(s.askMore, &OrvaneText::title, this));
    screen->addChild(closingBox(QStringLiteral("interview.extra"), s.extra,
                                pick(fa, u"Optional — write anything you'd like",
                                     u"اختیاری؛ هر چه می‌خواهید بنویسید"),
                                this, dictation, [this](const QString& t) { session_.setExtra(t); }));
    show(v);
  }
  void show(const PatientSessionView& v) override {
    const PatientSessionState& s = v.session;
    for (int i = 0; i < cards_.size(); ++i) {
      // A line without an entry has not been answered yet: it is drawn with no tile checked, and
      // as missing once showIncomplete is set.
      const auto a = s.readbackAnswers.find(i);
      cards_[i]->showAnswer(a == s.readbackAnswers.end() ? std::nullopt : std::optional(a->second), s.showIncomplete);
    }
    send_->setBusy(s.busy);
  }

 private:
  PatientSessionCubit& session_;
  QList<ReadbackCard*> cards_;
  PatientBigButton* send_;
};

}  // namespace

StepScreen* readbackScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session,
                           std::optional<InterviewDictation> dictation) {
  return new ReadbackScreen(at, v, session, std::move(dictation));
}

}  // namespace qiv::patient_screens
