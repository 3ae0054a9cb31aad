/*
 * Stands between the app and a DesktopNotifier, turning reminders into alarms and taps into
 * routes. init sets ready_, which gates scheduling, showing and permission requests. schedule
 * words a reminder through describe before handing it to the notifier, and syncAll clears the old
 * alarms and then schedules each reminder in turn. Permission requests meet in askOnce, where
 * overlapping callers share one answer. Where a coroutine uses members after a wait, a QPointer
 * tells it whether the service still exists.
 */
#include "data/notifications/notification_service.h"

#include "core/utils/app_logger.h"
#include "core/utils/device_timezone.h"
#include "data/notifications/desktop_notifier.h"
#include "data/sync/sync_engine.h"

#include <QPointer>
#include <QRegularExpression>

namespace qiv {

namespace {

const QString kNotificationServiceTag = QStringLiteral("Notifications");

QString whatOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

// One permission request shared by its caller and those who join it. Each holds it by shared
// pointer, so the result stays readable after inFlight_ is cleared.
struct NotificationService::Ask {
  std::shared_ptr<SyncCompletion> done = std::make_shared<SyncCompletion>();
  std::optional<bool> result;
};

NotificationService::NotificationService(DesktopNotifier& notifier, Hooks hooks, QObject* parent)
    : QObject(parent), notifier_(notifier), hooks_(std::move(hooks)) {
  // schedule calls this hook without testing it, so a clock must be present from here on.
  if (!hooks_.now) hooks_.now = [] { return DateTime::now(); };
  connect(&notifier_, &DesktopNotifier::tapped, this, [this](const QString& payload) { requestRoute(payload); });
}

NotificationService::~NotificationService() = default;

bool NotificationService::isNotificationRoute(const QString& payload) {
  // The id must be one non-empty path segment: "/patients/42/reminders" matches, but
  // "/patients/4/2/reminders" and "/patients/42/reminders?x=1" do not.
  static const QRegularExpression patientReminders(QStringLiteral("^/patients/[^/?#]+/reminders$"));
  return payload == u"/reminders" || payload == u"/alerts" || patientReminders.match(payload).hasMatch();
}

void NotificationService::requestRoute(const std::optional<QString>& payload) {
  // Only the pages the app's own notifications open: a payload is text anyone
  // on the desktop bus could have put there.
  if (!payload || !isNotificationRoute(*payload)) return;
  if (hooks_.requestRoute) hooks_.requestRoute(*payload);
}

QCoro::Task<> NotificationService::init() {
  QPointer<NotificationService> self(this);
  if (ready_) co_return;
  try {
    DeviceTimezone::ensureDatabase();
    const bool started = co_await notifier_.initialize();
    if (!self) co_return;
    ready_ = started;
  } catch (const std::exception& e) {
    AppLogger::error(kNotificationServiceTag, QStringLiteral("init failed"), &e);
    co_return;
  }
  if (!ready_) co_return;
  // A separate try block: ready_ is already set, so a failure to read the launch tap costs only
  // that route and not the service.
  try {
    const std::optional<QString> launch = co_await notifier_.launchPayload();
    if (!self) co_return;
    requestRoute(launch);
  } catch (const std::exception& e) {
    AppLogger::info(kNotificationServiceTag, QStringLiteral("launch tap skipped: ") + whatOf(e));
  }
}

QCoro::Task<ReminderNotificationText> NotificationService::describe(Reminder reminder) {
  try {
    // Throwing sends a missing describer down the same path as a failing one, ending in the stored
    // text.
    if (!hooks_.describe) throw std::runtime_error("no describer");
    co_return co_await hooks_.describe(reminder);
  } catch (const std::exception& e) {
    AppLogger::info(kNotificationServiceTag, QStringLiteral("reminder text fell back: ") + whatOf(e));
  }
  co_return ReminderNotificationText::stored(reminder);
}

QCoro::Task<> NotificationService::schedule(Reminder reminder) {
  QPointer<NotificationService> self(this);
  if (!ready_ || reminder.channel != u"notification" || !reminder.isPending()) co_return;
  // Tested before the wait for the text. If the due time passes during that wait, the notifier's
  // contract is to show the notification at once.
  if (reminder.dueDate.isBefore(hooks_.now())) co_return;
  const ReminderNotificationText text = co_await describe(reminder);
  if (!self) co_return;
  try {
    co_await notifier_.schedule({reminder.notificationId(), text.title, text.body, text.route}, reminder.dueDate);
  } catch (const std::exception& e) {
    AppLogger::info(kNotificationServiceTag, QStringLiteral("schedule skipped: ") + whatOf(e));
  }
}

QCoro::Task<> NotificationService::cancel(int notificationId) {
  if (!ready_) co_return;
  try {
    co_await notifier_.cancel(notificationId);
  } catch (const std::exception&) {
  }
}

QCoro::Task<> NotificationService::cancelAll() {
  if (!ready_) co_return;
  try {
    co_await notifier_.cancelAll();
  } catch (const std::exception&) {
  }
}

// Tries three ways, each only if the one before threw: drop all pending alarms, cancel the listed
// ids one by one, then cancel everything. The last also removes notifications already on show, so
// it is kept for the end.
QCoro::Task<> NotificationService::cancelScheduled() {
  QPointer<NotificationService> self(this);
  try {
    co_await notifier_.cancelAllPending();
    co_return;
  } catch (const std::exception& e) {
    AppLogger::info(kNotificationServiceTag, QStringLiteral("cancel scheduled failed: ") + whatOf(e));
  }
  if (!self) co_return;
  try {
    const QList<int> ids = co_await notifier_.pendingIds();
    if (!self) co_return;
    for (int id : ids) co_await notifier_.cancel(id);
    co_return;
  } catch (const std::exception& e) {
    AppLogger::info(kNotificationServiceTag, QStringLiteral("cancel one by one failed: ") + whatOf(e));
  }
  if (!self) co_return;
  try {
    co_await notifier_.cancelAll();
  } catch (const std::exception&) {
  }
}

QCoro::Task<> NotificationService::syncAll(QList<Reminder> reminders) {
  QPointer<NotificationService> self(this);
  if (!ready_) co_return;
  // Must finish before the loop, or it would wipe the alarms just armed.
  co_await cancelScheduled();
  for (const Reminder& r : reminders) {
    if (!self) co_return;
    co_await schedule(r);
  }
}

QCoro::Task<> NotificationService::showNow(int id, QString title, std::optional<QString> body,
                                           std::optional<QString> payload) {
  if (!ready_) co_return;
  // Patient mode drops the notification rather than delaying it; nothing is kept for later.
  if (hooks_.patientModeOn && hooks_.patientModeOn()) co_return;
  try {
    co_await notifier_.show({id, std::move(title), std::move(body), std::move(payload)});
  } catch (const std::exception& e) {
    AppLogger::info(kNotificationServiceTag, QStringLiteral("showNow skipped: ") + whatOf(e));
  }
}

QCoro::Task<std::optional<bool>> NotificationService::permissionGranted() {
  if (!ready_) co_return std::nullopt;
  try {
    co_return co_await notifier_.permissionGranted();
  } catch (const std::exception& e) {
    AppLogger::info(kNotificationServiceTag, QStringLiteral("permission check skipped: ") + whatOf(e));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> NotificationService::askOnce() {
  QPointer<NotificationService> self(this);
  // A second caller arriving while the platform is still asking waits for that answer, so two
  // overlapping calls make one request.
  if (const std::shared_ptr<Ask> running = inFlight_) {
    co_await SyncCompletion::wait(running->done);
    co_return running->result;
  }
  auto ask = std::make_shared<Ask>();
  inFlight_ = ask;
  try {
    ask->result = co_await notifier_.requestPermission();
  } catch (const std::exception& e) {
    AppLogger::info(kNotificationServiceTag, QStringLiteral("permission request skipped: ") + whatOf(e));
  }
  // Cleared before the waiters are released, so a caller that asks again on waking starts a new
  // request instead of joining the finished one.
  if (self && inFlight_ == ask) inFlight_.reset();
  // Also reached after a caught failure, with an empty result; without it the waiters would never
  // resume.
  ask->done->complete();
  co_return ask->result;
}

QCoro::Task<> NotificationService::ensurePermission() {
  if (!ready_ || asked_) co_return;
  // Set before the wait, so a second call during the prompt returns at once. It stays set even if
  // the request fails.
  asked_ = true;
  co_await askOnce();
}

QCoro::Task<std::optional<bool>> NotificationService::requestPermission() {
  QPointer<NotificationService> self(this);
  if (!ready_) co_return false;
  asked_ = true;
  const std::optional<bool> asked = co_await askOnce();
  if (!self) co_return asked;
  const std::optional<bool> granted = co_await permissionGranted();
  // The fresh check outranks the reply to the request: asked true but granted false gives false.
  // The reply counts only when the check has no answer.
  co_return granted ? granted : asked;
}

}  // namespace qiv
