#include "uikit/theme/glass_sheet.h"

#include "core/utils/app_date.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/icon_button.h"
#include "uikit/theme/backdrop_blur.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qiv {

// The content's frame: as tall and wide as the content asks while the window
// has the room, scrolled once it has not. A plain scroll area asks for a
// fixed small size, and the sheet would never show its content whole.
class SheetScroll : public QScrollArea {
 public:
  explicit SheetScroll(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
  }
  QSize sizeHint() const override {
    QWidget* w = widget();
    if (!w) return QScrollArea::sizeHint();
    const QSize hint = w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
    return {hint.width() + verticalScrollBar()->sizeHint().width(), hint.height()};
  }
  QSize minimumSizeHint() const override { return {0, 0}; }
  // Wrapping content (chips, paragraphs) says its height for the sheet's
  // width: its plain size hint lays it out at its narrowest, several times
  // as high.
  bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
  int heightForWidth(int w) const override { return widget() ? widget()->heightForWidth(w) : -1; }
};

// Places a sheet as high as its content again once the content laid out a
// change (a part shown or hidden, a text that wraps anew): the scroll area
// between them keeps the change from reaching the sheet by itself.
class ContentHeightFollower : public QObject {
 public:
  ContentHeightFollower(GlassSheet* sheet, QWidget* content) : QObject(content), sheet_(sheet) {
    content->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest && sheet_)
      QMetaObject::invokeMethod(
          sheet_.data(),
          [sheet = sheet_] {
            if (sheet) sheet->place();
          },
          Qt::QueuedConnection);
    return false;
  }

 private:
  QPointer<GlassSheet> sheet_;
};

// Whether a layout holds a part that grows downward into the room it is
// given (a list, a text box, a scrolled pane); a stretch only pads.
bool growsDownward(const QLayout* layout) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (const QWidget* w = item->widget()) {
      if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
      const QSizePolicy::Policy policy = w->sizePolicy().verticalPolicy();
      if (policy & QSizePolicy::ExpandFlag) return true;
      if ((policy & QSizePolicy::GrowFlag) && w->layout() && growsDownward(w->layout())) return true;
    } else if (const QLayout* inner = item->layout()) {
      if (growsDownward(inner)) return true;
    }
  }
  return false;
}

// Holds the content across the sheet's width, or in its middle when the
// content has a smaller maximum width.
class SheetRow : public QWidget {
 public:
  SheetRow(QWidget* content, QWidget* parent = nullptr) : QWidget(parent), content_(content) {
    content_->setParent(this);
    setAutoFillBackground(false);
  }
  QSize sizeHint() const override { return content_->sizeHint(); }
  QSize minimumSizeHint() const override { return content_->minimumSizeHint().expandedTo(content_->minimumSize()); }
  bool hasHeightForWidth() const override { return content_->hasHeightForWidth(); }
  // Never under the content's own minimum height (a guide that opens tall).
  int heightForWidth(int w) const override {
    return std::max(content_->heightForWidth(std::min(w, content_->maximumWidth())), content_->minimumHeight());
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int w = std::min(width(), content_->maximumWidth());
    content_->setGeometry((width() - w) / 2, 0, w, height());
  }

 private:
  QWidget* content_;
};

namespace {

// Black at a third over the window under a sheet that dims its page. It lets
// the pointer through (the sheet is modal) and follows the window's size.
class PageDim : public QWidget {
 public:
  explicit PageDim(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("glassSheet:dim"));
    setGeometry(window->rect());
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 84)); }
};

// Marks a part of a sheet's content that the sheet pins (SheetPart + 1).
constexpr char kSheetPartProperty[] = "qivSheetPart";

}  // namespace

// A sheet's header or footer, out of its scrolling body. Its parts stand
// across the span of the column they were laid in, inside that column's
// margins, so that they line up with the body they came from wherever the
// column stands (a column narrower than the sheet stands in its middle).
class SheetPinnedRow : public QWidget {
 public:
  SheetPinnedRow(SheetPart where, QWidget* parent) : QWidget(parent), where_(where) {
    setAutoFillBackground(false);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    place();
  }
  void add(QWidget* part, QWidget* column) {
    const bool hidden = part->isHidden();
    // A content set in the place of the one the row spanned (a sheet that
    // follows its record) gives the row its column.
    if (column && (!spanOf_ || spanOf_->window() != window())) {
      if (spanOf_) spanOf_->removeEventFilter(this);
      spanOf_ = column;
      column->installEventFilter(this);
      if (QLayout* l = column->layout()) margins_ = l->contentsMargins();
    }
    // Taken out of the column's layout, which lets go of a child that leaves.
    part->setParent(this);
    column_->addWidget(part);
    part->setVisible(!hidden);
    place();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == spanOf_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) place();
    return QWidget::eventFilter(watched, event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }

 private:
  // The widget's own margins, which stay on their sides in either direction.
  void place() {
    int left = 0, right = 0;
    if (spanOf_ && window() && spanOf_->window() == window()) {
      const int x = spanOf_->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
      left = std::max(0, x + margins_.left());
      right = std::max(0, width() - (x + spanOf_->width() - margins_.right()));
    }
    const bool header = where_ == SheetPart::header;
    setContentsMargins(left, header ? 0 : 12, right, header ? 8 : std::max(16, margins_.bottom()));
  }

  SheetPart where_;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> spanOf_;
  QMargins margins_;
};

void pinInSheet(QWidget* part, SheetPart where) {
  if (!part) return;
  part->setProperty(kSheetPartProperty, int(where) + 1);
  auto* sheet = qobject_cast<GlassSheet*>(part->window());
  if (sheet && sheet->content() && sheet->content()->isAncestorOf(part)) sheet->pin(part, where);
}

QHBoxLayout* addPinnedRow(QBoxLayout* column, SheetPart where, const QString& name) {
  auto* part = new QWidget;
  part->setObjectName(name);
  auto* row = new QHBoxLayout(part);
  row->setContentsMargins(0, 0, 0, 0);
  column->addWidget(part);
  pinInSheet(part, where);
  return row;
}

GlassSheet::GlassSheet(QWidget* parent, const GlassSheetOptions& options)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), options_(options) {
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  // The handle (8 from the top, 4 high) sits above the content.
  layout->setContentsMargins(0, 20, 0, 0);
  layout->setSpacing(0);
  watchTheme(this, [this] { update(); });
  if (options_.dimPage && parent && parent->window()) {
    dim_ = new PageDim(parent->window());
    dim_->hide();
  }
}

GlassSheet::~GlassSheet() { undim(); }

void GlassSheet::undim() {
  if (!dim_) return;
  dim_->hide();
  dim_->deleteLater();
  dim_ = nullptr;
}

void GlassSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (dim_) {
    dim_->raise();
    dim_->show();
  }
}

void GlassSheet::setContent(QWidget* content) {
  if (content_) content_->deleteLater();
  // The old content's pinned parts go with it.
  for (SheetPinnedRow** row : {&header_, &footer_})
    if (*row) {
      (*row)->deleteLater();
      *row = nullptr;
    }
  content_ = content;
  if (!content_) return;
  if (!scroll_) {
    scroll_ = new SheetScroll(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(scroll_, 1);
  }
  auto* row = new SheetRow(content_);
  scroll_->setWidget(row);
  new ContentHeightFollower(this, content_);
  // The scroll area fills its widget's background: the glass shows through.
  row->setAutoFillBackground(false);
  for (QWidget* part : content_->findChildren<QWidget*>()) {
    const int marked = part->property(kSheetPartProperty).toInt();
    if (marked > 0) pin(part, SheetPart(marked - 1));
  }
  if (options_.closeButton && !close_) {
    close_ = new IconButton(
        AppIconKind::close, [this] { reject(); }, QString(), this);
    close_->setObjectName(QStringLiteral("glassSheet:close"));
    static_cast<IconButton*>(close_)->setTip(AppDate::isFa(this) ? QStringLiteral("بستن") : QStringLiteral("Close"));
  }
  placeClose();
}

void GlassSheet::pin(QWidget* part, SheetPart where) {
  if (!part || !scroll_) return;
  auto* column = static_cast<QVBoxLayout*>(layout());
  SheetPinnedRow*& row = where == SheetPart::header ? header_ : footer_;
  if (!row) {
    row = new SheetPinnedRow(where, this);
    const int at = column->indexOf(scroll_);
    column->insertWidget(where == SheetPart::header ? at : at + 1, row);
  }
  row->add(part, part->parentWidget());
  if (close_) close_->raise();
}

QScrollArea* GlassSheet::bodyScroll() const { return scroll_; }

void GlassSheet::placeClose() {
  if (!close_) return;
  close_->adjustSize();
  const QSize size = close_->sizeHint();
  const int x = layoutDirection() == Qt::RightToLeft ? 12 : width() - size.width() - 12;
  close_->setGeometry(x, 8, size.width(), size.height());
  close_->raise();
}

namespace {

// The sheet's outline: its top corners rounded, its foot square on the
// window's edge.
QPainterPath sheetShape(const QRectF& r) {
  const double radius = 24;
  QPainterPath shape;
  shape.moveTo(r.left(), r.bottom());
  shape.lineTo(r.left(), r.top() + radius);
  shape.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
  shape.lineTo(r.right() - radius, r.top());
  shape.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
  shape.lineTo(r.right(), r.bottom());
  shape.closeSubpath();
  return shape;
}

}  // namespace

void GlassSheet::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Without a compositor a window's see-through corners are drawn black:
  // the window itself is cut to the sheet's outline.
  setMask(QRegion(sheetShape(QRectF(rect())).toFillPolygon().toPolygon()));
  placeClose();
}

void GlassSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) placeClose();
  if (close_ && (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange))
    static_cast<IconButton*>(close_)->setTip(AppDate::isFa(this) ? QStringLiteral("بستن") : QStringLiteral("Close"));
}

void GlassSheet::pop(const QVariant& result) {
  if (answered_) return;
  result_ = result;
  popping_ = true;
  accept();
  popping_ = false;
}

void GlassSheet::done(int r) {
  // A sheet answers once: the awaiting caller has resumed on the first
  // answer, and a late one (a save that ends after the sheet was dismissed)
  // must neither change the result nor announce the end again.
  if (answered_) return;
  if (!popping_ && closeGuard_ && !closeGuard_()) return;
  answered_ = true;
  undim();
  QDialog::done(r);
}

bool GlassSheet::windowHigh() const {
  if (!options_.isScrollControlled || !content_) return false;
  return (content_->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) ||
         (content_->layout() && growsDownward(content_->layout()));
}

void GlassSheet::place() {
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  if (!host) return;
  const QRect area = host->geometry();
  // Asked again each time: what the content holds may have changed since
  // (a part shown), and the scroll area between it and this layout keeps
  // the change from reaching here by itself.
  if (scroll_) scroll_->updateGeometry();
  // Content that keeps to a width has a sheet as wide as itself, in the
  // window's middle: on a sheet across a wide window its rows stood in the
  // middle, far from the edge where reading starts.
  const int width = content_ ? std::min(area.width(), content_->maximumWidth()) : area.width();
  const int wanted = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
  // Only content that grows into the room takes the window's height: a
  // scroll-controlled form as tall as its fields stood over an empty band.
  const int height = windowHigh() ? area.height() : std::min(wanted, area.height());
  setGeometry(area.x() + (area.width() - width) / 2, area.bottom() + 1 - height + dragOffset_, width, height);
}

void GlassSheet::paintEvent(QPaintEvent*) {
  const auto theme = OrvaneThemeX::of(this);
  const auto& glass = theme->glass();
  const auto& scheme = theme->scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  const QPainterPath shape = sheetShape(r);
  if (glass.enabled) {
    // The window below the sheet, blurred 24 by 24, shows through the
    // translucent fill.
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
      const QRect area(host->mapFromGlobal(mapToGlobal(QPoint())), size());
      const QImage backdrop = BackdropBlur::capture(host, area, 24);
      if (!backdrop.isNull()) {
        p.save();
        p.setClipPath(shape);
        p.drawImage(QPointF(0, 0), backdrop);
        p.restore();
      }
    }
    p.fillPath(shape, withAlphaF(scheme.surface, 0.82));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, glass.fillStart);
    g.setColorAt(1, glass.fillEnd);
    p.fillPath(shape, g);
    p.setPen(QPen(glass.borderColor, 1));
    p.drawPath(shape);
  } else {
    p.fillPath(shape, scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface);
  }
  const QRectF handle(r.center().x() - 18, 8, 36, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlphaF(scheme.onSurfaceVariant, 0.4));
  p.drawRoundedRect(handle, 2, 2);
}

void GlassSheet::mousePressEvent(QMouseEvent* event) {
  dragging_ = true;
  pressY_ = lastY_ = event->globalPosition().y();
  lastTime_ = event->timestamp();
  velocity_ = 0;
  QDialog::mousePressEvent(event);
}

void GlassSheet::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const double y = event->globalPosition().y();
  const quint64 t = event->timestamp();
  if (t > lastTime_) velocity_ = (y - lastY_) * 1000.0 / double(t - lastTime_);
  lastY_ = y;
  lastTime_ = t;
  if (options_.enableDrag) {
    dragOffset_ = std::max(0, int(y - pressY_));
    place();
  }
}

void GlassSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return;
  dragging_ = false;
  const bool fling = velocity_ > kFlingVelocity;
  const bool draggedFar = options_.enableDrag && dragOffset_ > height() / 2;
  dragOffset_ = 0;
  if (fling || draggedFar) {
    reject();
    return;
  }
  place();
  QDialog::mouseReleaseEvent(event);
}

namespace {

constexpr char kScreenFollowerName[] = "qivScreenFollower";

// Gives a window the language and direction of its screen, and gives them
// again each time they change there. The app's switch reaches the windows
// opened over its own window; a dialog opened from such a dialog is reached
// only this way, from the dialog under it.
class ScreenFollower : public QObject {
 public:
  ScreenFollower(QWidget* window, const QWidget* screen) : QObject(window), window_(window), screen_(screen) {
    setObjectName(QString::fromLatin1(kScreenFollowerName));
    // Watching the screen changes nothing in it.
    const_cast<QWidget*>(screen)->installEventFilter(this);
    take();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == screen_ && (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange))
      take();
    return false;
  }

 private:
  void take() {
    window_->setLocale(screen_->locale());
    window_->setLayoutDirection(screen_->layoutDirection());
  }

  QWidget* window_;
  const QWidget* screen_;
};

}  // namespace

void followScreen(QWidget* window, const QWidget* screen) {
  if (!window || !screen) return;
  // A window follows one screen: the last it was given.
  delete window->findChild<QObject*>(QString::fromLatin1(kScreenFollowerName), Qt::FindDirectChildrenOnly);
  new ScreenFollower(window, screen);
}

QCoro::Task<QVariant> showGlassModalSheet(QWidget* parent, std::function<QWidget*(GlassSheet*)> builder,
                                          GlassSheetOptions options) {
  // Deleted once the wait is over: the result is read from it.
  QPointer<GlassSheet> sheet = new GlassSheet(parent, options);
  sheet->setContent(builder ? builder(sheet) : nullptr);
  sheet->place();
  sheet->open();
  co_await dialogEnd(sheet);
  QVariant result;
  if (sheet) {
    result = sheet->result();
    sheet->deleteLater();
  }
  co_return result;
}

}  // namespace qiv
