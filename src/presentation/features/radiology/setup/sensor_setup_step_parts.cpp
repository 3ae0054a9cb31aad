/*
 * Makes the building blocks that the wizard's step views share, so that text roles, spacing and
 * object names stay the same from step to step. The builders create labels without texts and hand
 * back raw pointers, in small structs where a view needs several of them. A widget gets its parent
 * when it is added to a layout, and the structs own nothing. The setters are made for repeated
 * calls from render().
 */
#include "presentation/features/radiology/setup/sensor_setup_step_parts.h"

#include "core/utils/text_helpers.h"
#include "presentation/features/radiology/setup/sensor_setup_cubit.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qiv::setup_steps {

void SetupHeading::set(const QString& t, const QString& s) const {
  title->setText(t);
  subtitle->setText(s);
}

void SetupStatusLine::show(bool busy, AppIconKind kind, QColor OrvaneColors::*color) const {
  spinner->setVisible(busy);
  icon->setVisible(!busy);
  if (!busy) setIconLook(icon, kind, 20, color);
}

// ---- shared elements

ThemedLabel* setupText(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, bool wrap) {
  auto* label = new ThemedLabel(QString(), role, color);
  label->setWordWrap(wrap);
  label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  return label;
}

ThemedLabel* selectableText(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  ThemedLabel* label = setupText(role, color);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QLabel* setupIcon(AppIconKind kind, int size, QColor OrvaneColors::*color) {
  auto* label = new QLabel;
  label->setFixedSize(size, size);
  // The colour is passed as a pointer to a member, so each call of the lambda reads it from the
  // theme then in force. A QColor taken here would stay the old one after a theme change.
  watchTheme(label, [label, kind, size, color] {
    label->setPixmap(appIconPixmap(kind, size, OrvaneThemeX::mc(label).*color, label->layoutDirection()));
  });
  return label;
}

void setIconLook(QLabel* label, AppIconKind kind, int size, QColor OrvaneColors::*color) {
  label->setPixmap(appIconPixmap(kind, size, OrvaneThemeX::mc(label).*color, label->layoutDirection()));
}

void setDimmed(QWidget* widget, bool dimmed) {
  // The enabled flag doubles as the record of the dimmed state that isDimmed() reads, so code that
  // enables or disables the widget elsewhere changes that answer too.
  widget->setEnabled(!dimmed);
  if (dimmed) {
    // The widget takes ownership of the effect and deletes the one it had, which is also how the
    // nullptr below removes it. A dimming call makes a new effect even when nothing changes, so
    // the step views compare with isDimmed() first.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.55);
    widget->setGraphicsEffect(effect);
  } else {
    widget->setGraphicsEffect(nullptr);
  }
}

bool isDimmed(const QWidget* widget) { return !widget->isEnabled(); }

void clearBox(QBoxLayout* box) {
  while (QLayoutItem* item = box->takeAt(0)) {
    // The layout item does not own its widget, so both are deleted. deleteLater() lets an event
    // handler still running in the widget finish first. Each row has to be a single widget: the
    // widgets of a nested layout would not be removed.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

SetupHeading addHeading(QVBoxLayout* column) {
  SetupHeading h{setupText(&OrvaneText::pageTitle, &OrvaneColors::ink),
                 setupText(&OrvaneText::body, &OrvaneColors::inkMuted)};
  h.title->setObjectName(QStringLiteral("setup-heading"));
  column->addWidget(h.title);
  column->addWidget(h.subtitle);
  column->addSpacing(12);
  return h;
}

AppCard* wizardCard(QWidget* content, std::function<void()> onTap) {
  return new AppCard(content, {16, 14, 16, 14}, std::move(onTap));
}

SetupBackRow addBackRow(QVBoxLayout* column, SensorSetupCubit* cubit, OrvaneButton* trailing) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 8, 0, 0);
  auto* back = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [cubit] { cubit->goBack(); }, AppIconKind::chevronLeft);
  back->setObjectName(QStringLiteral("setup-back"));
  line->addWidget(back);
  line->addStretch(1);
  if (trailing) line->addWidget(trailing);
  column->addWidget(row);
  return {row, back};
}

QString backLabel(bool fa) { return pick(fa, u"Back", u"بازگشت"); }

QString engineMissingText(bool fa, bool mayManageDevices) {
#ifdef Q_OS_WIN
  if (mayManageDevices)
    return pick(
        fa, u"Capture engine missing — reinstall Qiv on this PC",
        u"موتور عکس‌برداری پیدا نشد — قیو را روی این رایانه دوباره نصب کنید");
  return pick(
      fa, u"Capture engine missing — ask whoever looks after this PC to reinstall Qiv",
      u"موتور عکس‌برداری پیدا نشد — از کسی که این رایانه را نگه‌داری می‌کند بخواهید قیو را دوباره نصب کند");
#else
  Q_UNUSED(mayManageDevices);
  return pick(
      fa,
      u"USB sensors are captured on Windows only — on this computer use a panoramic/CBCT unit or a plate "
      u"scanner's folder",
      u"سنسورهای USB فقط در ویندوز عکس می‌گیرند — در این رایانه از دستگاه پانورامیک/سی‌بی‌سی‌تی یا پوشهٔ "
      u"اسکنر فسفرپلیت استفاده کنید");
#endif
}

bool showsEngineDiagnostics(const SensorSetupCubit& cubit) {
#ifdef Q_OS_WIN
  return cubit.mayManageDevices();
#else
  Q_UNUSED(cubit);
  return false;
#endif
}

// Until show() is called the spinner and the empty icon both take up room in the row, so a view
// calls show() from render().
SetupStatusLine statusLine(QColor OrvaneColors::*textColor) {
  SetupStatusLine s;
  s.row = new QWidget;
  auto* line = new QHBoxLayout(s.row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  s.spinner = new Spinner(18);
  s.icon = new QLabel;
  s.icon->setFixedSize(20, 20);
  s.text = setupText(&OrvaneText::body, textColor);
  line->addWidget(s.spinner, 0, Qt::AlignTop);
  line->addWidget(s.icon, 0, Qt::AlignTop);
  line->addWidget(s.text, 1);
  return s;
}

}  // namespace qiv::setup_steps
