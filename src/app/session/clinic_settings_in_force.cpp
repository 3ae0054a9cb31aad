/*
 * Feeds one clinic's settings row from the repository into the clinic configuration. follow opens
 * a watch and launches three detached tasks: an immediate read, a check after the first pull
 * whether a row exists, and a time zone fill. The values they deliver go through take, which
 * filters by clinic and mirrors the default language. stop raises generation_, which makes tasks
 * from an earlier follow discard what they read after an await.
 */
#include "app/session/clinic_settings_in_force.h"

#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/permissions.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "uikit/theme/brand_color.h"

#include <QPointer>

namespace qiv {

namespace {
const QString kClinicSettingsInForceTag = QStringLiteral("ClinicSettings");
}  // namespace

ClinicSettingsInForce::ClinicSettingsInForce(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
  // The themes are tinted with the brand colour of whatever the configuration holds, the defaults after a clear.
  ClinicConfig* config = &deps_.config;
  connect(config, &ClinicConfig::revisionChanged, this,
          [config] { ThemeBrand::instance().publish(config->brandColor()); });
}

ClinicSettingsInForce::~ClinicSettingsInForce() = default;

void ClinicSettingsInForce::follow(const QString& clinicId) {
  stop();
  clinicId_ = clinicId;
  const int generation = generation_;
  watch_ = deps_.repository.watch(clinicId);
  ValueWatch<std::optional<ClinicSettings>>* watch = watch_.get();
  connect(watch, &ValueWatchBase::updated, this, [this, watch] {
    // The test asks whether the watch has a value yet; that value can itself be an empty optional,
    // which take ignores.
    if (watch->value()) take(*watch->value());
  });
  // A value present before the connection was made raises no signal here, so it is taken directly.
  if (watch->value()) take(*watch->value());
  startDetached(readOnce(clinicId, generation), kClinicSettingsInForceTag,
                QStringLiteral("settings read at session start"));
  startDetached(resolvePresence(clinicId, generation), kClinicSettingsInForceTag, QStringLiteral("settings presence"));
  startDetached(fillTimezone(clinicId, generation), kClinicSettingsInForceTag, QStringLiteral("clinic time zone fill"));
}

void ClinicSettingsInForce::stop() {
  ++generation_;
  clinicId_.reset();
  watch_.reset();
}

// The generation catches what the clinic id cannot: following clinic A twice from a new object
// gives generations 1 and 2, so a read begun under 1 is dropped although the id still matches.
bool ClinicSettingsInForce::stillFollowing(const QString& clinicId, int generation) const {
  return generation == generation_ && clinicId_ == clinicId && deps_.session.clinicId == clinicId;
}

void ClinicSettingsInForce::take(const std::optional<ClinicSettings>& settings) {
  if (!settings || !clinicId_ || settings->clinicId != *clinicId_) return;
  // Every table change re-reads the row; only a changed row moves the configuration.
  if (deps_.config.settings != *settings) deps_.config.apply(*settings);
  if (!deps_.prefs) return;
  // Mirrored for the next start: the clinic's language applies to a device without a choice of its own.
  const QString key = QString::fromLatin1(LocaleCubit::kClinicDefaultKey);
  // Trimmed first, so a language of blanks counts as none and removes the mirrored key; "fa " is
  // stored as "fa", and written just when the stored value differs.
  const QString locale = settings->defaultLocale.value_or(QString()).trimmed();
  bool stored = true;
  if (locale.isEmpty()) {
    if (deps_.prefs->getString(key)) stored = deps_.prefs->remove(key);
  } else if (deps_.prefs->getString(key) != locale) {
    stored = deps_.prefs->setString(key, locale);
  }
  if (!stored)
    AppLogger::warning(kClinicSettingsInForceTag, QStringLiteral("the clinic's default language was not mirrored"));
}

QCoro::Task<> ClinicSettingsInForce::readOnce(QString clinicId, int generation) {
  QPointer<ClinicSettingsInForce> self(this);
  ClinicSettingsRepository* repository = &deps_.repository;
  const auto settings = co_await repository->get(clinicId);
  if (!self || !stillFollowing(clinicId, generation)) co_return;
  take(settings);
}

QCoro::Task<> ClinicSettingsInForce::resolvePresence(QString clinicId, int generation) {
  QPointer<ClinicSettingsInForce> self(this);
  std::function<QCoro::Task<>()> pulled = deps_.firstCompletedPull;
  ClinicSettingsRepository* repository = &deps_.repository;
  co_await pulled();
  // With settings already in the configuration the question is answered, and the second read is
  // skipped.
  if (!self || !stillFollowing(clinicId, generation) || deps_.config.settings) co_return;
  const auto settings = co_await repository->get(clinicId);
  if (!self || !stillFollowing(clinicId, generation)) co_return;
  if (settings) take(settings);
  else deps_.config.markSettingsAbsent();
}

QCoro::Task<> ClinicSettingsInForce::fillTimezone(QString clinicId, int generation) {
  if (!deps_.permissions.can(Capability::clinicSettingsWrite, {.ignoreScope = true})) co_return;
  QPointer<ClinicSettingsInForce> self(this);
  Permissions* permissions = &deps_.permissions;
  // Passed as a callback, so that the session and the permission can be tested again during the
  // fill and not just once before its waits.
  auto stillAllowed = [self, clinicId, generation, permissions] {
    return self && self->stillFollowing(clinicId, generation) &&
           permissions->can(Capability::clinicSettingsWrite, {.ignoreScope = true});
  };
  const auto saved = co_await fillClinicTimezone(clinicId, deps_.firstCompletedPull(), deps_.repository, stillAllowed,
                                                 deps_.deviceZone);
  if (!saved || !self) co_return;
  AppLogger::info(QStringLiteral("Timezone"),
                  QStringLiteral("clinic time zone set to ") + saved->defaultTimezone.value_or(QString()));
  // The saved zone is logged even if the session has moved on; the configuration takes it just for
  // the clinic still followed.
  if (stillFollowing(clinicId, generation)) take(saved);
}

}  // namespace qiv
