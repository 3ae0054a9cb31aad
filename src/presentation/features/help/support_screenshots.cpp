/*
 * Covers a support screenshot from picking to display. SupportScreenshotsField keeps the picked
 * pictures in memory as shots_ and rebuilds its thumbnails from that list after each change;
 * uploadedSupportScreenshots turns such a list into references; SupportScreenshotThumbs shows
 * pictures by reference. Picking and uploading are coroutines that catch their own exceptions: the
 * first ends in a notice, the second in an empty result that its caller has to handle.
 */
#include "presentation/features/help/support_screenshots.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/components/zoom_image.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/remote/r2_image.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kShotsTag = QStringLiteral("Support");
constexpr QSize kPickedThumb(88, 66);
constexpr QSize kSentThumb(120, 90);
constexpr int kThumbRadius = 12;

// The small round close of a picture: white on translucent black, legible
// over any picture.
class OverPictureClose : public QAbstractButton {
 public:
  explicit OverPictureClose(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(24, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Disc and cross both fade when the button is disabled, which happens while a request is being
    // sent.
    p.setBrush(QColor(0, 0, 0, isEnabled() ? 150 : 70));
    p.drawEllipse(QRectF(rect()));
    paintAppIcon(p, AppIconKind::close, QRectF(4, 4, 16, 16), QColor(255, 255, 255, isEnabled() ? 255 : 140));
  }
};

// A picked screenshot drawn from its bytes, cropped to fill, corners rounded.
class PickedThumb : public QWidget {
 public:
  PickedThumb(const SupportScreenshot& shot, QWidget* parent) : QWidget(parent) {
    setFixedSize(kPickedThumb);
    // Bytes that cannot be decoded give a null image; picture_ then stays null and paintEvent
    // draws the broken-image icon.
    QImage image = QImage::fromData(shot.bytes);
    // Expanding makes the picture cover the tile, with one side too long: 1920 by 1080 becomes 117
    // by 66 for a tile of 88 by 66. paintEvent then draws it at x = -14.5, and the rounded clip
    // cuts both sides evenly.
    if (!image.isNull())
      picture_ = image.scaled(kPickedThumb, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    remove_ = new OverPictureClose(this);
  }
  OverPictureClose* removeButton() const { return remove_; }

 protected:
  // A hidden widget gets its resize event before it is first shown, so the button is placed
  // without a call from the constructor.
  void resizeEvent(QResizeEvent*) override { placeRemove(); }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) placeRemove();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kThumbRadius, kThumbRadius);
    p.setClipPath(outline);
    const OrvaneColors& c = OrvaneThemeX::mc(this);
    p.fillRect(rect(), c.surfaceSunken);
    if (picture_.isNull()) {
      paintAppIcon(p, AppIconKind::brokenImage, QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24), c.inkMuted);
      return;
    }
    p.drawImage(QPointF((width() - picture_.width()) / 2.0, (height() - picture_.height()) / 2.0), picture_);
  }

 private:
  // At the top end corner: the right in English, the left in Persian.
  void placeRemove() {
    // The button is not in a layout, so its place is worked out by hand: 88 - 24 - 4 = 60 from
    // left to right, 4 from right to left.
    const int x = layoutDirection() == Qt::RightToLeft ? 4 : width() - remove_->width() - 4;
    remove_->move(x, 4);
  }
  QImage picture_;
  OverPictureClose* remove_;
};

// A sent screenshot: the stored image in a rounded tile; a tap shows it whole.
class SentThumb : public QWidget {
 public:
  SentThumb(const QString& reference, QWidget* parent) : QWidget(parent) {
    setFixedSize(kSentThumb);
    setCursor(Qt::PointingHandCursor);
    image_ = new R2Image(reference, R2Image::Fit::cover, kSentThumb.width(), kSentThumb.height(), this);
    image_->setGeometry(rect());
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kThumbRadius, kThumbRadius);
    // The image is a child widget that paints itself, so a clip in this widget's painter would not
    // round it; the mask does.
    image_->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    // A tap on a shown image opens it; on a failed one the image's own retry takes it.
    image_->installEventFilter(this);
  }
  R2Image* image() const { return image_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the release over a shown picture is taken. Every other event, the press included, goes
    // on to the image.
    if (watched == image_ && event->type() == QEvent::MouseButtonRelease && image_->phase() == R2Image::Phase::shown) {
      openWhole();
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  void openWhole() {
    const bool fa = AppDate::isFa(this);
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("help.thumb.viewer"));
    // The dialog deletes itself on close, and its zoom view and close button go with it as
    // children, so no pointer to it is kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    followScreen(dialog, this);
    auto* v = new QVBoxLayout(dialog);
    v->setContentsMargins(0, 0, 0, 0);
    auto* zoom = new ZoomImage(image_->shownImage(), 6, dialog);
    zoom->setObjectName(QStringLiteral("help.thumb.zoom"));
    v->addWidget(zoom);
    auto* close = new OverPictureClose(zoom);
    close->setObjectName(QStringLiteral("help.thumb.close"));
    close->setToolTip(pick(fa, u"Close", u"بستن"));
    close->setAccessibleName(close->toolTip());
    connect(close, &QAbstractButton::clicked, dialog, &QDialog::close);
    // Leaves 16 pixels of the window free on each side: a window of 1000 by 700 gives a dialog of
    // 968 by 668. The corner is mapped to global coordinates because a dialog is a top-level
    // window.
    const QRect room = window()->rect().adjusted(16, 16, -16, -16);
    dialog->setGeometry(QRect(window()->mapToGlobal(room.topLeft()), room.size()));
    // Uses the width of room, already set on the dialog: at 968 the button stands at 968 - 24 - 8
    // = 936.
    const int x = dialog->layoutDirection() == Qt::RightToLeft ? 8 : room.width() - close->width() - 8;
    close->move(x, 8);
    dialog->open();
  }
  R2Image* image_;
};

}  // namespace

QString supportScreenshotExtension(const QString& path) {
  // Either kind of slash ends the folder part, so a dot in a folder name is not taken for an
  // extension. With no slash both searches give -1 and the name starts at 0. "C:\shots\Err.PNG"
  // gives "png", and "/a.b/shot" has no dot left and falls back to "png".
  const QString name = path.mid(std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QStringLiteral("png") : name.mid(dot + 1).toLower();
}

QList<SupportScreenshot> readSupportScreenshots(const QStringList& files, int room) {
  QList<SupportScreenshot> shots;
  // Files beyond room are left out silently, and a room of zero or less reads none. One file that
  // cannot be opened throws, and the ones already read are lost with it.
  for (const QString& path : files.mid(0, std::max(0, room))) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("cannot read a picked screenshot"));
    shots.append({file.readAll(), supportScreenshotExtension(path)});
  }
  return shots;
}

QString supportUploadFailedNotice(bool fa) {
  return pick(
      fa, u"The screenshots didn't upload. Check the connection and send again, or remove them to send the words now.",
      u"تصویرها بارگذاری نشدند. اتصال را بررسی کنید و دوباره بفرستید، یا آن‌ها را بردارید تا متن همین حالا برود.");
}

QCoro::Task<std::optional<QStringList>> uploadedSupportScreenshots(SupportScreenshots* uploads,
                                                                   QList<SupportScreenshot> shots) {
  try {
    // Thrown inside the try so that a missing uploader ends the same way as a failed upload: a log
    // line and nullopt.
    if (!uploads) throw AppException(QStringLiteral("screenshots cannot be uploaded in this build"));
    // The co_await has to stand inside the try, or an exception from the upload would pass the
    // handler by. The list is this coroutine's own copy, so later changes in the field don't reach
    // it.
    co_return co_await uploads->upload(std::move(shots));
  } catch (const std::exception& e) {
    AppLogger::info(kShotsTag, QStringLiteral("screenshots not uploaded: ") + errorLogText(e));
  }
  co_return std::nullopt;
}

SupportScreenshotsField::SupportScreenshotsField(SupportScreenshotPicker pick, QWidget* parent)
    : QWidget(parent), pick_(std::move(pick)) {
  setObjectName(QStringLiteral("help.shots"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  thumbs_ = new QWidget(this);
  // The layout installs itself on thumbs_, and rebuild gets it back through layout().
  new WrapLayout(thumbs_, 8, 8);
  v->addWidget(thumbs_);
  add_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(add(), kShotsTag, QStringLiteral("add a screenshot")); }, AppIconKind::image, this);
  add_->setObjectName(QStringLiteral("help.shot.add"));
  v->addWidget(add_, 0, Qt::AlignLeading);
  note_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep, this);
  note_->setObjectName(QStringLiteral("help.shot.note"));
  note_->setWordWrap(true);
  v->addWidget(note_);
  retext();
  rebuild();
}

SupportScreenshotsField::~SupportScreenshotsField() = default;

// Replaces the list without emitting changed, which is kept for what the user adds or removes, and
// without cutting it to the maximum.
void SupportScreenshotsField::setShots(QList<SupportScreenshot> shots) {
  shots_ = std::move(shots);
  rebuild();
}

void SupportScreenshotsField::setFieldEnabled(bool enabled) {
  // Kept in a field because rebuild makes new buttons, which must start out in the current state.
  enabled_ = enabled;
  rebuild();
}

void SupportScreenshotsField::retext() {
  const bool fa = AppDate::isFa(this);
  add_->setText(pick(fa, u"Add a screenshot", u"افزودن تصویر صفحه"));
  note_->setText(pick(
      fa, u"Screenshots go to Qiv support. Make sure no patient's name, chart or X-ray shows.",
      u"تصویرها برای پشتیبانی قیو فرستاده می‌شوند. مطمئن شوید نام، چارت یا رادیوگرافی هیچ بیماری در "
      u"آن‌ها دیده نمی‌شود."));
  for (auto* close : thumbs_->findChildren<OverPictureClose*>()) {
    close->setToolTip(pick(fa, u"Remove screenshot", u"حذف تصویر صفحه"));
    close->setAccessibleName(close->toolTip());
  }
}

void SupportScreenshotsField::rebuild() {
  // Few and small: the thumbnails are made anew from the bytes in memory.
  QLayout* wrap = thumbs_->layout();
  // takeAt hands over the layout item only; the widget remains a child of thumbs_ and would stay
  // on screen, so both are deleted.
  while (QLayoutItem* item = wrap->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Each remove button remembers its index, which is right only for the list it was built from.
  // After 0 is removed the old 1 is 0, so every change of shots_ must be followed by a rebuild.
  for (int i = 0; i < shots_.size(); ++i) {
    auto* thumb = new PickedThumb(shots_[i], thumbs_);
    thumb->setObjectName(QStringLiteral("help.shot.%1").arg(i));
    OverPictureClose* remove = thumb->removeButton();
    remove->setObjectName(QStringLiteral("help.shot.%1.remove").arg(i));
    remove->setEnabled(enabled_);
    connect(remove, &QAbstractButton::clicked, this, [this, i] {
      if (!enabled_ || i >= shots_.size()) return;
      shots_.removeAt(i);
      rebuild();
      Q_EMIT changed(shots_);
    });
    wrap->addWidget(thumb);
  }
  thumbs_->setVisible(!shots_.isEmpty());
  add_->setVisible(shots_.size() < kSupportScreenshotsMax);
  add_->setEnabled(enabled_ && !picking_);
  note_->setVisible(!shots_.isEmpty());
  // The new close buttons have no tooltip or accessible name until this runs.
  retext();
}

QCoro::Task<> SupportScreenshotsField::add() {
  if (!pick_ || picking_) co_return;
  // With a maximum of three and one picture held, the picker is told 2; should it return 4, only
  // the first 2 are kept below.
  const int room = kSupportScreenshotsMax - int(shots_.size());
  if (room < 1) co_return;
  QPointer<SupportScreenshotsField> self(this);
  // Set before the wait, so that a second press returns at the top; the rebuild also disables the
  // button.
  picking_ = true;
  rebuild();
  try {
    QList<SupportScreenshot> picked = co_await pick_(room);
    if (!self) co_return;
    picking_ = false;
    // An empty result means nothing was picked: the button comes back, with no notice and no
    // changed signal.
    if (!picked.isEmpty()) {
      QList<SupportScreenshot> next = shots_.mid(0, kSupportScreenshotsMax);
      next.append(picked.mid(0, room));
      shots_ = std::move(next);
      rebuild();
      Q_EMIT changed(shots_);
      co_return;
    }
    rebuild();
    co_return;
  } catch (const std::exception& e) {
    AppLogger::info(kShotsTag, QStringLiteral("screenshot not added: ") + errorLogText(e));
  }
  // Reached only after an exception, which may have come when the field was already gone.
  if (!self) co_return;
  picking_ = false;
  rebuild();
  showAppNotice(this, pick(AppDate::isFa(this), u"That picture couldn't be added.", u"این تصویر اضافه نشد."));
}

void SupportScreenshotsField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

SupportScreenshotThumbs::SupportScreenshotThumbs(QWidget* parent) : QWidget(parent) { new WrapLayout(this, 8, 8); }

void SupportScreenshotThumbs::setAttachments(const QStringList& references) {
  // The same list again leaves the tiles alone, so their images are not created and loaded anew.
  if (references == references_) return;
  references_ = references;
  QLayout* wrap = layout();
  while (QLayoutItem* item = wrap->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const bool fa = AppDate::isFa(this);
  for (const QString& reference : references_) {
    auto* tile = new SentThumb(reference, this);
    tile->setObjectName(QStringLiteral("help.thumb.") + reference);
    tile->setAccessibleName(pick(fa, u"Open screenshot", u"باز کردن تصویر صفحه"));
    wrap->addWidget(tile);
  }
  // With no references the widget is hidden, so it takes no room in its parent's layout.
  setVisible(!references_.isEmpty());
}

}  // namespace qiv
