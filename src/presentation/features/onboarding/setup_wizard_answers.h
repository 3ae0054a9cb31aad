#pragma once

#include "domain/entities/follow_up_channels.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

namespace qiv {

struct ClinicSettings;

// Everything the first-run setup wizard writes into the clinic's settings,
// seeded from what the clinic has stored and from the device, checked and
// applied inside the settings row's read-modify-save. Pure: no storage, no
// clock, no services.
struct SetupWizardAnswers {
  QString clinicName;
  QString clinicPhone;
  QString clinicAddress;
  QString clinicMobile;
  QString clinicCountry;
  QString clinicCity;
  qint64 chairCount = 2;
  // "Chair" in English, "یونیت" in Persian; not stored.
  QString chairPrefix;
  QString currencySymbol;
  // The clinic's IANA zone; empty while none is known.
  QString defaultTimezone;
  // ISO weekdays, 1 = Monday, in the order given.
  QList<int> workingDays;
  qint64 dayStartHour = 9;
  qint64 dayEndHour = 18;
  qint64 breakStartHour = 0;
  qint64 breakEndHour = 0;
  QString toothNumbering = QStringLiteral("fdi");
  QString defaultLocale = QStringLiteral("en");
  QList<QString> focusCategories;
  bool billsInsurance = false;
  QList<QString> chairNames;
  // The clinic's channels for patient messages; none leaves the stored ones.
  std::optional<FollowUpChannels> followUpChannels;

  struct SeedInput {
    QString chairPrefix;
    // The country picked on the page; none when not picked.
    std::optional<QString> typedCountry;
    QString clinicName;
    QString deviceCountry;
    // The device's own zone; empty when it cannot be told.
    QString deviceZone;
    // The stored settings; none when the clinic has none yet.
    const ClinicSettings* settings = nullptr;
    QList<QString> configChairs;
    bool fresh = false;
    bool vozeRegion = true;
    QString language = QStringLiteral("en");
    // The chair names stored appointments use; none while unknown.
    std::optional<QSet<QString>> chairsInUse;
  };
  static SetupWizardAnswers seed(const SeedInput& in);
  // (count, names): names empty when they are to be generated from the count.
  static std::pair<qint64, QList<QString>> seedChairs(const QList<QString>& configChairs,
                                                      const std::optional<QSet<QString>>& chairsInUse,
                                                      const QList<QString>& storedChairs);

  // Every answer written and the wizard marked completed.
  ClinicSettings applyTo(const ClinicSettings& settings) const;
  // The first screen's save: everything but the completed mark when `fresh`,
  // else the six clinic details alone.
  ClinicSettings applyFirstScreen(const ClinicSettings& settings, bool fresh) const;
  // By setting key, the message of every changed setting its rules refuse.
  QMap<QString, QString> problems(const ClinicSettings& settings, bool fa) const;
  QMap<QString, QString> firstScreenProblems(const ClinicSettings& settings, bool fresh, bool fa) const;

  friend bool operator==(const SetupWizardAnswers&, const SetupWizardAnswers&) = default;

 private:
  ClinicSettings apply(const ClinicSettings& settings, bool everything, bool markCompleted) const;
};

QList<QString> operatoryNamesForCount(const QString& prefix, qint64 count, const QList<QString>& names);
QList<QString> defaultOperatoryNames(const QString& prefix, qint64 count);
QString defaultToothNumbering(const QString& country);
QList<int> defaultWorkingDays(const QString& language, bool vozeRegion);
// A clinic's money follows its country, as its clock does (countryTimezone).
QString defaultCurrencySymbol(const QString& country, bool vozeRegion);
// The changed settings of `next` against `current` that their rules refuse.
QMap<QString, QString> clinicSettingsProblems(const ClinicSettings& next, const ClinicSettings& current, bool fa);

}  // namespace qiv
