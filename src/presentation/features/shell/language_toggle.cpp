/*
 * Draws a two-option language switch and binds it to the app's language state. A click on an
 * option first restores the shown choice and then reports the wanted language through onChanged_;
 * the look moves when setPersian is called with the new value. LanguageSwitch closes that loop:
 * its callback starts setLocale on the holder, and the holder's stateChanged leads back to
 * setPersian. persian_ is the record of the choice, and the buttons' checked states are set from
 * it.
 */
#include "presentation/features/shell/language_toggle.h"

#include "core/locale/locale_cubit.h"
#include "core/utils/detached_task.h"
#include "l10n/app_localizations.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace qiv {

namespace {

constexpr double kToggleRadius = 12;

// One option of the toggle: its language's own name on the brand colour when
// selected, in soft ink otherwise.
class LanguageOption : public QAbstractButton {
 public:
  LanguageOption(const QString& code, bool large, QWidget* parent) : QAbstractButton(parent), large_(large) {
    setObjectName(QStringLiteral("languageSwitch:") + code);
    setText(ownLanguageName(QLocale(code)));
    setLayoutDirection(code == QLatin1String("fa") ? Qt::RightToLeft : Qt::LeftToRight);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text());
    // A new theme can bring other font metrics, so the layout must ask for the size again, not
    // just repaint.
    watchTheme(this, [this] {
      updateGeometry();
      update();
    });
  }

  // Label size plus padding: in the small form a label 40 wide and 14 high gives 40 + 24 by 14 +
  // 12, so 64 by 26.
  QSize sizeHint() const override {
    const QFontMetrics fm(shownFont());
    const QMargins pad = large_ ? QMargins(20, 12, 20, 12) : QMargins(12, 6, 12, 6);
    return {fm.horizontalAdvance(text()) + pad.left() + pad.right(), fm.height() + pad.top() + pad.bottom()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    const auto c = OrvaneThemeX::mc(this);
    if (isChecked()) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()), kToggleRadius, kToggleRadius);
      p.fillPath(path, c.brand);
    }
    p.setFont(shownFont());
    p.setPen(isChecked() ? c.onBrand : c.inkSoft);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QFont shownFont() const {
    const auto theme = OrvaneThemeX::of(this);
    // The label of each option is set in its own language's face, whatever
    // the interface language.
    const bool persian = layoutDirection() == Qt::RightToLeft;
    const OrvaneText text = OrvaneText::build(persian);
    OrvaneTextStyle style = large_ ? text.title : text.body;
    if (!large_) style.size = 11;
    // The heavier weight can widen the label, so the size hint depends on the checked state;
    // setPersian calls updateGeometry for this reason.
    if (isChecked()) style.weight = 700;
    return theme->font(style);
  }
  bool large_;
};

}  // namespace

LanguageToggle::LanguageToggle(bool persian, std::function<void(bool)> onChanged, bool large, QWidget* parent)
    : QWidget(parent),
      persian_(persian),
      onChanged_(std::move(onChanged)),
      large_(large),
      english_(new LanguageOption(QStringLiteral("en"), large, this)),
      farsi_(new LanguageOption(QStringLiteral("fa"), large, this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  row->addWidget(english_);
  row->addWidget(farsi_);
  for (auto* option : {english_, farsi_}) {
    const bool optionPersian = option == farsi_;
    // Qt has already flipped the checkable button when clicked arrives. With English shown, a
    // click on Persian checks farsi_, setPersian(false) undoes that without a signal, and
    // onChanged_(true) follows.
    connect(option, &QAbstractButton::clicked, this, [this, optionPersian] {
      setPersian(persian_);  // a tap never flips the look by itself
      if (optionPersian == persian_ || !onChanged_) return;
      onChanged_(optionPersian);
    });
  }
  setPersian(persian);
  retip();
}

void LanguageToggle::setPersian(bool persian) {
  // Compared before persian_ is overwritten. The rest runs for an equal value too, because a click
  // may have changed the checked states.
  const bool changed = persian != persian_;
  persian_ = persian;
  english_->setChecked(!persian);
  farsi_->setChecked(persian);
  for (auto* option : {english_, farsi_}) {
    const bool selected = option->isChecked();
    // Selected options and a toggle without a callback take no taps.
    option->setAttribute(Qt::WA_TransparentForMouseEvents, selected || !onChanged_);
    // Mouse transparency leaves the keyboard open, so focus is taken away as well.
    option->setFocusPolicy(selected || !onChanged_ ? Qt::NoFocus : Qt::StrongFocus);
    option->setCursor(selected || !onChanged_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    option->updateGeometry();
    option->update();
  }
  if (changed) Q_EMIT persianChanged(persian);
}

QAbstractButton* LanguageToggle::option(const QString& code) const {
  return code == QLatin1String("fa") ? farsi_ : english_;
}

void LanguageToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto c = OrvaneThemeX::mc(this);
  QPainterPath path;
  // The half-pixel inset centres the 1 px line on whole pixels and keeps it from being cut at the
  // widget's edge.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kToggleRadius, kToggleRadius);
  p.fillPath(path, c.surface);
  p.setPen(QPen(c.lineSoft, 1));
  p.drawPath(path);
}

void LanguageToggle::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) retip();
  QWidget::changeEvent(event);
}

void LanguageToggle::retip() { setToolTip(AppLocalizations::of(this).shellLanguageTooltip()); }

LanguageSwitch::LanguageSwitch(LocaleCubit* locale, QWidget* parent) : QWidget(parent), locale_(locale) {
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  if (!locale) {
    // toggle_ stays null on this path, so toggle() returns null without a holder.
    setFixedSize(0, 0);
    return;
  }
  toggle_ = new LanguageToggle(
      locale->isPersian(),
      [this](bool persian) {
        // The holder may be destroyed before the switch; locale_ is then null and a tap does
        // nothing.
        if (!locale_) return;
        startDetached(locale_->setLocale(QLocale(persian ? QStringLiteral("fa") : QStringLiteral("en"))),
                      QStringLiteral("Language"), QStringLiteral("Switching the language"));
      },
      false, this);
  box->addWidget(toggle_);
  connect(locale, &LocaleCubit::stateChanged, toggle_,
          [this](const QLocale&) { toggle_->setPersian(locale_ && locale_->isPersian()); });
}

}  // namespace qiv
