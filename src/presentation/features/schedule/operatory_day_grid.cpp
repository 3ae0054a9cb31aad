#include "presentation/features/schedule/operatory_day_grid.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/schedule/schedule_week.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/shaped_text_cache.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

constexpr double kMinColumn = 150;
constexpr double kLaneWidth = 100;
constexpr double kHandle = 16;
constexpr double kStrip = 12;
constexpr double kGhostTab = 30;

const QString kVisitKey = QStringLiteral("day-grid-visit-");
const QString kGhostTabKey = QStringLiteral("day-grid-ghost-tab-");
const QString kWrapupKey = QStringLiteral("day-grid-wrapup-");
const QString kInterviewKey = QStringLiteral("day-grid-interview-");
constexpr int kChipIcon = 11;

QColor alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// A colour laid over another at an opacity, as one opaque colour.
QColor over(const QColor& top, const QColor& under, double a) {
  return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                          float(top.greenF() * a + under.greenF() * (1 - a)),
                          float(top.blueF() * a + under.blueF() * (1 - a)));
}

// The patient's name at the head of a block, and the head row it needs.
QFont blockNameFont(const QWidget* w) {
  QFont f = OrvaneThemeX::font(w, &OrvaneText::blockLabel);
  f.setWeight(QFont::Bold);
  return f;
}
double headRowHeight(const QFont& nameFont) { return std::max(QFontMetricsF(nameFont).height(), 16.0); }

// A block's text column: clear of the start bar on the start side.
QRectF blockBody(const QRectF& block, bool rtl) {
  return rtl ? block.adjusted(6, 0, -4 - 6, 0) : block.adjusted(4 + 6, 0, -6, 0);
}

double wrapupChipWidth(const QFontMetricsF& small, const QString& label) {
  return 5 + kChipIcon + 3 + small.horizontalAdvance(label) + 7;
}

QString timeText(const QTime& t, bool fa) {
  static const QLocale persian(QLocale::Persian, QLocale::Iran), english(QLocale::English);
  const QString text = (fa ? persian : english).toString(t, QLocale::ShortFormat);
  return fa ? faDigits(text) : text;
}

QString patientName(const Appointment& a) {
  if (a.patient) {
    const QString name = (a.patient->firstName + u' ' + a.patient->lastName).trimmed();
    if (!name.isEmpty()) return name;
  }
  return a.patientId;
}

const QStringList& statusOrder() {
  static const QStringList order{VisitStatus::scheduled, VisitStatus::confirmed, VisitStatus::arrived,
                                 VisitStatus::inChair,   VisitStatus::completed, VisitStatus::checkedOut,
                                 VisitStatus::noShow,    VisitStatus::cancelled};
  return order;
}

// Icons drawn on every block are rendered once per look.
const QPixmap& cachedIcon(AppIconKind kind, int size, const QColor& colour, qreal dpr) {
  static QHash<quint64, QPixmap> cache;
  const quint64 key = quint64(int(kind) & 0xff) << 56 | quint64(size & 0xfff) << 44 |
                      quint64(qRound(dpr * 8) & 0xfff) << 32 | colour.rgba();
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, appIconPixmap(kind, size, colour, dpr));
  return *it;
}

}  // namespace

// ---------------------------------------------------------------- the grid

// The hours down the start side, fixed while the chairs scroll sideways.
class DayGridAxis : public QWidget {
 public:
  explicit DayGridAxis(DayGridCanvas* canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    setObjectName(QStringLiteral("day-grid-time-axis"));
  }
  QStringList labels(bool fa) const {
    QStringList out;
    for (qint64 h : hours()) out << timeText(QTime(int(h % 24), 0), fa);
    return out;
  }
  QList<qint64> hours() const {
    QList<qint64> out;
    const GridSlot w = canvas_->window();
    for (qint64 h = (w.start + 59) / 60; h * 60 <= w.end; ++h) out << h;
    return out;
  }
  int measuredWidth() const {
    const QFontMetricsF fm(OrvaneThemeX::font(this, &OrvaneText::small));
    double widest = 0;
    for (const QString& l : labels(AppDate::isFa(this))) widest = std::max(widest, fm.horizontalAdvance(l));
    return std::max(52, int(std::ceil(widest + 12)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    const auto theme = OrvaneThemeX::of(this);
    const QFont f = OrvaneThemeX::font(this, &OrvaneText::small);
    p.setFont(f);
    p.setPen(theme->colors().inkMuted);
    const QFontMetricsF fm(f);
    const bool fa = AppDate::isFa(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const GridSlot w = canvas_->window();
    for (qint64 h : hours()) {
      const QString label = timeText(QTime(int(h % 24), 0), fa);
      const double y = canvas_->headerHeight() + double(h * 60 - w.start) * DayGridCanvas::kPx - fm.height() / 2;
      // Six pixels from the edge that faces the chairs.
      const QRectF box = rtl ? QRectF(6, y, width() - 6, fm.height()) : QRectF(0, y, width() - 6, fm.height());
      p.drawText(box, Qt::AlignTrailing | Qt::AlignVCenter, label);
    }
  }

 private:
  DayGridCanvas* canvas_;
};

OperatoryDayGrid::OperatoryDayGrid(ClinicConfig& config, QWidget* parent) : QWidget(parent), config_(config) {
  setObjectName(QStringLiteral("operatory-day-grid"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  closedNotice_ = new QLabel(this);
  closedNotice_->setObjectName(QStringLiteral("day-grid-closed-notice"));
  closedNotice_->setAutoFillBackground(true);
  closedNotice_->setContentsMargins(12, 6, 12, 6);
  closedNotice_->hide();
  column->addWidget(closedNotice_);

  vertical_ = new QScrollArea(this);
  vertical_->setObjectName(QStringLiteral("day-grid-vertical"));
  vertical_->setFrameShape(QFrame::NoFrame);
  vertical_->setWidgetResizable(true);
  vertical_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(vertical_);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  horizontal_ = new QScrollArea(body);
  horizontal_->setObjectName(QStringLiteral("day-grid-horizontal"));
  horizontal_->setFrameShape(QFrame::NoFrame);
  horizontal_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  horizontal_->setWidgetResizable(false);
  canvas_ = new DayGridCanvas(this);
  horizontal_->setWidget(canvas_);
  axis_ = new DayGridAxis(canvas_, body);
  row->addWidget(axis_);
  row->addWidget(horizontal_, 1);
  vertical_->setWidget(body);
  column->addWidget(vertical_, 1);
  rebuild();
}

void OperatoryDayGrid::setData(DayGridData data) {
  data_ = std::move(data);
  rebuild();
}

void OperatoryDayGrid::setCallbacks(DayGridCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
  canvas_->update();
}

void OperatoryDayGrid::rebuild() {
  const bool fa = AppDate::isFa(this);
  const auto theme = OrvaneThemeX::of(this);
  const int weekday = QDate(data_.day.year(), data_.day.month(), data_.day.day()).dayOfWeek();
  const bool closed = !config_.worksOn(weekday);
  closedNotice_->setVisible(closed);
  if (closed) {
    closedNotice_->setText(pick(fa, u"The clinic is normally closed on this day", u"این روز معمولاً تعطیل است"));
    QPalette pal = closedNotice_->palette();
    pal.setColor(QPalette::Window, theme->colors().surfaceSunken);
    pal.setColor(QPalette::WindowText, theme->colors().inkMuted);
    closedNotice_->setPalette(pal);
  }
  canvas_->layoutFrom(data_);
  auto* axis = static_cast<DayGridAxis*>(axis_);
  axis->setFixedWidth(axis->measuredWidth());
  const QFontMetricsF fm(OrvaneThemeX::font(this, &OrvaneText::small));
  const int bottom = std::max(8, int(fm.height() / 2 + 2));
  const int height = int(std::ceil(canvas_->headerHeight() + canvas_->gridHeight())) + bottom;
  canvas_->setFixedSize(canvas_->sizeHint().width(), height);
  axis_->setFixedHeight(height);
  horizontal_->setFixedHeight(height + (horizontal_->horizontalScrollBar()->isVisible()
                                            ? horizontal_->horizontalScrollBar()->sizeHint().height()
                                            : 0));
  axis_->update();
  canvas_->update();
}

void OperatoryDayGrid::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) rebuild();
}

QRect OperatoryDayGrid::partRect(const QString& key) const { return canvas_->partRect(key); }

QStringList OperatoryDayGrid::chairs() const {
  QStringList out;
  for (const auto& c : canvas_->columns()) out << c.chair.name;
  return out;
}

GridSlot OperatoryDayGrid::window() const { return canvas_->window(); }
bool OperatoryDayGrid::closedDayNoticeShown() const { return !closedNotice_->isHidden(); }
bool OperatoryDayGrid::dragging() const { return canvas_->dragging(); }

// ---------------------------------------------------------------- the canvas

DayGridCanvas::DayGridCanvas(OperatoryDayGrid* owner) : QWidget(nullptr), owner_(owner) {
  setObjectName(QStringLiteral("day-grid-canvas"));
  setMouseTracking(true);
  hold_ = new QTimer(this);
  hold_->setSingleShot(true);
  connect(hold_, &QTimer::timeout, this, [this] {
    if (!pressed_.appointment || movedSincePress_ || !owner_->callbacks_.onStatus) return;
    heldSincePress_ = true;
    pickStatus(*pressed_.appointment, mapToGlobal(QPointF(pressX_, pressY_).toPoint()));
  });
}

GridSlot DayGridCanvas::slotOf(const Appointment& a) {
  const QTime t = ClinicClock::timeOf(a.startTime);
  const qint64 start = t.hour() * 60 + t.minute();
  const qint64 minutes = std::max<qint64>(0, a.endTime.difference(a.startTime).count() / 60'000'000);
  return {start, std::min<qint64>(start + minutes, 1440)};
}

bool DayGridCanvas::isGhost(const Appointment& a) {
  const auto off = [](const QString& s) { return s == VisitStatus::cancelled || s == VisitStatus::noShow; };
  return off(VisitStatus::normalize(a.visitStatus)) || off(VisitStatus::normalize(a.status));
}

QString DayGridCanvas::offStatus(const Appointment& a) {
  const QString v = VisitStatus::normalize(a.visitStatus);
  if (v == VisitStatus::cancelled || v == VisitStatus::noShow) return v;
  return VisitStatus::normalize(a.status);
}

void DayGridCanvas::layoutFrom(const DayGridData& data) {
  ClinicConfig& config = owner_->config_;
  day_ = data.day;
  // Each visit's minutes once: the clinic clock's zone lookup is the costly part.
  std::vector<GridSlot> spans;
  QHash<QString, GridSlot> spanOf;
  for (const Appointment& a : data.appointments) {
    spans.push_back(slotOf(a));
    spanOf.insert(a.id, spans.back());
  }
  window_ = dayGridWindow(config.dayStartHour * 60, config.dayEndHour * 60, spans);
  gridH_ = double(window_.end - window_.start) * kPx;

  // The clinic's chairs in their order, then chairs only this day's visits name.
  QList<Chair> chairs;
  for (const QString& name : config.operatories) chairs.append({true, name});
  QStringList unlisted;
  for (const Appointment& a : data.appointments)
    if (!config.operatories.contains(a.operatoryId) && !unlisted.contains(a.operatoryId)) unlisted << a.operatoryId;
  std::sort(unlisted.begin(), unlisted.end());
  for (const QString& name : unlisted) chairs.append({false, name});

  const bool fa = AppDate::isFa(this);
  headerHeight_ = 36;
  const QFontMetricsF small(OrvaneThemeX::font(this, &OrvaneText::small));
  for (const Chair& c : chairs)
    if (!c.listed) {
      const QString text = c.name + pick(fa, u" (no longer in the chair list)",
                                         u" (دیگر در فهرست یونیت‌ها نیست)");
      const QRectF r = small.boundingRect(QRectF(0, 0, 142, 1000), Qt::TextWordWrap, text);
      headerHeight_ = std::max(headerHeight_, std::ceil(std::min(r.height(), small.lineSpacing() * 3) + 4));
    }

  columns_.clear();
  double x = 0;
  for (const Chair& chair : chairs) {
    Column col;
    col.chair = chair;
    QList<Appointment> live, ghosts;
    for (const Appointment& a : data.appointments)
      if (a.operatoryId == chair.name) (isGhost(a) ? ghosts : live).append(a);
    const auto place = [this, &spanOf](const QList<Appointment>& list) {
      std::vector<GridSlot> s;
      for (const Appointment& a : list) s.push_back(spanOf.value(a.id));
      const std::vector<PlacedBlock> placed = layoutColumnBlocks(s, window_.start, window_.end);
      QList<Block> out;
      for (int i = 0; i < list.size(); ++i)
        out.append({list[i], s[size_t(i)], placed[size_t(i)], false, false, {}, {}});
      return out;
    };
    col.live = place(live);
    col.ghosts = place(ghosts);
    qint64 lanes = 1;
    for (const Block& b : col.live) lanes = std::max(lanes, b.placed.lane.count);
    for (const Block& b : col.ghosts) lanes = std::max(lanes, b.placed.lane.count);
    col.width = std::max(kMinColumn, double(lanes) * kLaneWidth + 6);
    col.x = x;
    x += col.width;
    for (Block& l : col.live) l.status = VisitStatus::normalize(l.appointment.visitStatus);
    for (Block& g : col.ghosts) {
      g.ghost = true;
      g.status = offStatus(g.appointment);
      for (const Block& l : col.live)
        if (g.span.start < l.span.end && l.span.start < g.span.end) g.inert = true;
    }
    const auto position = [&col, this](Block& b) {
      const double top = double(b.placed.drawn.start - window_.start) * kPx;
      const double height = double(b.placed.drawn.end - b.placed.drawn.start) * kPx;
      const double slot = (col.width - 6) / double(b.placed.lane.count);
      const double width = b.placed.lane.count >= 2 ? slot - 2 : slot;
      b.rect = QRectF(double(b.placed.lane.index) * slot + 3, top, width, height);
    };
    for (Block& b : col.live) position(b);
    for (Block& b : col.ghosts) position(b);
    columns_.append(col);
  }
  updateGeometry();
}

QSize DayGridCanvas::sizeHint() const {
  double w = 0;
  for (const Column& c : columns_) w += c.width;
  return {int(std::ceil(w)), int(std::ceil(headerHeight_ + gridH_))};
}

QRectF DayGridCanvas::mirrored(const QRectF& r) const {
  if (layoutDirection() != Qt::RightToLeft) return r;
  return QRectF(width() - r.x() - r.width(), r.y(), r.width(), r.height());
}

QRectF DayGridCanvas::blockRect(const Block& b, const Column& c) const {
  QRectF r = b.rect.translated(c.x, headerHeight_);
  if (dragId_ && *dragId_ == b.appointment.id) {
    if (!resizing_) {
      const double top = std::clamp(b.rect.top() + dragDy_, 0.0, std::max(0.0, gridH_ - b.rect.height()));
      r.moveTop(top + headerHeight_);
    } else {
      const double low = std::min(b.rect.height(), 22.0);
      const double high = std::max(gridH_ - b.rect.top(), low);
      r.setHeight(std::clamp(double(b.span.end - b.span.start) * kPx + dragDy_, low, high));
    }
  }
  return mirrored(r);
}

QRectF DayGridCanvas::moveHandleRect(const QRectF& block) const {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double x = rtl ? block.left() + 4 : block.right() - 4 - kHandle - 4;
  return QRectF(x, block.top() + 2, kHandle + 4, std::min(block.height() - 2, kHandle + 6));
}

QRectF DayGridCanvas::resizeStripRect(const QRectF& block) const {
  const bool shortBlock = block.height() - kStrip < 20;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QRectF r(block.left(), block.bottom() - kStrip, block.width(), kStrip);
  if (shortBlock) {
    r.setWidth(std::max(0.0, block.width() - 24));
    if (rtl) r.moveLeft(block.left() + 24);
  }
  return r;
}

QRectF DayGridCanvas::ghostTabRect(const QRectF& block) const {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double h = std::min(block.height(), 26.0);
  return QRectF(rtl ? block.left() : block.right() - kGhostTab, block.top(), kGhostTab, h);
}

QRectF DayGridCanvas::wrapupChipRect(const Block& b, const QRectF& block) const {
  if (b.ghost || b.inert) return {};
  const DayGridData& data = owner_->data_;
  const auto chip = data.wrapups.constFind(b.appointment.id);
  if (chip == data.wrapups.cend()) return {};
  const double headH = headRowHeight(blockNameFont(this));
  const QFontMetricsF small(OrvaneThemeX::font(this, &OrvaneText::small));
  const double lineH = small.height();
  // The status line is drawn once the name and one line fit with the least padding.
  if (headH + lineH > block.height() - 2 + 0.01) return {};
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF body = blockBody(block, rtl);
  const double width = std::min(body.width(), wrapupChipWidth(small, chip->label));
  // The line's padding above the name is 1 to 4 pixels: the tap area spans them all.
  const double top = block.top() + headH + 1;
  const double bottom = std::min(block.bottom(), block.top() + headH + 4 + lineH);
  return QRectF(rtl ? body.right() - width : body.left(), top, width, bottom - top);
}

QRectF DayGridCanvas::interviewLineRect(const Block& b, const QRectF& block) const {
  if (b.ghost || b.inert) return {};
  const auto badge = owner_->data_.interviews.constFind(b.appointment.id);
  if (badge == owner_->data_.interviews.cend() || badge->tap == InterviewChipTap::none) return {};
  const double headH = headRowHeight(blockNameFont(this));
  const double lineH = QFontMetricsF(OrvaneThemeX::font(this, &OrvaneText::small)).height();
  // It follows the status line: drawn once the name and two lines fit with the least padding.
  if (headH + 2 * lineH > block.height() - 2 + 0.01) return {};
  const QRectF body = blockBody(block, layoutDirection() == Qt::RightToLeft);
  const double top = block.top() + headH + lineH + 1;
  const double bottom = std::min(block.bottom(), block.top() + headH + 4 + 2 * lineH);
  return QRectF(body.left(), top, body.width(), bottom - top);
}

QRect DayGridCanvas::partRect(const QString& key) const {
  for (const Column& c : columns_) {
    for (const Block& b : c.live) {
      if (key == kVisitKey + b.appointment.id) return blockRect(b, c).toAlignedRect();
      if (key == kWrapupKey + b.appointment.id) return wrapupChipRect(b, blockRect(b, c)).toAlignedRect();
      if (key == kInterviewKey + b.appointment.id) return interviewLineRect(b, blockRect(b, c)).toAlignedRect();
    }
    for (const Block& b : c.ghosts) {
      if (key == kVisitKey + b.appointment.id) return blockRect(b, c).toAlignedRect();
      if (!b.inert && key == kGhostTabKey + b.appointment.id) return ghostTabRect(blockRect(b, c)).toAlignedRect();
    }
  }
  if (key.startsWith(QStringLiteral("day-grid-move-")) || key.startsWith(QStringLiteral("day-grid-resize-"))) {
    const bool move = key.startsWith(QStringLiteral("day-grid-move-"));
    const QString id = key.mid(move ? 14 : 16);
    const QRect block = partRect(kVisitKey + id);
    if (block.isEmpty()) return {};
    return (move ? moveHandleRect(block) : resizeStripRect(block)).toAlignedRect();
  }
  return {};
}

DayGridCanvas::Hit DayGridCanvas::hitAt(const QPointF& p) const {
  Hit hit;
  const DayGridCallbacks& cb = owner_->callbacks_;
  for (int i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    const QRectF area = mirrored(QRectF(c.x, headerHeight_, c.width, gridH_));
    if (!area.contains(p)) continue;
    hit.column = i;
    hit.y = p.y() - headerHeight_;
    // Live blocks above ghosts, later above earlier.
    for (auto it = c.live.crbegin(); it != c.live.crend(); ++it) {
      const QRectF r = blockRect(*it, c);
      if (!r.contains(p)) continue;
      hit.appointment = it->appointment;
      hit.kind = Hit::Kind::block;
      if (cb.onWrapup && wrapupChipRect(*it, r).contains(p)) hit.kind = Hit::Kind::wrapupChip;
      else if (cb.onInterview && interviewLineRect(*it, r).contains(p)) hit.kind = Hit::Kind::interviewLine;
      else if (cb.onMove) {
        if (moveHandleRect(r).contains(p)) hit.kind = Hit::Kind::moveHandle;
        else if (resizeStripRect(r).contains(p)) hit.kind = Hit::Kind::resizeStrip;
      }
      return hit;
    }
    // A ghost's body lets taps through to the free time; its tab stays live.
    for (auto it = c.ghosts.crbegin(); it != c.ghosts.crend(); ++it) {
      if (it->inert) continue;
      const QRectF r = blockRect(*it, c);
      if (ghostTabRect(r).contains(p)) {
        hit.appointment = it->appointment;
        hit.kind = Hit::Kind::ghostTab;
        return hit;
      }
    }
    if (c.chair.listed && cb.onSlotTap) hit.kind = Hit::Kind::slot;
    return hit;
  }
  return hit;
}

DateTime DayGridCanvas::wallAtMinute(qint64 minute) const {
  const QDate d = QDate(day_.year(), day_.month(), day_.day()).addDays(minute / 1440);
  const qint64 m = minute % 1440;
  return DateTime::local(d.year(), d.month(), d.day(), int(m / 60), int(m % 60));
}

DateTime DayGridCanvas::instantAtMinute(qint64 minute) const { return ClinicClock::instant(wallAtMinute(minute)); }

void DayGridCanvas::mousePressEvent(QMouseEvent* event) {
  movedSincePress_ = false;
  heldSincePress_ = false;
  hold_->stop();
  pressed_ = {};
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = hitAt(event->position());
  pressX_ = event->position().x();
  pressY_ = event->position().y();
  if ((pressed_.kind == Hit::Kind::block || pressed_.kind == Hit::Kind::ghostTab) && owner_->callbacks_.onStatus) {
    hold_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  }
  // A drag starts on pointer-down on a handle.
  if ((pressed_.kind == Hit::Kind::moveHandle || pressed_.kind == Hit::Kind::resizeStrip) && pressed_.appointment) {
    dragId_ = pressed_.appointment->id;
    resizing_ = pressed_.kind == Hit::Kind::resizeStrip;
    dragDy_ = 0;
    update();
  }
  event->accept();
}

void DayGridCanvas::mouseMoveEvent(QMouseEvent* event) {
  const Hit hover = hitAt(event->position());
  if (dragId_) setCursor(resizing_ ? Qt::SizeVerCursor : Qt::SizeAllCursor);
  else if (hover.kind == Hit::Kind::moveHandle) setCursor(Qt::SizeAllCursor);
  else if (hover.kind == Hit::Kind::resizeStrip) setCursor(Qt::SizeVerCursor);
  else unsetCursor();
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (std::abs(event->position().y() - pressY_) >= 1) movedSincePress_ = true;
  if ((event->position() - QPointF(pressX_, pressY_)).manhattanLength() >=
      QGuiApplication::styleHints()->startDragDistance())
    hold_->stop();
  if (!dragId_) return;
  dragDy_ = event->position().y() - pressY_;
  update();
}

void DayGridCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const DayGridCallbacks cb = owner_->callbacks_;
  const Hit pressed = pressed_;
  pressed_ = {};
  hold_->stop();
  // A held press has asked for the status; letting go opens nothing.
  if (heldSincePress_) return;
  if (dragId_) {
    // The block goes back to its stored place; it moves when the owner saves and rebuilds.
    const QString id = *dragId_;
    const bool resizing = resizing_;
    const double dy = event->position().y() - pressY_;
    dragId_.reset();
    dragDy_ = 0;
    resizing_ = false;
    update();
    if (!cb.onMove || std::abs(dy) < 1) return;
    for (const Column& c : columns_)
      for (const Block& b : c.live)
        if (b.appointment.id == id) {
          const DayGridGeometry geom{window_.start, window_.end};
          const GridSlot next = resizing ? geom.resizeEnd(b.span, dy) : geom.move(b.span, dy);
          if (next == b.span) return;
          const Appointment a = b.appointment;
          cb.onMove(a, instantAtMinute(next.start), instantAtMinute(next.end));
          return;
        }
    return;
  }
  if (movedSincePress_) return;
  const Hit released = hitAt(event->position());
  if (released.kind != pressed.kind || released.column != pressed.column) return;
  switch (released.kind) {
    case Hit::Kind::block:
    case Hit::Kind::ghostTab:
      if (cb.onOpen && released.appointment) cb.onOpen(*released.appointment);
      break;
    case Hit::Kind::wrapupChip:
      if (cb.onWrapup && released.appointment) cb.onWrapup(*released.appointment);
      break;
    case Hit::Kind::interviewLine:
      if (cb.onInterview && released.appointment) cb.onInterview(*released.appointment);
      break;
    case Hit::Kind::slot: {
      const DayGridGeometry geom{window_.start, window_.end};
      const qint64 minute = geom.snappedStartForY(released.y);
      cb.onSlotTap(wallAtMinute(minute), columns_[released.column].chair.name);
      break;
    }
    default: break;
  }
}

void DayGridCanvas::wheelEvent(QWheelEvent* event) {
  // Neither scroll area moves under a drag.
  if (dragId_) return event->accept();
  QWidget::wheelEvent(event);
}

void DayGridCanvas::contextMenuEvent(QContextMenuEvent* event) {
  const Hit hit = hitAt(event->pos());
  if (!owner_->callbacks_.onStatus || !hit.appointment ||
      (hit.kind != Hit::Kind::block && hit.kind != Hit::Kind::moveHandle && hit.kind != Hit::Kind::resizeStrip &&
       hit.kind != Hit::Kind::ghostTab && hit.kind != Hit::Kind::wrapupChip && hit.kind != Hit::Kind::interviewLine))
    return;
  pickStatus(*hit.appointment, event->globalPos());
}

void DayGridCanvas::pickStatus(const Appointment& a, const QPoint& globalPos) {
  const bool fa = AppDate::isFa(this);
  const auto theme = OrvaneThemeX::of(this);
  const QString current = VisitStatus::normalize(a.visitStatus);
  // Open without a nested event loop: a new day handed to the grid while the
  // sheet is up must not be painted under a stale one.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("day-grid-status-sheet"));
  for (const QString& s : statusOrder()) {
    const QColor colour = VisitStatusVisuals::overrideColor(s).value_or(VisitStatusVisuals::defaultColor(*theme, s));
    QAction* action = menu->addAction(appIcon(VisitStatusVisuals::icon(s), colour), VisitStatusVisuals::label(fa, s));
    action->setObjectName(QStringLiteral("status-") + s);
    action->setData(s);
    action->setCheckable(true);
    action->setChecked(s == current);
  }
  connect(menu, &QMenu::triggered, this, [this, a, current](QAction* chosen) {
    const QString status = chosen->data().toString();
    if (status != current && owner_->callbacks_.onStatus) owner_->callbacks_.onStatus(a, status);
  });
  menu->popup(globalPos);
}

// What every block of one paint shares, worked out once for the paint.
struct DayGridCanvas::BlockPaint {
  struct StatusLook {
    QColor status, fill, readable, off;
  };
  std::shared_ptr<const OrvaneTheme> theme;
  bool fa = false;
  bool rtl = false;
  bool movable = false;
  qreal dpr = 1;
  QColor canvas;
  QFont nameFont, struckFont, line;
  double headH = 16, lineH = 0;
  QHash<QString, StatusLook> looks[2];  // live, ghosts
  QHash<qint64, QString> times;
  QHash<QString, QColor> confirmations;

  const StatusLook& look(const QString& code, bool ghost) {
    auto it = looks[ghost].find(code);
    if (it != looks[ghost].end()) return *it;
    const double tint = ghost ? 0.06 : 0.18;
    StatusLook l;
    l.status = VisitStatusVisuals::color(*theme, code);
    l.fill = over(l.status, canvas, tint);
    l.readable = VisitStatusVisuals::readableOn(l.status, canvas, tint);
    l.off = VisitStatusVisuals::readableOn(l.status, canvas, 0.06);
    return *looks[ghost].insert(code, l);
  }
  const QColor& confirmation(const std::optional<QString>& status) {
    const QString key = status ? *status : QStringLiteral("\u0001none");
    auto it = confirmations.find(key);
    if (it == confirmations.end())
      it = confirmations.insert(key, VisitStatusVisuals::confirmationColor(*theme, status));
    return *it;
  }
  const QString& time(qint64 minute) {
    auto it = times.find(minute);
    if (it == times.end()) it = times.insert(minute, timeText(QTime(int(minute / 60) % 24, int(minute % 60)), fa));
    return *it;
  }
};

void DayGridCanvas::paintEvent(QPaintEvent* event) {
  // Only what the scroll areas show is painted: a wide day's other chairs
  // and the hours out of view are left alone.
  const QRectF exposed = event->rect();
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const auto theme = OrvaneThemeX::of(this);
  const OrvaneColors& c = theme->colors();
  const ColorScheme& s = theme->scheme();
  const bool fa = AppDate::isFa(this);
  ClinicConfig& config = owner_->config_;
  const auto brk = dayBreakSpan(config.dayStartHour, config.dayEndHour, config.breakStartHour, config.breakEndHour);
  const QFont large = OrvaneThemeX::font(this, &OrvaneText::bodyStrong);
  const QFont small = OrvaneThemeX::font(this, &OrvaneText::small);
  for (const Column& col : columns_) {
    const QRectF colRect = mirrored(QRectF(col.x, 0, col.width, headerHeight_ + gridH_));
    if (!colRect.intersects(exposed)) continue;
    // The start edge line. The grid's lines are one pixel wide on the pixel
    // grid: filled as such, not stroked, which is many times dearer.
    const double edge = layoutDirection() == Qt::RightToLeft ? colRect.right() - 0.5 : colRect.left() + 0.5;
    p.fillRect(QRectF(edge - 0.5, 0, 1, colRect.bottom()), alpha(s.outline, 0.3));
    // Header.
    const QRectF header = mirrored(QRectF(col.x + 4, 0, col.width - 8, headerHeight_));
    if (col.chair.listed) {
      p.setFont(large);
      p.setPen(c.ink);
      p.drawText(header, Qt::AlignCenter,
                 QFontMetricsF(large).elidedText(col.chair.name, Qt::ElideRight, header.width()));
    } else {
      p.setFont(small);
      p.setPen(c.inkMuted);
      p.drawText(header, Qt::AlignCenter | Qt::TextWordWrap,
                 col.chair.name + pick(fa, u" (no longer in the chair list)",
                                       u" (دیگر در فهرست یونیت‌ها نیست)"));
    }
    // Shading: outside hours and the break, or the whole day of a chair no longer listed.
    const auto shade = [&](qint64 from, qint64 to) {
      from = std::max(from, window_.start);
      to = std::min(to, window_.end);
      if (to <= from) return;
      const QRectF r(col.x, headerHeight_ + double(from - window_.start) * kPx, col.width, double(to - from) * kPx);
      p.fillRect(mirrored(r), alpha(s.onSurface, 0.06));
    };
    if (col.chair.listed) {
      if (brk) shade(brk->startMin, brk->endMin);
      for (const GridSlot& out :
           outsideHoursSpans(config.dayStartHour * 60, config.dayEndHour * 60, window_.start, window_.end))
        shade(out.start, out.end);
    } else {
      shade(window_.start, window_.end);
    }
    // Hour lines.
    const QColor hourLine = alpha(s.outline, 0.2);
    for (qint64 h = (window_.start + 59) / 60; h * 60 <= window_.end; ++h) {
      const double y = std::floor(headerHeight_ + double(h * 60 - window_.start) * kPx);
      p.fillRect(mirrored(QRectF(col.x, y, col.width, 1)), hourLine);
    }
  }
  BlockPaint kit;
  kit.theme = theme;
  kit.fa = fa;
  kit.rtl = layoutDirection() == Qt::RightToLeft;
  kit.movable = bool(owner_->callbacks_.onMove);
  kit.dpr = devicePixelRatioF();
  kit.canvas = c.canvas.isValid() ? c.canvas : s.surface;
  kit.nameFont = blockNameFont(this);
  kit.struckFont = kit.nameFont;
  kit.struckFont.setStrikeOut(true);
  kit.line = small;
  kit.headH = headRowHeight(kit.nameFont);
  kit.lineH = QFontMetricsF(small).height();
  const Block* dragged = nullptr;
  const Column* draggedCol = nullptr;
  const auto shown = [&](const Block& b, const Column& col) { return blockRect(b, col).intersects(exposed); };
  for (const Column& col : columns_)
    for (const Block& b : col.ghosts)
      if (shown(b, col)) paintBlock(p, b, col, false, kit);
  for (const Column& col : columns_)
    for (const Block& b : col.live) {
      if (dragId_ && *dragId_ == b.appointment.id) {
        dragged = &b;
        draggedCol = &col;
        continue;
      }
      if (shown(b, col)) paintBlock(p, b, col, false, kit);
    }
  if (dragged) paintBlock(p, *dragged, *draggedCol, true, kit);
}

QPainterPath DayGridCanvas::startBar(const QSizeF& block, bool rtl) {
  // The block's rounded outline cut to its start edge's four pixels, made
  // once for each size of block: a clip to the outline costs a mask each time.
  static QHash<QPair<QPair<int, int>, bool>, QPainterPath> made;
  const auto key = qMakePair(qMakePair(qRound(block.width() * 8), qRound(block.height() * 8)), rtl);
  auto it = made.find(key);
  if (it != made.end()) return *it;
  if (made.size() > 256) made.clear();
  QPainterPath outline;
  outline.addRoundedRect(QRectF(QPointF(0, 0), block), 8, 8);
  QPainterPath strip;
  strip.addRect(rtl ? QRectF(block.width() - 4, 0, 4, block.height()) : QRectF(0, 0, 4, block.height()));
  return *made.insert(key, outline.intersected(strip));
}

void DayGridCanvas::drawPiece(QPainter& p, const QRectF& area, PieceKey key,
                              const std::function<void(QPainter&, const QRectF&)>& paint) {
  const qreal dpr = devicePixelRatioF();
  const QPointF origin(std::floor(area.left()), std::floor(area.top()));
  key.width = qRound(area.width() * 8);
  key.height = qRound(area.height() * 8);
  key.fractionX = qRound((area.left() - origin.x()) * 8);
  key.fractionY = qRound((area.top() - origin.y()) * 8);
  key.ratio = qRound(dpr * 8);
  auto it = pieces_.find(key);
  if (it == pieces_.end()) {
    if (pieces_.size() > 512) pieces_.clear();
    const QRectF local(key.fractionX / 8.0, key.fractionY / 8.0, key.width / 8.0, key.height / 8.0);
    // Room for a raised block's shadow below it.
    QImage picture(int(std::ceil((local.right() + 1) * dpr)), int(std::ceil((local.bottom() + 4) * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
      QPainter ip(&picture);
      ip.setRenderHint(QPainter::Antialiasing);
      paint(ip, local);
    }
    it = pieces_.insert(key, std::move(picture));
  }
  p.drawImage(origin, *it);
}

void DayGridCanvas::paintWrapupChip(QPainter& p, const QRectF& area, const WrapupChipLook& look, BlockPaint& kit) {
  const OrvaneColors& c = kit.theme->colors();
  const QColor ink = look.colour.value_or(c.inkMuted);
  const QColor fill = over(ink, kit.canvas, 0.16);
  drawPiece(p, area, {4, 0, 0, 0, 0, 0, fill.rgba(), ink.rgba(), 0}, [&](QPainter& ip, const QRectF& at) {
    ip.setPen(Qt::NoPen);
    ip.setBrush(fill);
    ip.drawRoundedRect(at, at.height() / 2, at.height() / 2);
  });
  const QRectF inner = area.adjusted(5, 0, -7, 0);
  const double iconX = kit.rtl ? inner.right() - kChipIcon : inner.left();
  p.drawPixmap(QPointF(iconX, area.center().y() - kChipIcon / 2.0),
               cachedIcon(AppIconKind::checklist, kChipIcon, ink, kit.dpr));
  const QRectF text = kit.rtl ? inner.adjusted(0, 0, -kChipIcon - 3, 0) : inner.adjusted(kChipIcon + 3, 0, 0, 0);
  p.setFont(kit.line);
  p.setPen(ink);
  ShapedTextCache::draw(p, text, kit.rtl, textCache_[2].shaped(kit.line, look.label, std::max(0.0, text.width())));
}

void DayGridCanvas::paintBlock(QPainter& p, const Block& b, const Column& col, bool dragged, BlockPaint& kit) {
  const OrvaneColors& c = kit.theme->colors();
  const bool fa = kit.fa;
  const bool rtl = kit.rtl;
  const DayGridData& data = owner_->data_;
  const Appointment& a = b.appointment;
  const QRectF r = blockRect(b, col);
  const QString& statusCode = b.status;
  const BlockPaint::StatusLook& look = kit.look(statusCode, b.ghost);
  const QColor& status = look.status;
  const QColor& canvas = kit.canvas;
  const double tint = b.ghost ? 0.06 : (dragged ? 0.34 : 0.18);
  const auto providerAt = a.providerId ? data.providers.constFind(*a.providerId) : data.providers.cend();
  const Provider* provider = providerAt != data.providers.cend() ? &*providerAt : nullptr;
  const QColor bar = b.ghost ? alpha(status, 0.5)
                             : (provider && provider->colorValue ? QColor::fromRgba(*provider->colorValue) : status);
  const QColor fill = dragged ? over(status, canvas, tint) : look.fill;
  const QColor shadow =
      alpha(kit.theme->scheme().shadow.isValid() ? kit.theme->scheme().shadow : QColor(Qt::black), 0.18);
  drawPiece(p, r, {0, int(dragged) | int(rtl) << 1, 0, 0, 0, 0, fill.rgba(), bar.rgba(), 0},
            [&](QPainter& ip, const QRectF& at) {
              QPainterPath path;
              path.addRoundedRect(at, 8, 8);
              // Raised while dragged.
              if (dragged) ip.fillPath(path.translated(0, 3), shadow);
              ip.fillPath(path, fill);
              ip.fillPath(startBar(at.size(), rtl).translated(at.topLeft()), bar);
            });
  if (b.inert) return;

  // The body: the name line, then as many lines as fit.
  const QRectF body = blockBody(r, rtl);
  const QColor readableStatus = dragged ? VisitStatusVisuals::readableOn(status, canvas, tint) : look.readable;
  const QFont& nameFont = b.ghost ? kit.struckFont : kit.nameFont;
  const QFont& line = kit.line;
  ShapedTextCache& nameTexts = textCache_[b.ghost ? 1 : 0];
  ShapedTextCache& lineTexts = textCache_[2];
  struct Line {
    QString text;
    QColor colour;
  };
  QVarLengthArray<Line, 5> lines;
  lines.append({VisitStatusVisuals::label(fa, statusCode), readableStatus});
  if (!b.ghost)
    if (const auto badge = data.interviews.constFind(a.id); badge != data.interviews.cend())
      lines.append({badge->label, badge->colour.value_or(c.inkMuted)});
  lines.append({kit.time(b.span.start), c.inkMuted});
  if (a.typeCode)
    if (const auto t = data.types.constFind(*a.typeCode); t != data.types.cend())
      lines.append({t->name(fa), VisitStatusVisuals::readableOn(QColor::fromRgba(t->color), canvas, tint)});
  if (provider)
    lines.append({provider->name, provider->colorValue ? QColor::fromRgba(*provider->colorValue) : c.inkMuted});
  const double headH = kit.headH;
  const double lineH = kit.lineH;
  std::vector<double> heights{headH};
  for (int i = 0; i < lines.size(); ++i) heights.push_back(lineH);
  double pad = 4;
  int n = linesThatFit(heights, r.height() - 8);
  for (double q : {2.0, 1.0}) {
    const int m = linesThatFit(heights, r.height() - 2 * q);
    if (n >= m && headH <= r.height() - 2 * pad + 0.01) continue;
    pad = q;
    n = m;
  }
  p.save();
  p.setClipRect(r);
  double y = r.top() + pad;
  // Head row: name, confirmation dot, then the move handle's room.
  const double trailing = b.ghost ? 24 : (kit.movable ? kHandle + 2 : 0);
  const double nameWidth = std::max(0.0, body.width() - 10 - trailing);
  p.setFont(nameFont);
  p.setPen(b.ghost ? c.inkFaint : c.ink);
  const ShapedText& name = nameTexts.shaped(nameFont, patientName(a), nameWidth);
  const QRectF nameBox =
      rtl ? QRectF(body.right() - nameWidth, y, nameWidth, headH) : QRectF(body.left(), y, nameWidth, headH);
  ShapedTextCache::draw(p, nameBox, rtl, name);
  const double nameAdvance = std::min(nameWidth, name.advance);
  const double dotX = rtl ? body.right() - nameAdvance - 4 - 8 : body.left() + nameAdvance + 4;
  const QColor& dot = kit.confirmation(a.confirmationStatus);
  drawPiece(p, QRectF(dotX, y + headH / 2 - 4, 8, 8), {1, 0, 0, 0, 0, 0, dot.rgba(), 0, 0},
            [&](QPainter& ip, const QRectF& at) {
              ip.setPen(Qt::NoPen);
              ip.setBrush(dot);
              ip.drawEllipse(at);
            });
  if (!b.ghost && kit.movable) {
    const QRectF handle = moveHandleRect(r);
    p.drawPixmap(QPointF(handle.center().x() - kHandle / 2, handle.center().y() - kHandle / 2),
                 cachedIcon(AppIconKind::moreVert, int(kHandle), c.inkMuted, kit.dpr));
  }
  y += headH;
  p.setFont(line);
  // The wrap-up chip leads the status line.
  const QRectF chip = n >= 2 ? wrapupChipRect(b, r) : QRectF();
  for (int i = 0; i < n - 1 && i < lines.size(); ++i) {
    QRectF row(body.left(), y, body.width(), lineH);
    if (i == 0 && !chip.isEmpty()) {
      paintWrapupChip(p, QRectF(chip.left(), y, chip.width(), lineH), data.wrapups.value(a.id), kit);
      const double used = chip.width() + 4;
      row = rtl ? row.adjusted(0, 0, -used, 0) : row.adjusted(used, 0, 0, 0);
    }
    p.setPen(lines[i].colour);
    if (row.width() > 0) ShapedTextCache::draw(p, row, rtl, lineTexts.shaped(line, lines[i].text, row.width()));
    y += lineH;
  }
  p.restore();

  if (!b.ghost && kit.movable && r.height() >= 32) {
    // The resize grip.
    const double gx = rtl ? r.left() + 8 : r.right() - 8 - 18;
    const QColor grip = alpha(c.inkMuted, 0.5);
    drawPiece(p, QRectF(gx, r.bottom() - 3 - 3, 18, 3), {2, 0, 0, 0, 0, 0, grip.rgba(), 0, 0},
              [&](QPainter& ip, const QRectF& at) {
                ip.setPen(Qt::NoPen);
                ip.setBrush(grip);
                ip.drawRoundedRect(at, 2, 2);
              });
  }
  if (b.ghost) {
    // The tab that still opens the visit.
    const QRectF tab = ghostTabRect(r).adjusted(3, 3, -3, -3);
    const QColor& off = look.off;
    const AppIconKind kind = VisitStatusVisuals::icon(statusCode);
    drawPiece(p, tab, {3, int(kind), 0, 0, 0, 0, off.rgba(), canvas.rgba(), 0}, [&](QPainter& ip, const QRectF& at) {
      ip.setPen(QPen(alpha(off, 0.45), 1));
      ip.setBrush(alpha(canvas, 0.7));
      ip.drawRoundedRect(at, 6, 6);
      const int icon = 14;
      ip.drawPixmap(QPointF(at.center().x() - icon / 2.0, at.center().y() - icon / 2.0),
                    cachedIcon(kind, icon, off, kit.dpr));
    });
  }
}

}  // namespace qiv
