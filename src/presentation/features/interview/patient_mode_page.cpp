/*
 * Turns the states of one PatientSessionCubit into a kiosk page. Each state change goes through
 * showState, which sets the language first, then the kiosk's question, the chips and band, and
 * last the screen of the step, since the later parts read the language from the scope. A screen is
 * kept while step and page index stay the same and replaced when either changes. The help,
 * first-aid and staff sheets are coroutines that work on a copy of the state and wait for a
 * sheet's result. Two ways out open confirmLeaving: staff release the scope through leaveNow, or
 * the return timer sets leaving_ after a check-in interview.
 */
#include "presentation/features/interview/patient_mode_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_timers.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_step_screens.h"
#include "uikit/components/motion.h"
#include "uikit/components/spinner.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/patient_locale_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiv {

namespace {

namespace screens = patient_screens;

using S = PatientStep;

// The progress chip of one block.
class BlockChip : public QWidget {
 public:
  // A chip never changes after it is made; refreshBars deletes the old ones and builds new ones
  // for each state. When current and done are both set, current wins in every colour and mark
  // below.
  BlockChip(const QString& text, bool current, bool done) : text_(text), current_(current), done_(done) {
    setMinimumHeight(36);
  }
  // The 52 extra pixels must fit the offsets in paintEvent: the text box starts 36 in and stops 12
  // before the far edge, which leaves 4 to spare. A text 100 wide gives a chip of 152 and a text
  // box of 104.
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
    // Half a pixel is taken off each side so that the one-pixel outline falls inside the widget
    // and is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    // The painter's layout direction turns only the alignment of the text, not coordinates, so the
    // places of mark and text are mirrored by hand. In a chip 152 wide the mark starts at 12 from
    // left to right, and at 122 from right to left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor ink = current_ ? c.onBrand : done_ ? c.brandOnTint : c.inkSoft;
    const QRectF mark(rtl ? width() - 30 : 12, (height() - 16) / 2.0, 16, 16);
    if (current_) {
      p.setBrush(ink);
      p.drawEllipse(mark.center(), 5, 5);
    } else {
      paintAppIcon(p, done_ ? AppIconKind::check : AppIconKind::circleOutline, mark, ink);
    }
    // The pen may still be NoPen from the outline, and text drawn with that would not appear.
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
  // session_ is declared before services_, so the session is taken out before the rest of the
  // services is moved. From here on services_.session is null and session_ is the one to use;
  // changing the order of the two members would break this.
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
  // The mark looks like first aid, so a tap on it shows what to do in an emergency.
  auto* mark = new QToolButton;
  mark->setObjectName(QStringLiteral("patient-top-mark"));
  mark->setAutoRaise(true);
  mark->setIconSize(QSize(28, 28));
  // A click handler cannot wait for a coroutine, so the sheet is started detached, under a tag and
  // a name.
  connect(mark, &QToolButton::clicked, this,
          [this] { startDetached(openFirstAid(), screens::kPageTag, QStringLiteral("first aid")); });
  topRow->addWidget(mark);
  // The chips have a widget and layout of their own, so refreshBars can empty that layout without
  // touching the mark and the help button beside it.
  auto* chips = new QWidget;
  chips_ = new QHBoxLayout(chips);
  chips_->setContentsMargins(0, 0, 0, 0);
  chips_->setSpacing(8);
  topRow->addWidget(chips, 1);
  auto* help = new QToolButton;
  help->setObjectName(QStringLiteral("patient-help"));
  help->setAutoRaise(true);
  help->setIconSize(QSize(28, 28));
  connect(help, &QToolButton::clicked, this,
          [this] { startDetached(openHelp(), screens::kPageTag, QStringLiteral("help")); });
  topRow->addWidget(help);
  // The icons are pixmaps with the colour painted in, so they have to be drawn again for another
  // theme.
  watchTheme(top_, [mark, help] {
    const auto c = OrvaneThemeX::mc(mark);
    mark->setIcon(QIcon(appIconPixmap(AppIconKind::medicalInformation, 28, c.brand)));
    help->setIcon(QIcon(appIconPixmap(AppIconKind::helpOutline, 28, c.inkSoft)));
  });
  body_->addWidget(top_);
  band_ = new QLabel;
  band_->setObjectName(QStringLiteral("patient-band"));
  band_->setWordWrap(true);
  watchTheme(band_, [band = band_] {
    QPalette p = band->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(band).surfaceSunken);
    p.setColor(QPalette::WindowText, OrvaneThemeX::mc(band).inkMuted);
    band->setPalette(p);
  });
  band_->setMargin(10);
  band_->setAutoFillBackground(true);
  band_->hide();
  body_->addWidget(band_);
  // The screens stand in a stage of their own, which takes all the spare height. Its top margin is
  // what enter animates, so the bar and the band stay still while a screen rises.
  stage_ = new QWidget;
  auto* stage = new QVBoxLayout(stage_);
  stage->setContentsMargins(0, 0, 0, 0);
  body_->addWidget(stage_, 1);

  // For interview 42 opened from check-in this gives "/interviews/42/patient?from=check-in".
  const QString location = QStringLiteral("/interviews/") + id_ + QStringLiteral("/patient") +
                           (fromCheckIn_ ? QStringLiteral("?from=check-in") : QString());
  // The nesting matters: the page holds locale_, which holds scope_, which is given the content.
  // Whatever reads the language at scope_ or below gets the patient's, while reading it at the
  // page itself gives the language outside the locale scope.
  scope_ = new PatientKioskScope(services_.kiosk, location, content);
  scope_->setSpans(PatientKioskScope::kIdle, PatientKioskScope::kLock);
  scope_->setStaffAction([this]() -> QCoro::Task<> { co_await openStaffMenu(); });
  locale_ = new PatientLocaleScope(std::nullopt, scope_);
  locale_->installEventFilter(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(locale_);

  // The signal is connected before load starts, so no change made by loading is missed. The state
  // the session has now is shown by hand, because it was reached before the connection.
  connect(session_.get(), &PatientSessionCubit::stateChanged, this, &PatientModePage::showState);
  showState(session_->state());
  startDetached(session_->load(), screens::kPageTag, QStringLiteral("load"));
}

// The timer goes first so that no return to check-in can start while the page is taken down, and
// the session is closed while the other members still exist.
PatientModePage::~PatientModePage() {
  returnTimer_.reset();
  session_->close();
}

// Read at scope_, inside the locale scope, for the patient's language; openStaffMenu asks at the
// page instead.
bool PatientModePage::fa() const { return AppDate::isFa(scope_); }

// Released is the way of the staff, set in leaveNow; leaving_ is the way of the return timer,
// which does not release the scope.
QCoro::Task<bool> PatientModePage::confirmLeaving() { co_return scope_->released() || leaving_; }

bool PatientModePage::eventFilter(QObject* watched, QEvent* event) {
  // Before the first screen exists there is nothing to make again. Clearing key_ forces
  // rebuildScreen past its early return, and resetting asking_ does the same for the question in
  // refreshScope; without them both would keep the old language.
  if (watched == locale_ && event->type() == QEvent::LayoutDirectionChange && screen_) {
    // Texts are words of one language: the screens are made again in the other.
    key_.clear();
    asking_.reset();
    showState(session_->state());
  }
  return QWidget::eventFilter(watched, event);
}

// Runs for every state, also when the step has not changed, so each part below must bear being
// repeated. The return is armed on a change of step alone: otherwise any later state on the thanks
// screen would start the minute afresh.
void PatientModePage::showState(const PatientSessionView& view) {
  // The patient's language is set when the interview names it, and kept.
  if (view.session.step != PatientStep::loading && view.fa != shownFa_) {
    // Noted before the call, because a change of direction can come back through eventFilter into
    // showState; that inner run then finds the language already applied and does not set it again.
    shownFa_ = view.fa;
    locale_->setPersian(view.fa);
  }
  refreshScope(view);
  refreshBars(view);
  rebuildScreen(view);
  if (lastStep_ != view.session.step) armReturn(view.session.step);
  lastStep_ = view.session.step;
}

// The question is set again only when the need for it or the name changes. asking_ starts empty,
// which equals neither true nor false, so the first state always gets through and gives the scope
// a definite answer.
void PatientModePage::refreshScope(const PatientSessionView& view) {
  const bool asking = !view.fullName.isEmpty() && screens::askingStep(view.session.step);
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
                        .arg(nameInSentence(view.fullName));
  // The scope keeps this callback, so it holds the page through a QPointer and does nothing once
  // the page is gone.
  scope_->setQuestion(q, [self = QPointer(this)] {
    if (self) startDetached(self->session_->notMe(), screens::kPageTag, QStringLiteral("not me"));
  });
}

void PatientModePage::refreshBars(const PatientSessionView& view) {
  const bool persian = fa();
  if (auto* help = top_->findChild<QToolButton*>(QStringLiteral("patient-help")))
    help->setToolTip(pick(persian, u"Help", u"کمک"));
  // takeAt hands over the item but leaves its widget alone, so both are deleted. The stretch has
  // no widget, and deleting null does nothing. The widgets go at once rather than later, so the
  // new chips do not share their object names with old ones.
  while (QLayoutItem* item = chips_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const PatientSessionState& s = view.session;
  // Without a page, or on a step that has no chips, the row stays empty apart from the stretch.
  // The read-back counts as the closing part, whatever blocks its page has.
  if (s.page && screens::chipStep(s.step)) {
    std::vector<PageBlock> current =
        s.step == PatientStep::readback ? std::vector<PageBlock>{PageBlock::closing} : s.page->blocks();
    // A page may hold several blocks, all of which are then current; the furthest one counts. If
    // medical was reached and the next page holds problem alone, current becomes medical and
    // problem shows as done. A page with no blocks leaves -1 here, so the furthest part seen stays
    // current, or none if there was none yet. The comparison needs the PageBlock values to rise in
    // the order of the chips.
    int furthestNow = -1;
    for (PageBlock block : current) furthestNow = std::max(furthestNow, int(block));
    if (furthestNow < furthestBlock_) current = {PageBlock(furthestBlock_)};
    furthestBlock_ = std::max(furthestBlock_, furthestNow);
    const std::pair<PageBlock, QString> blocks[] = {
        {PageBlock::problem, view.kind == InterviewKind::newProblem
                                 ? pick(persian, u"Your visit", u"مشکل شما")
                                 : pick(persian, u"Since last time", u"از جلسهٔ قبل تا امروز")},
        {PageBlock::medical, pick(persian, u"Health and medicines", u"سلامت و داروها")},
        {PageBlock::closing, pick(persian, u"Wrap-up", u"جمع‌بندی")}};
    for (const auto& [block, text] : blocks) {
      const bool isCurrent = std::find(current.begin(), current.end(), block) != current.end();
      // Done means passed on the way to the furthest part, or named as finished by the session; a
      // current block is never shown as done.
      const bool done =
          !isCurrent && (int(block) < furthestBlock_ ||
                         std::find(s.finishedBlocks.begin(), s.finishedBlocks.end(), block) != s.finishedBlocks.end());
      auto* chip = new BlockChip(text, isCurrent, done);
      chip->setObjectName(QStringLiteral("chip-%1").arg(int(block)));
      chip->setProperty("current", isCurrent);
      chips_->addWidget(chip);
    }
  }
  chips_->addStretch();
  QString band;
  // Staff filling in goes before a companion answering, so at most one text is shown. The
  // companion's text waits for the question pages and is not on the welcome screen. One arg call
  // fills both places of %1. On other steps the text stays empty and the band is hidden.
  if (screens::oneOf(s.step, {S::welcome, S::page})) {
    if (view.recordedVia == RecordedVia::staffForPatient)
      band = pick(persian, u"A member of staff is filling this in for the patient",
                  u"کارمند مطب برای بیمار پر می‌کند");
    else if (view.respondent == Respondent::companion && s.step == S::page)
      band = (persian ? QStringLiteral(
                            "برای %1 جواب می‌دهید؛ هر «شما» در پرسش‌ها یعنی %1")
                      : QStringLiteral("You're answering for %1: every 'you' in the questions means %1"))
                 .arg(nameInSentence(view.firstName));
  }
  band_->setText(band);
  band_->setVisible(!band.isEmpty());
  band_->setFont(patientFont(scope_, &OrvaneText::small));
}

// The key joins the step's number and the page index: step number 3 at index 2 gives "3-2". With
// the same key the screen stays and is only shown the new view; a new key replaces the widget and
// whatever it held.
void PatientModePage::rebuildScreen(const PatientSessionView& view) {
  const PatientSessionState& s = view.session;
  const QString key = QStringLiteral("%1-%2").arg(int(s.step)).arg(s.pageIndex);
  if (key == key_ && screen_) {
    // The cast holds because screen_ is set in one place, below, from a StepScreen.
    static_cast<screens::StepScreen*>(screen_)->show(view);
    return;
  }
  key_ = key;
  if (screen_) {
    // Hiding takes the old screen out of the layout at once. Its deletion waits for the event
    // loop, since the change of state may come from a button of that very screen whose handler is
    // still running.
    screen_->hide();
    screen_->deleteLater();
  }
  screens::StepScreen* next = nullptr;
  // What is typed to the engine, and the read-back, may be said instead.
  std::optional<InterviewDictation> spoken;
  // Needs a patient id as well; in other cases spoken stays empty and the screen is given no
  // dictation.
  if ((s.step == S::readback || (s.step == S::page && s.ai)) && !view.patientId.isEmpty())
    spoken = InterviewDictation{id_, view.patientId, services_.dictation};
  // The screens hold the session by reference. The page's members are destroyed before its child
  // widgets, so a screen must not use the session in its destructor.
  PatientSessionCubit& holder = *session_;
  QWidget* at = scope_;
  // There is no default case: a new step needs its own entry here, or next stays null and is used
  // below. Steps made through rebuilt pass a function that builds a widget from a view; page,
  // waiting and read-back return screens of their own.
  switch (s.step) {
    case S::loading: {
      next = screens::rebuilt([](const PatientSessionView&) {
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
      next = screens::rebuilt(
          [at, &holder](const PatientSessionView& v) { return screens::welcomeScreen(at, v, holder); });
      break;
    case S::offer:
      next =
          screens::rebuilt([at, &holder](const PatientSessionView& v) { return screens::offerScreen(at, v, holder); });
      break;
    case S::page: next = screens::pageScreen(at, view, holder, spoken); break;
    case S::waiting: next = screens::waitingScreen(services_.kiosk.timers); break;
    case S::paused:
      next =
          screens::rebuilt([at, &holder](const PatientSessionView& v) { return screens::pausedScreen(at, v, holder); });
      break;
    case S::readback: next = screens::readbackScreen(at, view, holder, spoken); break;
    case S::report:
      next =
          screens::rebuilt([at, &holder](const PatientSessionView& v) { return screens::reportScreen(at, v, holder); });
      break;
    case S::emergency:
      next = screens::rebuilt([at](const PatientSessionView& v) { return screens::emergencyScreen(at, v); });
      break;
    case S::thanks:
      next =
          screens::rebuilt([at, &holder](const PatientSessionView& v) { return screens::thanksScreen(at, v, holder); });
      break;
    case S::notMe:
      next = screens::rebuilt([at](const PatientSessionView&) { return screens::handBackScreen(at, false); });
      break;
    case S::unavailable:
      next = screens::rebuilt([at](const PatientSessionView&) { return screens::handBackScreen(at, true); });
      break;
  }
  screen_ = next;
  stage_->layout()->addWidget(next);
  next->show(view);
  enter(next);
}

void PatientModePage::enter(QWidget* screen) {
  // Without motion the stage keeps its zero margin and the screen stands in place at once.
  if (!motionEnabled()) return;
  // The new screen fades in while rising from 3 % of its height below.
  fadeIn(screen, 0, kTransitionMs);
  auto* rise = new QVariantAnimation(stage_);
  rise->setDuration(kTransitionMs);
  rise->setEasingCurve(QEasingCurve::OutCubic);
  // A stage 800 high starts 24 pixels down. Below a height of 34 the whole-number division gives
  // 0, so at least 1 is used.
  rise->setStartValue(std::max(1, stage_->height() * 3 / 100));
  rise->setEndValue(0);
  // The margin is moved, not the screen, because the layout decides the screen's position. The
  // animation belongs to the stage and never holds the screen, so a screen replaced midway does no
  // harm; the end value puts the margin back to 0.
  connect(rise, &QVariantAnimation::valueChanged, stage_,
          [stage = stage_](const QVariant& v) { stage->layout()->setContentsMargins(0, v.toInt(), 0, 0); });
  rise->start(QAbstractAnimation::DeleteWhenStopped);
}

void PatientModePage::armReturn(PatientStep step) {
  // Entering any other step cancels a countdown that is running, before it is decided whether this
  // step starts one. That takes a page opened from check-in, timers to run on, and an interview
  // that ended in thanks or in "not me".
  returnTimer_.reset();
  if (!fromCheckIn_ || !services_.kiosk.timers || (step != S::thanks && step != S::notMe)) return;
  returnTimer_ = services_.kiosk.timers->start(std::chrono::duration_cast<std::chrono::milliseconds>(kReturnAfter),
                                               false, [self = QPointer(this)] {
                                                 if (!self || !self->services_.returnToCheckIn) return;
                                                 self->returnTimer_.reset();
                                                 // The tablet takes the kiosk over, so the window stays
                                                 // held; without a check-in page to go to, the device
                                                 // stays with the patient until staff take it back.
                                                 self->leaving_ = true;
                                                 // The flag has to be up before this call, as
                                                 // confirmLeaving may be asked while it runs. If the
                                                 // answer is false the flag is taken back and the
                                                 // page refuses to be left again.
                                                 if (!self->services_.returnToCheckIn()) self->leaving_ = false;
                                               });
}

// The timer is stopped so that it cannot send the device to check-in after staff have left. The
// scope is released before the callback, because confirmLeaving answers no until then.
void PatientModePage::leaveNow() {
  returnTimer_.reset();
  scope_->release();
  if (services_.leave) services_.leave();
}

// The view is copied, so the sheet keeps the texts it was opened with even if the session moves
// on. self tells after the wait whether the page still exists.
QCoro::Task<> PatientModePage::openHelp() {
  QPointer self(this);
  const PatientSessionView view = session_->state();
  const bool persian = fa();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* icon = new QLabel;
  watchTheme(icon,
             [icon] { icon->setPixmap(appIconPixmap(AppIconKind::supportAgent, 40, OrvaneThemeX::mc(icon).brand)); });
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon);
  auto* title = screens::label(view.text(QStringLiteral("help.patient")), &OrvaneText::title, scope_);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* sheet = new KioskSheet(scope_, content, 520);
  sheet->setObjectName(QStringLiteral("patient-help-sheet"));
  // An interview with no text for this button gets no way to report a problem, just the title and
  // the staff entry.
  if (!view.text(QStringLiteral("problem.button")).isEmpty()) {
    auto* problems = new QWidget;
    auto* problemColumn = new QVBoxLayout(problems);
    problemColumn->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> area(problems);
    auto* open = screens::textButton(view.text(QStringLiteral("problem.button")), scope_, {}, AppIconKind::flag);
    open->setObjectName(QStringLiteral("problem-open"));
    // The sheet's entries stand at the edge the patient reads from, as a list's rows.
    problemColumn->addWidget(open, 0, Qt::AlignLeading);
    // The entry opens in place: it hides itself, so the title and the categories cannot be added
    // twice. The connection hangs on problems and ends with the sheet's content.
    connect(open, &QPushButton::clicked, problems, [this, problems, problemColumn, open, view] {
      open->hide();
      problemColumn->addWidget(screens::label(view.text(QStringLiteral("problem.title")), &OrvaneText::body, scope_));
      const std::pair<ProblemCategory, QString> categories[] = {{ProblemCategory::unclear, QStringLiteral("unclear")},
                                                                {ProblemCategory::broken, QStringLiteral("broken")},
                                                                {ProblemCategory::other, QStringLiteral("other")}};
      for (const auto& [category, code] : categories) {
        const QString text = view.text(QStringLiteral("problem.") + code);
        // A category without a text is left out rather than shown as an empty button.
        if (text.isEmpty()) continue;
        auto* b = screens::outlinedButton(text, scope_, {});
        b->setObjectName(QStringLiteral("problem-") + code);
        connect(b, &QPushButton::clicked, problems, [this, problems, problemColumn, category, view] {
          // All buttons are locked while a report is on its way, so a second tap cannot send
          // another.
          for (QPushButton* other : problems->findChildren<QPushButton*>()) other->setEnabled(false);
          // The page, the area and the rest are parameters, not captures: parameters are copied
          // into the coroutine's frame, while captures would be gone with the lambda object after
          // the first wait.
          startDetached(
              [](QPointer<PatientModePage> page, QPointer<QWidget> area, QVBoxLayout* column, ProblemCategory c,
                 QString thanks) -> QCoro::Task<> {
                if (!page) co_return;
                const bool done = co_await page->session_->reportProblem(c);
                // The sheet may have been closed during the report. The layout belongs to the
                // area, so this one check covers the column too. After a failed report the buttons
                // are freed for another try; after a successful one they are hidden and the thanks
                // take their place.
                if (!area) co_return;
                for (QPushButton* other : area->findChildren<QPushButton*>()) {
                  other->setEnabled(true);
                  if (done) other->hide();
                }
                if (done) column->addWidget(new QLabel(thanks));
              }(this, problems, problemColumn, category, view.text(QStringLiteral("problem.thanks"))),
              screens::kPageTag, QStringLiteral("problem report"));
        });
        problemColumn->addWidget(b);
      }
    });
    column->addWidget(problems);
  }
  auto* staff = screens::textButton(
      pick(persian, u"Staff login", u"ورود کارکنان"), scope_, [sheet] { sheet->closeWith(QStringLiteral("staff")); },
      AppIconKind::badge);
  staff->setObjectName(QStringLiteral("help-staff"));
  column->addWidget(staff, 0, Qt::AlignLeading);
  const QVariant chosen = co_await KioskSheet::run(sheet);
  // Any other way of closing the sheet gives a different result and ends here. The staff entry
  // goes no further than asking the scope for the staff exit.
  if (!self || chosen.toString() != u"staff") co_return;
  co_await PatientKioskScope::requestStaffExit(scope_);
}

// Each of the two lines is left out when it has no text. Nothing of the page is used after the
// sheet closes, so no guard is kept; code added after the wait would need one.
QCoro::Task<> PatientModePage::openFirstAid() {
  const PatientSessionView view = session_->state();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  const QString line = view.text(QStringLiteral("welcome.emergency_line"));
  if (!line.isEmpty()) column->addWidget(PatientInfoLine::warning(AppIconKind::warningAmber, line));
  if (view.session.firstAid && !view.session.firstAid->isEmpty())
    column->addWidget(PatientInfoLine::warning(AppIconKind::healthSafety, *view.session.firstAid));
  auto* sheet = new KioskSheet(scope_, content, 520);
  sheet->setObjectName(QStringLiteral("patient-first-aid"));
  auto* close = screens::textButton(pick(fa(), u"Close", u"بستن"), scope_, [sheet] { sheet->closeWith({}); });
  column->addWidget(close, 0, Qt::AlignLeading);
  co_await KioskSheet::run(sheet);
}

QCoro::Task<> PatientModePage::openStaffMenu() {
  QPointer self(this);
  const PatientSessionView view = session_->state();
  const PatientStep step = view.session.step;
  const bool open = screens::openStep(step);
  // This decides the words on the leave entry alone. After "not me" the step is no longer an open
  // one, but the session itself can still be, and staff are then told that the form stays open.
  const bool staysOpen = open || (step == S::notMe && session_->isOpen());
  // The staff's own language, not the patient's.
  const bool persian = AppDate::isFa(this);
  auto* content = new QWidget;
  // The sheet hangs under the patient's scope and would take over its direction, so the staff's
  // direction is set on the content here and on the sheet below.
  content->setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  auto* column = new QVBoxLayout(content);
  column->addWidget(screens::label(pick(persian, u"Staff", u"کارکنان"), &OrvaneText::title, this));
  auto* sheet = new KioskSheet(scope_, content, 520);
  sheet->setObjectName(QStringLiteral("staff-menu"));
  sheet->setLayoutDirection(content->layoutDirection());
  // The code is both part of the button's name and the result the sheet closes with, so it must
  // match the comparisons at the end. The helper captures by reference and is used before the
  // first wait; the click handlers keep their own copies.
  const auto entry = [&](const QString& code, const QString& title, const QString& subtitle) {
    auto* b = new QPushButton(subtitle.isEmpty() ? title : title + QStringLiteral("\n") + subtitle);
    b->setObjectName(QStringLiteral("staff-") + code);
    b->setMinimumHeight(subtitle.isEmpty() ? 48 : 64);
    connect(b, &QPushButton::clicked, sheet, [sheet, code] { sheet->closeWith(code); });
    column->addWidget(b);
  };
  // "back" has no branch below: closing the menu is all it does, the same as when the idle time
  // runs out.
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
  // Without timers the menu has no time limit. The callback guards the sheet because it may
  // already be closed and gone.
  if (services_.kiosk.timers)
    idle =
        services_.kiosk.timers->start(std::chrono::duration_cast<std::chrono::milliseconds>(PatientKioskScope::kIdle),
                                      false, [guard = QPointer(sheet)] {
                                        if (guard) guard->closeWith({});
                                      });
  const QString chosen = (co_await KioskSheet::run(sheet)).toString();
  if (!self) co_return;
  // The countdown has done its work once the menu is closed, and is dropped before the session
  // calls, which may take a while.
  idle.reset();
  if (chosen == u"wrap") {
    co_await session_->wrapUpByStaff();
  } else if (chosen == u"end") {
    // Ending is waited for before leaving, since leaving may destroy the page, whose destructor
    // closes the session. The page can also go during the wait, so self is checked again. Wrapping
    // up, by contrast, stays on the page and leaves the next screen to the session's state.
    co_await session_->endByStaff();
    if (self) leaveNow();
  } else if (chosen == u"leave") {
    leaveNow();
  }
}

}  // namespace qiv
