/*
 * Paints the drop and dot marks of the perio screens and builds the two legends that explain them.
 * Both legends take colours and words from one ordered list of entries, turned into rows of a
 * PerioMark and a label. The labels are created empty and kept in that same order, so a later pass
 * can fill them by index whenever the language changes. The page legend has fixed content, while
 * the chart legend switches between a status sentence and its row of items according to the last
 * setExam call.
 */
#include "presentation/features/perio/perio_legend.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/perio/perio_chart_rules.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/wrap_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {
namespace {

// One legend row: `key` becomes the widget's object name, and both languages are stored so the
// text can be chosen at each translation.
struct LegendEntry {
  const char* key;
  PerioMark::Shape shape;
  QColor color;
  const char16_t* en;
  const char16_t* fa;
};

// The page legend's five items and the chart legend's four swatches share
// their colours and words.
QList<LegendEntry> legendEntries(PerioMark::Shape bandShape, PerioMark::Shape bleedingShape) {
  // The order is relied on: labels are matched to entries by index, and the chart legend drops the
  // last entry, which must therefore stay the pus one.
  return {
      {"perio-legend-healthy", bandShape, perioBandColor(PerioDepthBand::healthy), u"≤ 3 mm",
       u"۳ میلی‌متر یا کمتر"},
      {"perio-legend-moderate", bandShape, perioBandColor(PerioDepthBand::moderate), u"4–5 mm",
       u"۴ تا ۵ میلی‌متر"},
      {"perio-legend-deep", bandShape, perioBandColor(PerioDepthBand::deep), u"≥ 6 mm",
       u"۶ میلی‌متر یا بیشتر"},
      {"perio-legend-bleeding", bleedingShape, kPerioBleedingColor, u"bleeding", u"خونریزی"},
      {"perio-legend-suppuration", PerioMark::Shape::dot, kPerioPusColor, u"pus", u"چرک"},
  };
}

// The label starts without text and is appended to `labels`. The caller must fill it afterwards,
// using the entry at the same index.
QWidget* legendItem(const LegendEntry& entry, int markSize, int gap, QList<ThemedLabel*>& labels,
                    QColor OrvaneColors::*ink, QWidget* parent) {
  auto* item = new QWidget(parent);
  item->setObjectName(QString::fromLatin1(entry.key));
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(gap);
  row->addWidget(new PerioMark(entry.shape, entry.color, markSize, item), 0, Qt::AlignVCenter);
  auto* label = new ThemedLabel(QString(), &OrvaneText::small, ink, item);
  row->addWidget(label, 0, Qt::AlignVCenter);
  labels.append(label);
  return item;
}

}  // namespace

void paintPerioDrop(QPainter& p, const QRectF& box, const QColor& color, bool filled) {
  // A circle at the foot of the box, drawn up to a point at its top.
  const double w = std::min(box.width(), box.height() * 0.78);
  // In a 14 by 14 box the width is 14 × 0.78 = 10.92, so r is 5.46 and the circle's centre lies
  // 8.54 below the top, leaving the space above for the tip.
  const double r = w / 2;
  const QPointF centre(box.center().x(), box.bottom() - r);
  QPainterPath drop;
  drop.moveTo(centre.x(), box.top());
  // The first curve runs from the tip down to the circle's rightmost point. The last one mirrors
  // it on the left, so both must use the same factors for the drop to stay symmetrical.
  drop.cubicTo(centre.x() + r * 0.35, box.top() + r * 0.7, centre.x() + r, centre.y() - r * 0.45, centre.x() + r,
               centre.y());
  // Angle 0 is the rightmost point, and a negative sweep goes clockwise in Qt, so the arc passes
  // under the centre to the leftmost point, where the closing curve starts.
  drop.arcTo(QRectF(centre.x() - r, centre.y() - r, w, w), 0, -180);
  drop.cubicTo(centre.x() - r, centre.y() - r * 0.45, centre.x() - r * 0.35, box.top() + r * 0.7, centre.x(),
               box.top());
  // The painter belongs to the caller, so its pen, brush and render hints are put back before
  // returning.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
  } else {
    p.setPen(QPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
  }
  p.drawPath(drop);
  p.restore();
}

void paintPerioDot(QPainter& p, const QRectF& box, const QColor& color, bool filled) {
  const double d = std::min(box.width(), box.height());
  const QRectF dot(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(dot);
  } else {
    p.setPen(QPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline is drawn half of its 1.4 width inside the box.
    // A dot of 10 gets an ellipse of 8.6 and still measures 10 with its stroke.
    p.drawEllipse(dot.adjusted(0.7, 0.7, -0.7, -0.7));
  }
  p.restore();
}

PerioMark::PerioMark(Shape shape, QColor color, int size, QWidget* parent)
    : QWidget(parent), shape_(shape), color_(std::move(color)) {
  setFixedSize(size, size);
  // Mouse events pass through to the widget beneath, so a mark never takes a click or hover from
  // its parent.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PerioMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  switch (shape_) {
    case Shape::swatch: {
      // The fill is a copy of the colour at 18 % opacity, so the border keeps the full colour. The
      // 0.75 inset is half the pen width and keeps the stroke from being cut off at the widget's
      // edge.
      QColor tint = color_;
      tint.setAlphaF(0.18f);
      p.setPen(QPen(color_, 1.5));
      p.setBrush(tint);
      p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
      break;
    }
    case Shape::circle: paintPerioDot(p, box, color_); break;
    case Shape::drop: paintPerioDrop(p, box, color_); break;
    case Shape::dot: paintPerioDot(p, box, color_); break;
  }
}

// ---------------------------------------------------------------- page legend

PerioPageLegend::PerioPageLegend(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("perio-legend"));
  auto* wrap = new WrapLayout(this, 16, 8);
  wrap->setContentsMargins(0, 0, 0, 0);
  for (const LegendEntry& e : legendEntries(PerioMark::Shape::swatch, PerioMark::Shape::drop)) {
    // Swatches are 12 pixels, the drop 14, and what remains, the pus dot, 7.
    const int size = e.shape == PerioMark::Shape::swatch ? 12 : e.shape == PerioMark::Shape::drop ? 14 : 7;
    wrap->addWidget(legendItem(e, size, 6, labels_, &OrvaneColors::inkMuted, this));
  }
  // The labels are still empty at this point; this call gives them their first text.
  retranslate();
}

void PerioPageLegend::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) retranslate();
}

void PerioPageLegend::retranslate() {
  const bool fa = AppDate::isFa(this);
  const QList<LegendEntry> entries = legendEntries(PerioMark::Shape::swatch, PerioMark::Shape::drop);
  // The entries are rebuilt with the same arguments as in the constructor, so index i names the
  // same item in both lists.
  for (qsizetype i = 0; i < labels_.size(); ++i) labels_[i]->setText(pick(fa, entries[i].en, entries[i].fa));
}

// ---------------------------------------------------------------- chart legend

PerioChartLegend::PerioChartLegend(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("perio-chart-legend"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  status_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  status_->setObjectName(QStringLiteral("perio-chart-legend-status"));
  status_->setWordWrap(true);
  column->addWidget(status_);

  exam_ = new QWidget(this);
  auto* wrap = new WrapLayout(exam_, 12, 4);
  wrap->setContentsMargins(0, 0, 0, 0);
  heading_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::ink, exam_);
  heading_->setObjectName(QStringLiteral("perio-chart-legend-heading"));
  heading_->setWeightOverride(600);
  wrap->addWidget(heading_);
  QList<LegendEntry> entries = legendEntries(PerioMark::Shape::circle, PerioMark::Shape::circle);
  entries.removeLast();  // the chart draws no pus
  for (const LegendEntry& e : entries) wrap->addWidget(legendItem(e, 10, 4, labels_, &OrvaneColors::ink, exam_));
  mobility_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, exam_);
  wrap->addWidget(mobility_);
  column->addWidget(exam_);
  // Until setExam is called, loaded_ is false and the legend shows its loading sentence.
  render();
}

void PerioChartLegend::setExam(std::optional<DateTime> examDate, bool loaded) {
  examDate_ = std::move(examDate);
  loaded_ = loaded;
  render();
}

// isHidden tells whether the label itself was hidden, so the answer is right even while the legend
// or a parent is not on screen; isVisible would be false there.
QString PerioChartLegend::heading() const { return status_->isHidden() ? heading_->text() : status_->text(); }

void PerioChartLegend::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) render();
}

void PerioChartLegend::render() {
  const bool fa = AppDate::isFa(this);
  // The status sentence and the exam row exclude each other. An exam date given with `loaded`
  // false still shows the loading sentence.
  const bool showExam = loaded_ && examDate_;
  status_->setVisible(!showExam);
  exam_->setVisible(showExam);
  if (!loaded_) {
    status_->setColorRole(&OrvaneColors::inkMuted);
    status_->setText(pick(fa, u"Loading the perio exam…", u"در حال بارگذاری معاینه پریو…"));
    return;
  }
  if (!examDate_) {
    status_->setColorRole(&OrvaneColors::inkMuted);
    status_->setText(pick(fa, u"No perio exam charted yet", u"هنوز معاینه پریودنتال ثبت نشده است"));
    return;
  }
  heading_->setText(pick(fa, u"Perio exam of ", u"معاینه پریو ") + AppDate::formatAt(this, *examDate_));
  const QList<LegendEntry> entries = legendEntries(PerioMark::Shape::circle, PerioMark::Shape::circle);
  // This list has five entries and labels_ four, because the constructor removed the last one.
  // Looping over labels_ leaves the extra entry unread.
  for (qsizetype i = 0; i < labels_.size(); ++i) labels_[i]->setText(pick(fa, entries[i].en, entries[i].fa));
  mobility_->setText(pick(fa, u"M1–M3 mobility", u"لقی M1 تا M3"));
}

}  // namespace qiv
