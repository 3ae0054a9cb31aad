/*
 * Lays a sync banner above the app's pages and a progress line and a first-download panel over
 * them, driven by one SyncIndicator. View changes, kiosk switches, language changes and the
 * panel's dismissal end in render(), which decides what shows and then has place() set the
 * geometry, since line and panel are in no layout. Two animations act on the line: flash_ drives
 * its own paint opacity, fade_ the graphics effect that brings it in and out. render() compares
 * counts with those it last saw, so a completion or a change taken back is acted on once.
 */
#include "presentation/features/sync_status/sync_progress_overlay.h"

#include "l10n/app_localizations.h"
#include "presentation/features/sync_status/sync_icons.h"
#include "presentation/features/sync_status/sync_progress_line.h"
#include "presentation/features/sync_status/sync_status_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiv {
namespace {

enum class BannerStyle { error, warning, neutral };

BannerStyle styleOf(SyncBannerKind kind) {
  switch (kind) {
    case SyncBannerKind::authFailed:
    case SyncBannerKind::secureConnection:
    case SyncBannerKind::failed:
    case SyncBannerKind::parked: return BannerStyle::error;
    case SyncBannerKind::offline: return BannerStyle::neutral;
    case SyncBannerKind::stalled:
    case SyncBannerKind::held:
    case SyncBannerKind::takenBack:
    case SyncBannerKind::clockSkew: return BannerStyle::warning;
  }
  return BannerStyle::neutral;
}

SyncIcon iconOf(SyncBannerKind kind) {
  switch (kind) {
    case SyncBannerKind::authFailed: return SyncIcon::lockPerson;
    case SyncBannerKind::secureConnection:
    case SyncBannerKind::clockSkew: return SyncIcon::historyToggleOff;
    case SyncBannerKind::offline: return SyncIcon::cloudOff;
    case SyncBannerKind::stalled: return SyncIcon::cloudSync;
    case SyncBannerKind::failed:
    case SyncBannerKind::parked:
    case SyncBannerKind::held:
    case SyncBannerKind::takenBack: return SyncIcon::syncProblem;
  }
  return SyncIcon::syncProblem;
}

// Returns a pointer to a colour member, not a colour, so the caller resolves it against the theme
// in force when it paints.
QColor OrvaneColors::*fillOf(BannerStyle style) {
  switch (style) {
    case BannerStyle::error: return &OrvaneColors::dangerTint;
    case BannerStyle::warning: return &OrvaneColors::warnTint;
    case BannerStyle::neutral: break;
  }
  return &OrvaneColors::surfaceSunken;
}

QColor OrvaneColors::*inkOf(BannerStyle style) {
  switch (style) {
    case BannerStyle::error: return &OrvaneColors::dangerDeep;
    case BannerStyle::warning: return &OrvaneColors::warnDeep;
    case BannerStyle::neutral: break;
  }
  return &OrvaneColors::inkSoft;
}

}  // namespace

// Mixes each channel as fill * a + background * (1 - a): a fill channel of 1.0 at alpha 0.1 over
// 0.5 gives 0.55.
QColor syncBannerFill(const QColor& fill, const QColor& background) {
  const double a = fill.alphaF();
  const auto blend = [a](double f, double b) { return f * a + b * (1 - a); };
  return QColor::fromRgbF(blend(fill.redF(), background.redF()), blend(fill.greenF(), background.greenF()),
                          blend(fill.blueF(), background.blueF()), 1.0);
}

// An unwatched sync does not count, nor does one with either lastSyncedAt or lastSyncedSaved set.
bool syncIsFirstDownload(const SyncSnapshot& s) {
  return s.phase == SyncPhase::syncing && s.watched && !s.lastSyncedAt && !s.lastSyncedSaved;
}

// ---------------------------------------------------------------- banner

SyncBanner::SyncBanner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("syncBanner"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(16, 10, 12, 10);
  h->setSpacing(12);
  icon_ = new SyncIconView(SyncIcon::syncProblem, 20, &OrvaneColors::inkSoft, this);
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  chevron_ = new SyncIconView(SyncIcon::chevronForward, 18, &OrvaneColors::inkSoft, this);
  h->addWidget(icon_);
  h->addWidget(text_, 1);
  h->addWidget(chevron_);
  // present() resolves font and text colour, so a theme change replays it with the kept kind and
  // snapshot. Until the first present() kind_ is empty and there is nothing to replay.
  watchTheme(this, [this] {
    if (kind_) present(*kind_, snapshot_);
  });
}

void SyncBanner::present(SyncBannerKind kind, const SyncSnapshot& snapshot) {
  kind_ = kind;
  snapshot_ = snapshot;
  const BannerStyle style = styleOf(kind);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  icon_->setIcon(iconOf(kind));
  icon_->setColorRole(inkOf(style));
  chevron_->setColorRole(inkOf(style));
  QFont font = OrvaneThemeX::font(this, &OrvaneText::small);
  text_->setFont(font);
  QPalette pal = text_->palette();
  pal.setColor(QPalette::WindowText, c.*inkOf(style));
  text_->setPalette(pal);
  // At most two lines.
  text_->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
  text_->setText(syncBannerText(AppLocalizations::of(this), kind, snapshot));
  setAccessibleName(text_->text());
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  update();
}

QString SyncBanner::text() const { return text_->text(); }

void SyncBanner::paintEvent(QPaintEvent*) {
  if (!kind_) return;
  QPainter p(this);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  p.fillRect(rect(), syncBannerFill(c.*fillOf(styleOf(*kind_)), c.canvas));
  p.fillRect(QRect(0, height() - 1, width(), 1), c.lineSoft);
}

void SyncBanner::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the strip and released outside it does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void SyncBanner::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    Q_EMIT clicked();
    return;
  }
  // The base class ignores other keys, so they travel on to the parent.
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- first download

SyncFirstDownloadPanel::SyncFirstDownloadPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("syncFirstDownload"));
  // The width is fixed so that place() can ask how high the wrapped texts are at that width.
  setFixedWidth(420);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 22, 24, 18);
  v->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(new SyncIconView(SyncIcon::cloudSync, 28, &OrvaneColors::brand, this));
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  title_->setWordWrap(true);
  head->addWidget(title_, 1);
  v->addLayout(head);
  body_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  body_->setWordWrap(true);
  v->addWidget(body_);
  bar_ = new SyncProgressLine(6, this);
  v->addWidget(bar_);
  count_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  v->addWidget(count_);
  background_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(), [this] { Q_EMIT sentToBackground(); }, std::nullopt, this);
  background_->setObjectName(QStringLiteral("syncFirstDownload:background"));
  v->addWidget(background_, 0, Qt::AlignTrailing);
}

// Sets the texts on each call, not in the constructor, so the next render after a language change
// translates them.
void SyncFirstDownloadPanel::present(const SyncSnapshot& s) {
  const AppLocalizations& t = AppLocalizations::of(this);
  title_->setText(t.syncFirstDownloadTitle());
  body_->setText(t.syncFirstDownloadBody());
  bar_->setValue(SyncProgressLine::valueOf(s));
  // Falls back in steps: the rows received, else the progress text, else the plain syncing
  // headline, so a snapshot without numbers still gets a text.
  count_->setText(syncRowsReceivedText(t, s).value_or(syncProgressText(t, s).value_or(t.syncHeadlineSyncing())));
  background_->setText(t.syncFirstDownloadBackground());
  adjustSize();
}

QString SyncFirstDownloadPanel::countText() const { return count_->text(); }

void SyncFirstDownloadPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainterPath card;
  // Half a pixel in on each side puts the 1 px outline on whole pixels, so the widget's edge does
  // not cut it.
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  p.fillPath(card, c.surface);
  p.setPen(QPen(c.lineSoft, 1));
  p.drawPath(card);
}

// ---------------------------------------------------------------- overlay

SyncProgressOverlay::SyncProgressOverlay(QWidget* pages, SyncStatus* status, std::function<void()> openSheet,
                                         std::shared_ptr<SyncTimers> timers, QWidget* parent)
    : QWidget(parent),
      indicator_(new SyncIndicator(status, std::move(timers), this)),
      pages_(pages),
      openSheet_(std::move(openSheet)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  banner_ = new SyncBanner(this);
  banner_->hide();
  v->addWidget(banner_);
  host_ = new QWidget(this);
  auto* hv = new QVBoxLayout(host_);
  hv->setContentsMargins(0, 0, 0, 0);
  if (pages_) hv->addWidget(pages_);
  // The host changes height when the banner shows or hides, even if the overlay keeps its size, so
  // its own resizes must trigger place() too.
  host_->installEventFilter(this);
  v->addWidget(host_, 1);
  line_ = new SyncProgressLine(kLineHeight, host_);
  line_->setTrackShown(false);
  line_->hide();
  panel_ = new SyncFirstDownloadPanel(host_);
  panel_->hide();
  flash_ = new QVariantAnimation(this);
  // The opacity falls from 1 to 0. InQuad starts slowly: at half the time the line is still at
  // 0.75.
  flash_->setStartValue(1.0);
  flash_->setEndValue(0.0);
  flash_->setDuration(kFlashMs);
  flash_->setEasingCurve(QEasingCurve::InQuad);
  connect(flash_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { line_->setFlash(v.toDouble()); });
  // stop() in mid-run does not emit finished, so a flash cut short by a new sync does not hide
  // that sync's line.
  connect(flash_, &QVariantAnimation::finished, this, [this] { hideLine(); });
  line_->setAccessibleName(QString());
  lineOpacity_ = new QGraphicsOpacityEffect(line_);
  // Starts at 0 so that the first showLine() fades in from nothing.
  lineOpacity_->setOpacity(0);
  line_->setGraphicsEffect(lineOpacity_);
  fade_ = new QPropertyAnimation(lineOpacity_, "opacity", this);
  fade_->setDuration(kFadeMs);
  connect(fade_, &QPropertyAnimation::finished, this, [this] {
    // Fades in both directions end here. After a fade in the opacity is 1 and nothing happens;
    // after a fade out the flash is cleared and the line hidden, which also stops its timer.
    if (lineOpacity_->opacity() <= 0) {
      line_->setFlash(std::nullopt);
      line_->hide();
    }
  });
  connect(banner_, &SyncBanner::clicked, this, [this] {
    if (openSheet_) openSheet_();
  });
  connect(panel_, &SyncFirstDownloadPanel::sentToBackground, this, [this] {
    downloadDismissed_ = true;
    render(indicator_->view());
  });
  connect(indicator_, &SyncIndicator::viewChanged, this, [this](const SyncIndicatorView& view) { render(view); });
  // Completions from before the overlay was built count as seen, so building it causes no flash.
  completionsSeen_ = indicator_->view().completions;
  render(indicator_->view());
}

void SyncProgressOverlay::setKioskActive(bool active) {
  if (kiosk_ == active) return;
  kiosk_ = active;
  render(indicator_->view());
}

// Asks for the line's own hidden flag, not isVisible(), so the answer holds while the window
// itself is not shown. A line that is fading out still counts as shown.
bool SyncProgressOverlay::lineShown() const { return !line_->isHidden(); }

void SyncProgressOverlay::render(const SyncIndicatorView& view) {
  const SyncSnapshot& s = view.snapshot;
  // The banner: none while the kiosk is on, else the view's (the clock skew one included).
  const std::optional<SyncBannerKind> kind = kiosk_ ? std::nullopt : view.banner;
  if (kind) banner_->present(*kind, s);
  banner_->setVisible(kind.has_value());
  // A change just taken back: no "Undo" of it stays offered.
  if (s.takenBack > takenBackSeen_) withdrawNoticeActions(this);
  // Stored when the count falls as well: after 3, 0, 1 the last value is again above the one seen
  // and counts as new.
  takenBackSeen_ = s.takenBack;

  // The progress line, and its flash when a watched sync ended cleanly.
  const bool newCompletion = view.completions > completionsSeen_;
  // Stored before the branches below, so a completion that arrives under the kiosk or during
  // another sync is used up and does not flash later.
  completionsSeen_ = view.completions;
  line_->setAccessibleName(view.syncing ? AppLocalizations::of(this).syncHeadlineSyncing() : QString());
  // The kiosk wins over a running sync, and that over a new completion. The last branch leaves a
  // running flash alone, as views may arrive while it plays and its finished signal hides the
  // line.
  if (kiosk_) {
    flash_->stop();
    hideLine(true);
  } else if (view.syncing) {
    flash_->stop();
    // The line paints a flash in preference to its bar, so a leftover opacity would cover the
    // progress.
    line_->setFlash(std::nullopt);
    line_->setValue(SyncProgressLine::valueOf(s));
    showLine();
  } else if (newCompletion) {
    // Runs once per completion, keyed by the count.
    showLine();
    // start() does nothing on a running animation, so a second completion needs the stop() to
    // begin again at full opacity.
    flash_->stop();
    flash_->start();
  } else if (flash_->state() != QAbstractAnimation::Running) {
    hideLine();
  }

  // The first download's panel, until the person sends it to the background.
  const bool first = syncIsFirstDownload(s);
  // The dismissal lasts for one first download; a snapshot that is not one resets it, and a later
  // first download shows the panel again.
  if (!first) downloadDismissed_ = false;
  const bool panel = first && !downloadDismissed_ && !kiosk_;
  if (panel) panel_->present(s);
  panel_->setVisible(panel);
  // Comes last because the panel's height depends on the texts just set, and a hidden panel is not
  // placed.
  place();
}

void SyncProgressOverlay::showLine() {
  // Already shown or fading in: without this return each progress update would start the fade
  // again. A line that is fading out has an end value of 0, so it passes and is turned round.
  if (!line_->isHidden() && fade_->endValue().toDouble() >= 1) return;
  fade_->stop();
  line_->show();
  // Starts from the present opacity, so a line caught at 0.4 on its way out climbs from there
  // without a jump.
  fade_->setStartValue(lineOpacity_->opacity());
  fade_->setEndValue(1.0);
  fade_->start();
}

void SyncProgressOverlay::hideLine(bool now) {
  if (line_->isHidden()) return;
  fade_->stop();
  if (now) {
    lineOpacity_->setOpacity(0);
    line_->setFlash(std::nullopt);
    line_->hide();
    return;
  }
  // Nothing is left to fade, as when a fade in has not taken its first step; a fade from 0 to 0
  // would only delay the hiding.
  if (lineOpacity_->opacity() <= 0) {
    line_->setFlash(std::nullopt);
    line_->hide();
    return;
  }
  fade_->setStartValue(lineOpacity_->opacity());
  fade_->setEndValue(0.0);
  fade_->start();
}

void SyncProgressOverlay::place() {
  // The line lies over the top edge of the pages, whether or not a banner shows above them.
  line_->setGeometry(0, 0, host_->width(), kLineHeight);
  line_->raise();
  if (!panel_->isHidden()) {
    // heightForWidth() answers -1 when the layout's height does not depend on its width; the size
    // hint is used then.
    const int h = panel_->heightForWidth(panel_->width()) > 0 ? panel_->heightForWidth(panel_->width())
                                                              : panel_->sizeHint().height();
    // Centred across and a third of the free height down, but at least 24 from the top: a 300 high
    // panel sits at 200 in a host of 900, and in one of 340 the 13 becomes 24.
    panel_->setGeometry((host_->width() - panel_->width()) / 2, std::max(24, (host_->height() - h) / 3),
                        panel_->width(), h);
    // Raised after the line, so the panel ends on top of both the line and the pages.
    panel_->raise();
  }
}

bool SyncProgressOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void SyncProgressOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void SyncProgressOverlay::changeEvent(QEvent* event) {
  // render() sets the banner, panel and accessible texts, so a pass with the same view is enough
  // to translate them.
  if (event->type() == QEvent::LocaleChange) render(indicator_->view());
  QWidget::changeEvent(event);
}

}  // namespace qiv
