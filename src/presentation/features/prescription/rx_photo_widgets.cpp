/*
 * Draws prescription photos as thumbnails, as a scrolling strip with an add tile, and as a
 * full-window viewer. A thumbnail or page first tries the file on the device, falls back to the
 * remote image by URL when there is no such file, and paints a placeholder when the file is there
 * but cannot be decoded. A tap in the strip opens the viewer through the router at that photo's
 * index. In the viewer, pages report zoom changes and swipes by signal, and the viewer decides
 * whether to turn, so a drag pans a zoomed photo and changes the page otherwise.
 */
#include "presentation/features/prescription/rx_photo_widgets.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "domain/entities/app_file_folders.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/icon_button.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/remote/r2_image.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// Decodes the file and bounds its longer side, so a widget holds no more pixels than it needs. A
// null image means either no local file or an unreadable one; callers ask rxImageHasLocalFile
// again to tell the two apart.
QImage readLocal(const RxImage& image, int maxSide) {
  if (!rxImageHasLocalFile(image)) return {};
  QImageReader reader(*image.path);
  // Applies the orientation stored in the photo's metadata; without it, a photo taken with a
  // turned camera would appear sideways.
  reader.setAutoTransform(true);
  QImage picture = reader.read();
  // Only shrinks, never enlarges, and a maxSide of 0 or less keeps the full size. With 228, a 4000
  // x 3000 photo becomes 228 x 171.
  if (!picture.isNull() && maxSide > 0 && std::max(picture.width(), picture.height()) > maxSide)
    picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return picture;
}

// Fills the box and centres the overflow: a 200 x 100 image in a 76 x 76 box is drawn 152 x 76,
// starting at x = -38. The painter must already be clipped to the box, or the overflow would be
// painted too.
void drawCover(QPainter& p, const QImage& image, const QRectF& box) {
  const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                      size.height());
  p.drawImage(target, image);
}

// A placeholder for a photo the app cannot draw (a HEIC, a damaged file).
void drawPlaceholder(QPainter& p, const QRectF& box, const OrvaneColors& c) {
  p.fillRect(box, c.surfaceSunken);
  const double side = std::min(box.width(), box.height()) * 0.4;
  paintAppIcon(p, AppIconKind::brokenImage,
               QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), c.inkMuted);
}

}  // namespace

// The order matters: hasPath() comes first because the path is dereferenced right after it. A file
// that exists but fails AppFileFolders::contains counts as not local, so its photo comes from the
// URL.
bool rxImageHasLocalFile(const RxImage& image) {
  return image.hasPath() && QFileInfo(*image.path).isFile() && AppFileFolders::contains(*image.path);
}

// Side of the square that takes the remove click. It is 48 from size 76 up and a share of the
// thumbnail below that, leaving room to tap the photo itself: size 60 gives 36.
double rxRemoveTarget(int size) { return size >= 76 ? 48.0 : size * 0.6; }

RxImageThumb::RxImageThumb(RxImage image, int size, std::function<void()> onTap, std::function<void()> onRemove,
                           QWidget* parent)
    : QWidget(parent), image_(std::move(image)), size_(size), onTap_(std::move(onTap)) {
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
  // Three times the shown side keeps the picture sharp on dense screens and when a long photo is
  // cropped to cover the square.
  local_ = readLocal(image_, size * 3);
  // A local file that fails to decode gets no remote image; paintEvent then shows the placeholder.
  if (local_.isNull() && !rxImageHasLocalFile(image_)) {
    auto* remote = new R2Image(image_.url, R2Image::Fit::cover, size, size, this);
    remote->setGeometry(0, 0, size, size);
    // Lets clicks through to the thumbnail, whose mouseReleaseEvent runs onTap_; the image would
    // otherwise be the widget under the pointer.
    remote->setAttribute(Qt::WA_TransparentForMouseEvents);
    remote_ = remote;
  }
  if (onRemove) {
    const int target = int(rxRemoveTarget(size));
    auto* remove = new IconButton(AppIconKind::close, std::move(onRemove),
                                  QString::fromUtf16(AppDate::isFa(this) ? u"حذف پیوست" : u"Remove attachment"), this);
    remove->setObjectName(QStringLiteral("rx-attachment-remove"));
    remove->setFixedSize(target, target);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Sits in the top trailing corner: at size 76, x is 28 from left to right and 0 from right to
    // left.
    remove->move(rtl ? 0 : size - target, 0);
    remove_ = remove;
  }
}

void RxImageThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 12, 12);
  // Rounds the corners of everything painted below, and also cuts off what drawCover paints beyond
  // the box.
  p.setClipPath(clip);
  if (!local_.isNull()) drawCover(p, local_, rect());
  else if (!remote_) drawPlaceholder(p, rect(), c);
  if (showsLocalOnlyBand()) {
    const QRectF band(0, height() - 18, width(), 18);
    p.fillRect(band, withAlphaF(c.ink, 0.55));
    // A cloud with a stroke: this photo is on this device only.
    const QRectF mark(band.center().x() - 6, band.top() + 3, 12, 12);
    paintAppIcon(p, AppIconKind::cloudSync, mark, c.surface);
    p.setPen(QPen(c.surface, 1.4));
    p.drawLine(mark.topLeft(), mark.bottomRight());
  }
  if (remove_) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The visible circle is 24 wide, smaller than the 48 click target of a size 76 thumbnail, and
    // lies inside it: x runs from 48 to 72 within 28 to 76.
    const QRectF circle(rtl ? 4 : width() - 28, 4, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlphaF(c.ink, 0.7));
    p.drawEllipse(circle);
    paintAppIcon(p, AppIconKind::close, circle.adjusted(5, 5, -5, -5), c.surface);
  }
}

void RxImageThumb::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release and only inside the widget, so dragging off before letting go cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  QWidget::mouseReleaseEvent(event);
}

RxAttachmentStrip::RxAttachmentStrip(QList<RxImage> images, int size, QWidget* parent)
    : QWidget(parent), images_(std::move(images)) {
  setObjectName(QStringLiteral("rx-attachment-strip"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the row grow to the viewport's width, so the stretch after the last thumbnail keeps a
  // short row packed at its start.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(size + 2);
  // The card shows through around the thumbnails.
  scroll->viewport()->setAutoFillBackground(false);
  auto* row = new QWidget;
  row->setAutoFillBackground(false);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  for (int i = 0; i < images_.size(); ++i) {
    // The index is captured by value, since the loop variable is gone by the time of a tap. The
    // whole list goes along, so the viewer can turn to the neighbouring photos.
    auto* thumb = new RxImageThumb(images_[i], size, [this, i] {
      startDetached(openRxImageViewer(this, images_, i), QStringLiteral("RxAttachment"),
                    QStringLiteral("open a photo"));
    });
    thumbs_.append(thumb);
    line->addWidget(thumb);
  }
  line->addStretch(1);
  scroll->setWidget(row);
  outer->addWidget(scroll);
  setVisible(!images_.isEmpty());
}

RxAddAttachmentTile::RxAddAttachmentTile(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), label_(label), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("rx-attachment-add"));
  setFixedSize(76, 76);
  setCursor(Qt::PointingHandCursor);
  setToolTip(label);
}

void RxAddAttachmentTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  p.setPen(QPen(c.line, 1));
  p.setBrush(c.surfaceSunken);
  // The half-pixel inset keeps the one-pixel border whole inside the widget instead of cutting its
  // outer half.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  paintAppIcon(p, AppIconKind::add, QRectF(26, 14, 24, 24), c.inkSoft);
  p.setPen(c.inkSoft);
  p.setFont(OrvaneThemeX::font(this, &OrvaneText::micro));
  const QRectF textBox(4, 44, width() - 8, 24);
  p.drawText(textBox, Qt::AlignCenter, elidedAtItsEnd(p.fontMetrics(), label_, int(textBox.width())));
}

void RxAddAttachmentTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  QWidget::mouseReleaseEvent(event);
}

RxZoomablePage::RxZoomablePage(RxImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
  // Larger than a thumbnail's bound because the page can be magnified up to five times; still
  // capped to limit memory.
  local_ = readLocal(image_, 4096);
  if (local_.isNull() && !rxImageHasLocalFile(image_)) {
    auto* remote = new R2Image(image_.url, R2Image::Fit::contain, std::nullopt, std::nullopt, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(remote);
    remote_ = remote;
  }
}

// The one place the scale changes. It stays within 1 to 5, and returning to 1 drops the pan so the
// fitted photo is centred again.
void RxZoomablePage::setScale(double scale) {
  scale_ = std::clamp(scale, 1.0, 5.0);
  if (scale_ <= 1.0) pan_ = {};
  followScale();
  update();
}

void RxZoomablePage::followScale() {
  // The small margin above 1 absorbs rounding left by repeated wheel steps, which could otherwise
  // leave a fitted photo counted as zoomed. The signal goes out only when the state flips.
  const bool now = scale_ > 1.01;
  if (now == zoomed_) return;
  zoomed_ = now;
  Q_EMIT zoomedChanged(zoomed_);
}

void RxZoomablePage::paintEvent(QPaintEvent*) {
  if (remote_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  if (local_.isNull()) {
    drawPlaceholder(p, QRectF(rect()), c);
    return;
  }
  // Fits first, then magnifies: a 2000 x 1000 photo on a 400 x 400 page is 400 x 200 at scale 1
  // and 800 x 400 at scale 2.
  const QSizeF fitted = QSizeF(local_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * scale_;
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + pan_;
  p.drawImage(
      QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(), fitted.height()),
      local_);
}

void RxZoomablePage::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  // A usual wheel notch reports 120, so one notch multiplies by 1.25 and two by 1.5625; a notch
  // back divides by the same factor.
  setScale(scale_ * std::pow(1.25, steps));
  event->accept();
}

void RxZoomablePage::mousePressEvent(QMouseEvent* event) { pressAt_ = event->position(); }

void RxZoomablePage::mouseMoveEvent(QMouseEvent* event) {
  // Leaves pressAt_ untouched when not zoomed, because the release measures the swipe from the
  // original press. While panning, pressAt_ moves along so each event adds only its own distance.
  if (!zoomed_) return;
  pan_ += event->position() - pressAt_;
  pressAt_ = event->position();
  update();
}

void RxZoomablePage::mouseReleaseEvent(QMouseEvent* event) {
  if (zoomed_) return;
  const double dx = event->position().x() - pressAt_.x();
  if (std::abs(dx) < 80) return;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Emits 1 for the next photo and -1 for the previous. A drag of -120 gives 1 from left to right
  // and -1 from right to left; anything shorter than 80 was dropped above.
  Q_EMIT swiped((dx < 0) != rtl ? 1 : -1);
}

RxImageViewer::RxImageViewer(QList<RxImage> images, int index, QWidget* parent)
    : QWidget(parent), images_(std::move(images)), index_(std::clamp(index, 0, std::max(0, int(images_.size()) - 1))) {
  setObjectName(QStringLiteral("rxImageViewer"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  header_ = new DetailHeader(QString());
  column->addWidget(header_);
  stack_ = new QStackedLayout;
  for (const RxImage& image : images_) {
    auto* page = new RxZoomablePage(image);
    connect(page, &RxZoomablePage::zoomedChanged, this, [this](bool z) { zoomed_ = z; });
    connect(page, &RxZoomablePage::swiped, this, [this](int step) { turn(step); });
    pages_.append(page);
    stack_->addWidget(page);
  }
  column->addLayout(stack_, 1);
  setFocusPolicy(Qt::StrongFocus);
  // Must come last: it needs the header and the pages to exist. With no images the index is 0, no
  // page is found and the title is empty.
  show(index_);
}

QString RxImageViewer::titleText() const {
  if (images_.isEmpty()) return {};
  const RxImage& image = images_[index_];
  if (!image.caption.isEmpty()) return image.caption;
  const bool fa = AppDate::isFa(this);
  const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
  return (fa ? QStringLiteral("پیوست ") : QStringLiteral("Attachment ")) + locale.toString(index_ + 1) +
         (fa ? QStringLiteral(" از ") : QStringLiteral(" of ")) + locale.toString(int(images_.size()));
}

bool RxImageViewer::turn(int step) {
  // A zoomed photo holds its page, for arrow keys as well as swipes. Turning stops at both ends
  // without wrapping, and false tells that nothing changed.
  if (zoomed_) return false;
  const int next = index_ + step;
  if (next < 0 || next >= images_.size()) return false;
  show(next);
  return true;
}

void RxImageViewer::show(int index) {
  index_ = index;
  if (RxZoomablePage* page = pages_.value(index_)) {
    stack_->setCurrentWidget(page);
    zoomed_ = page->zoomed();
  }
  header_->setTitle(titleText());
}

void RxImageViewer::keyPressEvent(QKeyEvent* event) {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (event->key() == Qt::Key_Right) turn(rtl ? -1 : 1);
  else if (event->key() == Qt::Key_Left) turn(rtl ? 1 : -1);
  else QWidget::keyPressEvent(event);
}

QCoro::Task<> openRxImageViewer(QWidget* from, QList<RxImage> images, int index) {
  Router* router = RouterView::of(from);
  if (!router) co_return;
  // The builder holds its own copies of the list and index, so it does not depend on the widget
  // that asked. Without a router nothing opens.
  co_await router->pushPage([images, index] { return new RxImageViewer(images, index); });
}

}  // namespace qiv
