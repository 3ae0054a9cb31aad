/*
 * Turns the clinic's stored settings into live values and formats money, phones, teeth and chairs
 * from them. Settings come in through apply() or are reset by clear(), both of which end in
 * bump(), so listeners are told once the new values stand. The formatters read those fields on
 * each call and cache no result. The time zone is the exception to per-object state: it sits in
 * one process-wide string that the clinic clock reads through a provider installed when the shared
 * object is first made.
 */
#include "data/session/clinic_config.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_session.h"
#include "domain/charting/dental_constants.h"
#include "domain/patients/phone_display.h"

#include <QRegularExpression>
#include <atomic>

namespace qiv {

namespace {

// A function-local static is built on first use, so timezone() works without creating the
// configuration. Every ClinicConfig object shares this one string.
QString& zoneName() {
  static QString zone;
  return zone;
}

bool isArabicScript(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Folds a chair name for comparison only: digits become Latin, runs of white space become one
// space and case is dropped, so "Op  ۲" and "op 2" give the same key.
QString chairKey(const QString& name) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  return latinDigits(name).trimmed().replace(spaces, QStringLiteral(" ")).toLower();
}

// Unicode left-to-right isolate and its closing mark. They must be written as a pair, or the
// isolation runs on into the text that follows.
const QString kLri = QString(QChar(0x2066));
const QString kPdi = QString(QChar(0x2069));

}  // namespace

namespace {
// Kept apart from the static inside instance() so that existing() can look for the object without
// creating it.
std::atomic<ClinicConfig*> made{nullptr};
}  // namespace

ClinicConfig* ClinicConfig::existing() { return made.load(); }

// The object is built once and never deleted, so the callback below may hold its raw pointer for
// the life of the process.
ClinicConfig& ClinicConfig::instance() {
  static ClinicConfig* config = [] {
    auto* c = new ClinicConfig();
    made.store(c);
    ClinicClock::setZoneProvider([] { return ClinicConfig::timezone(); });
    // Screens write amounts through MoneyContext, which knows no clinic: it
    // takes the clinic's currency and its placement from here.
    MoneyContext::setMoneyText([c](bool fa, double amount, int decimals) { return c->money(fa, amount, decimals); });
    return c;
  }();
  return *config;
}

ClinicConfig::ClinicConfig(QObject* parent) : QObject(parent) {}

QString ClinicConfig::timezone() { return zoneName(); }

QStringList ClinicConfig::defaultOperatories() {
  return {QStringLiteral("Op 1"), QStringLiteral("Op 2"), QStringLiteral("Op 3"), QStringLiteral("Hygiene 1"),
          QStringLiteral("Hygiene 2")};
}

// A field behind a check keeps its present value when the setting is unusable; that may be an
// earlier clinic's value unless clear() ran between. The unchecked fields are overwritten even by
// zero or empty.
void ClinicConfig::apply(const ClinicSettings& s) {
  settings = s;
  settingsAbsent = false;
  if (!s.operatories.isEmpty()) operatories = s.operatories;
  if (s.recallIntervalMonths > 0) recallIntervalMonths = s.recallIntervalMonths;
  // Zero is a real choice here and for the inactive months, unlike the recall interval above, so
  // only a negative number is refused.
  if (s.reminderLeadDays >= 0) reminderLeadDays = s.reminderLeadDays;
  if (s.inactiveAfterMonths >= 0) inactiveAfterMonths = s.inactiveAfterMonths;
  if (!s.currencySymbol.isEmpty()) currencySymbol = s.currencySymbol;
  dailyProductionGoal = s.dailyProductionGoal;
  overdueBalanceDays = s.overdueBalanceDays;
  interview = s.interview;
  followUpChannels = s.followUpChannels;
  followUpPausedUntil = s.followUpPausedUntil;
  mutedAlertKinds = QSet<QString>(s.mutedAlertKinds.begin(), s.mutedAlertKinds.end());
  // The hours are taken as a pair or not at all: 9 and 17 replace both, while 17 and 9 leave both
  // as they were.
  if (s.dayStartHour >= 0 && s.dayStartHour < s.dayEndHour) {
    dayStartHour = s.dayStartHour;
    dayEndHour = s.dayEndHour;
  }
  breakStartHour = s.breakStartHour;
  breakEndHour = s.breakEndHour;
  workingDays = s.workingDays;
  toothNumbering = s.toothNumbering == u"universal" ? ToothNumberingSystem::universal : ToothNumberingSystem::fdi;
  onboarding = OnboardingProgress::fromJson(s.onboardingJson);
  toothStatusColors = s.toothStatusColors;
  visitStatusColors = s.visitStatusColors;
  confirmationStatusColors = s.confirmationStatusColors;
  procedureCatalogJson = s.procedureCatalogJson;
  procedureCatalog = ProcedureCatalog::fromSettingsJson(s.procedureCatalogJson);
  brandColorHex = s.brandColor.value_or(QString());
  logoUrl = s.logoUrl.value_or(QString());
  documentLogoUrl = s.documentLogoUrl.value_or(QString());
  defaultLocale = s.defaultLocale.value_or(QString());
  zoneName() = s.defaultTimezone.value_or(QString());
  bump();
}

// Does nothing once settings are applied or absence is already noted, so repeated calls raise no
// further revision.
void ClinicConfig::markSettingsAbsent() {
  if (settings || settingsAbsent) return;
  settingsAbsent = true;
  bump();
}

// Defaults are copied from a throwaway object, so they stay defined in the header alone. A new
// field must be reset here too, or it carries over to the next clinic.
void ClinicConfig::clear() {
  const int revision = revision_;
  ClinicConfig fresh;
  settings.reset();
  settingsAbsent = false;
  operatories = fresh.operatories;
  recallIntervalMonths = fresh.recallIntervalMonths;
  reminderLeadDays = fresh.reminderLeadDays;
  inactiveAfterMonths = fresh.inactiveAfterMonths;
  currencySymbol = fresh.currencySymbol;
  dailyProductionGoal = fresh.dailyProductionGoal;
  overdueBalanceDays = fresh.overdueBalanceDays;
  interview = fresh.interview;
  followUpChannels = fresh.followUpChannels;
  followUpPausedUntil.reset();
  mutedAlertKinds.clear();
  dayStartHour = fresh.dayStartHour;
  dayEndHour = fresh.dayEndHour;
  breakStartHour = fresh.breakStartHour;
  breakEndHour = fresh.breakEndHour;
  workingDays.clear();
  toothNumbering = fresh.toothNumbering;
  onboarding = fresh.onboarding;
  toothStatusColors.clear();
  visitStatusColors.clear();
  confirmationStatusColors.clear();
  procedureCatalogJson = fresh.procedureCatalogJson;
  procedureCatalog = ProcedureCatalog::builtIn();
  brandColorHex.clear();
  logoUrl.clear();
  documentLogoUrl.clear();
  defaultLocale.clear();
  zoneName().clear();
  revision_ = revision;
  bump();
}

// Matching ignores outer spaces, but a symbol without a listed name is returned with its spaces
// intact.
QString ClinicConfig::currencyIn(const QString& symbol, bool fa) {
  if (fa) return symbol;
  static const struct {
    const char16_t* symbol;
    const char* english;
  } names[] = {{u"تومان", "Toman"}, {u"ریال", "Rial"}, {u"د.ع", "IQD"}, {u"د.إ", "AED"}, {u"ر.س", "SAR"}};
  const QString trimmed = symbol.trimmed();
  for (const auto& n : names)
    if (trimmed == QStringView(n.symbol)) return QString::fromLatin1(n.english);
  return symbol;
}

// One Arabic-script character is enough, so "د.ع" counts despite its dot.
bool ClinicConfig::currencySymbolAfter() const {
  for (char32_t c : currencySymbol.toUcs4())
    if (isArabicScript(c)) return true;
  return false;
}

QString ClinicConfig::money(bool fa, double amount, int decimals) const {
  const double magnitude = amount == 0 ? 0.0 : (amount < 0 ? -amount : amount);
  // The minus is dropped when the rounded figure reads "0", so a tiny debt is not shown as
  // negative zero. Otherwise it leads the whole text, before a leading symbol: -5 with "$" starts
  // "-$".
  const QString sign = amount < 0 && formatAmount(magnitude, decimals) != u"0" ? QStringLiteral("-") : QString();
  const QString text = formatMoney(fa, magnitude, decimals);
  // A symbol written after the figure stays after it in the other language's name.
  if (currencySymbolAfter()) return sign + text + u' ' + currencyIn(currencySymbol, fa);
  return sign + currencySymbol + text;
}

AmountAffixes ClinicConfig::amountAffixes(bool fa) const {
  const QString symbol = currencySymbol.trimmed();
  // A symbol of spaces alone counts as none here.
  if (symbol.isEmpty()) return {};
  if (currencySymbolAfter()) return {QString(), u' ' + currencyIn(symbol, fa)};
  return {symbol + u' ', QString()};
}

QString ClinicConfig::isolatedMoney(bool fa, double amount, int decimals) const {
  const QString text = money(fa, amount, decimals);
  // On a right-to-left page, a leading symbol and minus could be reordered around the figure; the
  // isolate holds them in place.
  if (fa && !currencySymbolAfter()) return kLri + text + kPdi;
  return text;
}

QString ClinicConfig::phone(const QString& text) const { return displayPhone(text, true); }
QString ClinicConfig::isolatedPhone(const QString& text) const { return qiv::isolatedPhone(text, true); }
QString ClinicConfig::isolatedPhone(const QString& text, bool fa) const {
  const QString shown = isolatedPhone(text);
  return fa ? faDigits(shown) : shown;
}

QString ClinicConfig::tooth(std::optional<int> number, bool fa) const {
  // No tooth is written as an em dash.
  if (!number) return QString(QChar(0x2014));
  return DentalConstants::toothLabel(*number, toothNumbering, fa);
}

QString ClinicConfig::chairName(const QString& typed) const {
  const QString trimmed = typed.trimmed();
  // An exact match wins first, so chairs differing only in case each keep their own name. After
  // that the first chair with an equal key is taken, and an unknown name comes back trimmed.
  if (operatories.contains(trimmed)) return trimmed;
  const QString key = chairKey(trimmed);
  for (const QString& chair : operatories)
    if (chairKey(chair) == key) return chair;
  return trimmed;
}

QString ClinicConfig::chairLabel(const QString& chair, bool fa) const {
  const QString name = chairName(chair);
  // A chair named with the app's own word and its number (the set-up's and
  // the demo's "Chair 2", "یونیت ۲") is written with the screen's word; a
  // name the clinic typed stays as typed.
  static const QRegularExpression numbered(QStringLiteral("^(?:chair|یونیت)\\s*(\\d+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
  // Digits are made Latin first because \d matches only ASCII digits by default. The pattern is
  // anchored, so "Chair 2 left" falls through to the line below.
  if (const auto m = numbered.match(latinDigits(name).trimmed()); m.hasMatch())
    return fa ? QStringLiteral("یونیت ") + faDigits(m.captured(1)) : QStringLiteral("Chair ") + m.captured(1);
  return fa ? faDigits(name) : latinDigits(name);
}

// A blank name in the settings falls back to the session's name, which may itself be empty.
QString ClinicConfig::documentClinicName() const {
  if (settings) {
    const QString name = settings->clinicName.trimmed();
    if (!name.isEmpty()) return name;
  }
  return ClinicSession::instance().clinicName.trimmed();
}

// An empty list means no days were chosen and counts every day as worked.
bool ClinicConfig::worksOn(int weekday) const { return workingDays.isEmpty() || workingDays.contains(weekday); }

std::optional<QColor> ClinicConfig::brandColor() const { return colorFromHex(brandColorHex); }

// Call this last: directly connected slots run inside the emit and read the fields as they stand.
void ClinicConfig::bump() {
  ++revision_;
  Q_EMIT revisionChanged(revision_);
}

}  // namespace qiv
