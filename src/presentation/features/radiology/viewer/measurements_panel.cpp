/*
 * Shows how the film is calibrated and one row for each annotation, and offers deletions that can
 * be undone. A cubit state arrives in onState, which compares it with a snapshot of what is on
 * screen and calls rebuild when something differs. rebuild takes the new snapshot, rewrites the
 * fixed widgets' texts and visibility and replaces all rows. Taps and buttons change nothing here
 * directly: they call the cubit or the caller's actions. The free functions for deletion change
 * the cubit first and then show a notice whose undo hands back what was removed.
 */
#include "presentation/features/radiology/viewer/measurements_panel.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "presentation/features/radiology/viewer/viewer_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/wrap_layout.h"

#include <QPainter>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

// Both texts are UTF-16 literals, read up to their terminating null, so callers must pass whole
// literals and no slices.
QString pickFa(bool fa, const char16_t* en, const char16_t* persian) {
  return fa ? QString::fromUtf16(persian) : QString::fromUtf16(en);
}

QLabel* panelLabel(QWidget* parent, const QString& style = QStringLiteral("color: rgba(255,255,255,0.85);")) {
  auto* label = new QLabel(parent);
  label->setStyleSheet(style);
  label->setWordWrap(true);
  return label;
}

// Made without a parent: the Qt layout that a button is added to gives it one and with it an
// owner.
OrvaneButton* chipButton(const QString& text, std::function<void()> action) {
  auto* b = new OrvaneButton(OrvaneButton::Variant::outlined, text, std::move(action));
  b->setLabelColor(Qt::white);
  return b;
}

// The icon of a kind of measurement, or of the calibration (calibrated: a
// ruler; not: a set square), in the colour its state gives it.
class KindMark : public QWidget {
 public:
  KindMark(AppIconKind icon, QColor colour, QWidget* parent) : QWidget(parent), icon_(icon), colour_(colour) {
    setFixedSize(18, 18);
  }
  // update() only schedules a repaint, so several calls in one rebuild still end in one paint.
  void set(AppIconKind icon, QColor colour) {
    icon_ = icon;
    colour_ = colour;
    update();
  }

 protected:
  // Painting into contentsRect() lets a margin shift the icon inside the widget;
  // placeCalibrationMark depends on this.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintAppIcon(p, icon_, QRectF(contentsRect()), colour_);
  }

 private:
  AppIconKind icon_;
  QColor colour_;
};

AppIconKind iconOf(AnnotationKind kind) {
  switch (kind) {
    case AnnotationKind::length: return AppIconKind::ruler;
    case AnnotationKind::angle: return AppIconKind::compass;
    case AnnotationKind::arrow: return AppIconKind::arrowNorthEast;
    case AnnotationKind::text: return AppIconKind::textFields;
  }
  // Reached for a value outside the enum. The switch has no default, so a compiler can warn about
  // a kind that is added later without an icon.
  return AppIconKind::ruler;
}

// A row that selects its annotation when tapped.
class MeasurementRow : public QWidget {
 public:
  MeasurementRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

 protected:
  // A release outside the row does not count, so a press can be dropped by sliding off it. Buttons
  // inside the row take their own clicks and do not select.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// `removed` holds the annotation and its index in the list, or nothing when there was nothing to
// delete; then no notice appears.
void offerUndo(QWidget* context, RadiographViewerCubit& cubit,
               const std::optional<std::pair<ImageAnnotation, int>>& removed) {
  if (!removed) return;
  const bool fa = AppDate::isFa(context);
  // The notice can outlive the viewer, so it holds the cubit weakly and its undo does nothing once
  // the cubit is gone.
  QPointer<RadiographViewerCubit> holder(&cubit);
  const auto [annotation, index] = *removed;
  showAppNotice(context, pickFa(fa, u"Measurement deleted", u"اندازه‌گیری حذف شد"),
                NoticeAction{pickFa(fa, u"Undo", u"واگرد"), [holder, annotation, index] {
                               if (holder)
                                 startDetached(holder->restoreAnnotation(annotation, index),
                                               RadiographViewerCubit::kTag, QStringLiteral("undo delete"));
                             }});
}

}  // namespace

// The deletion runs while the arguments are evaluated, so it has happened before offerUndo looks
// at its result.
void deleteAnnotationWithUndo(QWidget* context, RadiographViewerCubit& cubit, const QString& id) {
  offerUndo(context, cubit, cubit.deleteAnnotation(id));
}

void deleteSelectedWithUndo(QWidget* context, RadiographViewerCubit& cubit) {
  offerUndo(context, cubit, cubit.deleteSelected());
}

// Undo restores the whole list in one call, so unlike a single deletion it needs no index.
void clearAnnotationsWithUndo(QWidget* context, RadiographViewerCubit& cubit) {
  const QList<ImageAnnotation> removed = cubit.clearAnnotations();
  if (removed.isEmpty()) return;
  const bool fa = AppDate::isFa(context);
  QPointer<RadiographViewerCubit> holder(&cubit);
  showAppNotice(context, pickFa(fa, u"Measurements cleared", u"اندازه‌گیری‌ها پاک شد"),
                NoticeAction{pickFa(fa, u"Undo", u"واگرد"), [holder, removed] {
                               if (holder)
                                 startDetached(holder->restoreAnnotations(removed), RadiographViewerCubit::kTag,
                                               QStringLiteral("undo clear"));
                             }});
}

// The cubit is kept by reference and must outlive the panel. Widgets are made without texts here;
// the rebuild at the end fills them, so texts and language are set in one place.
MeasurementsPanel::MeasurementsPanel(RadiographViewerCubit& cubit, Actions actions, QWidget* parent)
    : QWidget(parent), cubit_(cubit), actions_(std::move(actions)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(8);
  auto* line = new QHBoxLayout;
  calibrationIcon_ = new KindMark(AppIconKind::setSquare, QColor::fromRgba(0xFFFFD54F), this);
  calibration_ = panelLabel(this);
  // Only the vertical part is replaced: the text must start at the top for placeCalibrationMark to
  // line the icon up with its first line.
  calibration_->setAlignment((calibration_->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
  line->addWidget(calibrationIcon_, 0, Qt::AlignTop);
  line->addWidget(calibration_, 1);
  column->addLayout(line);

  chips_ = new QWidget(this);
  auto* chipRow = new WrapLayout(chips_);
  calibrate_ = chipButton(QString(), [this] {
    if (actions_.onCalibrate) actions_.onCalibrate();
  });
  chipRow->addWidget(calibrate_);
  // Without this action there is no chip at all and sensor_ stays null, which is why rebuild tests
  // it and the click handler need not test the action.
  if (actions_.onSensorPitch) {
    sensor_ = chipButton(QString(), [this] { actions_.onSensorPitch(); });
    chipRow->addWidget(sensor_);
  }
  clearCalibration_ = chipButton(QString(), [this] { cubit_.clearCalibration(); });
  chipRow->addWidget(clearCalibration_);
  column->addWidget(chips_);

  empty_ = panelLabel(this, QStringLiteral("color: rgba(255,255,255,0.6);"));
  column->addWidget(empty_);
  list_ = new QVBoxLayout;
  list_->setSpacing(2);
  column->addLayout(list_);
  clearAll_ = chipButton(QString(), [this] { clearAnnotationsWithUndo(this, cubit_); });
  column->addWidget(clearAll_, 0, Qt::AlignLeading);

  connect(&cubit_, &RadiographViewerCubit::stateChanged, this, &MeasurementsPanel::onState);
  rebuild();
}

// A new locale or direction changes texts and alignment, so the rows are made anew. A new font
// only changes the line height, so moving the mark is enough.
void MeasurementsPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) rebuild();
  if (event->type() == QEvent::FontChange) placeCalibrationMark();
  QWidget::changeEvent(event);
}

void MeasurementsPanel::placeCalibrationMark() {
  // The mark stands in the middle of the text's first line (the text is
  // laid from its top): the shorter of the two moves down by half the
  // difference.
  const int mark = 18;
  const int gap = calibration_->fontMetrics().height() - mark;
  const int markDown = std::max(0, gap / 2), textDown = std::max(0, -gap / 2);
  calibrationIcon_->setContentsMargins(0, markDown, 0, 0);
  // The widget grows by its own margin, so the icon keeps its full 18 pixels of height.
  calibrationIcon_->setFixedHeight(mark + markDown);
  calibration_->setContentsMargins(0, textDown, 0, 0);
}

// Finds each label by the object name that rebuild gives it; the two names must stay the same.
QStringList MeasurementsPanel::rowTexts() const {
  QStringList out;
  for (QWidget* row : rows_)
    if (auto* label = row->findChild<QLabel*>(QStringLiteral("value"))) out << label->text();
  return out;
}

void MeasurementsPanel::onState(const RadiographViewerState& s) {
  // The test must cover whatever rebuild reads: something newly shown needs a field in the
  // snapshot too, or the panel keeps stale content. The source is compared by address, since only
  // its width and height are used. built_ lets the first build through.
  if (built_ && s.annotations == shownAnnotations_ && s.calibration == shownCalibration_ &&
      s.selectedId == shownSelected_ && s.canWrite == shownCanWrite_ && s.source.get() == shownSource_ &&
      AppDate::isFa(this) == shownFa_)
    return;
  rebuild();
}

void MeasurementsPanel::rebuild() {
  const RadiographViewerState& s = cubit_.state();
  const bool fa = AppDate::isFa(this);
  built_ = true;
  shownAnnotations_ = s.annotations;
  shownCalibration_ = s.calibration;
  shownSelected_ = s.selectedId;
  shownCanWrite_ = s.canWrite;
  shownSource_ = s.source.get();
  shownFa_ = fa;

  const bool calibrated = s.calibration.pixelSpacingMm.has_value();
  // The cast holds because the constructor puts a KindMark there; the member is a plain QWidget
  // because that class is local to this file.
  static_cast<KindMark*>(calibrationIcon_)
      ->set(calibrated ? AppIconKind::ruler : AppIconKind::setSquare,
            QColor::fromRgba(calibrated ? 0xFF7CF5C4 : 0xFFFFD54F));
  calibration_->setText(calibrationText(fa, s.calibration));
  placeCalibrationMark();
  // Hiding the holder hides its chips, so none of them needs a write check of its own.
  chips_->setVisible(s.canWrite);
  calibrate_->setText(pickFa(fa, u"Calibrate", u"کالیبره"));
  if (sensor_) sensor_->setText(pickFa(fa, u"Sensor pixel size (µm)", u"اندازهٔ پیکسل سنسور (میکرومتر)"));
  clearCalibration_->setText(pickFa(fa, u"Clear calibration", u"حذف کالیبراسیون"));
  clearCalibration_->setVisible(calibrated);
  empty_->setText(pickFa(
      fa, u"No measurements yet. Pick a tool and draw on the image.",
      u"هنوز اندازه‌گیری‌ای نیست. ابزاری را انتخاب کنید و روی تصویر بکشید."));
  empty_->setVisible(s.annotations.isEmpty());
  clearAll_->setText(pickFa(fa, u"Clear all measurements", u"حذف همهٔ اندازه‌گیری‌ها"));
  // For a single annotation the delete button in its row is enough.
  clearAll_->setVisible(s.canWrite && s.annotations.size() >= 2);

  // A tap on a row or its buttons can lead here while that row's handler still runs, so rows are
  // deleted later and not at once. Until then they are hidden, or they would lie under the new
  // ones.
  for (QWidget* row : rows_) {
    list_->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  rows_.clear();
  // Without a source both are 0, and annotationLabel below takes the height before the width.
  const int w = s.source ? s.source->width() : 0, h = s.source ? s.source->height() : 0;
  for (const ImageAnnotation& a : s.annotations) {
    const bool selected = s.selectedId == a.id;
    // The handlers keep copies, because a reference into the state's list would dangle once the
    // annotations change.
    const QString id = a.id;
    auto* row = new MeasurementRow([this, id] { cubit_.selectAnnotation(id); }, this);
    // Qt paints no style sheet background on a plain QWidget subclass without this attribute.
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(selected ? QStringLiteral("background: rgba(255,255,255,0.12); border-radius: 8px;")
                                : QStringLiteral("background: transparent;"));
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(8, 4, 8, 4);
    auto* mark =
        new KindMark(iconOf(a.kind), selected ? QColor::fromRgba(0xFFFFD54F) : QColor(255, 255, 255, 178), row);
    // The dash only stands in on screen: `label` stays empty, so the direction test below works on
    // the real text.
    const QString label = annotationLabel(a, s.calibration, fa, h, w).value_or(QString());
    auto* value = new QLabel(label.isEmpty() ? QStringLiteral("—") : label, row);
    value->setObjectName(QStringLiteral("value"));
    value->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // A note or a caption reads in its own direction; every other value in the screen's.
    Qt::LayoutDirection direction = layoutDirection();
    if (a.kind == AnnotationKind::text || a.kind == AnnotationKind::arrow)
      if (const auto own = rxTextDirection(label)) direction = *own;
    value->setLayoutDirection(direction);
    // AlignAbsolute stops Qt from mirroring left and right by the label's own direction. A Persian
    // note in an English panel so reads right to left but stays at the left edge like the other
    // rows.
    value->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    r->addWidget(mark);
    r->addWidget(value, 1);
    if (s.canWrite && (a.kind == AnnotationKind::text || a.kind == AnnotationKind::arrow)) {
      // The action gets the annotation as it was when the row was built; a changed annotation
      // brings a rebuild and with it a new copy.
      const ImageAnnotation copy = a;
      auto* edit =
          new OrvaneButton(OrvaneButton::Variant::text, pickFa(fa, u"Edit label", u"ویرایش برچسب"), [this, copy] {
            if (actions_.onEditLabel) actions_.onEditLabel(copy);
          });
      edit->setLabelColor(Qt::white);
      r->addWidget(edit);
    }
    if (s.canWrite) {
      auto* remove = new OrvaneButton(
          OrvaneButton::Variant::text, QString(), [this, id] { deleteAnnotationWithUndo(this, cubit_, id); },
          AppIconKind::deleteOutline);
      remove->setLabelColor(Qt::white);
      // The button shows an icon and no text, so the tooltip and the accessible name are what tell
      // its purpose.
      const QString tip = pickFa(fa, u"Delete measurement", u"حذف اندازه‌گیری");
      remove->setToolTip(tip);
      remove->setAccessibleName(tip);
      r->addWidget(remove);
    }
    list_->addWidget(row);
    row->show();
    rows_ << row;
  }
}

}  // namespace qiv
