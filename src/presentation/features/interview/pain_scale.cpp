/*
 * Draws a pain scale of round points for 0 to 10, with the picked number in large type above and a
 * caption at either end below. A click passes through setValue and then onPick_; setValue called
 * from elsewhere only shows a value and reports nothing. The children have no layout: relabel
 * refreshes texts, fonts and colours, and place sets the geometry by hand. heightForWidth adds up
 * the same blocks that place lays out, so the two have to change together.
 */
#include "presentation/features/interview/question_cards.h"

#include "presentation/features/interview/question_card_parts.h"

#include "presentation/features/interview/patient_blocks.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "domain/interview/answer_input_rules.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "uikit/components/motion.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiv {

namespace {

// One round point of the pain scale.
class ScalePoint : public QAbstractButton {
 public:
  explicit ScalePoint(int value) : value_(value) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(PainScale::kPoint, PainScale::kPoint);
  }
  int value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    p.setPen(on ? Qt::NoPen : QPen(c.lineSoft, 1.2));
    p.setBrush(on ? c.brand : c.surface);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    p.setPen(on ? c.onBrand : c.ink);
    p.setFont(patientFont(this, &OrvaneText::bodyStrong));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  int value_;
};

constexpr int kPointGap = 8;
constexpr int kScaleGap = 10;

}  // namespace

PainScale::PainScale(std::function<void(int)> onPick, QWidget* parent)
    : QWidget(parent),
      onPick_(std::move(onPick)),
      figure_(new QLabel(this)),
      start_(new QLabel(this)),
      end_(new QLabel(this)) {
  setObjectName(QStringLiteral("pain-scale"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts ask for heightForWidth only when the size policy says so; without it the height of
  // wrapped rows would not be reserved.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  figure_->setAlignment(Qt::AlignCenter);
  figure_->hide();
  for (int i = 0; i <= 10; ++i) {
    auto* point = new ScalePoint(i);
    point->setParent(this);
    // Clicking a point that is already checked unchecks it first; setValue checks it again, so a
    // second click does not clear the pick, and onPick_ is called once more with the same number.
    connect(point, &QAbstractButton::clicked, this, [this, i] {
      setValue(i);
      if (onPick_) onPick_(i);
    });
    points_ << point;
  }
  relabel();
  watchTheme(this, [this] { relabel(); });
}

int PainScale::pointRows(int width) const {
  // The last point in a row has no gap after it, hence the one gap added to the width. If kPoint
  // were 48, a width of 320 would give 328 / 56 = 5 points a row, and 11 points would round up to
  // 3 rows.
  const int perRow = std::max(1, (width + kPointGap) / (kPoint + kPointGap));
  return (int(points_.size()) + perRow - 1) / perRow;
}

int PainScale::heightForWidth(int width) const {
  const int rows = pointRows(width);
  int h = rows * kPoint + (rows - 1) * kPointGap + kScaleGap + start_->sizeHint().height();
  if (value_) h += figure_->sizeHint().height() + kScaleGap;
  return h;
}

QSize PainScale::sizeHint() const {
  const int w = int(points_.size()) * (kPoint + kPointGap) - kPointGap;
  return {w, heightForWidth(w)};
}

QSize PainScale::minimumSizeHint() const { return {kPoint * 3, heightForWidth(kPoint * 3)}; }

void PainScale::setValue(std::optional<int> value) {
  const bool shownBefore = bool(value_);
  value_ = value;
  for (QAbstractButton* point : points_) {
    // Keeps setChecked from emitting toggled while the scale, not the patient, changes the points.
    const QSignalBlocker quiet(point);
    point->setChecked(value && static_cast<ScalePoint*>(point)->value() == *value);
  }
  relabel();
  if (shownBefore != bool(value_)) updateGeometry();
  place();
}

void PainScale::relabel() {
  const bool fa = AppDate::isFa(this);
  const auto c = OrvaneThemeX::mc(this);
  QFont big = patientFont(this, &OrvaneText::pageTitle);
  big.setBold(true);
  figure_->setFont(big);
  cardInk(figure_, c.ink);
  figure_->setText(value_ ? (fa ? faDigits(QString::number(*value_)) : QString::number(*value_)) : QString());
  figure_->setVisible(bool(value_));
  for (QAbstractButton* point : points_) {
    const QString n = QString::number(static_cast<ScalePoint*>(point)->value());
    point->setText(fa ? faDigits(n) : n);
    point->setAccessibleName(point->text());
  }
  for (QLabel* end : {start_, end_}) {
    end->setFont(patientFont(this, &OrvaneText::small));
    cardInk(end, c.inkMuted);
  }
  start_->setText(cardSay(fa, u"No pain", u"بدون درد"));
  end_->setText(cardSay(fa, u"Worst pain", u"بدترین درد"));
  place();
}

void PainScale::place() {
  const int w = width();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int y = 0;
  if (value_) {
    const int h = figure_->sizeHint().height();
    figure_->setGeometry(0, 0, w, h);
    y = h + kScaleGap;
  }
  const int perRow = std::max(1, (w + kPointGap) / (kPoint + kPointGap));
  for (int first = 0; first < points_.size(); first += perRow) {
    const int n = std::min(perRow, int(points_.size()) - first);
    const int rowWidth = n * kPoint + (n - 1) * kPointGap;
    // Each row is centred by itself, so a short last row sits in the middle. If kPoint were 48,
    // five points in a width of 320 would span 272 and start at 24; right to left the first one
    // would land at 320 - 24 - 48 = 248.
    const int x0 = (w - rowWidth) / 2;
    for (int i = 0; i < n; ++i) {
      const int offset = i * (kPoint + kPointGap);
      // The scale reads in the interface's direction: 0 at the start.
      const int x = rtl ? w - x0 - offset - kPoint : x0 + offset;
      points_[first + i]->setGeometry(x, y, kPoint, kPoint);
    }
    y += kPoint + kPointGap;
  }
  // The loop left a point gap after the last row; this turns it into the scale gap.
  y += kScaleGap - kPointGap;
  const int h = start_->sizeHint().height();
  // An odd pixel goes to the right-hand half: 321 splits into 160 and 161.
  const QRect startSide = rtl ? QRect(w / 2, y, w - w / 2, h) : QRect(0, y, w / 2, h);
  const QRect endSide = rtl ? QRect(0, y, w / 2, h) : QRect(w / 2, y, w - w / 2, h);
  start_->setGeometry(startSide);
  end_->setGeometry(endSide);
  // The sides are already picked for the direction; AlignAbsolute stops Qt from mirroring them a
  // second time.
  start_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
  end_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight));
}

void PainScale::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PainScale::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

}  // namespace qiv
