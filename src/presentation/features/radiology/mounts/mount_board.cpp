#include "presentation/features/radiology/mounts/mount_board.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/imaging/film_named_person.h"
#include "domain/imaging/mount_layout.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/radiology/radiograph_thumbnail.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

namespace qiv {

namespace {
constexpr int kCellInset = 4;
constexpr int kLongPressMs = 500;
constexpr qreal kSlotRadius = 4;
// As large as the sign a film's thumbnail draws while its picture is read.
constexpr int kWaitingSign = 40;
// The mark of a film whose file named another person.
constexpr int kMarkSize = 26;

// The slot's label strip. Its text is laid out once, not on each paint: the
// strip is drawn again over every film picture that arrives.
class SlotCaption : public QLabel {
 public:
  explicit SlotCaption(QWidget* parent) : QLabel(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (laidOut_.text() != text() || laidFont_ != font()) {
      laidOut_.setTextFormat(Qt::PlainText);
      laidOut_.setText(text());
      laidOut_.prepare(QTransform(), font());
      laidFont_ = font();
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRectF room = contentsRect();
    const QSizeF size = laidOut_.size();
    p.drawStaticText(
        QPointF(room.x() + (room.width() - size.width()) / 2, room.y() + (room.height() - size.height()) / 2),
        laidOut_);
  }

 private:
  QStaticText laidOut_;
  QFont laidFont_;
};

}  // namespace

MountSlotView::MountSlotView(MountSlot slot, RadiographRenderer* renderer, QWidget* parent)
    : QWidget(parent), slot_(std::move(slot)), renderer_(renderer) {
  setObjectName(QStringLiteral("mount-slot-%1").arg(slot_.index));
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  // The frame covers the whole slot: the board under it is not drawn.
  setAttribute(Qt::WA_OpaquePaintEvent);
  label_ = new SlotCaption(this);
  label_->setObjectName(QStringLiteral("slotLabel"));
  label_->setAlignment(Qt::AlignCenter);
  label_->setAutoFillBackground(true);
  label_->setContentsMargins(6, 2, 6, 2);
  // Palettes rather than style sheets: a styled child is polished anew each
  // time it shows, which a board of 18 slots feels on every placement.
  QPalette strip = label_->palette();
  strip.setColor(QPalette::Window, QColor(0, 0, 0, 158));
  strip.setColor(QPalette::WindowText, Qt::white);
  label_->setPalette(strip);
  menu_ = new IconButton(
      AppIconKind::moreVert, [this] { Q_EMIT menuRequested(slot_.index); }, QString(), this);
  menu_->setIconPixelSize(18);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, [this] {
    if (!film_ || !editable_) return;
    pressHandled_ = true;
    Q_EMIT menuRequested(slot_.index);
  });
}

QString MountSlotView::labelText() const { return label_->isHidden() ? QString() : label_->toolTip(); }

void MountSlotView::render(const std::optional<Radiograph>& film, bool editable, bool fa) {
  // The board renders every slot on each change of the mount: a slot that
  // shows the same stays as it is, so only the changed one is drawn again.
  if (rendered_ && film_ == film && editable_ == editable && fa_ == fa) return;
  rendered_ = true;
  fa_ = fa;
  editable_ = editable;
  film_ = film;
  if (film_) {
    if (!thumbnail_) {
      thumbnail_ = new RadiographThumbnail(renderer_, *film_, FilmFit::contain, /*sized=*/true, this);
      thumbnail_->setAttribute(Qt::WA_TransparentForMouseEvents);
      thumbnail_->lower();
      // Until its first picture (or why there is none) the slot's own frame
      // shows the sign the thumbnail would draw: the frame is a kept picture,
      // while the thumbnail draws its sign anew on every paint, and a board
      // of films opening is painted while the films are decoded.
      RadiographThumbnail* shown = thumbnail_;
      waiting_ = !shown->hasPicture() && !shown->failed();
      if (waiting_) {
        shown->setUpdatesEnabled(false);
        connect(shown, &RadiographThumbnail::loadEnded, this, [this, shown] {
          if (shown != thumbnail_ || !waiting_) return;
          waiting_ = false;
          shown->setUpdatesEnabled(true);
          update();
        });
      }
    } else {
      thumbnail_->setFilm(*film_);
    }
    thumbnail_->setVisible(true);
  } else if (thumbnail_) {
    thumbnail_->deleteLater();
    thumbnail_ = nullptr;
    waiting_ = false;
  }
  showEmpty(!film_);
  const QString label = fa ? slot_.labelFa : slot_.label;
  label_->setVisible(!label.isEmpty());
  label_->setToolTip(label);
  menu_->setVisible(film_ && editable_);
  menu_->setTip(pickText(fa, u"Slot actions", u"کارهای این جایگاه"));
  const auto named = film_ ? FilmNamedPerson::decode(film_->namedInFile) : std::nullopt;
  named_ = named ? named->markText(fa) : QString();
  setToolTip(named_);
  showMark(!named_.isEmpty());
  // Read aloud as its label and what it holds, and whom its file named.
  const QString holds = film_ ? pickText(fa, u"Film", u"رادیوگرافی") : pickText(fa, u"Empty", u"خالی");
  const QString read = label.isEmpty() ? holds : label + QStringLiteral(", ") + holds;
  setAccessibleName(named_.isEmpty() ? read : read + QStringLiteral(", ") + named_);
  setCursor(film_ || editable_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  place();
  update();
}

// A film filed over the name of another person its file gives keeps the
// gallery's mark at the slot's top start corner (the board reads left to
// right), above the film's picture.
void MountSlotView::showMark(bool shown) {
  if (!shown) {
    if (mark_) mark_->hide();
    return;
  }
  if (!mark_) {
    mark_ = new QLabel(this);
    mark_->setObjectName(QStringLiteral("slotNamedInFile"));
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const OrvaneColors& c = OrvaneThemeX::mc(this);
  const qreal ratio = devicePixelRatioF();
  QPixmap badge((QSizeF(kMarkSize, kMarkSize) * ratio).toSize());
  badge.setDevicePixelRatio(ratio);
  badge.fill(Qt::transparent);
  QPainter p(&badge);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(1, 1, kMarkSize - 2, kMarkSize - 2);
  // Opaque over any picture: the surface first, the tint and its ring on it.
  p.setPen(Qt::NoPen);
  p.setBrush(c.surface);
  p.drawEllipse(ring);
  p.setPen(QPen(c.warn, 1.5));
  p.setBrush(c.warnTint);
  p.drawEllipse(ring);
  paintAppIcon(p, AppIconKind::warningAmber, ring.adjusted(4, 4, -4, -4), c.warnOnTint);
  p.end();
  mark_->setPixmap(badge);
  mark_->show();
  mark_->raise();
}

// The add-photo icon over "Empty", made the first time the slot is empty:
// most slots of an opened mount hold films and never need it.
void MountSlotView::showEmpty(bool shown) {
  if (!shown) {
    if (empty_) empty_->hide();
    return;
  }
  if (!empty_) {
    empty_ = new QWidget(this);
    auto* column = new QVBoxLayout(empty_);
    column->setAlignment(Qt::AlignCenter);
    auto* icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(appIconPixmap(AppIconKind::addCircle, 26, QColor(255, 255, 255, 150)));
    column->addWidget(icon);
    emptyText_ = new QLabel;
    emptyText_->setAlignment(Qt::AlignCenter);
    QPalette faint = emptyText_->palette();
    faint.setColor(QPalette::WindowText, QColor(255, 255, 255, 166));
    emptyText_->setPalette(faint);
    column->addWidget(emptyText_);
    empty_->setGeometry(rect());
    empty_->stackUnder(label_);
  }
  emptyText_->setText(pickText(fa_, u"Empty", u"خالی"));
  empty_->show();
}

void MountSlotView::place() {
  const QRect r = rect();
  if (thumbnail_) thumbnail_->setGeometry(r);
  if (empty_) empty_->setGeometry(r);
  const QString label = label_->toolTip();
  const int h = label_->fontMetrics().height() + 4;
  label_->setGeometry(0, r.height() - h, r.width(), h);
  label_->setText(elidedAtItsEnd(label_->fontMetrics(), label, std::max(0, r.width() - 12)));
  if (mark_) mark_->setGeometry(6, 6, kMarkSize, kMarkSize);
  const QSize m = menu_->sizeHint();
  // The top end corner: the board reads left to right, the menu sits at the right.
  menu_->setGeometry(r.width() - m.width() - 2, 2, m.width(), m.height());
}

void MountSlotView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect box = rect();
  const bool empty = !film_;
  const QColor sign = OrvaneThemeX::mc(this).inkMuted;
  const qreal ratio = devicePixelRatioF();
  // The frame is drawn again under every film picture that arrives: it comes
  // from a kept picture, opaque on the board's black, so drawing it is a
  // plain copy (an antialiased rounded frame drawn anew is the dear part).
  char key[80];
  std::snprintf(key, sizeof key, "mountSlot:%d:%x:%dx%d@%g", empty ? 2 : int(waiting_),
                unsigned(waiting_ ? sign.rgba() : 0), box.width(), box.height(), double(ratio));
  QPixmap kept;
  if (!QPixmapCache::find(QString::fromLatin1(key), &kept)) {
    kept = QPixmap((QSizeF(box.size()) * ratio).toSize());
    kept.setDevicePixelRatio(ratio);
    kept.fill(Qt::black);
    QPainter q(&kept);
    q.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(255, 255, 255, empty ? 90 : 60));
    if (empty) pen.setStyle(Qt::DashLine);
    q.setPen(pen);
    q.setBrush(empty ? QColor(255, 255, 255, 14) : QColor(Qt::black));
    const QRectF all(0, 0, box.width(), box.height());
    q.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), kSlotRadius, kSlotRadius);
    // The thumbnail's own sign while its picture is read, where it draws it.
    if (waiting_) {
      const QPointF centre = all.center();
      paintAppIcon(q, AppIconKind::image,
                   QRectF(centre.x() - kWaitingSign / 2.0, centre.y() - kWaitingSign / 2.0, kWaitingSign, kWaitingSign),
                   sign);
    }
    q.end();
    QPixmapCache::insert(QString::fromLatin1(key), kept);
  }
  p.drawPixmap(box.topLeft(), kept);
  if (hasFocus()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(OrvaneThemeX::mc(this).brand, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), kSlotRadius, kSlotRadius);
  }
  if (underMouse() && (film_ || editable_)) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kSlotRadius, kSlotRadius);
  }
}

void MountSlotView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void MountSlotView::mousePressEvent(QMouseEvent* event) {
  pressHandled_ = false;
  if (event->button() == Qt::RightButton) {
    if (film_ && editable_) Q_EMIT menuRequested(slot_.index);
    pressHandled_ = true;
    return;
  }
  if (event->button() == Qt::LeftButton) longPress_.start();
}

void MountSlotView::mouseReleaseEvent(QMouseEvent* event) {
  longPress_.stop();
  if (pressHandled_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  Q_EMIT tapped(slot_.index);
}

void MountSlotView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: Q_EMIT tapped(slot_.index); return;
    case Qt::Key_Menu:
      if (film_ && editable_) Q_EMIT menuRequested(slot_.index);
      return;
    case Qt::Key_F10:
      if (event->modifiers() == Qt::ShiftModifier) {
        if (film_ && editable_) Q_EMIT menuRequested(slot_.index);
        return;
      }
      break;
    default: break;
  }
  QWidget::keyPressEvent(event);
}

void MountSlotView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void MountSlotView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

MountBoard::MountBoard(RadiographRenderer* renderer, QWidget* parent) : QWidget(parent), renderer_(renderer) {
  setObjectName(QStringLiteral("mountBoard"));
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 12);
  column->setSpacing(6);
  header_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  header_->setObjectName(QStringLiteral("mountHeader"));
  header_->setAlignment(Qt::AlignCenter);
  column->addWidget(header_);
  viewOnly_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  viewOnly_->setObjectName(QStringLiteral("mountViewOnly"));
  viewOnly_->setAlignment(Qt::AlignCenter);
  viewOnly_->setWordWrap(true);
  column->addWidget(viewOnly_);
  named_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warn);
  named_->setObjectName(QStringLiteral("mountNamedInFile"));
  named_->setAlignment(Qt::AlignCenter);
  named_->setWordWrap(true);
  named_->hide();
  column->addWidget(named_);
  area_ = new QScrollArea;
  area_->setObjectName(QStringLiteral("mountSlots"));
  area_->setFrameShape(QFrame::NoFrame);
  area_->setAlignment(Qt::AlignCenter);
  area_->setWidgetResizable(false);
  // Black under the films whatever the surrounding screens paint scroll areas
  // with (a palette: a style sheet here would restyle every slot's children).
  for (QWidget* ground : {static_cast<QWidget*>(area_), area_->viewport()}) {
    ground->setAutoFillBackground(true);
    ground->setPalette(black);
  }
  area_->viewport()->installEventFilter(this);
  canvas_ = new QWidget;
  canvas_->setObjectName(QStringLiteral("mountCanvas"));
  // The template's order on the film holder, whatever the language.
  canvas_->setLayoutDirection(Qt::LeftToRight);
  canvas_->setAutoFillBackground(true);
  canvas_->setPalette(black);
  area_->setWidget(canvas_);
  column->addWidget(area_, 1);
}

double MountBoard::unitFor(double layoutWidth, double layoutHeight, QSizeF room) {
  if (layoutWidth <= 0 || layoutHeight <= 0) return kMinUnit;
  return std::max(kMinUnit, std::min(room.width() / layoutWidth, room.height() / layoutHeight));
}

void MountBoard::render(const MountEditorState& state, bool editable, const QString& viewOnlyText) {
  const bool fa = AppDate::isFa(this);
  const MountTemplate& t = state.mountTemplate();
  if (!(t == template_)) {
    qDeleteAll(slots_);
    slots_.clear();
    template_ = t;
    for (const MountSlot& slot : t.slotList) {
      auto* view = new MountSlotView(slot, renderer_, canvas_);
      connect(view, &MountSlotView::tapped, this, &MountBoard::slotTapped);
      connect(view, &MountSlotView::menuRequested, this, &MountBoard::slotMenuRequested);
      view->show();
      slots_.insert(slot.index, view);
      // Filled as it is made: its film's decode starts while the later slots
      // are still being built.
      view->render(state.radiographInSlot(slot.index), editable, fa);
    }
  }
  header_->setText(
      joinParts({mountPlacedText(state.filledCount(), int(t.slotList.size()), fa),
                 state.mount ? std::optional<QString>(AppDate::formatAt(this, state.mount->createdAt)) : std::nullopt},
                fa));
  viewOnly_->setVisible(!viewOnlyText.isEmpty());
  viewOnly_->setText(viewOnlyText);
  for (MountSlotView* view : slots_) view->render(state.radiographInSlot(view->slot().index), editable, fa);
  // Whose the films' files say they are, where not the patient's: each by its slot.
  QStringList named;
  for (const MountSlot& slot : t.slotList) {
    const MountSlotView* view = slots_.value(slot.index);
    if (!view || view->namedInFileText().isEmpty()) continue;
    const QString label = fa ? slot.labelFa : slot.label;
    named << (label.isEmpty() ? view->namedInFileText() : label + QStringLiteral(": ") + view->namedInFileText());
  }
  named_->setText(named.join(u'\n'));
  named_->setVisible(!named.isEmpty());
  // The slot area takes its new height now, not at the layout's next turn:
  // the slots are placed once, at the room they keep, rather than placed,
  // painted and moved again a frame later.
  layout()->activate();
  relayout();
}

QList<int> MountBoard::shownSlots() const {
  QList<int> out = slots_.keys();
  std::sort(out.begin(), out.end());
  return out;
}

QString MountBoard::headerText() const { return header_->text(); }

QString MountBoard::namedInFileText() const { return named_->isHidden() ? QString() : named_->text(); }

void MountBoard::relayout() {
  if (slots_.isEmpty()) return;
  const QSizeF room = area_->maximumViewportSize();
  const double aspect = room.height() > 0 ? room.width() / room.height() : 0;
  const MountLayout layout =
      layoutMount(template_, std::isfinite(aspect) && aspect > 0 ? std::optional<double>(aspect) : std::nullopt);
  unit_ = unitFor(layout.width, layout.height, room);
  const QSize board(int(std::ceil(layout.width * unit_)), int(std::ceil(layout.height * unit_)));
  canvas_->setFixedSize(board);
  // Scroll only past half a pixel: a board that just fits keeps still.
  area_->setVerticalScrollBarPolicy(board.height() > room.height() + 0.5 ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
  area_->setHorizontalScrollBarPolicy(board.width() > room.width() + 0.5 ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
  for (const MountCell& cell : layout.cells) {
    MountSlotView* view = slots_.value(cell.slot.index);
    if (!view) continue;
    const QRectF box(cell.x * unit_ + kCellInset, cell.y * unit_ + kCellInset, cell.width * unit_ - 2 * kCellInset,
                     cell.height * unit_ - 2 * kCellInset);
    const double a = cell.aspect();
    QSizeF size = box.size();
    if (a > 0) {
      if (size.width() / std::max(size.height(), 1.0) > a) size.setWidth(size.height() * a);
      else size.setHeight(size.width() / a);
    }
    const QRectF film(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    view->setGeometry(film.toAlignedRect());
  }
}

void MountBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool MountBoard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_->viewport() && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qiv
