/*
 * Shows the lock's settings and changes them through the lock service, which holds the real state.
 * Turning the lock on or off and changing the PIN each wait for askPin(), then call the service,
 * then show a notice; the idle minutes are written at once. The service's change signal leads to
 * refresh(), which copies its values into the widgets. User signals are connected rather than
 * value signals, so refresh() does not write back what it has just read.
 */
#include "presentation/features/app_lock/app_lock_settings_tile.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/app_lock/app_lock_service.h"
#include "presentation/features/app_lock/pin_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kAppLockSettingsTileTag = QStringLiteral("AppLock");

}  // namespace

// The order also gives the index in the minutes box: the constructor adds the items in this order
// and refresh() looks the index up here, so 5 minutes is index 2.
const QList<int>& AppLockSettingsTile::idleChoices() {
  static const QList<int> choices{1, 2, 5, 10, 15, 30};
  return choices;
}

QString AppLockSettingsTile::minutesLabel(bool fa, int minutes) {
  if (fa) return faDigits(QString::number(minutes)) + QStringLiteral(" دقیقه بیکاری");
  return minutes == 1 ? QStringLiteral("1 minute idle") : QString::number(minutes) + QStringLiteral(" minutes idle");
}

AppLockSettingsTile::AppLockSettingsTile(AppLockService* service, bool fa, QWidget* parent)
    : QWidget(parent), service_(service), fa_(fa) {
  setObjectName(QStringLiteral("appLock:settings"));
  // Returns before any child is built or signal connected, so the widget accessors give null in
  // this case.
  if (!service) {
    setFixedSize(0, 0);
    hide();
    return;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  switch_ = new QCheckBox(pick(fa, u"Lock Qiv when this device sits idle",
                               u"قفل قیو وقتی دستگاه بیکار می‌ماند"),
                          this);
  switch_->setObjectName(QStringLiteral("appLock:switch"));
  column->addWidget(switch_);
  auto* line = new ThemedLabel(
      pick(
          fa,
          u"Qiv asks for your PIN when it opens and after the device sits idle. Useful on a computer several people "
          u"use. It is set for you, on this device only.",
          u"قیو هنگام باز شدن و پس از بیکار ماندن دستگاه، پین شما را می‌خواهد. برای رایانه‌ای که چند نفر از آن "
          u"استفاده می‌کنند مناسب است. این تنظیم فقط برای شما و فقط روی همین دستگاه است."),
      &OrvaneText::small, &OrvaneColors::inkMuted, this);
  line->setWordWrap(true);
  column->addWidget(line);
  // The switch shows the lock's state only; a click asks for the PIN first.
  connect(switch_, &QCheckBox::clicked, this, [this](bool on) {
    // The click has already flipped the box, so it is set back to the service's state; `on` still
    // holds what the user wants. A cancelled dialog then leaves nothing to undo. setChecked() does
    // not emit clicked, so this does not run again.
    switch_->setChecked(service_ && service_->enabled());
    startDetached(on ? turnOn() : turnOff(), kAppLockSettingsTileTag,
                  on ? QStringLiteral("turn on") : QStringLiteral("turn off"));
  });

  auto* minutesRow = new QHBoxLayout;
  minutesRow->setSpacing(12);
  minutesLabel_ =
      new ThemedLabel(pick(fa, u"Lock after", u"قفل پس از"), &OrvaneText::body, &OrvaneColors::inkSoft, this);
  minutesRow->addWidget(minutesLabel_);
  minutes_ = new QComboBox(this);
  minutes_->setObjectName(QStringLiteral("appLock:minutes"));
  // The box draws its text left to right whatever its direction; a leading
  // right-to-left mark keeps the Persian number before its words.
  for (int m : idleChoices())
    minutes_->addItem(fa ? QStringLiteral("\u200F") + minutesLabel(fa, m) : minutesLabel(fa, m), m);
  minutesRow->addWidget(minutes_);
  minutesRow->addStretch(1);
  column->addLayout(minutesRow);
  // activated comes only from a user's choice, not from setCurrentIndex() in refresh(). The
  // minutes are read from the item's data, so the translated label is never parsed.
  connect(minutes_, &QComboBox::activated, this, [this](int index) {
    if (service_) service_->setMinutes(minutes_->itemData(index).toInt());
  });

  change_ = new SecondaryButton(pick(fa, u"Change PIN", u"تغییر پین"), [this] {
    startDetached(changePin(), kAppLockSettingsTileTag, QStringLiteral("change the PIN"));
  });
  change_->setObjectName(QStringLiteral("appLock:change"));
  column->addWidget(change_, 0, Qt::AlignLeading);

  connect(service, &AppLockService::settingsRevisionChanged, this, &AppLockSettingsTile::refresh);
  refresh();
}

void AppLockSettingsTile::refresh() {
  if (!service_) return;
  const bool on = service_->enabled();
  switch_->setChecked(on);
  minutesLabel_->setVisible(on);
  minutes_->setVisible(on);
  // Minutes outside the list, such as 7, give index -1, which leaves the box with no selection.
  minutes_->setCurrentIndex(int(idleChoices().indexOf(service_->minutes())));
  change_->setVisible(on);
}

// Choosing the first PIN has no current one to prove, so the dialog gets no service.
QCoro::Task<> AppLockSettingsTile::turnOn() {
  QPointer<AppLockSettingsTile> self(this);
  // The service outlives the view: a confirmed change is made even when the view goes meanwhile.
  QPointer<AppLockService> service = service_;
  const std::optional<QString> pin = co_await askPin(this, PinDialogMode::choose, nullptr);
  if (!pin || !service) co_return;
  co_await service->enable(*pin);
  // The notice needs this widget and fa_, so it is skipped when the tile went away during a wait.
  if (self) showAppNotice(this, pick(fa_, u"Screen lock is on.", u"قفل صفحه روشن شد."));
}

// The dialog has already proved the PIN when it returns one, so only its presence matters here and
// disable() takes no PIN.
QCoro::Task<> AppLockSettingsTile::turnOff() {
  QPointer<AppLockSettingsTile> self(this);
  QPointer<AppLockService> service = service_;
  const std::optional<QString> pin = co_await askPin(this, PinDialogMode::turnOff, service);
  if (!pin || !service) co_return;
  co_await service->disable();
  if (self) showAppNotice(this, pick(fa_, u"Screen lock is off.", u"قفل صفحه خاموش شد."));
}

// The PIN that comes back is the new one; the current one was proved inside the dialog and is not
// returned.
QCoro::Task<> AppLockSettingsTile::changePin() {
  QPointer<AppLockSettingsTile> self(this);
  QPointer<AppLockService> service = service_;
  const std::optional<QString> pin = co_await askPin(this, PinDialogMode::change, service);
  if (!pin || !service) co_return;
  co_await service->changePin(*pin);
  if (self) showAppNotice(this, pick(fa_, u"PIN changed.", u"پین تغییر کرد."));
}

}  // namespace qiv
