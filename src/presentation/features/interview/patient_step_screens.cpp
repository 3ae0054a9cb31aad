/*
 * Supplies the step tests, styled widgets, question sheet and self-rebuilding screen that patient
 * mode's steps are put together from. The widget helpers return objects without a parent, so the
 * layout or sheet that takes them becomes their owner; until then their font is read from another
 * widget passed in as fontOf. A rebuilt screen compares each session state with the last one it
 * drew and replaces its whole content only when they differ. The sheet helper is a coroutine that
 * ends with the value tied to the pressed button.
 */
#include "presentation/features/interview/patient_step_screens.h"

#include "core/utils/text_helpers.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_kiosk_scope.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiv::patient_screens {

namespace {

class Rebuilt : public StepScreen {
 public:
  explicit Rebuilt(std::function<QWidget*(const PatientSessionView&)> build) : build_(std::move(build)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
  }
  // An equal state returns early, so the widget on screen keeps its focus and scroll position. A
  // different one is remembered first, then the single child is replaced.
  void show(const PatientSessionView& view) override {
    if (shown_ && view == *shown_) return;
    shown_ = view;
    // Null on the first showing, when the layout is still empty. A layout item does not own its
    // widget, so both are deleted.
    QLayoutItem* old = layout()->takeAt(0);
    if (old) {
      delete old->widget();
      delete old;
    }
    layout()->addWidget(build_(view));
  }

 private:
  std::function<QWidget*(const PatientSessionView&)> build_;
  std::optional<PatientSessionView> shown_;
};

}  // namespace

const QString kPageTag = QStringLiteral("Interview");

bool oneOf(PatientStep step, std::initializer_list<PatientStep> steps) {
  return std::find(steps.begin(), steps.end(), step) != steps.end();
}

// The steps of openStep and the report.
bool askingStep(PatientStep s) {
  return oneOf(s, {PatientStep::welcome, PatientStep::offer, PatientStep::page, PatientStep::waiting,
                   PatientStep::paused, PatientStep::readback, PatientStep::report});
}
bool openStep(PatientStep s) {
  return oneOf(s, {PatientStep::welcome, PatientStep::offer, PatientStep::page, PatientStep::waiting,
                   PatientStep::paused, PatientStep::readback});
}
// A narrower set than openStep: welcome, offer and paused are left out.
bool chipStep(PatientStep s) { return oneOf(s, {PatientStep::page, PatientStep::waiting, PatientStep::readback}); }

QLabel* label(const QString& text, OrvaneTextStyle OrvaneText::*role, QWidget* fontOf, bool wrap) {
  auto* l = new QLabel(text);
  l->setWordWrap(wrap);
  l->setFont(patientFont(fontOf, role));
  return l;
}

// Both roles are set so that one call serves labels, which draw with WindowText, and buttons,
// which draw with ButtonText. The palette's other colours stay.
void tint(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::ButtonText, colour);
  w->setPalette(p);
}

QPushButton* textButton(const QString& text, QWidget* fontOf, std::function<void()> onClick,
                        std::optional<AppIconKind> icon) {
  auto* b = new QPushButton(text);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(patientFont(fontOf, &OrvaneText::button));
  b->setMinimumHeight(44);
  // The icon is a pixmap with the colour already drawn in, so a theme change has to draw it again
  // as well as change the text colour.
  watchTheme(b, [b, icon] {
    const QColor brand = OrvaneThemeX::mc(b).brand;
    if (icon) b->setIcon(QIcon(appIconPixmap(*icon, 20, brand)));
    tint(b, brand);
  });
  // An empty function is not connected, because calling one throws.
  if (onClick) QObject::connect(b, &QPushButton::clicked, b, std::move(onClick));
  return b;
}

QPushButton* outlinedButton(const QString& text, QWidget* fontOf, std::function<void()> onClick) {
  auto* b = new QPushButton(text);
  b->setMinimumHeight(52);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(patientFont(fontOf, &OrvaneText::button));
  if (onClick) QObject::connect(b, &QPushButton::clicked, b, std::move(onClick));
  return b;
}

// Big buttons get stretch 1 and share the spare width; other widgets get 0.
QWidget* row(std::initializer_list<QWidget*> parts, int spacing) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(spacing);
  for (QWidget* p : parts)
    if (p) h->addWidget(p, qobject_cast<PatientBigButton*>(p) ? 1 : 0);
    else h->addStretch();
  return w;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

QString tooLong(bool fa) {
  return pick(
      fa, u"One box is longer than it can hold. Shorten it first.",
      u"یکی از نوشته‌ها بلندتر از جای کادرش است. اول کوتاهش کنید.");
}

// Without a scope above it, the widget itself is the host.
QWidget* sheetHost(QWidget* at) {
  PatientKioskScope* scope = PatientKioskScope::of(at);
  return scope ? static_cast<QWidget*>(scope) : at;
}

// The title and text are references, so they are read only before the co_await; after a suspension
// the caller's strings may be gone. The actions come by value.
QCoro::Task<QVariant> askInKiosk(QWidget* over, const QString& title, const QString& text,
                                 std::vector<std::pair<QString, QVariant>> actions) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->addWidget(label(title, &OrvaneText::title, over));
  column->addWidget(label(text, &OrvaneText::body, over));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  column->addLayout(buttons);
  auto* sheet = new KioskSheet(over, content, 480);
  sheet->setObjectName(QStringLiteral("kiosk-question"));
  // The buttons come after the sheet because each one's handler closes it. Each handler holds its
  // own copy of the value, and the names count from zero: two actions give kiosk-question-0 and
  // kiosk-question-1.
  for (size_t i = 0; i < actions.size(); ++i) {
    auto* b = new QPushButton(actions[i].first);
    b->setObjectName(QStringLiteral("kiosk-question-%1").arg(i));
    b->setMinimumHeight(44);
    b->setFont(patientFont(over, &OrvaneText::button));
    QObject::connect(b, &QPushButton::clicked, sheet, [sheet, value = actions[i].second] { sheet->closeWith(value); });
    buttons->addWidget(b);
  }
  co_return co_await KioskSheet::run(sheet);
}

StepScreen* rebuilt(std::function<QWidget*(const PatientSessionView&)> build) { return new Rebuilt(std::move(build)); }

}  // namespace qiv::patient_screens
