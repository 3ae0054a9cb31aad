#include "presentation/features/settings/settings_colour_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

constexpr int kSwatch = 44;
constexpr int kGap = 12;
constexpr int kRowWidth = 340;

}  // namespace

const QList<SettingsPresetColour>& settingsPresetColours() {
  static const QList<SettingsPresetColour> colours{
      {0xFF38BDF8, u"Sky blue", u"آبی آسمانی"},
      {0xFF0EA5E9, u"Deep sky blue", u"آبی آسمانی پررنگ"},
      {0xFF3B82F6, u"Blue", u"آبی"},
      {0xFF6366F1, u"Indigo", u"نیلی"},
      {0xFF8B5CF6, u"Purple", u"بنفش"},
      {0xFFEC4899, u"Pink", u"صورتی"},
      {0xFFEF4444, u"Red", u"قرمز"},
      {0xFFF97316, u"Orange", u"نارنجی"},
      {0xFFF59E0B, u"Amber", u"کهربایی"},
      {0xFFEAB308, u"Yellow", u"زرد"},
      {0xFF22C55E, u"Green", u"سبز"},
      {0xFF10B981, u"Emerald", u"زمردی"},
      {0xFF14B8A6, u"Teal", u"سبزآبی"},
      {0xFF64748B, u"Slate", u"خاکستری سربی"},
      {0xFF6B7280, u"Gray", u"خاکستری"},
      {0xFF111827, u"Black", u"مشکی"},
  };
  return colours;
}

bool settingsCheckIsBlack(const QColor& colour) {
  const double shade = VisitStatusVisuals::relativeLuminance(colour) + 0.05;
  return shade * shade > 0.15;
}

SettingsColourSwatch::SettingsColourSwatch(const SettingsPresetColour& preset, bool fa, bool selected, QWidget* parent)
    : QAbstractButton(parent), preset_(preset), selected_(selected) {
  setFixedSize(kSwatch, kSwatch);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setCheckable(true);
  setChecked(selected);
  retranslate(fa);
  setObjectName(QStringLiteral("settings:colour:") + colorToHex(preset.colour()));
}

void SettingsColourSwatch::retranslate(bool fa) {
  setToolTip(preset_.name(fa));
  setAccessibleName(preset_.name(fa));
}

void SettingsColourSwatch::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
  p.setBrush(preset_.colour());
  p.setPen(selected_ ? QPen(c.ink, 2) : QPen(c.line, 1));
  p.drawEllipse(circle);
  if (hasFocus() && !selected_) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.brand, 2));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  if (selected_)
    paintAppIcon(p, AppIconKind::check, circle.adjusted(11, 11, -11, -11),
                 settingsCheckIsBlack(preset_.colour()) ? QColor(Qt::black) : QColor(Qt::white));
}

SettingsColourDialog::SettingsColourDialog(std::optional<QColor> current, bool fa, QWidget* parent)
    : QDialog(parent), fa_(fa) {
  setObjectName(QStringLiteral("settings:colourDialog"));
  setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  TeamDialogFrame frame = makeTeamDialogFrame(this, QString(), kRowWidth + 48);
  title_ = frame.title;
  title_->setObjectName(QStringLiteral("settings:colourTitle"));
  const QString currentHex = current ? colorToHex(*current) : QString();
  auto* swatchHost = new QWidget(this);
  swatchHost->setFixedWidth(kRowWidth);
  auto* wrap = new WrapLayout(swatchHost, kGap, kGap);
  for (const SettingsPresetColour& preset : settingsPresetColours()) {
    auto* swatch = new SettingsColourSwatch(preset, fa, colorToHex(preset.colour()) == currentHex, swatchHost);
    connect(swatch, &QAbstractButton::clicked, this, [this, colour = preset.colour()] {
      chosen_ = colour;
      accept();
    });
    swatches_ << swatch;
    wrap->addWidget(swatch);
  }
  frame.body->addWidget(swatchHost, 0, Qt::AlignHCenter);
  auto* cancel = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
  cancel->setObjectName(QStringLiteral("settings:colourCancel"));
  cancel_ = cancel;
  frame.actions->addWidget(cancel);
  retranslate();
}

void SettingsColourDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Opened in the language it was given; a switch while it is open follows
  // the language it is then shown in.
  if (cancel_ && event->type() == QEvent::LocaleChange) {
    fa_ = AppDate::isFa(this);
    retranslate();
  }
}

void SettingsColourDialog::retranslate() {
  setWindowTitle(fa_ ? QStringLiteral("انتخاب رنگ") : QStringLiteral("Choose a color"));
  title_->setText(windowTitle());
  for (SettingsColourSwatch* swatch : swatches_) swatch->retranslate(fa_);
  cancel_->setText(teamCancelLabel(fa_));
  // Relabelled while open: the window takes the new texts' size.
  if (isVisible()) adjustSize();
}

QCoro::Task<std::optional<QColor>> pickSettingsColor(QWidget* context, std::optional<QColor> current) {
  QPointer<QWidget> screen(context);
  if (!screen) co_return std::nullopt;
  QPointer<SettingsColourDialog> dialog = new SettingsColourDialog(current, AppDate::isFa(context), context->window());
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->open();
  co_await dialogEnd(dialog);
  if (!dialog) co_return std::nullopt;
  const std::optional<QColor> chosen = dialog->chosen();
  dialog->deleteLater();
  if (!screen) co_return std::nullopt;
  co_return chosen;
}

}  // namespace qiv
