/*
 * Shows a master notification switch, a line explaining a refusal, and one checkbox per alert
 * kind, and keeps them in step with stored preferences and the system's permission. The state is
 * enabled_, busy_ and notice_; the constructor, recheck() and setEnabled() change these fields,
 * and render() copies them into the widgets. Coroutines that wait on the permission service check
 * that the widget still exists before touching it again. rebuildKinds() matches the checkboxes to
 * what the member may see and ends in render(), which supplies their labels.
 */
#include "presentation/features/alerts/alert_notification_settings.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "domain/alerts/alert_notify.h"
#include "domain/alerts/alert_view.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_presenter.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kAlertNotificationSettingsTag = QStringLiteral("Alerts");

}  // namespace

AlertNotificationSettings::AlertNotificationSettings(AlertPrefs& prefs, NotificationPermissionSource& service,
                                                     Access* access, QWidget* parent)
    : QWidget(parent), prefs_(prefs), service_(service), access_(access) {
  setObjectName(QStringLiteral("alertNotify"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  explanation_ = new DirectedText(QString(), this);
  explanation_->setLayoutDirectionOverride(true);
  column->addWidget(explanation_);

  auto* masterRow = new QHBoxLayout;
  masterRow->setSpacing(10);
  masterRow->addWidget(new ThemedIcon(AppIconKind::notifications, 20, &OrvaneColors::inkSoft, this));
  master_ = new QCheckBox(this);
  master_->setObjectName(QStringLiteral("alertNotify:master"));
  // Listens to clicked rather than toggled: clicked is not emitted by setChecked(), so render()
  // can set the box without starting setEnabled() again.
  connect(master_, &QCheckBox::clicked, this, [this](bool on) {
    startDetached(setEnabled(on), kAlertNotificationSettingsTag, QStringLiteral("notify switch"));
  });
  masterRow->addWidget(master_, 1);
  column->addLayout(masterRow);

  problem_ = new DirectedText(QString(), this);
  problem_->setObjectName(QStringLiteral("alertNotify:problem"));
  problem_->setLayoutDirectionOverride(true);
  column->addWidget(problem_);

  heading_ = new ThemedLabel(QString(), &OrvaneText::blockLabel, &OrvaneColors::inkSoft, this);
  heading_->setObjectName(QStringLiteral("alertNotify:heading"));
  column->addWidget(heading_);
  kindsHost_ = new QWidget(this);
  kindsLayout_ = new QVBoxLayout(kindsHost_);
  kindsLayout_->setContentsMargins(0, 0, 0, 0);
  kindsLayout_->setSpacing(2);
  column->addWidget(kindsHost_);
  column->addStretch(1);
  if (access_) connect(access_, &Access::revisionChanged, this, [this] { rebuildKinds(); });

  // Runs after all child widgets exist, because a QCoro task starts at once and recheck() may
  // reach render() before the constructor goes on.
  enabled_ = prefs_.notificationsEnabled();
  if (service_.ready()) {
    if (enabled_) startDetached(recheck(), kAlertNotificationSettingsTag, QStringLiteral("notify recheck"));
  } else {
    notice_ = NotifyPermission::unavailable;
    // A switch stored on earlier is turned off: this device cannot notify.
    if (enabled_) startDetached(recheck(), kAlertNotificationSettingsTag, QStringLiteral("notify recheck"));
    // Cleared only after the test above, which needs the stored value to decide whether a recheck
    // is due.
    enabled_ = false;
  }
  rebuildKinds();
  watchTheme(this, [this] { render(); });
}

bool AlertNotificationSettings::persian() const { return AppDate::isFa(this); }

QCheckBox* AlertNotificationSettings::kindSwitch(AlertKind kind) const { return kinds_.value(kind); }

QList<AlertKind> AlertNotificationSettings::offeredKinds() const {
  // Walks the catalogue's order instead of kinds_, since a QHash has no stable order of its own.
  QList<AlertKind> out;
  for (AlertKind kind : notifiableAlertKinds())
    if (kinds_.contains(kind)) out.append(kind);
  return out;
}

QCoro::Task<> AlertNotificationSettings::recheck() {
  QPointer<AlertNotificationSettings> self(this);
  const std::optional<NotifyPermission> result = co_await prefs_.recheckNotifications(service_);
  // No result means nothing to apply, so enabled_ and notice_ keep their values.
  if (!self || !result) co_return;
  enabled_ = *result == NotifyPermission::granted;
  if (enabled_) notice_.reset();
  else notice_ = *result;
  render();
}

QCoro::Task<> AlertNotificationSettings::setEnabled(bool on) {
  // Turning off needs no permission, so this branch never suspends and also clears an earlier
  // refusal.
  if (!on) {
    enabled_ = false;
    notice_.reset();
    render();
    prefs_.setNotificationsEnabled(false);
    co_return;
  }
  // A second request to turn on is dropped while the first still waits for its answer.
  if (busy_) co_return;
  QPointer<AlertNotificationSettings> self(this);
  busy_ = true;
  // Disables the switch during the wait and sets it back to enabled_: a click from off shows as
  // unchecked until permission is granted.
  render();
  NotifyPermission outcome = NotifyPermission::unavailable;
  try {
    outcome = co_await prefs_.turnOnNotifications(service_);
  } catch (...) {
    // A failed request only releases the switch; enabled_ and notice_ stay as they were, and the
    // exception goes on to the caller.
    if (self) {
      busy_ = false;
      render();
    }
    throw;
  }
  if (!self) co_return;
  busy_ = false;
  enabled_ = outcome == NotifyPermission::granted;
  // notice_ never holds granted: it is either empty or the reason why notifications are off.
  if (enabled_) notice_.reset();
  else notice_ = outcome;
  render();
}

void AlertNotificationSettings::rebuildKinds() {
  QList<AlertKind> wanted;
  for (AlertKind kind : notifiableAlertKinds()) {
    // The kinds the member's alerts list shows, told-of ones included.
    if (access_ && !seesAlertKind(kind, [this](QStringView surface) { return access_->canSee(surface); })) continue;
    wanted.append(kind);
  }
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    if (wanted.contains(it.key())) {
      ++it;
      continue;
    }
    // Deletion is deferred, so the box stays in the layout for now; the placement loop below
    // pushes it behind the wanted ones.
    it.value()->deleteLater();
    it = kinds_.erase(it);
  }
  for (int i = 0; i < wanted.size(); ++i) {
    const AlertKind kind = wanted[i];
    QCheckBox* box = kinds_.value(kind);
    if (!box) {
      box = new QCheckBox(kindsHost_);
      box->setObjectName(QStringLiteral("alertNotify:") + AlertCatalog::of(kind).codeText());
      // Read once: the stored switch, on when never stored.
      box->setChecked(prefs_.kindChecked(kind));
      connect(box, &QCheckBox::clicked, this, [this, kind](bool on) { prefs_.setKindEnabled(kind, on); });
      kinds_.insert(kind, box);
    }
    // A new box has index -1 and is inserted as well. With A, B, C in the layout and B no longer
    // wanted, C is found at 2 instead of 1 and moves there, leaving A, C, B until B is deleted.
    if (kindsLayout_->indexOf(box) != i) {
      kindsLayout_->removeWidget(box);
      kindsLayout_->insertWidget(i, box);
    }
  }
  render();
}

void AlertNotificationSettings::render() {
  const bool fa = persian();
  const AppLocalizations& t = AppLocalizations::of(this);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  explanation_->setFontAndColor(OrvaneThemeX::font(this, &OrvaneText::body), c.inkMuted);
  explanation_->setText(pick(
      fa,
      u"Alerts reach the bell either way. This adds a system notification on this device only, "
      u"and only while Qiv is open here: a closed app sends none.",
      u"هشدارها در هر حال روی زنگوله می‌آیند. این گزینه اعلان سیستم را اضافه می‌کند، فقط روی "
      u"همین دستگاه و فقط تا وقتی قیو اینجا باز است؛ برنامهٔ بسته اعلانی نمی‌فرستد."));
  master_->setText(pick(fa, u"Notify me on this device", u"اعلان روی این دستگاه"));
  master_->setChecked(enabled_);
  // An empty notice_ compares unequal to unavailable, so the switch is usable then. It also stays
  // usable after blocked, letting the member try again once the system setting has changed.
  master_->setEnabled(notice_ != NotifyPermission::unavailable && !busy_);
  problem_->setVisible(notice_.has_value());
  if (notice_ == NotifyPermission::blocked) {
    problem_->setFontAndColor(OrvaneThemeX::font(this, &OrvaneText::small), c.dangerDeep);
    problem_->setText(pick(
        fa,
        u"Notifications for Qiv are turned off in this device's settings. Allow them there, then "
        u"turn this on again.",
        u"اعلان‌های قیو در تنظیمات این دستگاه خاموش است. آنجا اجازه بدهید و بعد دوباره این را روشن "
        u"کنید."));
  } else if (notice_ == NotifyPermission::unavailable) {
    problem_->setFontAndColor(OrvaneThemeX::font(this, &OrvaneText::small), c.inkMuted);
    problem_->setText(pick(
        fa, u"System notifications are not available on this device. Alerts still reach the bell.",
        u"اعلان سیستم روی این دستگاه در دسترس نیست. هشدارها همچنان روی زنگوله می‌آیند."));
  }
  heading_->setText(pick(fa, u"Notify me about", u"اعلان برای این موارد"));
  heading_->setVisible(enabled_);
  kindsHost_->setVisible(enabled_);
  // Only the labels are refreshed here; the checked states belong to the member's clicks after
  // creation.
  for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it) it.value()->setText(alertKindName(t, it.key()));
}

void AlertNotificationSettings::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts are picked in code by language, so they must be set again when it changes.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) render();
}

}  // namespace qiv
