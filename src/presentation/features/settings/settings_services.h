#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class Access;
class AlertPrefs;
class AppLockService;
class CrashReporter;
class ClinicDataExport;
class OfflineAccountDeletionRequestRepository;
class SampleDataService;
class DemoSeedService;
class ClinicSession;
class FileHandover;
class ClinicSettingsRepository;
class NotificationPermissionSource;
class ObjectFileStore;
class Permissions;
class PhotoPicker;
class Preferences;
class ProviderRepository;
class UpdateInstaller;
class UpdateService;
class UrlOpener;

// What the settings screens take from the composition root. The facts of
// this device that later features own are functions that are empty until
// those features register: their summaries are then left out.
struct SettingsServices {
  ClinicSettingsRepository* repository = nullptr;
  ClinicSession* session = nullptr;
  Permissions* permissions = nullptr;
  Access* access = nullptr;
  Preferences* prefs = nullptr;
  // None: no provider is known.
  ProviderRepository* providers = nullptr;
  // This device's alert notification choices and the desktop notifications
  // they ask permission of; without both there is no card for them.
  AlertPrefs* alertPrefs = nullptr;
  NotificationPermissionSource* desktopNotifications = nullptr;
  // The image picker and the clinic's object storage the logo goes through;
  // without them a logo cannot be given.
  PhotoPicker* photoPicker = nullptr;
  ObjectFileStore* fileStore = nullptr;
  // The PIN lock of this device; none: the screen-lock card is empty.
  AppLockService* appLock = nullptr;
  // The app's error reporter, whose user switch the error-reports card
  // sets; none: no card.
  CrashReporter* crashReports = nullptr;
  // The clinic's export and the desktop that opens what it saved; none: no card.
  ClinicDataExport* clinicExport = nullptr;
  FileHandover* handover = nullptr;
  // The clinic's account deletion requests; none: no card.
  OfflineAccountDeletionRequestRepository* deletionRequests = nullptr;
  // The account signed in to the service; none when nobody is.
  std::function<std::optional<QString>()> signedInUserId;
  // Clears old sample billing rows; none: no card.
  SampleDataService* sampleData = nullptr;
  // The demo patient, added and taken out; none: no cards.
  DemoSeedService* demo = nullptr;
  // Update checks; none while no update service is registered.
  UpdateService* updates = nullptr;
  // The update's installer and the browser of its download page; none: an
  // install fails and no download page opens.
  UpdateInstaller* updateInstaller = nullptr;
  UrlOpener* urlOpener = nullptr;
  // The signed-in account's sign-in address; none when nobody is signed in.
  std::function<std::optional<QString>()> signedInEmail;
  // A new set of recovery codes for a username account; empty: none.
  std::function<QCoro::Task<std::optional<QStringList>>(QString email, QString password)> renewRecoveryCodes;
  // The member's rights; empty: read from `permissions` and `access`, which
  // also tell when they change.
  std::function<bool()> mayChangeClinicSettings;
  std::function<bool(const QString& surface)> canSeeSurface;
  // Whether the route leads to a screen this build has.
  std::function<bool(const QString& route)> routeBuilt;
  // Whether patient messages go out by e-mail; none while no messaging
  // service says which channel is in use.
  std::function<std::optional<bool>()> emailIsChannel;
  std::function<std::optional<bool>()> notificationsOn;
  std::function<std::optional<bool>()> appLockOn;
  std::function<std::optional<QString>()> defaultProviderId;
  std::function<std::optional<QString>()> appVersion;
  // This device's time zone name, empty when unknown.
  std::function<QString()> deviceTimezone;

  bool canChangeClinicSettings() const;
  bool canSee(const QString& surface) const;
  bool isAdmin() const;
};

}  // namespace qiv
