#pragma once

#include "domain/charting/tooth_numbering.h"
#include "domain/entities/clinic_settings.h"
#include "domain/procedures/procedure_catalog.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

namespace qiv {

// The hours of a clinic day: opening, closing and the break.
struct ClinicDay {
  int dayStartHour = 8;
  int dayEndHour = 19;
  int breakStartHour = 0;
  int breakEndHour = 0;
  friend bool operator==(const ClinicDay&, const ClinicDay&) = default;
};

// The clinic's settings in the form the app uses them, and the formatting
// that depends on them (money, phones, teeth, chairs, the printed clinic
// name). One process-wide object; `revision` rises with every change.
// The currency around an amount field, in the words the clinic's money text
// uses in the language: after the amount for an Arabic-script symbol
// ("12500 تومان", "12500 Toman" in English), before it otherwise ("$ 12500"),
// neither for none.
struct AmountAffixes {
  QString prefix;
  QString suffix;
  friend bool operator==(const AmountAffixes&, const AmountAffixes&) = default;
};

class ClinicConfig : public QObject {
  Q_OBJECT

 public:
  static ClinicConfig& instance();
  // The process's configuration once something asked for it; none before.
  static ClinicConfig* existing();
  explicit ClinicConfig(QObject* parent = nullptr);

  // The clinic's time-zone name (empty: the device's zone); the clinic clock
  // reads it.
  static QString timezone();

  std::optional<ClinicSettings> settings;
  bool settingsAbsent = false;
  QStringList operatories = defaultOperatories();
  int recallIntervalMonths = 6;
  int reminderLeadDays = 1;
  int inactiveAfterMonths = 18;
  QString currencySymbol = QStringLiteral("$");
  qint64 dailyProductionGoal = 0;
  int overdueBalanceDays = 60;
  InterviewSettings interview;
  FollowUpChannels followUpChannels;
  std::optional<DateTime> followUpPausedUntil;
  QSet<QString> mutedAlertKinds;
  int dayStartHour = 8;
  int dayEndHour = 19;
  int breakStartHour = 0;
  int breakEndHour = 0;
  QList<int> workingDays;
  ToothNumberingSystem toothNumbering = ToothNumberingSystem::fdi;
  OnboardingProgress onboarding;
  QMap<QString, QString> toothStatusColors;
  QMap<QString, QString> visitStatusColors;
  QMap<QString, QString> confirmationStatusColors;
  // The settings' procedure catalog text, and the catalog built from it
  // (the built-in one while no settings are applied).
  QString procedureCatalogJson = QStringLiteral("{}");
  ProcedureCatalog procedureCatalog;
  QString brandColorHex;
  QString logoUrl;
  QString documentLogoUrl;
  QString defaultLocale;

  int revision() const { return revision_; }

  void apply(const ClinicSettings& settings);
  void clear();
  void markSettingsAbsent();

  QString money(bool fa, double amount, int decimals = 2) const;
  QString isolatedMoney(bool fa, double amount, int decimals = 2) const;
  bool currencySymbolAfter() const;
  AmountAffixes amountAffixes(bool fa) const;
  // The currency as a reader of the language writes it: in English the Persian
  // and Arabic symbols of the region's currencies are their English names
  // ("Toman", "IQD"); any other symbol, and every symbol in Persian, as the
  // clinic set it.
  static QString currencyIn(const QString& symbol, bool fa);
  QString phone(const QString& text) const;
  QString isolatedPhone(const QString& text) const;
  // The same in the digits of the screen's language.
  QString isolatedPhone(const QString& text, bool fa) const;
  QString tooth(std::optional<int> number, bool fa) const;
  QString chairName(const QString& typed) const;
  // A chair as every screen and paper writes it: the clinic's own name for it
  // (chairName), as typed, with its digits in the screen's or paper's digits
  // ("یونیت ۲", "Chair ۱" on a Persian page, "یونیت 2" on an English one).
  QString chairLabel(const QString& chair, bool fa) const;
  QString documentClinicName() const;
  bool worksOn(int weekday) const;
  ClinicDay day() const { return {dayStartHour, dayEndHour, breakStartHour, breakEndHour}; }
  std::optional<QColor> brandColor() const;

  static QStringList defaultOperatories();

 Q_SIGNALS:
  void revisionChanged(int revision);

 private:
  void bump();
  int revision_ = 0;
};

}  // namespace qiv
