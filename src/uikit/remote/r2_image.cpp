/*
 * Shows a remote image by turning its reference into a signed address, downloading from that
 * address and painting the result. The phase goes from resolving to loading to shown, or to
 * failed, from where a left click starts over. Signing and download are asynchronous, so both
 * carry the generation they were started under, and a result from an older generation is ignored.
 * The address source, the deadline override and the network manager are shared by all instances,
 * so the source has to be set before a widget can resolve anything.
 */
#include "uikit/remote/r2_image.h"

#include "core/utils/signed_address.h"
#include "l10n/app_localizations.h"
#include "uikit/components/spinner.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QUrl>

namespace qiv {

namespace {

std::shared_ptr<SignedUrlSource>& source() {
  static std::shared_ptr<SignedUrlSource> s;
  return s;
}

std::optional<int>& deadlineOverride() {
  static std::optional<int> ms;
  return ms;
}

constexpr int kDeadlineMs = 15000;

// Created on first use and never destroyed, so no static destructor runs for it at exit.
QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager();
  return *manager;
}

}  // namespace

void R2Image::setSignedUrlSource(std::shared_ptr<SignedUrlSource> s) { source() = std::move(s); }
void R2Image::setDeadlineForTesting(std::optional<int> ms) { deadlineOverride() = ms; }

R2Image::R2Image(const std::optional<QString>& reference, Fit fit, std::optional<int> width, std::optional<int> height,
                 QWidget* parent)
    : QWidget(parent),
      reference_(reference),
      fit_(fit),
      width_(width),
      height_(height),
      spinner_(new Spinner(20, 2, std::nullopt, this)) {
  deadline_.setSingleShot(true);
  if (width_ && height_) setFixedSize(*width_, *height_);
  watchTheme(this, [this] {
    if (isSupportedLocale(locale())) {
      const QString text = AppLocalizations::of(this).imageTapToRetry();
      setToolTip(phase_ == Phase::failed ? text : QString());
      setAccessibleName(phase_ == Phase::failed ? text : QString());
    }
  });
  // The task starts running at once and goes on although its handle is dropped. Phase changes made
  // before its first suspension happen inside the constructor, before a caller can connect to
  // phaseChanged.
  resolve();
}

R2Image::~R2Image() {
  deadline_.stop();
  if (reply_) reply_->abort();
}

QSize R2Image::sizeHint() const { return QSize(width_.value_or(120), height_.value_or(120)); }

// An absent and an empty reference count as equal, and an equal reference does not load again;
// retry is the way to force that.
void R2Image::setReference(const std::optional<QString>& reference) {
  if (reference.value_or(QString()) == reference_.value_or(QString())) {
    reference_ = reference;
    return;
  }
  reference_ = reference;
  resolve();
}

void R2Image::setFit(Fit fit) {
  fit_ = fit;
  update();
}

void R2Image::setImageSize(std::optional<int> width, std::optional<int> height) {
  width_ = width;
  height_ = height;
  if (width_ && height_) setFixedSize(*width_, *height_);
  updateGeometry();
  update();
}

// The attempt number makes the key change on a retry even if the same address comes back: "a#0"
// becomes "a#1".
QString R2Image::imageKey() const { return url_.isEmpty() ? QString() : url_ + u'#' + QString::number(attempt_); }

void R2Image::retry() {
  ++attempt_;
  resolve();
}

// The signal goes out last, so a listener already sees the new phase, cursor and texts. The
// spinner is visible while resolving but not while loading.
void R2Image::setPhase(Phase phase) {
  phase_ = phase;
  spinner_->setVisible(phase == Phase::resolving);
  const bool failed = phase == Phase::failed;
  setCursor(failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (isSupportedLocale(locale())) {
    const QString text = failed ? AppLocalizations::of(this).imageTapToRetry() : QString();
    setToolTip(text);
    setAccessibleName(text);
  }
  update();
  Q_EMIT phaseChanged(phase);
}

QCoro::Task<> R2Image::resolve() {
  // The number must go up before the abort: aborting emits finished straight away, and the old
  // download's handler then sees a stale generation and does not mark the new attempt as failed.
  const quint64 generation = ++generation_;
  if (reply_) reply_->abort();
  image_ = QImage();
  url_.clear();
  // Has to come before any settle, which ignores calls made in another phase.
  setPhase(Phase::resolving);
  const QString reference = reference_.value_or(QString()).trimmed();
  if (reference.isEmpty() || !source()) {
    deadline_.stop();
    settle(generation, std::nullopt);
    co_return;
  }
  // Whichever comes first, the answer or the deadline, decides.
  deadline_.stop();
  // Drops the connection of the previous resolution; otherwise a further timeout handler would
  // pile up with every attempt.
  deadline_.disconnect(this);
  connect(&deadline_, &QTimer::timeout, this, [this, generation] { settle(generation, std::nullopt); });
  deadline_.start(deadlineOverride().value_or(kDeadlineMs));
  QPointer<R2Image> self(this);
  // This copy keeps the source alive across the await, even if another one is set meanwhile.
  std::shared_ptr<SignedUrlSource> signer = source();
  std::optional<QString> url;
  try {
    url = co_await signer->signedDownloadUrl(reference_.value_or(QString()));
  } catch (...) {
    url = std::nullopt;
  }
  // The widget may have been destroyed during the await, so no member may be touched before this
  // check.
  if (!self) co_return;
  // A late answer from an older generation must not stop the timer of the newer one.
  if (generation == generation_) deadline_.stop();
  settle(generation, url);
}

// If the deadline fires at 15000 ms the phase becomes failed, and an answer at 16000 ms, though of
// the same generation, finds the phase decided and is dropped.
void R2Image::settle(quint64 generation, const std::optional<QString>& url) {
  // A replaced or already decided resolution changes nothing.
  if (generation != generation_ || phase_ != Phase::resolving) return;
  deadline_.stop();
  if (!url || url->isEmpty() || !isFetchableSignedAddress(QUrl(*url))) {
    setPhase(Phase::failed);
    return;
  }
  load(*url);
}

void R2Image::load(const QString& url) {
  url_ = url;
  setPhase(Phase::loading);
  QNetworkRequest request{QUrl(url)};
  // The deadline covers the signing alone; a download that stalls is ended by this timeout and
  // arrives in the finished handler as an error.
  request.setTransferTimeout(30000);
  // A new attempt fetches again even when the address is the same.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = network().get(request);
  reply_ = reply;
  const quint64 generation = generation_;
  connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
    // Comes before the generation check so that outdated replies are freed as well, and is
    // deferred because the reply is still emitting its signal.
    reply->deleteLater();
    if (generation != generation_) return;
    QImage image;
    if (reply->error() == QNetworkReply::NoError) image.loadFromData(reply->readAll());
    // A network error and bytes that do not decode both leave the image null, so they end in the
    // same failed phase.
    if (image.isNull()) {
      setPhase(Phase::failed);
      return;
    }
    image_ = image;
    setPhase(Phase::shown);
  });
}

// Centres the spinner using the same 20 it was constructed with: a width of 120 puts it at 50.
void R2Image::resizeEvent(QResizeEvent*) { spinner_->move((width() - 20) / 2, (height() - 20) / 2); }

void R2Image::mouseReleaseEvent(QMouseEvent* event) {
  if (phase_ == Phase::failed && event->button() == Qt::LeftButton) retry();
}

void R2Image::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (phase_ == Phase::failed) {
    const auto theme = OrvaneThemeX::of(this);
    const QColor outline = theme->scheme().outline.isValid() ? theme->scheme().outline : theme->colors().ink;
    const int s = 24;
    paintAppIcon(p, AppIconKind::brokenImage, QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s), outline);
    return;
  }
  if (phase_ != Phase::shown || image_.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF box = size();
  QSizeF scaled = image_.size();
  // For a 200x100 image in a 100x100 box, cover keeps 200x100 and starts at x = -50, so the clip
  // cuts 50 from both sides. The other fit gives 100x50, starting at y = 25.
  scaled.scale(box, fit_ == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                      scaled.height());
  p.setClipRect(rect());
  p.drawImage(target, image_);
}

}  // namespace qiv
