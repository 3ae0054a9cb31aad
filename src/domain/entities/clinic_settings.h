#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/entities/follow_up_channels.h"
#include "domain/entities/reminder.h"
#include "domain/interview/interview_settings.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

// The one settings row of a clinic (`clinic_settings`, keyed by the clinic
// id). A clinic without a row has the defaults below.
struct ClinicSettings {
  QString clinicId;
  QString clinicName;
  QString clinicPhone;
  QString clinicAddress;
  QString clinicCountry;
  QString clinicCity;
  QString clinicMobile;
  QString doctorName;
  QString workingHours;
  QList<QString> operatories;
  QList<int> workingDays;
  int recallIntervalMonths = 6;
  int reminderLeadDays = 1;
  int inactiveAfterMonths = 18;
  QString currencySymbol = QStringLiteral("$");
  int dayStartHour = 8;
  int dayEndHour = 19;
  int breakStartHour = 0;
  int breakEndHour = 0;
  bool publicBookingEnabled = false;
  std::optional<QString> publicBookingSlug;
  QMap<QString, QString> toothStatusColors;
  QMap<QString, QString> visitStatusColors;
  QMap<QString, QString> confirmationStatusColors;
  QString procedureCatalogJson = QStringLiteral("{}");
  QString toothNumbering = QStringLiteral("fdi");
  QString onboardingJson = QStringLiteral("{}");
  std::optional<QString> brandColor;
  std::optional<QString> logoUrl;
  std::optional<QString> documentLogoUrl;
  std::optional<QString> defaultLocale;
  std::optional<QString> defaultTimezone;
  QList<QString> mutedAlertKinds;
  qint64 dailyProductionGoal = 0;
  int overdueBalanceDays = 60;
  ReminderEmailCopy reminderEmail;
  InterviewSettings interview;
  FollowUpChannels followUpChannels;
  std::optional<DateTime> followUpPausedUntil;

  // From a stored row; a bad JSON or list column gives its defaults and never
  // stops the record from loading.
  static ClinicSettings fromJson(const Json& row);
  // The row's columns; optional texts and the pause time only when set.
  Json toJson() const;

  // Exactly "universal" is the Universal numbering; anything else is FDI.
  ToothNumberingSystem toothNumberingSystem() const;

  friend bool operator==(const ClinicSettings&, const ClinicSettings&) = default;
};

enum class OnboardingTask {
  providers,
  fees,
  clinicContact,
  branding,
  team,
  reminders,
  forms,
  imaging,
  insurance,
  booking,
  clinicCreated,
  firstPatient,
  hoursChairs,
  exitCode,
};

template <>
struct EnumCodes<OnboardingTask> {
  using E = OnboardingTask;
  static constexpr std::string_view type = "OnboardingTask";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(providers, "providers"),
                                             QIV_CODE(fees, "fees"),
                                             QIV_CODE(clinicContact, "clinicContact"),
                                             QIV_CODE(branding, "branding"),
                                             QIV_CODE(team, "team"),
                                             QIV_CODE(reminders, "reminders"),
                                             QIV_CODE(forms, "forms"),
                                             QIV_CODE(imaging, "imaging"),
                                             QIV_CODE(insurance, "insurance"),
                                             QIV_CODE(booking, "booking"),
                                             QIV_CODE(clinicCreated, "clinicCreated"),
                                             QIV_CODE(firstPatient, "firstPatient"),
                                             QIV_CODE(hoursChairs, "hoursChairs"),
                                             QIV_CODE(exitCode, "exitCode")};
};

// How far the clinic has come through the setup wizard and its checklist,
// kept in the settings' `onboarding_json`.
struct OnboardingProgress {
  bool wizardCompleted = false;
  QSet<OnboardingTask> done;
  QList<QString> focusCategories;
  bool billsInsurance = false;

  // Never fails; anything unreadable gives the empty progress.
  static OnboardingProgress fromJson(const QString& text);
  // Keys only when set; lists sorted; the empty progress is "{}".
  QString toJson() const;

  friend bool operator==(const OnboardingProgress&, const OnboardingProgress&) = default;
};

}  // namespace qiv
