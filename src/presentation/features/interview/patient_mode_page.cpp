#include "presentation/features/interview/patient_mode_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_timers.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/question_cards.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/motion.h"
#include "uikit/components/spinner.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/patient_locale_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace qiv {

namespace {

const QString kPageTag = QStringLiteral("Interview");

bool oneOf(PatientStep step, std::initializer_list<PatientStep> steps) {
  return std::find(steps.begin(), steps.end(), step) != steps.end();
}

using S = PatientStep;
bool askingStep(S s) {
  return oneOf(s, {S::welcome, S::offer, S::page, S::waiting, S::paused, S::readback, S::report});
}
bool openStep(S s) { return oneOf(s, {S::welcome, S::offer, S::page, S::waiting, S::paused, S::readback}); }
bool chipStep(S s) { return oneOf(s, {S::page, S::waiting, S::readback}); }

QLabel* label(const QString& text, OrvaneTextStyle OrvaneText::*role, QWidget* fontOf, bool wrap = true) {
  auto* l = new QLabel(text);
  l->setWordWrap(wrap);
  l->setFont(patientFont(fontOf, role));
  return l;
}

void tint(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::ButtonText, colour);
  w->setPalette(p);
}

QPushButton* textButton(const QString& text, QWidget* fontOf, std::function<void()> onClick,
                        std::optional<AppIconKind> icon = std::nullopt) {
  auto* b = new QPushButton(text);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(patientFont(fontOf, &OrvaneText::button));
  b->setMinimumHeight(44);
  if (icon) b->setIcon(QIcon(appIconPixmap(*icon, 20, OrvaneThemeX::mc(fontOf).brand)));
  tint(b, OrvaneThemeX::mc(fontOf).brand);
  if (onClick) QObject::connect(b, &QPushButton::clicked, b, std::move(onClick));
  return b;
}

QPushButton* outlinedButton(const QString& text, QWidget* fontOf, std::function<void()> onClick) {
  auto* b = new QPushButton(text);
  b->setMinimumHeight(52);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(patientFont(fontOf, &OrvaneText::button));
  if (onClick) QObject::connect(b, &QPushButton::clicked, b, std::move(onClick));
  return b;
}

QWidget* row(std::initializer_list<QWidget*> parts, int spacing = 12) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(spacing);
  for (QWidget* p : parts)
    if (p) h->addWidget(p, qobject_cast<PatientBigButton*>(p) ? 1 : 0);
    else h->addStretch();
  return w;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

// A screen of the page: built for one key, shown again in place as the
// state changes while the key stays.
class StepScreen : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void show(const PatientSessionView&) {}
};

// A screen with no own input: built again on each state.
class Rebuilt : public StepScreen {
 public:
  explicit Rebuilt(std::function<QWidget*(const PatientSessionView&)> build) : build_(std::move(build)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
  }
  void show(const PatientSessionView& view) override {
    if (shown_ && view == *shown_) return;
    shown_ = view;
    QLayoutItem* old = layout()->takeAt(0);
    if (old) {
      delete old->widget();
      delete old;
    }
    layout()->addWidget(build_(view));
  }

 private:
  std::function<QWidget*(const PatientSessionView&)> build_;
  std::optional<PatientSessionView> shown_;
};

// ------------------------------------------------------------------ welcome, offer, messages

QWidget* welcomeScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session) {
  const bool fa = AppDate::isFa(at);
  const bool companion = v.respondent == Respondent::companion;
  auto* start = new PatientBigButton(pick(fa, u"Start", u"شروع"),
                                     [&session] { startDetached(session.begin(), kPageTag, QStringLiteral("begin")); });
  if (companion && !v.companionRelation) start->setAction({});
  auto* screen = new PatientReadable(start);
  screen->setObjectName(QStringLiteral("patient-welcome"));
  screen->addChild(label(
      companion
          ? (fa ? QStringLiteral("برای %1 جواب می‌دهید") : QStringLiteral("You're answering for %1"))
                .arg(v.firstName)
      : v.firstName.isEmpty() ? pick(fa, u"Hello", u"سلام")
                              : (fa ? QStringLiteral("سلام %1") : QStringLiteral("Hello, %1")).arg(v.firstName),
      &OrvaneText::pageTitle, at));
  if (!v.fullName.isEmpty())
    screen->addChild(
        label((fa ? QStringLiteral("این فرم برای %1 است") : QStringLiteral("This form is for %1")).arg(v.fullName),
              &OrvaneText::body, at));
  // Without a name to deny there is nothing to say "not me" to.
  if (!v.firstName.isEmpty())
    screen->addChild(
        row({textButton((fa ? QStringLiteral("من %1 نیستم") : QStringLiteral("I'm not %1")).arg(v.firstName), at,
                        [&session] { startDetached(session.notMe(), kPageTag, QStringLiteral("not me")); }),
             nullptr}));
  screen->addChild(label(
      pick(
          fa,
          u"Before the dentist sees you, a few questions — so your visit is spent on you. It "
          u"usually takes a few minutes.",
          u"پیش از اینکه دکتر شما را ببیند، چند سؤال می‌پرسیم تا وقت ویزیت صرف خودِ شما شود؛ "
          u"معمولاً چند دقیقه."),
      &OrvaneText::body, at));
  const auto c = OrvaneThemeX::mc(at);
  if (!v.text(QStringLiteral("consent.form")).isEmpty())
    screen->addChild(new PatientInfoLine(AppIconKind::healthSafety, v.text(QStringLiteral("consent.form"))));
  if (!v.text(QStringLiteral("welcome.emergency_line")).isEmpty())
    screen->addChild(new PatientInfoLine(AppIconKind::warningAmber, v.text(QStringLiteral("welcome.emergency_line")),
                                         c.danger, withAlpha(c.danger, 0.08)));
  if (v.recordedVia != RecordedVia::staffForPatient) {
    screen->addChild(
        label(pick(fa, u"Who is answering?", u"چه کسی جواب می‌دهد؟"), &OrvaneText::title, at));
    auto* self = new ChoiceTile(pick(fa, u"I am the patient", u"خودم (بیمار)"), false);
    self->setChecked(!companion);
    QObject::connect(self, &ChoiceTile::clicked, &session, [&session] { session.setRespondent(Respondent::patient); });
    auto* other = new ChoiceTile(pick(fa, u"Someone with the patient", u"همراه بیمار"), false);
    other->setChecked(companion);
    QObject::connect(other, &ChoiceTile::clicked, &session,
                     [&session] { session.setRespondent(Respondent::companion); });
    screen->addChild(row({self, other}));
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
        tile->setChecked(v.companionRelation == QLatin1String(code));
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

QWidget* emergencyScreen(QWidget* at, const PatientSessionView& v) {
  const auto c = OrvaneThemeX::mc(at);
  auto* screen =
      new PatientMessage(AppIconKind::warningFilled, v.text(QStringLiteral("urgent.emergency")), {}, c.danger);
  screen->setObjectName(QStringLiteral("patient-emergency"));
  if (v.session.firstAid && !v.session.firstAid->isEmpty())
    screen->addChild(
        new PatientInfoLine(AppIconKind::healthSafety, *v.session.firstAid, c.danger, withAlpha(c.danger, 0.08)));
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
    b->setEnabled(!v.rating);
    QObject::connect(b, &QToolButton::clicked, &session,
                     [&session, value] { startDetached(session.rate(value), kPageTag, QStringLiteral("rate")); });
    h->addWidget(b);
  }
  h->addStretch();
  screen->addChild(ratings);
  return screen;
}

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

// ------------------------------------------------------------------ waiting

class WaitingScreen : public StepScreen {
 public:
  WaitingScreen(std::shared_ptr<SyncTimers> timers) : line_(new QLabel) {
    setObjectName(QStringLiteral("patient-waiting"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* mark = new QWidget;
    mark->setFixedSize(160, 160);
    mark->installEventFilter(this);
    mark_ = mark;
    column->addWidget(mark, 0, Qt::AlignHCenter);
    line_->setAlignment(Qt::AlignCenter);
    line_->setWordWrap(true);
    column->addWidget(line_);
    column->addStretch();
    if (motionEnabled()) {
      // The pulse: three rings a third of a cycle apart, round every 2.4 s.
      auto* pulse = new QVariantAnimation(this);
      pulse->setDuration(2400);
      pulse->setStartValue(0.0);
      pulse->setEndValue(1.0);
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
  void show(const PatientSessionView& view) override {
    slow_ = view.session.waitingSlow;
    relabel();
  }
  QString line() const { return line_->text(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == mark_ && event->type() == QEvent::Paint) {
      QPainter p(mark_);
      p.setRenderHint(QPainter::Antialiasing);
      const QColor brand = OrvaneThemeX::mc(this).brand;
      const QPointF centre(80, 80);
      for (int i = 0; i < 3; ++i) {
        const double t = std::fmod(i / 3.0 + phase_, 1.0);
        const double e = 1 - std::pow(1 - t, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(brand, (1 - t) * 0.22));
        p.drawEllipse(centre, (e * 0.65 + 0.35) * 80, (e * 0.65 + 0.35) * 80);
      }
      p.setBrush(withAlpha(brand, std::sin(2 * M_PI * phase_) * 0.04 + 0.1));
      p.drawEllipse(centre, 0.34 * 80, 0.34 * 80);
      paintAppIcon(p, AppIconKind::sparkle, QRectF(58, 58, 44, 44), brand);
      return true;
    }
    return StepScreen::eventFilter(watched, event);
  }
  void changeEvent(QEvent* event) override {
    StepScreen::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) relabel();
  }

 private:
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

// ------------------------------------------------------------------ dialogs

// Sheets stand over the kiosk scope, so that the curtain covers them too.
QWidget* sheetHost(QWidget* at) {
  PatientKioskScope* scope = PatientKioskScope::of(at);
  return scope ? static_cast<QWidget*>(scope) : at;
}

// A question with its actions, over the kiosk; the value of the chosen action.
QCoro::Task<QVariant> askInKiosk(QWidget* over, const QString& title, const QString& text,
                                 std::vector<std::pair<QString, QVariant>> actions) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->addWidget(label(title, &OrvaneText::title, over));
  column->addWidget(label(text, &OrvaneText::body, over));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  column->addLayout(buttons);
  auto* sheet = new KioskSheet(over, content, 480);
  sheet->setObjectName(QStringLiteral("kiosk-question"));
  for (size_t i = 0; i < actions.size(); ++i) {
    auto* b = new QPushButton(actions[i].first);
    b->setObjectName(QStringLiteral("kiosk-question-%1").arg(i));
    b->setMinimumHeight(44);
    b->setFont(patientFont(over, &OrvaneText::button));
    QObject::connect(b, &QPushButton::clicked, sheet, [sheet, value = actions[i].second] { sheet->closeWith(value); });
    buttons->addWidget(b);
  }
  co_return co_await KioskSheet::run(sheet);
}

QCoro::Task<> stopFlow(QWidget* at, PatientSessionCubit* session) {
  QPointer<QWidget> guard(at);
  QPointer<PatientSessionCubit> holder(session);
  const bool fa = AppDate::isFa(at);
  const QVariant answer = co_await askInKiosk(
      sheetHost(at), pick(fa, u"Stop here?", u"همین‌جا تمام شود؟"),
      pick(fa, u"Your answers so far will still reach the dentist.",
           u"جواب‌هایتان تا اینجا برای دکتر می‌ماند."),
      {{pick(fa, u"Keep going", u"ادامه می‌دهم"), false}, {pick(fa, u"Stop", u"تمام"), true}});
  if (!guard || !holder || !answer.toBool()) co_return;
  co_await holder->stopByPatient();
}

QCoro::Task<> finishFlow(QWidget* at, PatientSessionCubit* session) {
  QPointer<QWidget> guard(at);
  QPointer<PatientSessionCubit> holder(session);
  const bool fa = AppDate::isFa(at);
  const QVariant answer = co_await askInKiosk(
      sheetHost(at), pick(fa, u"End the questions here?", u"سؤال‌ها همین‌جا تمام شود؟"),
      pick(
          fa, u"You will see a short summary of what you told us, to check and confirm.",
          u"خلاصهٔ کوتاهی از گفته‌هایتان را می‌بینید تا بررسی و تأییدش کنید."),
      {{pick(fa, u"End without it", u"بدون خلاصه تمام شود"), QStringLiteral("stop")},
       {pick(fa, u"Keep going", u"ادامه می‌دهم"), QVariant()},
       {pick(fa, u"See the summary", u"دیدن خلاصه"), QStringLiteral("summary")}});
  if (!guard || !holder) co_return;
  if (answer.toString() == u"summary") co_await holder->finishByPatient();
  else if (answer.toString() == u"stop") co_await holder->stopByPatient();
}

// The correction flow: which earlier answer, then its new answer.
QCoro::Task<> correctionFlow(QWidget* at, PatientSessionCubit* session) {
  QPointer<QWidget> guard(at);
  QPointer<PatientSessionCubit> holder(session);
  QWidget* over = sheetHost(at);
  const bool fa = AppDate::isFa(at);
  const std::vector<AnsweredQuestion> history = session->state().session.history;
  if (history.empty()) co_return;
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->addWidget(label(pick(fa, u"Which answer would you like to correct?",
                               u"کدام جواب را می‌خواهید اصلاح کنید؟"),
                          &OrvaneText::title, over));
  auto* pickSheet = new KioskSheet(over, list, 560);
  pickSheet->setObjectName(QStringLiteral("correction-pick"));
  for (int i = int(history.size()) - 1; i >= 0; --i) {
    auto* b = new QPushButton(history[size_t(i)].question.text + QStringLiteral("\n") +
                              answerInWords(fa, history[size_t(i)].question, history[size_t(i)].answer));
    b->setObjectName(QStringLiteral("correction-%1").arg(i));
    b->setMinimumHeight(56);
    QObject::connect(b, &QPushButton::clicked, pickSheet, [pickSheet, i] { pickSheet->closeWith(i); });
    column->addWidget(b);
  }
  const QVariant chosen = co_await KioskSheet::run(pickSheet);
  if (!guard || !holder || !chosen.isValid()) co_return;
  InterviewQuestion question = history[size_t(chosen.toInt())].question;
  question.followUps.clear();
  question.required = true;
  auto* one = new QWidget;
  auto* oneColumn = new QVBoxLayout(one);
  auto answer = std::make_shared<InterviewAnswer>();
  answer->q = question.id;
  QuestionCard* card = nullptr;
  PatientBigButton* save = nullptr;
  auto* sheet = new KioskSheet(over, one, 560);
  sheet->setObjectName(QStringLiteral("correction-answer"));
  card = new QuestionCard(question, [answer, question, sheetPtr = QPointer(sheet)](const InterviewAnswer& a) {
    *answer = a;
    if (!sheetPtr) return;
    if (auto* b = sheetPtr->findChild<PatientBigButton*>())
      b->setEnabled(!a.isEmpty() && AnswerRules::answerFits(question, &a));
  });
  oneColumn->addWidget(card);
  save = new PatientBigButton(pick(fa, u"Save the new answer", u"ثبت جواب تازه"), [sheet] { sheet->closeWith(true); });
  save->setEnabled(false);
  oneColumn->addWidget(save);
  const QVariant saved = co_await KioskSheet::run(sheet);
  if (!guard || !holder || !saved.toBool()) co_return;
  const CorrectionOutcome outcome = co_await holder->correct(*answer);
  if (!guard) co_return;
  switch (outcome) {
    case CorrectionOutcome::saved:
      showAppNotice(guard, pick(fa, u"Saved — the assistant will take it into account.",
                                u"ثبت شد؛ دستیار آن را در نظر می‌گیرد."));
      break;
    case CorrectionOutcome::kept:
      showAppNotice(
          guard,
          pick(
              fa, u"No connection right now — your new answer is kept and goes with your next answers.",
              u"الان اتصال نیست؛ جواب تازه‌تان نگه داشته شد و با جواب‌های بعدی فرستاده می‌شود."));
      break;
    case CorrectionOutcome::refused:
      showAppNotice(guard,
                    pick(fa, u"This answer can't be changed now. Please tell the front desk.",
                         u"این جواب الان عوض نمی‌شود. لطفاً به پذیرش بگویید."));
      break;
    case CorrectionOutcome::ended: break;
  }
}

QString tooLong(bool fa) {
  return pick(
      fa, u"One box is longer than it can hold. Shorten it first.",
      u"یکی از نوشته‌ها بلندتر از جای کادرش است. اول کوتاهش کنید.");
}

// ------------------------------------------------------------------ questions page

class PageScreen : public StepScreen {
 public:
  PageScreen(const PatientSessionView& v, PatientSessionCubit& session) : session_(session) {
    setObjectName(QStringLiteral("patient-page"));
    const bool fa = AppDate::isFa(this);
    const PatientSessionState& s = v.session;
    ai_ = s.ai;
    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(12);
    if (s.ai) {
      left_ = textButton(pick(fa, u"Finish here", u"پایان سؤال‌ها"), this,
                         [this] { startDetached(finishFlow(this, &session_), kPageTag, QStringLiteral("finish")); });
    } else if (s.canGoBack) {
      left_ = textButton(
          pick(fa, u"Back", u"برگشت"), this, [this] { session_.back(); },
          fa ? AppIconKind::chevronRight : AppIconKind::chevronLeft);
    } else {
      left_ = textButton(pick(fa, u"I'd like to stop", u"ادامه نمی‌دهم"), this,
                         [this] { startDetached(stopFlow(this, &session_), kPageTag, QStringLiteral("stop")); });
    }
    left_->setObjectName(QStringLiteral("page-left"));
    barRow->addWidget(left_);
    next_ = new PatientBigButton(QString(), [this] { go(); });
    next_->setObjectName(QStringLiteral("page-next"));
    barRow->addWidget(next_, 1);
    auto* screen = new PatientReadable(bar);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    screen->addChild(label(s.page ? s.page->title : QString(), &OrvaneText::pageTitle, this));
    if (s.page && s.page->intro && !s.page->intro->isEmpty()) {
      auto* intro = label(*s.page->intro, &OrvaneText::title, this);
      tint(intro, OrvaneThemeX::mc(this).inkMuted);
      screen->addChild(intro);
    }
    if (s.ai && !s.history.empty()) {
      correct_ = textButton(
          pick(fa, u"I want to correct an answer", u"می‌خواهم جوابی را اصلاح کنم"), this,
          [this] { startDetached(correctionFlow(this, &session_), kPageTag, QStringLiteral("correct")); },
          AppIconKind::edit);
      correct_->setObjectName(QStringLiteral("page-correct"));
      screen->addChild(row({correct_, nullptr}));
    }
    if (s.canGoBack && !s.ai) {
      stop_ = textButton(pick(fa, u"I'd like to stop", u"ادامه نمی‌دهم"), this,
                         [this] { startDetached(stopFlow(this, &session_), kPageTag, QStringLiteral("stop")); });
      stop_->setObjectName(QStringLiteral("page-stop"));
      screen->addChild(row({stop_, nullptr}));
    }
    questions_ = new PageQuestions([this](const InterviewAnswer& a) { session_.setAnswer(a); });
    screen->addChild(questions_);
    show(v);
  }

  void show(const PatientSessionView& v) override {
    const PatientSessionState& s = v.session;
    const bool fa = AppDate::isFa(this);
    page_ = s.page;
    answers_ = s.answers;
    if (s.page) questions_->showPage(*s.page, s.answers, s.showIncomplete);
    bool changed = false;
    for (const auto& [q, a] : s.answers.entries())
      if (std::find(a.selected.begin(), a.selected.end(), QStringLiteral("changed")) != a.selected.end())
        changed = true;
    const bool allCorrect = !s.ai && s.page && AnswerRules::isReviewOnly(*s.page) && !changed;
    next_->setText(allCorrect ? pick(fa, u"All correct", u"همه درست است") : pick(fa, u"Continue", u"ادامه"));
    next_->setBusy(s.busy);
    left_->setEnabled(!s.busy);
    if (correct_) correct_->setEnabled(!s.busy);
    if (stop_) stop_->setEnabled(!s.busy);
  }

 private:
  void go() {
    if (page_ && !AnswerRules::pageFits(*page_, answers_)) {
      showAppNotice(this, tooLong(AppDate::isFa(this)));
      return;
    }
    startDetached(session_.submit(), kPageTag, QStringLiteral("submit"));
  }
  PatientSessionCubit& session_;
  bool ai_ = false;
  std::optional<InterviewPage> page_;
  AnswerMap answers_;
  QPushButton* left_ = nullptr;
  QPushButton* correct_ = nullptr;
  QPushButton* stop_ = nullptr;
  PatientBigButton* next_ = nullptr;
  PageQuestions* questions_ = nullptr;
};

// ------------------------------------------------------------------ read-back

// A free-text box of the read-back: it keeps its own typed text.
QPlainTextEdit* closingBox(const QString& key, const QString& value, const QString& hint, QWidget* fontOf,
                           std::function<void(const QString&)> onChanged) {
  auto* box = new QPlainTextEdit(value);
  box->setObjectName(key);
  box->setPlaceholderText(hint);
  box->setFont(patientFont(fontOf, &OrvaneText::body));
  box->setMinimumHeight(QFontMetrics(box->font()).lineSpacing() * 3 + 16);
  box->setMaximumHeight(QFontMetrics(box->font()).lineSpacing() * 8 + 16);
  QObject::connect(box, &QPlainTextEdit::textChanged, box,
                   [box, onChanged = std::move(onChanged)] { onChanged(box->toPlainText()); });
  return box;
}

class ReadbackCard : public QFrame {
 public:
  ReadbackCard(int index, const ReadbackLine& line, PatientSessionCubit& session) : index_(index), session_(session) {
    setObjectName(QStringLiteral("readback-%1").arg(index));
    const bool fa = AppDate::isFa(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    text_ = label(QStringLiteral("“%1”").arg(line.text), &OrvaneText::body, this);
    column->addWidget(text_);
    confirmed_ = label(pick(fa, u"You confirmed this before", u"این را قبلاً تأیید کرده‌اید"),
                       &OrvaneText::small, this);
    confirmed_->setVisible(false);
    confirmedLine_ = line.confirmed;
    column->addWidget(confirmed_);
    right_ = new ChoiceTile(pick(fa, u"That's right", u"درست است"), false);
    fix_ = new ChoiceTile(pick(fa, u"Correct it", u"اصلاح"), false);
    remove_ = new ChoiceTile(pick(fa, u"Remove it", u"حذف"), false);
    QObject::connect(right_, &ChoiceTile::clicked, this, [this] { session_.setReadback(index_, true); });
    QObject::connect(fix_, &ChoiceTile::clicked, this, [this] { session_.setReadback(index_, false); });
    QObject::connect(remove_, &ChoiceTile::clicked, this,
                     [this] { session_.setReadback(index_, false, std::nullopt, true); });
    column->addWidget(row({right_, fix_, remove_}, 8));
    correction_ = new QPlainTextEdit;
    correction_->setObjectName(QStringLiteral("readback-correction-%1").arg(index));
    correction_->setPlaceholderText(pick(fa, u"What should it say?", u"درستش چیست؟"));
    correction_->setFont(patientFont(this, &OrvaneText::body));
    correction_->setMaximumHeight(QFontMetrics(correction_->font()).lineSpacing() * 3 + 16);
    correction_->setVisible(false);
    QObject::connect(correction_, &QPlainTextEdit::textChanged, this, [this] {
      if (correction_->toPlainText().size() > 1500) {
        QTextCursor cursor = correction_->textCursor();
        correction_->setPlainText(correction_->toPlainText().left(1500));
        correction_->setTextCursor(cursor);
      }
      session_.setReadback(index_, std::nullopt, correction_->toPlainText());
    });
    column->addWidget(correction_);
    missing_ = label(pick(fa, u"Please answer this first", u"لطفاً اول به این جواب دهید"), &OrvaneText::small, this);
    tint(missing_, OrvaneThemeX::mc(this).danger);
    column->addWidget(missing_);
  }
  void showAnswer(const std::optional<ReadbackAnswer>& a, bool showIncomplete) {
    const bool right = a && a->ok == true;
    const bool removed = a && a->removed;
    const bool correcting = a && a->ok == false && !removed;
    const bool missing = showIncomplete && !(a && a->answered());
    right_->setChecked(right);
    fix_->setChecked(correcting);
    remove_->setChecked(removed);
    confirmed_->setVisible(confirmedLine_ && right);
    QFont f = text_->font();
    f.setStrikeOut(removed);
    text_->setFont(f);
    tint(text_, removed ? OrvaneThemeX::mc(this).inkMuted : OrvaneThemeX::mc(this).ink);
    if (correcting && !correction_->isVisible()) {
      const QSignalBlocker block(correction_);
      correction_->setPlainText(a->correction);
      correction_->setVisible(true);
      correction_->setFocus();
    } else if (!correcting) {
      correction_->setVisible(false);
    }
    missing_->setVisible(missing);
    const auto c = OrvaneThemeX::mc(this);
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

class ReadbackScreen : public StepScreen {
 public:
  ReadbackScreen(const PatientSessionView& v, PatientSessionCubit& session) : session_(session) {
    setObjectName(QStringLiteral("patient-readback"));
    const bool fa = AppDate::isFa(this);
    const PatientSessionState& s = v.session;
    send_ = new PatientBigButton(pick(fa, u"Send", u"ثبت و ادامه"), [this] {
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
      auto* card = new ReadbackCard(i, s.readback[size_t(i)], session_);
      cards_.append(card);
      screen->addChild(card);
    }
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
        this, [this](const QString& t) { session_.setAddition(t); }));
    if (!s.askMore.isEmpty()) screen->addChild(label(s.askMore, &OrvaneText::title, this));
    screen->addChild(closingBox(QStringLiteral("interview.extra"), s.extra,
                                pick(fa, u"Optional — write anything you'd like",
                                     u"اختیاری؛ هر چه می‌خواهید بنویسید"),
                                this, [this](const QString& t) { session_.setExtra(t); }));
    show(v);
  }
  void show(const PatientSessionView& v) override {
    const PatientSessionState& s = v.session;
    for (int i = 0; i < cards_.size(); ++i) {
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

// The progress chip of one block.
class BlockChip : public QWidget {
 public:
  BlockChip(const QString& text, bool current, bool done) : text_(text), current_(current), done_(done) {
    setMinimumHeight(36);
  }
  QSize sizeHint() const override {
    return {QFontMetrics(patientFont(this, &OrvaneText::chip)).horizontalAdvance(text_) + 52, 36};
  }
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(current_ || done_ ? Qt::NoPen : QPen(c.lineSoft, 1));
    p.setBrush(current_ ? c.brand : done_ ? c.brandTint : c.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor ink = current_ ? c.onBrand : done_ ? c.brandOnTint : c.inkSoft;
    const QRectF mark(rtl ? width() - 30 : 12, (height() - 16) / 2.0, 16, 16);
    if (current_) {
      p.setBrush(ink);
      p.drawEllipse(mark.center(), 5, 5);
    } else {
      paintAppIcon(p, done_ ? AppIconKind::check : AppIconKind::circleOutline, mark, ink);
    }
    p.setPen(ink);
    p.setFont(patientFont(this, &OrvaneText::chip));
    p.drawText(QRectF(rtl ? 12 : 36, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeading, text_);
  }

 private:
  QString text_;
  bool current_;
  bool done_;
};

}  // namespace

// ------------------------------------------------------------------ page

PatientModePage::PatientModePage(QString interviewId, bool fromCheckIn, PatientModePageServices services,
                                 QWidget* parent)
    : QWidget(parent),
      id_(std::move(interviewId)),
      fromCheckIn_(fromCheckIn),
      session_(std::move(services.session)),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("PatientModePage"));
  setWindowTitle(QStringLiteral("Patient mode"));
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  watchTheme(content, [content] {
    QPalette p = content->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(content).canvas);
    content->setPalette(p);
  });
  body_ = new QVBoxLayout(content);
  body_->setContentsMargins(16, 8, 16, 0);
  body_->setSpacing(8);
  top_ = new QWidget;
  top_->setObjectName(QStringLiteral("patient-top-bar"));
  auto* topRow = new QHBoxLayout(top_);
  topRow->setContentsMargins(0, 0, 0, 0);
  auto* mark = new QLabel;
  mark->setObjectName(QStringLiteral("patient-top-mark"));
  topRow->addWidget(mark);
  auto* chips = new QWidget;
  chips_ = new QHBoxLayout(chips);
  chips_->setContentsMargins(0, 0, 0, 0);
  chips_->setSpacing(8);
  topRow->addWidget(chips, 1);
  auto* help = new QToolButton;
  help->setObjectName(QStringLiteral("patient-help"));
  help->setAutoRaise(true);
  help->setIconSize(QSize(28, 28));
  connect(help, &QToolButton::clicked, this, [this] { startDetached(openHelp(), kPageTag, QStringLiteral("help")); });
  topRow->addWidget(help);
  body_->addWidget(top_);
  band_ = new QLabel;
  band_->setObjectName(QStringLiteral("patient-band"));
  band_->setWordWrap(true);
  band_->setMargin(10);
  band_->setAutoFillBackground(true);
  band_->hide();
  body_->addWidget(band_);
  stage_ = new QWidget;
  auto* stage = new QVBoxLayout(stage_);
  stage->setContentsMargins(0, 0, 0, 0);
  body_->addWidget(stage_, 1);

  const QString location = QStringLiteral("/interviews/") + id_ + QStringLiteral("/patient") +
                           (fromCheckIn_ ? QStringLiteral("?from=check-in") : QString());
  scope_ = new PatientKioskScope(services_.kiosk, location, content);
  scope_->setSpans(PatientKioskScope::kIdle, PatientKioskScope::kLock);
  scope_->setStaffAction([this]() -> QCoro::Task<> { co_await openStaffMenu(); });
  locale_ = new PatientLocaleScope(std::nullopt, scope_);
  locale_->installEventFilter(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(locale_);

  connect(session_.get(), &PatientSessionCubit::stateChanged, this, &PatientModePage::showState);
  showState(session_->state());
  startDetached(session_->load(), kPageTag, QStringLiteral("load"));
}

PatientModePage::~PatientModePage() {
  returnTimer_.reset();
  session_->close();
}

bool PatientModePage::fa() const { return AppDate::isFa(scope_); }

QCoro::Task<bool> PatientModePage::confirmLeaving() { co_return scope_->released() || leaving_; }

bool PatientModePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == locale_ && event->type() == QEvent::LayoutDirectionChange && screen_) {
    // Texts are words of one language: the screens are made again in the other.
    key_.clear();
    asking_.reset();
    showState(session_->state());
  }
  return QWidget::eventFilter(watched, event);
}

void PatientModePage::showState(const PatientSessionView& view) {
  // The patient's language is set when the interview names it, and kept.
  if (view.session.step != PatientStep::loading && view.fa != shownFa_) {
    shownFa_ = view.fa;
    locale_->setPersian(view.fa);
  }
  refreshScope(view);
  refreshBars(view);
  rebuildScreen(view);
  if (lastStep_ != view.session.step) armReturn(view.session.step);
  lastStep_ = view.session.step;
}

void PatientModePage::refreshScope(const PatientSessionView& view) {
  const bool asking = !view.fullName.isEmpty() && askingStep(view.session.step);
  if (asking_ == asking && askedName_ == view.fullName) return;
  asking_ = asking;
  askedName_ = view.fullName;
  if (!asking) {
    scope_->setQuestion(std::nullopt, {});
    return;
  }
  const bool persian = fa();
  const QString q = (persian ? QStringLiteral("این فرم برای %1 است؛ ادامه می‌دهید؟")
                             : QStringLiteral("This form is for %1. Do you want to continue?"))
                        .arg(view.fullName);
  scope_->setQuestion(q, [self = QPointer(this)] {
    if (self) startDetached(self->session_->notMe(), kPageTag, QStringLiteral("not me"));
  });
}

void PatientModePage::refreshBars(const PatientSessionView& view) {
  const bool persian = fa();
  const auto c = OrvaneThemeX::mc(scope_);
  if (auto* mark = top_->findChild<QLabel*>(QStringLiteral("patient-top-mark")))
    mark->setPixmap(appIconPixmap(AppIconKind::medicalInformation, 28, c.brand));
  if (auto* help = top_->findChild<QToolButton*>(QStringLiteral("patient-help"))) {
    help->setIcon(QIcon(appIconPixmap(AppIconKind::helpOutline, 28, c.inkSoft)));
    help->setToolTip(pick(persian, u"Help", u"کمک"));
  }
  while (QLayoutItem* item = chips_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const PatientSessionState& s = view.session;
  if (s.page && chipStep(s.step)) {
    std::vector<PageBlock> current =
        s.step == PatientStep::readback ? std::vector<PageBlock>{PageBlock::closing} : s.page->blocks();
    const std::pair<PageBlock, QString> blocks[] = {
        {PageBlock::problem, view.kind == InterviewKind::newProblem
                                 ? pick(persian, u"Your visit", u"مشکل شما")
                                 : pick(persian, u"Since last time", u"از جلسهٔ قبل تا امروز")},
        {PageBlock::medical, pick(persian, u"Health and medicines", u"سلامت و داروها")},
        {PageBlock::closing, pick(persian, u"Wrap-up", u"جمع‌بندی")}};
    for (const auto& [block, text] : blocks) {
      const bool isCurrent = std::find(current.begin(), current.end(), block) != current.end();
      const bool done =
          !isCurrent && std::find(s.finishedBlocks.begin(), s.finishedBlocks.end(), block) != s.finishedBlocks.end();
      auto* chip = new BlockChip(text, isCurrent, done);
      chip->setObjectName(QStringLiteral("chip-%1").arg(int(block)));
      chips_->addWidget(chip);
    }
  }
  chips_->addStretch();
  QString band;
  if (oneOf(s.step, {S::welcome, S::page})) {
    if (view.recordedVia == RecordedVia::staffForPatient)
      band = pick(persian, u"A member of staff is filling this in for the patient",
                  u"کارمند مطب برای بیمار پر می‌کند");
    else if (view.respondent == Respondent::companion && s.step == S::page)
      band = (persian ? QStringLiteral(
                            "برای %1 جواب می‌دهید؛ هر «شما» در پرسش‌ها یعنی %1")
                      : QStringLiteral("You're answering for %1: every 'you' in the questions means %1"))
                 .arg(view.firstName);
  }
  band_->setText(band);
  band_->setVisible(!band.isEmpty());
  band_->setFont(patientFont(scope_, &OrvaneText::small));
  QPalette p = band_->palette();
  p.setColor(QPalette::Window, c.surfaceSunken);
  p.setColor(QPalette::WindowText, c.inkMuted);
  band_->setPalette(p);
}

void PatientModePage::rebuildScreen(const PatientSessionView& view) {
  const PatientSessionState& s = view.session;
  const QString key = QStringLiteral("%1-%2").arg(int(s.step)).arg(s.pageIndex);
  if (key == key_ && screen_) {
    static_cast<StepScreen*>(screen_)->show(view);
    return;
  }
  key_ = key;
  if (screen_) {
    screen_->hide();
    screen_->deleteLater();
  }
  StepScreen* next = nullptr;
  PatientSessionCubit& holder = *session_;
  QWidget* at = scope_;
  switch (s.step) {
    case S::loading: {
      next = new Rebuilt([](const PatientSessionView&) {
        auto* w = new QWidget;
        auto* column = new QVBoxLayout(w);
        column->addStretch();
        column->addWidget(new Spinner(32, 3), 0, Qt::AlignHCenter);
        column->addStretch();
        return w;
      });
      break;
    }
    case S::welcome:
      next = new Rebuilt([at, &holder](const PatientSessionView& v) { return welcomeScreen(at, v, holder); });
      break;
    case S::offer:
      next = new Rebuilt([at, &holder](const PatientSessionView& v) { return offerScreen(at, v, holder); });
      break;
    case S::page: next = new PageScreen(view, holder); break;
    case S::waiting: next = new WaitingScreen(services_.kiosk.timers); break;
    case S::paused:
      next = new Rebuilt([at, &holder](const PatientSessionView& v) { return pausedScreen(at, v, holder); });
      break;
    case S::readback: next = new ReadbackScreen(view, holder); break;
    case S::report:
      next = new Rebuilt([at, &holder](const PatientSessionView& v) { return reportScreen(at, v, holder); });
      break;
    case S::emergency: next = new Rebuilt([at](const PatientSessionView& v) { return emergencyScreen(at, v); }); break;
    case S::thanks:
      next = new Rebuilt([at, &holder](const PatientSessionView& v) { return thanksScreen(at, v, holder); });
      break;
    case S::notMe: next = new Rebuilt([at](const PatientSessionView&) { return handBackScreen(at, false); }); break;
    case S::unavailable:
      next = new Rebuilt([at](const PatientSessionView&) { return handBackScreen(at, true); });
      break;
  }
  screen_ = next;
  stage_->layout()->addWidget(next);
  next->show(view);
  enter(next);
}

void PatientModePage::enter(QWidget* screen) {
  if (!motionEnabled()) return;
  // The new screen fades in while rising from 3 % of its height below.
  fadeIn(screen, 0, kTransitionMs);
  auto* rise = new QVariantAnimation(stage_);
  rise->setDuration(kTransitionMs);
  rise->setEasingCurve(QEasingCurve::OutCubic);
  rise->setStartValue(std::max(1, stage_->height() * 3 / 100));
  rise->setEndValue(0);
  connect(rise, &QVariantAnimation::valueChanged, stage_,
          [stage = stage_](const QVariant& v) { stage->layout()->setContentsMargins(0, v.toInt(), 0, 0); });
  rise->start(QAbstractAnimation::DeleteWhenStopped);
}

void PatientModePage::armReturn(PatientStep step) {
  returnTimer_.reset();
  if (!fromCheckIn_ || !services_.kiosk.timers || (step != S::thanks && step != S::notMe)) return;
  returnTimer_ = services_.kiosk.timers->start(std::chrono::duration_cast<std::chrono::milliseconds>(kReturnAfter),
                                               false, [self = QPointer(this)] {
                                                 if (!self || !self->services_.returnToCheckIn) return;
                                                 self->returnTimer_.reset();
                                                 // Without a check-in page to go to, the device stays with
                                                 // the patient until staff take it back.
                                                 self->leaving_ = true;
                                                 if (self->services_.returnToCheckIn()) self->scope_->release();
                                                 else self->leaving_ = false;
                                               });
}

void PatientModePage::leaveNow() {
  returnTimer_.reset();
  scope_->release();
  if (services_.leave) services_.leave();
}

QCoro::Task<> PatientModePage::openHelp() {
  QPointer self(this);
  const PatientSessionView view = session_->state();
  const bool persian = fa();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* icon = new QLabel;
  icon->setPixmap(appIconPixmap(AppIconKind::supportAgent, 40, OrvaneThemeX::mc(scope_).brand));
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon);
  auto* title = label(view.text(QStringLiteral("help.patient")), &OrvaneText::title, scope_);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* sheet = new KioskSheet(scope_, content, 520);
  sheet->setObjectName(QStringLiteral("patient-help-sheet"));
  if (!view.text(QStringLiteral("problem.button")).isEmpty()) {
    auto* problems = new QWidget;
    auto* problemColumn = new QVBoxLayout(problems);
    problemColumn->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> area(problems);
    auto* open = textButton(view.text(QStringLiteral("problem.button")), scope_, {}, AppIconKind::flag);
    open->setObjectName(QStringLiteral("problem-open"));
    problemColumn->addWidget(open);
    connect(open, &QPushButton::clicked, problems, [this, problems, problemColumn, open, view] {
      open->hide();
      problemColumn->addWidget(label(view.text(QStringLiteral("problem.title")), &OrvaneText::body, scope_));
      const std::pair<ProblemCategory, QString> categories[] = {{ProblemCategory::unclear, QStringLiteral("unclear")},
                                                                {ProblemCategory::broken, QStringLiteral("broken")},
                                                                {ProblemCategory::other, QStringLiteral("other")}};
      for (const auto& [category, code] : categories) {
        const QString text = view.text(QStringLiteral("problem.") + code);
        if (text.isEmpty()) continue;
        auto* b = outlinedButton(text, scope_, {});
        b->setObjectName(QStringLiteral("problem-") + code);
        connect(b, &QPushButton::clicked, problems, [this, problems, problemColumn, category, view] {
          for (QPushButton* other : problems->findChildren<QPushButton*>()) other->setEnabled(false);
          startDetached(
              [](QPointer<PatientModePage> page, QPointer<QWidget> area, QVBoxLayout* column, ProblemCategory c,
                 QString thanks) -> QCoro::Task<> {
                if (!page) co_return;
                const bool done = co_await page->session_->reportProblem(c);
                if (!area) co_return;
                for (QPushButton* other : area->findChildren<QPushButton*>()) {
                  other->setEnabled(true);
                  if (done) other->hide();
                }
                if (done) column->addWidget(new QLabel(thanks));
              }(this, problems, problemColumn, category, view.text(QStringLiteral("problem.thanks"))),
              kPageTag, QStringLiteral("problem report"));
        });
        problemColumn->addWidget(b);
      }
    });
    column->addWidget(problems);
  }
  auto* staff = textButton(
      pick(persian, u"Staff login", u"ورود کارکنان"), scope_, [sheet] { sheet->closeWith(QStringLiteral("staff")); },
      AppIconKind::badge);
  staff->setObjectName(QStringLiteral("help-staff"));
  column->addWidget(staff);
  const QVariant chosen = co_await KioskSheet::run(sheet);
  if (!self || chosen.toString() != u"staff") co_return;
  co_await PatientKioskScope::requestStaffExit(scope_);
}

QCoro::Task<> PatientModePage::openStaffMenu() {
  QPointer self(this);
  const PatientSessionView view = session_->state();
  const PatientStep step = view.session.step;
  const bool open = openStep(step);
  const bool staysOpen = open || (step == S::notMe && session_->isOpen());
  // The staff's own language, not the patient's.
  const bool persian = AppDate::isFa(this);
  auto* content = new QWidget;
  content->setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  auto* column = new QVBoxLayout(content);
  column->addWidget(label(pick(persian, u"Staff", u"کارکنان"), &OrvaneText::title, this));
  auto* sheet = new KioskSheet(scope_, content, 520);
  sheet->setObjectName(QStringLiteral("staff-menu"));
  sheet->setLayoutDirection(content->layoutDirection());
  const auto entry = [&](const QString& code, const QString& title, const QString& subtitle) {
    auto* b = new QPushButton(subtitle.isEmpty() ? title : title + QStringLiteral("\n") + subtitle);
    b->setObjectName(QStringLiteral("staff-") + code);
    b->setMinimumHeight(subtitle.isEmpty() ? 48 : 64);
    connect(b, &QPushButton::clicked, sheet, [sheet, code] { sheet->closeWith(code); });
    column->addWidget(b);
  };
  if (open) entry(QStringLiteral("back"), pick(persian, u"Back to the patient's form", u"برگشت به فرم بیمار"), {});
  if (view.session.ai && (step == S::page || step == S::paused))
    entry(QStringLiteral("wrap"), pick(persian, u"Wrap up and finish", u"جمع‌بندی و پایان"),
          pick(persian, u"The assistant finishes with one closing screen",
               u"دستیار با یک صفحهٔ پایانی تمام می‌کند"));
  if (open)
    entry(QStringLiteral("end"), pick(persian, u"End the form now", u"پایان فرم همین حالا"),
          pick(persian, u"The answers so far stay for the dentist",
               u"جواب‌های تا اینجا برای دکتر می‌ماند"));
  entry(QStringLiteral("leave"),
        staysOpen ? pick(persian, u"Leave patient mode (the form stays open)",
                         u"خروج از حالت بیمار (فرم باز می‌ماند)")
                  : pick(persian, u"Leave patient mode", u"خروج از حالت بیمار"),
        {});
  // A menu left open by staff would be a way out: it closes after the idle time.
  std::unique_ptr<SyncTimer> idle;
  if (services_.kiosk.timers)
    idle =
        services_.kiosk.timers->start(std::chrono::duration_cast<std::chrono::milliseconds>(PatientKioskScope::kIdle),
                                      false, [guard = QPointer(sheet)] {
                                        if (guard) guard->closeWith({});
                                      });
  const QString chosen = (co_await KioskSheet::run(sheet)).toString();
  if (!self) co_return;
  idle.reset();
  if (chosen == u"wrap") {
    co_await session_->wrapUpByStaff();
  } else if (chosen == u"end") {
    co_await session_->endByStaff();
    if (self) leaveNow();
  } else if (chosen == u"leave") {
    leaveNow();
  }
}

}  // namespace qiv
