/*
 * Shows a key figure on a glass surface, with an icon and value line above a label. The line
 * widget measures its value against its current width and shrinks the font as it paints, so a
 * resize needs no stored scale. The chip builds the line and label into a content widget, hands
 * that to the surface, and then registers a theme callback that colours the label and surface.
 * Calls about the value's kind, font and scale are passed on to the line.
 */
#include "uikit/components/metric_chip.h"

#include "uikit/components/glass_surface.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace qiv {

// Icon at the start, value at the end, the value scaled down to fit.
class MetricChip::ValueLine : public QWidget {
 public:
  ValueLine(AppIconKind icon, const QString& value, bool highlighted, QWidget* parent)
      : QWidget(parent), icon_(icon), value_(value), highlighted_(highlighted) {
    watchTheme(this, [this] { applyFont(); });
  }
  ValueKind kind() const { return kind_; }
  void setKind(ValueKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    applyFont();
    update();
  }
  // As tall as a figure in either face, so the chips of a row line up.
  QSize sizeHint() const override { return {60, std::max(18, figureHeight_)}; }
  // 22 is the 18 px icon and its 4 px gap; at that width the value has no room and scale() gives
  // 0.
  QSize minimumSizeHint() const override { return {22, sizeHint().height()}; }
  // The factor that fits the value beside the icon. At width 82 the room is 60, so a value needing
  // 80 gets 0.75 and one needing 50 gets 1. A width under 22 is held at 0, and an empty value
  // gives 1 without a division by zero.
  double scale() const {
    const double room = width() - 18 - 4;
    const double need = QFontMetricsF(font()).horizontalAdvance(value_);
    return need > room && need > 0 ? std::max(0.0, room / need) : 1.0;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrored within the widget for right to left: in a width of 100 the icon moves from x 0 to x
    // 82, and the value's area from x 22 to x 0.
    const QRect iconRect =
        QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, rect(), QRect(0, (height() - 18) / 2, 18, 18));
    paintAppIcon(p, icon_, iconRect, highlighted_ ? c.warnOnTint : c.inkSoft);
    const double s = scale();
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * s);
    p.setFont(f);
    p.setPen(highlighted_ ? c.warnOnTint : kind_ == ValueKind::text ? c.inkSoft : c.ink);
    const QRect valueRect =
        QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, rect(), QRect(22, 0, width() - 22, height()));
    // The side is already chosen for the direction, so AlignAbsolute is needed to stop Qt from
    // swapping left and right a second time.
    p.drawText(valueRect, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute, value_);
  }

 private:
  // The figure face is measured even when the value is words, because sizeHint() takes its height
  // from it for both kinds.
  void applyFont() {
    const QFont figure = OrvaneThemeX::font(this, &OrvaneText::kpiValue);
    figureHeight_ = QFontMetrics(figure).height();
    setFont(kind_ == ValueKind::text ? OrvaneThemeX::font(this, &OrvaneText::bodyStrong) : figure);
    updateGeometry();
  }

  AppIconKind icon_;
  QString value_;
  bool highlighted_;
  ValueKind kind_ = ValueKind::figure;
  int figureHeight_ = 18;
};

// A missing value shows a dash, while an empty string that is given stays empty. The line is built
// from value_, so shownValue() matches what is drawn.
MetricChip::MetricChip(AppIconKind icon, const QString& label, std::optional<QString> value, int width,
                       std::function<void()> onTap, bool highlighted, QWidget* parent)
    : QWidget(parent), value_(value.value_or(QStringLiteral("–"))), highlighted_(highlighted) {
  setFixedWidth(width);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  line_ = new ValueLine(icon, value_, highlighted, content);
  column->addWidget(line_);
  column->addSpacing(8);
  // A bounded height pushes the label to the bottom edge.
  column->addStretch(1);
  label_ = new DirectedText(label, content);
  label_->setMaxLines(2);
  label_->setLayoutDirectionOverride(true);
  // Ignored keeps a long label from asking for more than the chip's fixed width.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(label_);
  surface_ = new GlassSurface(content, {12, 12, 12, 12}, std::move(onTap));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(surface_);
  // Registered last, since the callback uses label_ and surface_, which must be set by then.
  watchTheme(this, [this] {
    const auto t = OrvaneThemeX::of(this);
    label_->setFontAndColor(t->font(t->text().kpiLabel), highlighted_ ? t->colors().warnOnTint : t->colors().inkMuted);
    if (!highlighted_) return surface_->setTint(std::nullopt);
    // The amber wash laid over the surface colour.
    const auto c = OrvaneThemeX::mc(this);
    const double a = c.warnTint.alphaF();
    // Blends each channel by the tint's alpha and makes the result opaque. With alpha 0.2, a tint
    // channel of 1.0 over a surface channel of 0.5 gives 0.2 + 0.4 = 0.6.
    surface_->setTint(QColor::fromRgbF(c.warnTint.redF() * a + c.surface.redF() * (1 - a),
                                       c.warnTint.greenF() * a + c.surface.greenF() * (1 - a),
                                       c.warnTint.blueF() * a + c.surface.blueF() * (1 - a), 1.0));
  });
}

// Worked out from the line's width at the time of the call, so the answer can change after a
// layout.
double MetricChip::valueScale() const { return line_->scale(); }
void MetricChip::setValueKind(ValueKind kind) { line_->setKind(kind); }
MetricChip::ValueKind MetricChip::valueKind() const { return line_->kind(); }
QFont MetricChip::valueFont() const { return line_->font(); }
QWidget* MetricChip::labelWidget() const { return label_; }

}  // namespace qiv
