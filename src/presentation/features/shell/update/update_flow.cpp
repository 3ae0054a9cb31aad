/*
 * Runs one update install at a time and shows its course. start() launches run(), which waits for
 * the installer and moves the flow through enter() between idle, busy and failed; progress reports
 * and cancel() change the data in between. Each of these ends in refresh(), which derives the
 * widgets' texts and visibility from state_, problem_, progress_ and token_. Owners follow the
 * flow through busyChanged and done. The progress bar draws either a known fraction or a moving
 * segment driven by its own timer.
 */
#include "presentation/features/shell/update/update_flow.h"

#include "core/utils/detached_task.h"
#include "l10n/app_localizations.h"
#include "presentation/features/shell/update/update_format.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace qiv {

namespace {
const QString kUpdateFlowTag = QStringLiteral("Update");

ThemedLabel* centred(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, QWidget* parent) {
  auto* label = new ThemedLabel(QString(), role, color, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}
}  // namespace

UpdateFlow::UpdateFlow(UpdateManifest manifest, UpdateScreensDeps deps, QWidget* parent)
    : QWidget(parent),
      manifest_(std::move(manifest)),
      deps_(std::move(deps)),
      explain_(centred(&OrvaneText::body, &OrvaneColors::inkSoft, this)),
      size_(centred(&OrvaneText::small, &OrvaneColors::inkMuted, this)),
      status_(centred(&OrvaneText::body, &OrvaneColors::inkSoft, this)),
      failure_(centred(&OrvaneText::body, &OrvaneColors::danger, this)),
      bar_(new UpdateProgressBar(this)),
      primary_(new PrimaryButton(
          QString(), [this] { start(); }, AppIconKind::download, false, this)),
      cancel_(new OrvaneButton(
          OrvaneButton::Variant::text, QString(), [this] { cancel(); }, std::nullopt, this)),
      manual_(new SecondaryButton(
          QString(), [this] { openManualDownload(); }, AppIconKind::openInNew, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(explain_);
  column->addWidget(failure_);
  column->addWidget(bar_);
  column->addWidget(status_);
  column->addWidget(primary_, 0, Qt::AlignHCenter);
  column->addWidget(size_);
  column->addWidget(cancel_, 0, Qt::AlignHCenter);
  column->addWidget(manual_, 0, Qt::AlignHCenter);
  // Comes last because refresh() touches all the widgets made above.
  refresh();
}

UpdateFlow::~UpdateFlow() {
  // Asks a running install to stop. The coroutine still ends later by itself and then finds the
  // flow gone.
  if (token_) token_->cancel();
}

UpdateInstallMode UpdateFlow::mode() const {
  // Without an installer the flow looks like an in-place update; pressing the button then ends in
  // the "unavailable" failure.
  return deps_.installer ? deps_.installer->mode() : UpdateInstallMode::inPlace;
}

void UpdateFlow::start() {
  if (state_ == State::busy) return;
  startDetached(run(), kUpdateFlowTag, QStringLiteral("Installing the update"));
}

QCoro::Task<> UpdateFlow::run() {
  QPointer<UpdateFlow> self(this);
  // Read before the await, so the whole run keeps the language it was started in.
  const QString language = AppLocalizations::of(this).localeName();
  const CancelToken token;
  // Must be set before enter(): its refresh() gives the cancel button an action only when there is
  // a token that is not cancelled.
  token_ = token;
  enter(State::busy);
  UpdateInstaller* installer = deps_.installer;
  // Holds the QPointer rather than the bare object, as a report may come after the flow is
  // deleted. Reports outside the busy state are dropped, so they cannot bring back progress that
  // enter() has cleared.
  auto onProgress = [self](const UpdateInstallProgress& progress) {
    if (!self || self->state_ != State::busy) return;
    self->progress_ = progress;
    self->refresh();
  };
  std::optional<UpdateInstallProblem> problem;
  bool failed = false;
  bool installed = false;
  // The handlers only note what happened. Members are touched after the check of self below, which
  // covers a normal return and an exception alike.
  try {
    // Thrown so that a missing installer takes the same path as a failed install.
    if (!installer) throw UpdateInstallFailure(UpdateInstallProblem::unavailable, QStringLiteral("no installer"));
    installed = co_await installer->install(language, manifest_, onProgress, token);
  } catch (const UpdateInstallFailure& failure) {
    failed = true;
    problem = failure.problem();
  } catch (const std::exception&) {
    // problem stays empty here, which refresh() shows as the generic text.
    failed = true;
  }
  if (!self) co_return;
  // A finishing run forgets only its own token, never a later run's.
  if (token_ == token) token_.reset();
  if (!failed) {
    // The idle state has to be announced before done: the update dialog ignores done while it
    // still counts the flow as busy.
    enter(State::idle);
    if (installed && !token.isCancelled()) Q_EMIT done();
  } else if (problem == UpdateInstallProblem::cancelled) {
    // A cancelled install returns to the starting view and is not shown as a failure.
    enter(State::idle);
  } else {
    enter(State::failed, problem);
  }
}

void UpdateFlow::cancel() {
  // Cancelling is a request: the state stays busy until the installer returns, and further calls
  // do nothing.
  if (!token_ || token_->isCancelled()) return;
  token_->cancel();
  refresh();
}

void UpdateFlow::openManualDownload() {
  if (!deps_.urlOpener) return;
  deps_.urlOpener->openUrl(manualDownloadUrl(manifest_, AppLocalizations::of(this).localeName(), deps_.makerSite));
}

void UpdateFlow::enter(State state, std::optional<UpdateInstallProblem> problem) {
  const bool wasBusy = state_ == State::busy;
  state_ = state;
  problem_ = problem;
  // Clears the old numbers on leaving the busy state, so the next run starts without them.
  if (state != State::busy) progress_.reset();
  refresh();
  const bool busy = state == State::busy;
  // Sent last, when members and widgets already agree, and only on a real change: going from
  // failed to idle sends nothing.
  if (busy != wasBusy) Q_EMIT busyChanged(busy);
}

QString UpdateFlow::statusText() const {
  // isVisible() is false while the window is not shown, so the busy state alone is enough to
  // return the text.
  return status_->isVisible() || state_ == State::busy ? status_->text() : QString();
}

QString UpdateFlow::problemText() const { return state_ == State::failed ? failure_->text() : QString(); }

void UpdateFlow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) refresh();
  QWidget::changeEvent(event);
}

// Sets everything from the current state and sends no signals, so it can be called again at any
// time, as on a language change or a progress report.
void UpdateFlow::refresh() {
  const auto& t = AppLocalizations::of(this);
  const bool persian = t.isPersian();
  const bool portable = mode() == UpdateInstallMode::installFromPortable;
  const bool idle = state_ == State::idle;
  const bool busy = state_ == State::busy;
  const bool failed = state_ == State::failed;

  explain_->setText(t.updatePortableExplain());
  explain_->setVisible(idle && portable);

  primary_->setText(failed ? t.updateTryAgain() : portable ? t.updateInstallQiv() : t.updateNow());
  primary_->setIconKind(failed ? AppIconKind::refresh : AppIconKind::download);
  primary_->setVisible(!busy);
  primary_->updateGeometry();

  const auto artifact = manifest_.artifactFor(QStringLiteral("windows"));
  // The size line needs an artifact with an address and a size of at least one byte.
  const bool sized = artifact && !artifact->url.isEmpty() && artifact->sizeBytes && *artifact->sizeBytes >= 1;
  if (sized) {
    size_->setText(t.message(AppLocalizations::Message::updateDownloadSize, std::nullopt,
                             {{"size", formatMegabytes(updateMegabytes(*artifact->sizeBytes), persian)}}));
  }
  size_->setVisible(idle && sized);

  manual_->setText(t.updateDownloadManually());
  // The manual download is offered before a portable install, and after a failure in either mode.
  manual_->setVisible((idle && portable) || failed);
  manual_->updateGeometry();

  failure_->setVisible(failed);
  if (failed) {
    // The fallback only gives the switch a value; with no problem noted, the line after it sets
    // the generic text.
    switch (problem_.value_or(UpdateInstallProblem::cancelled)) {
      case UpdateInstallProblem::network: failure_->setText(t.updateProblemNetwork()); break;
      case UpdateInstallProblem::unavailable: failure_->setText(t.updateProblemUnavailable()); break;
      case UpdateInstallProblem::corruptDownload: failure_->setText(t.updateProblemCorrupt()); break;
      case UpdateInstallProblem::cancelled: failure_->setText(t.updateProblemGeneric()); break;
    }
    if (!problem_) failure_->setText(t.updateProblemGeneric());
  }

  bar_->setVisible(busy);
  status_->setVisible(busy);
  cancel_->setText(t.updateCancel());
  if (busy) {
    const bool installing = progress_ && progress_->phase == UpdateInstallPhase::installing;
    // Counts are shown only with a known total and a received number that is not negative;
    // otherwise the plain downloading text stands.
    const bool counted = progress_ && !installing && progress_->total && progress_->received >= 0;
    // An empty fraction makes the bar show its moving segment, as it does throughout the
    // installing phase.
    bar_->setFraction(!installing && progress_ && progress_->total ? progress_->fraction : std::nullopt);
    if (installing) {
      status_->setText(t.updateInstalling());
    } else if (counted) {
      const qint64 total = *progress_->total;
      status_->setText(t.message(AppLocalizations::Message::updateDownloadingOf, std::nullopt,
                                 {{"received", formatMegabytes(updateMegabytes(progress_->received, total), persian)},
                                  {"total", formatMegabytes(updateMegabytes(total), persian)}}));
    } else {
      status_->setText(t.updateDownloading());
    }
    cancel_->setVisible(!installing);
    // After a cancel the button stays in view until the installer returns, but its action is
    // emptied.
    cancel_->setAction(token_ && !token_->isCancelled() ? std::function<void()>([this] { cancel(); })
                                                        : std::function<void()>());
  } else {
    cancel_->setVisible(false);
  }
  cancel_->updateGeometry();
}

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(6);
  // The colours are read while painting, so a theme change needs only a repaint.
  watchTheme(this, [this] { update(); });
}

void UpdateProgressBar::setFraction(std::optional<double> fraction) {
  fraction_ = fraction;
  update();
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto c = OrvaneThemeX::mc(this);
  const QRectF track = QRectF(rect());
  const double r = track.height() / 2;
  QPainterPath back;
  back.addRoundedRect(track, r, r);
  p.fillPath(back, c.brandTint);
  QRectF fill;
  if (fraction_) {
    fill = QRectF(0, 0, track.width() * std::clamp(*fraction_, 0.0, 1.0), track.height());
    // Right to left, the fill grows from the right edge: a quarter of a 200 wide track covers 150
    // to 200.
    if (layoutDirection() == Qt::RightToLeft) fill.moveRight(track.right());
  } else {
    const double w = track.width() * 0.3;
    // The segment runs from just outside the left edge to just outside the right. On a 200 wide
    // track it is 60 wide and starts at -60 for phase 0, at 70 for 0.5 and at 200 for 1; the
    // intersection below cuts off what lies outside.
    fill = QRectF(-w + (track.width() + w) * phase_, 0, w, track.height());
  }
  QPainterPath bar;
  bar.addRoundedRect(fill.intersected(track), r, r);
  p.fillPath(bar, c.brand);
}

void UpdateProgressBar::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_) return;
  // About 50 ticks of 16 ms make one pass, roughly 0.8 seconds. The phase also advances while a
  // fraction is shown, but then causes no repaint.
  phase_ += 0.02;
  if (phase_ > 1) phase_ = 0;
  if (!fraction_) update();
}

void UpdateProgressBar::showEvent(QShowEvent*) {
  // Zero means no timer, so a repeated show event does not start a second one.
  if (!timer_) timer_ = startTimer(16);
}

void UpdateProgressBar::hideEvent(QHideEvent*) {
  // A hidden bar needs no ticks; resetting the id lets the next show event start the timer again.
  if (timer_) killTimer(timer_);
  timer_ = 0;
}

}  // namespace qiv
