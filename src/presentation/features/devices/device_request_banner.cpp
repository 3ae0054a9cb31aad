/*
 * Shows a strip with the number of installs waiting for approval and a button that opens the
 * devices page. Registry updates, route changes, language changes and the arrival of this device's
 * id all end in refresh(), which recounts from the watched rows and then sets text and visibility
 * together. Without a device watch the count stays 0 and the strip stays hidden.
 */
#include "presentation/features/devices/device_request_banner.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/value_watch.h"
#include "presentation/features/devices/device_board.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/router/router.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QUrl>

namespace qiv {

// Persian uses one wording for every count, English sets 1 apart. A count of 0 gives "0 devices
// are waiting for you", which refresh() sets only while the strip is hidden.
QString deviceRequestText(int count, bool fa) {
  if (fa) return faDigits(QString::number(count)) + QStringLiteral(" دستگاه منتظر شماست");
  return count == 1 ? QStringLiteral("1 device is waiting for you")
                    : QString::number(count) + QStringLiteral(" devices are waiting for you");
}

DeviceRequestBanner::DeviceRequestBanner(DeviceRequestBannerServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("DeviceRequestBanner"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(16, 6, 12, 6);
  h->setSpacing(10);
  auto* icon = new QLabel(this);
  icon->setPixmap(appIconPixmap(AppIconKind::devicesOther, 18, OrvaneThemeX::mc(this).warnOnTint));
  h->addWidget(icon);
  text_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::warnOnTint, this);
  h->addWidget(text_, 1);
  review_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        if (services_.router)
          startDetached(services_.router->push(QStringLiteral("/admin/devices")), QStringLiteral("Devices"),
                        QStringLiteral("review the waiting devices"));
      },
      std::nullopt, this);
  review_->setObjectName(QStringLiteral("devices:review"));
  h->addWidget(review_);
  hide();
  if (services_.watchDevices) {
    watch_ = services_.watchDevices();
    connect(watch_.get(), &ValueWatchBase::updated, this, [this] { refresh(); });
  }
  if (services_.router) connect(services_.router, &Router::locationChanged, this, [this] { refresh(); });
  if (services_.thisDevice) {
    // Captures nothing on purpose: captures die with the lambda object, while parameters live in
    // the coroutine's frame across the co_await. The QPointer reads null if the banner is
    // destroyed before the id arrives.
    auto learn = [](QPointer<DeviceRequestBanner> self, std::function<QCoro::Task<QString>()> ask) -> QCoro::Task<> {
      const QString id = co_await ask();
      if (!self) co_return;
      self->thisDevice_ = id;
      self->refresh();
    };
    startDetached(learn(QPointer<DeviceRequestBanner>(this), services_.thisDevice), QStringLiteral("Devices"),
                  QStringLiteral("this device"));
  }
  refresh();
}

DeviceRequestBanner::~DeviceRequestBanner() = default;

void DeviceRequestBanner::refresh() {
  waiting_ = 0;
  // Counts installs, not rows: three rows of one waiting device add 1. thisDevice_ is empty until
  // its task answers, so the exclusion takes effect with the refresh that follows.
  if (watch_ && watch_->value())
    for (const DeviceGroup& g : groupDevices(*watch_->value()))
      if (g.awaiting() && g.deviceId != thisDevice_) ++waiting_;
  // A location that cannot be read counts as another page.
  const bool onDevicesPage =
      services_.router && QUrl(services_.router->location()).path() == QStringLiteral("/admin/devices");
  // waiting_ keeps its count even when the strip is hidden, and an unset mayManage counts as no.
  const bool show = waiting_ > 0 && !onDevicesPage && services_.mayManage && services_.mayManage();
  const bool fa = AppDate::isFa(this);
  text_->setText(deviceRequestText(waiting_, fa));
  review_->setText(fa ? QStringLiteral("بررسی") : QStringLiteral("Review"));
  setVisible(show);
}

void DeviceRequestBanner::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

void DeviceRequestBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), OrvaneThemeX::mc(this).warnTint);
}

}  // namespace qiv
