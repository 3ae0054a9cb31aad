#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/clinic_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ClinicConfig;
class ClinicSession;
class ClinicSettingsRepository;
class Permissions;
class Preferences;

// Puts the clinic's settings row in force in the running app: while a
// session runs, every value of the row (read at the start, pulled, arrived in
// real time or saved by any screen) goes into the clinic configuration, from
// which the clinic clock, reminders, chart numbering, documents and the
// theme read it; the clinic's default language is mirrored for the next
// start. Once the first completed pull of the settings found no row, the
// configuration records that the clinic has none, so that edits may start
// from the defaults. A member who may change the settings gives a clinic
// without a time zone this device's zone.
class ClinicSettingsInForce : public QObject {
  Q_OBJECT

 public:
  struct Deps {
    ClinicSettingsRepository& repository;
    ClinicSession& session;
    Permissions& permissions;
    ClinicConfig& config;
    // Completes once the settings table counts as pulled (the sync engine's first completed pull of it).
    std::function<QCoro::Task<>()> firstCompletedPull;
    // Where the clinic's default language is mirrored; none: not mirrored.
    Preferences* prefs = nullptr;
    // The device's zone name, empty when unknown (tests give their own).
    std::function<QString()> deviceZone = {};
  };

  explicit ClinicSettingsInForce(Deps deps, QObject* parent = nullptr);
  ~ClinicSettingsInForce() override;

  // A session started for the clinic: follow its row.
  void follow(const QString& clinicId);
  // The session ended: stop following (the configuration is cleared by the session's stop).
  void stop();

 private:
  void take(const std::optional<ClinicSettings>& settings);
  bool stillFollowing(const QString& clinicId, int generation) const;
  QCoro::Task<> readOnce(QString clinicId, int generation);
  QCoro::Task<> resolvePresence(QString clinicId, int generation);
  QCoro::Task<> fillTimezone(QString clinicId, int generation);

  Deps deps_;
  std::optional<QString> clinicId_;
  int generation_ = 0;
  std::unique_ptr<ValueWatch<std::optional<ClinicSettings>>> watch_;
};

}  // namespace qiv
