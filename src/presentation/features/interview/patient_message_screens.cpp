/*
 * Builds the patient's message screens: waiting, welcome, offer, paused, emergency, thanks,
 * hand-back and report. Except for the waiting screen, each is a plain function that turns its
 * arguments into a fresh widget tree and keeps no state, so a changed view shows only when the
 * function is called again. Taps go the other way, into the session cubit, with its tasks started
 * through startDetached because a click handler cannot await them. The `at` widget supplies
 * language, fonts and colours but is not made the parent here, so the caller has to place the
 * returned widget. Button actions hold the cubit by reference, so it must outlive the screens.
 */
#include "presentation/features/interview/patient_step_screens.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_timers.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "presentation/features/interview/question_cards.h"
#include "uikit/components/motion.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace qiv::patient_screens {

namespace {

// Unlike the other screens this one stays alive and changes: show() sets the slow flag, a
// repeating timer advances the sentence, and an animation drives the drawn mark. The three are
// independent, so the sentence still changes when motion is off, and the mark still draws when
// there are no timers.
class WaitingScreen : public StepScreen {
 public:
  // The line has no text until show(), a tick or a direction change calls relabel(). Without
  // `timers` the tick is never started and ticks_ stays 0, so the sentence then changes only
  // through the slow flag.
  WaitingScreen(std::shared_ptr<SyncTimers> timers) : line_(new QLabel) {
    setObjectName(QStringLiteral("patient-waiting"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* mark = new QWidget;
    mark->setFixedSize(160, 160);
    // The mark is a bare QWidget, painted from eventFilter() instead of through a subclass of its
    // own.
    mark->installEventFilter(this);
    mark_ = mark;
    column->addWidget(mark, 0, Qt::AlignHCenter);
    line_->setAlignment(Qt::AlignCenter);
    line_->setWordWrap(true);
    column->addWidget(line_);
    column->addStretch();
    // With motion off phase_ stays 0, and the mark is a still picture with its rings at t = 0, 1/3
    // and 2/3.
    if (motionEnabled()) {
      // The pulse: three rings a third of a cycle apart, round every 2.4 s.
      auto* pulse = new QVariantAnimation(this);
      pulse->setDuration(2400);
      pulse->setStartValue(0.0);
      pulse->setEndValue(1.0);
      // A loop count of -1 repeats until the animation is destroyed along with this screen. The
      // jump from 1.0 back to 0.0 does not show, since both the fmod and the sine in the painting
      // give the same picture at either end.
      pulse->setLoopCount(-1);
      connect(pulse, &QVariantAnimation::valueChanged, mark_, [this](const QVariant& v) {
        phase_ = v.toDouble();
        mark_->update();
      });
      pulse->start();
    }
    if (timers)
      tick_ = timers->start(std::chrono::seconds(5), true, [self = QPointer<WaitingScreen>(this)] {
        if (!self) return;
        ++self->ticks_;
        self->relabel();
      });
  }
  // Takes only the slow flag from the view. The tick count is left alone, so a new view does not
  // restart the alternation of the two ordinary sentences.
  void show(const PatientSessionView& view) override {
    slow_ = view.session.waitingSlow;
    relabel();
  }
  QString line() const { return line_->text(); }

 protected:
  // Paints the mark while its paint event is being delivered, which is when Qt allows a QPainter
  // on it. Returning true ends the event there; everything else goes on to the base class.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == mark_ && event->type() == QEvent::Paint) {
      QPainter p(mark_);
      p.setRenderHint(QPainter::Antialiasing);
      const QColor brand = OrvaneThemeX::mc(this).brand;
      const QPointF centre(80, 80);
      for (int i = 0; i < 3; ++i) {
        // Each ring's place in its own cycle, wrapped into 0 to 1. At phase_ 0.5 the three rings
        // stand at 0.5, about 0.83 and about 0.17.
        const double t = std::fmod(i / 3.0 + phase_, 1.0);
        // Cubic ease-out: a ring grows fast at first and slows near the rim. At t = 0.5, e is
        // 0.875.
        const double e = 1 - std::pow(1 - t, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(brand, (1 - t) * 0.22));
        // The radius runs from 28 (0.35 × 80) at t = 0 to the full 80 at t = 1, so a ring never
        // leaves the 160-pixel mark. It fades from 0.22 to nothing on the way, so it vanishes at
        // the rim instead of popping out.
        p.drawEllipse(centre, (e * 0.65 + 0.35) * 80, (e * 0.65 + 0.35) * 80);
      }
      // The centre disc breathes once per cycle, its alpha swinging between 0.06 and 0.14. Its
      // radius of 27.2 is just under the rings' smallest, so they seem to come out from behind it.
      p.setBrush(withAlpha(brand, std::sin(2 * M_PI * phase_) * 0.04 + 0.1));
      p.drawEllipse(centre, 0.34 * 80, 0.34 * 80);
      paintAppIcon(p, AppIconKind::sparkle, QRectF(58, 58, 44, 44), brand);
      return true;
    }
    return StepScreen::eventFilter(watched, event);
  }
  void changeEvent(QEvent* event) override {
    StepScreen::changeEvent(event);
    // The sentence is stored in the label as finished text, so a switch of direction has to choose
    // it again in the current language.
    if (event->type() == QEvent::LayoutDirectionChange) relabel();
  }

 private:
  // Slow wins over the alternation. Otherwise the parity of ticks_ decides: 0 gives "Preparing", 1
  // (after five seconds) gives the thanks, 2 gives "Preparing" again. The font is set each time as
  // well, because it is looked up from the widget's current state.
  void relabel() {
    const bool fa = AppDate::isFa(this);
    line_->setFont(patientFont(this, &OrvaneText::title));
    if (slow_)
      line_->setText(pick(fa, u"This is taking a little longer — thank you for waiting.",
                          u"کمی بیشتر طول کشید؛ ممنون از صبرتان."));
    else if (ticks_ % 2 == 0)
      line_->setText(pick(fa, u"Preparing your next questions…",
                          u"دارم سؤال‌های بعدی را آماده می‌کنم…"));
    else
      line_->setText(pick(fa, u"Thank you for answering so patiently.",
                          u"ممنون که با حوصله جواب می‌دهید."));
    mark_->update();
  }
  QLabel* line_;
  QWidget* mark_ = nullptr;
  std::unique_ptr<SyncTimer> tick_;
  int ticks_ = 0;
  double phase_ = 0;
  bool slow_ = false;
};

}  // namespace

// The greeting, the checked tiles and the Start action all come from `v`. Tapping a tile only
// tells the session; the relation row appears or goes when the screen is built again from the new
// view.
QWidget* welcomeScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session) {
  const bool fa = AppDate::isFa(at);
  const bool companion = v.respondent == Respondent::companion;
  auto* start = new PatientBigButton(pick(fa, u"Start", u"شروع"),
                                     [&session] { startDetached(session.begin(), kPageTag, QStringLiteral("begin")); });
  // A companion has to say who they are first: until a relation is set, Start carries an empty
  // action and so cannot call begin().
  if (companion && !v.companionRelation) start->setAction({});
  auto* screen = new PatientReadable(start);
  screen->setObjectName(QStringLiteral("patient-welcome"));
  screen->addChild(label(
      companion
          ? (fa ? QStringLiteral("برای %1 جواب می‌دهید") : QStringLiteral("You're answering for %1"))
                .arg(nameInSentence(v.firstName))
      : v.firstName.isEmpty()
          ? pick(fa, u"Hello", u"سلام")
          : (fa ? QStringLiteral("سلام %1") : QStringLiteral("Hello, %1")).arg(nameInSentence(v.firstName)),
      &OrvaneText::pageTitle, at));
  if (!v.fullName.isEmpty())
    screen->addChild(label((fa ? QStringLiteral("این فرم برای %1 است") : QStringLiteral("This form is for %1"))
                               .arg(nameInSentence(v.fullName)),
                           &OrvaneText::body, at));
  // Without a name to deny there is nothing to say "not me" to.
  if (!v.firstName.isEmpty())
    screen->addChild(
        row({textButton(
                 (fa ? QStringLiteral("من %1 نیستم") : QStringLiteral("I'm not %1")).arg(nameInSentence(v.firstName)),
                 at, [&session] { startDetached(session.notMe(), kPageTag, QStringLiteral("not me")); }),
             nullptr}));
  screen->addChild(label(
      pick(
          fa,
          u"Before the dentist sees you, a few questions — so your visit is spent on you. It "
          u"usually takes a few minutes.",
          u"پیش از اینکه دکتر شما را ببیند، چند سؤال می‌پرسیم تا وقت ویزیت صرف خودِ شما شود؛ "
          u"معمولاً چند دقیقه."),
      &OrvaneText::body, at));
  // The consent and emergency wordings come from the view's texts; an empty one leaves its line
  // out instead of showing a bare icon.
  if (!v.text(QStringLiteral("consent.form")).isEmpty())
    screen->addChild(new PatientInfoLine(AppIconKind::healthSafety, v.text(QStringLiteral("consent.form"))));
  if (!v.text(QStringLiteral("welcome.emergency_line")).isEmpty())
    screen->addChild(
        PatientInfoLine::warning(AppIconKind::warningAmber, v.text(QStringLiteral("welcome.emergency_line"))));
  // When staff fill in the form for the patient, the question of who is answering is not put at
  // all.
  if (v.recordedVia != RecordedVia::staffForPatient) {
    screen->addChild(
        label(pick(fa, u"Who is answering?", u"چه کسی جواب می‌دهد؟"), &OrvaneText::title, at));
    auto* self = new ChoiceTile(pick(fa, u"I am the patient", u"خودم (بیمار)"), false);
    self->setChecked(!companion);
    // Here the session is the connection's context object, so Qt drops the connection if the
    // session is destroyed first.
    QObject::connect(self, &ChoiceTile::clicked, &session, [&session] { session.setRespondent(Respondent::patient); });
    auto* other = new ChoiceTile(pick(fa, u"Someone with the patient", u"همراه بیمار"), false);
    other->setChecked(companion);
    QObject::connect(other, &ChoiceTile::clicked, &session,
                     [&session] { session.setRespondent(Respondent::companion); });
    screen->addChild(row({self, other}));
    // The relation codes go to the session as they stand and also name the tiles, as in
    // "relation-parent"; only the words beside them depend on the language.
    if (companion) {
      const std::pair<const char*, std::pair<const char16_t*, const char16_t*>> relations[] = {
          {"parent", {u"Parent", u"پدر یا مادر"}},
          {"child", {u"Son or daughter", u"فرزند"}},
          {"spouse", {u"Spouse", u"همسر"}},
          {"other", {u"Someone else", u"دیگر"}}};
      auto* tiles = new QWidget;
      auto* grid = new QHBoxLayout(tiles);
      grid->setContentsMargins(0, 0, 0, 0);
      grid->setSpacing(10);
      for (const auto& [code, words] : relations) {
        auto* tile = new ChoiceTile(fa ? QString::fromUtf16(words.second) : QString::fromUtf16(words.first), false);
        tile->setObjectName(QStringLiteral("relation-") + QLatin1String(code));
        // While no relation is set this matches none of the codes, so no tile starts out checked.
        tile->setChecked(v.companionRelation == QLatin1String(code));
        // The code is copied into the lambda as a QString, because the click comes long after this
        // loop and its variables have gone.
        QObject::connect(tile, &ChoiceTile::clicked, &session, [&session, c = QString::fromLatin1(code)] {
          session.setRespondent(Respondent::companion, c);
        });
        grid->addWidget(tile);
      }
      screen->addChild(tiles);
    }
  }
  return screen;
}

// Accepting and declining exclude each other: while the view says the session is busy, the first
// button shows as busy and the second is disabled, so the patient cannot decline an acceptance
// still under way.
QWidget* offerScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session) {
  const bool fa = AppDate::isFa(at);
  const bool busy = v.session.busy;
  auto* accept = new PatientBigButton(
      pick(fa, u"Continue with the assistant (a few minutes)", u"ادامه با دستیار (چند دقیقه)"),
      [&session] { startDetached(session.acceptAssistant(), kPageTag, QStringLiteral("accept")); });
  accept->setBusy(busy);
  auto* decline = outlinedButton(pick(fa, u"I'm done", u"تمام شد"), at, [&session] {
    startDetached(session.declineAssistant(), kPageTag, QStringLiteral("decline"));
  });
  decline->setEnabled(!busy);
  auto* bar = new QWidget;
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(accept);
  column->addWidget(decline);
  auto* screen = new PatientReadable(bar);
  screen->setObjectName(QStringLiteral("patient-offer"));
  screen->addChild(
      label(pick(fa, u"One more step, if you'd like", u"یک قدم دیگر، اگر بخواهید"), &OrvaneText::pageTitle, at));
  const auto c = OrvaneThemeX::mc(at);
  if (!v.text(QStringLiteral("welcome.assistant")).isEmpty())
    screen->addChild(
        new PatientInfoLine(AppIconKind::sparkle, v.text(QStringLiteral("welcome.assistant")), c.brand, c.brandTint));
  if (!v.text(QStringLiteral("consent.ai")).isEmpty())
    screen->addChild(new PatientInfoLine(AppIconKind::healthSafety, v.text(QStringLiteral("consent.ai"))));
  return screen;
}

// One layout for two cases: pausedAuto picks the icon, title and text. Try again is offered in
// both, so the patient can retry at once even when the text says it happens by itself.
QWidget* pausedScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session) {
  const bool fa = AppDate::isFa(at);
  const bool automatic = v.session.pausedAuto;
  auto* screen = new PatientMessage(
      automatic ? AppIconKind::cloudOff : AppIconKind::pause,
      automatic ? pick(fa, u"The connection dropped", u"ارتباط قطع شد")
                : pick(fa, u"The assistant can't go on just now",
                       u"دستیار فعلاً نمی‌تواند ادامه دهد"),
      automatic
          ? pick(
                fa, u"Your answers are saved. Please wait a moment — it tries again by itself.",
                u"جواب‌هایتان ذخیره است. چند لحظه صبر کنید؛ خودش دوباره امتحان می‌کند.")
          : pick(
                fa, u"Your answers are saved. Tap Try again — or tell the front desk.",
                u"جواب‌هایتان ذخیره است. «دوباره» را بزنید، یا به پذیرش بگویید."),
      OrvaneThemeX::mc(at).inkMuted);
  screen->setObjectName(QStringLiteral("patient-paused"));
  auto* retry = outlinedButton(pick(fa, u"Try again", u"دوباره"), at, [&session] { session.retryNow(); });
  retry->setObjectName(QStringLiteral("patient-retry"));
  retry->setIcon(QIcon(appIconPixmap(AppIconKind::refresh, 20, OrvaneThemeX::mc(at).ink)));
  screen->addChild(row({nullptr, retry, nullptr}));
  return screen;
}

// Takes no session, because the screen offers nothing to tap that would lead on. The first-aid
// line appears only when it is both present and not empty.
QWidget* emergencyScreen(QWidget* at, const PatientSessionView& v) {
  const auto c = OrvaneThemeX::mc(at);
  auto* screen =
      new PatientMessage(AppIconKind::warningFilled, v.text(QStringLiteral("urgent.emergency")), {}, c.danger);
  screen->setObjectName(QStringLiteral("patient-emergency"));
  if (v.session.firstAid && !v.session.firstAid->isEmpty())
    screen->addChild(PatientInfoLine::warning(AppIconKind::healthSafety, *v.session.firstAid));
  return screen;
}

QWidget* thanksScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session) {
  const bool fa = AppDate::isFa(at);
  const auto c = OrvaneThemeX::mc(at);
  auto* screen = new PatientMessage(AppIconKind::checkCircle, pick(fa, u"Thank you", u"ممنون"),
                                    v.text(QStringLiteral("close.default")), c.brand);
  screen->setObjectName(QStringLiteral("patient-thanks"));
  if (v.session.assistantLost)
    screen->addChild(new PatientInfoLine(
        AppIconKind::cloudOff,
        pick(
            fa, u"The assistant couldn't be reached just now. Everything you answered is saved for the dentist.",
            u"دستیار همین حالا در دسترس نبود. همهٔ جواب‌هایتان برای دکتر ذخیره شد."),
        c.inkMuted, c.surfaceSunken));
  // Needs both the `today` tier and a wording for it; other tiers add nothing here.
  if (v.session.urgency == UrgencyTier::today && !v.text(QStringLiteral("urgent.today")).isEmpty())
    screen->addChild(new PatientInfoLine(AppIconKind::schedule, v.text(QStringLiteral("urgent.today")), c.warnDeep,
                                         withAlpha(c.warn, 0.12)));
  auto* ask = label(pick(fa, u"How was this? (optional)", u"این گفت‌وگو چطور بود؟ (اختیاری)"),
                    &OrvaneText::body, at);
  ask->setAlignment(Qt::AlignCenter);
  tint(ask, c.inkMuted);
  screen->addChild(ask);
  auto* ratings = new QWidget;
  auto* h = new QHBoxLayout(ratings);
  h->addStretch();
  const std::tuple<int, AppIconKind, const char16_t*, const char16_t*> values[] = {
      {1, AppIconKind::thumbDown, u"Not good", u"خوب نبود"},
      {2, AppIconKind::circleOutline, u"It was OK", u"معمولی بود"},
      {3, AppIconKind::thumbUp, u"Good", u"خوب بود"}};
  for (const auto& [value, icon, en, faText] : values) {
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("rating-%1").arg(value));
    b->setMinimumSize(72, 72);
    b->setIconSize(QSize(40, 40));
    const bool chosen = v.rating == value;
    b->setIcon(QIcon(appIconPixmap(icon, 40, chosen ? c.brand : c.inkSoft)));
    b->setToolTip(fa ? QString::fromUtf16(faText) : QString::fromUtf16(en));
    b->setCheckable(true);
    b->setChecked(chosen);
    // One rating only: once the view holds a value, all three buttons are disabled and the chosen
    // one stays checked in the brand colour. With a rating of 3, thumbs-up is tinted and none can
    // be tapped.
    b->setEnabled(!v.rating);
    QObject::connect(b, &QToolButton::clicked, &session,
                     [&session, value] { startDetached(session.rate(value), kPageTag, QStringLiteral("rate")); });
    h->addWidget(b);
  }
  h->addStretch();
  screen->addChild(ratings);
  return screen;
}

// Both uses ask for the device back; `unavailable` adds the reason and changes the object name,
// which tells the two apart.
QWidget* handBackScreen(QWidget* at, bool unavailable) {
  const bool fa = AppDate::isFa(at);
  auto* screen = new PatientMessage(
      AppIconKind::personOff, pick(fa, u"Please hand the device back to reception.", u"لطفاً دستگاه را به پذیرش بدهید."),
      unavailable ? pick(fa, u"This form can't be opened here.", u"این فرم اینجا باز نمی‌شود.")
                  : QString());
  screen->setObjectName(unavailable ? QStringLiteral("patient-unavailable") : QStringLiteral("patient-hand-back"));
  return screen;
}

QWidget* reportScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session) {
  const bool fa = AppDate::isFa(at);
  const auto c = OrvaneThemeX::mc(at);
  auto* done = new PatientBigButton(pick(fa, u"Done", u"پایان"), [&session] { session.doneWithReport(); });
  auto* screen = new PatientReadable(done);
  screen->setObjectName(QStringLiteral("patient-report"));
  screen->addChild(label(pick(fa, u"Before your visit", u"پیش از ویزیت شما"), &OrvaneText::pageTitle, at));
  // A local copy, empty when the session has no report; the screen then shows just its heading and
  // Done. It has to stay a named variable, since the table below points into its lists.
  const PatientReport report = v.session.report.value_or(PatientReport{});
  if (report.urgentToday && !report.urgentToday->isEmpty())
    screen->addChild(
        new PatientInfoLine(AppIconKind::schedule, *report.urgentToday, c.warnDeep, withAlpha(c.warn, 0.12)));
  const std::tuple<const std::vector<QString>*, AppIconKind, const char16_t*, const char16_t*, bool> sections[] = {
      {&report.prep, AppIconKind::eventAvailable, u"For today's visit", u"برای ویزیت امروز", false},
      {&report.advice, AppIconKind::info, u"Before you go in", u"پیش از اینکه داخل بروید", false},
      {&report.questions, AppIconKind::helpOutline, u"Your questions, noted for the dentist",
       u"سؤال‌هایتان که برای دکتر یادداشت شد", true}};
  for (const auto& [items, icon, en, faText, quoted] : sections) {
    if (items->empty()) continue;
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    auto* heading = label(fa ? QString::fromUtf16(faText) : QString::fromUtf16(en), &OrvaneText::title, at);
    column->addWidget(heading);
    for (const QString& item : *items) {
      // The patient's own questions are set in «…» in both languages, while visit preparation and
      // advice get a bullet.
      auto* line = label((quoted ? QStringLiteral("«%1»") : QStringLiteral("•  %1")).arg(item), &OrvaneText::body, at);
      column->addWidget(line);
    }
    screen->addChild(card);
  }
  if (report.calm && !report.calm->isEmpty()) {
    auto* calm = label(*report.calm, &OrvaneText::body, at);
    QFont f = calm->font();
    f.setItalic(true);
    calm->setFont(f);
    calm->setAlignment(Qt::AlignCenter);
    tint(calm, c.inkMuted);
    screen->addChild(calm);
  }
  return screen;
}

// The class is local to these sources, so callers get it as a StepScreen and drive it through
// show(). Null `timers` are accepted and leave the sentence without its alternation.
StepScreen* waitingScreen(std::shared_ptr<SyncTimers> timers) { return new WaitingScreen(std::move(timers)); }

}  // namespace qiv::patient_screens
