/*
 * Declares the clinic settings as a table of specs, each with a key, a page, a kind, limits and
 * functions that read, write and check one value. Helpers at the top convert loosely typed
 * QVariants, the templates turn a member pointer into a spec, and declare lists them all once.
 * Lookups, writes and change checks then go through that table by key. Writing returns a changed
 * copy and handles one setting at a time, so rules that join several hours live apart in normalize
 * and dayHoursProblem. The order of declaration also decides the order of the generated cards.
 */
#include "presentation/features/settings/settings_schema.h"

#include "core/locale/locale_cubit.h"
#include "core/utils/digits.h"
#include "domain/alerts/alert_catalog.h"
#include "domain/procedures/procedure_category.h"
#include "l10n/countries.h"

#include <QSet>
#include <algorithm>
#include <tuple>

namespace qiv {
namespace {

constexpr qint64 kGoalLimit = 1000000000000LL;

// Being noreturn, it lets the converters below go straight on to the conversion after their type
// test.
[[noreturn]] void wrongForm(const char* expected) {
  throw SettingValueError(std::string("setting value is not ") + expected);
}

// Booleans, doubles and numbers written as text do not count, although QVariant would convert
// them. A value such as 2.5 is therefore refused, not silently rounded.
bool isWhole(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
  }
}

qint64 wholeOf(const QVariant& v) {
  if (!isWhole(v)) wrongForm("a whole number");
  return v.toLongLong();
}

// Only a missing value gives none; a value of the wrong type still throws through wholeOf.
std::optional<qint64> optionalWhole(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return wholeOf(v);
}

// Tests the stored type, not whether it could be converted, so a missing value or a number throws
// here.
QString textValue(const QVariant& v) {
  if (v.typeId() != QMetaType::QString) wrongForm("a text");
  return v.toString();
}

bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

// The elements of a list value; no value gives none.
QVariantList elementsOf(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (!isList(v)) wrongForm("a list");
  return v.toList();
}

// Trims each element and drops the blank ones, so [" A ", ""] gives just "A". No value gives an
// empty list; a value that is not a list throws.
QStringList strings(const QVariant& v) {
  QStringList out;
  for (const QVariant& e : elementsOf(v))
    if (const QString t = e.toString().trimmed(); !t.isEmpty()) out << t;
  return out;
}

QList<int> ints(const QVariant& v) {
  QList<int> out;
  for (const QVariant& e : elementsOf(v)) {
    if (isWhole(e)) {
      out << e.toInt();
      continue;
    }
    // Elements may also be numbers written as text. One that cannot be read is left out without an
    // error: 1, "3" and "x" give 1 and 3.
    bool ok = false;
    const int n = e.toString().toInt(&ok);
    if (ok) out << n;
  }
  return out;
}

qint64 clampWhole(const QVariant& v, qint64 low, qint64 high) { return std::clamp(wholeOf(v), low, high); }

int keptOrClamped(int current, const QVariant& v, int limit) {
  const qint64 n = wholeOf(v);
  // A stored number outside the range survives as long as it is not changed. With 240 stored and a
  // limit of 120, writing 240 keeps 240, while 241 becomes 120 and 0 becomes 1.
  if (n == current) return current;
  return int(std::clamp<qint64>(n, 1, limit));
}

std::optional<QString> unsetWhenBlank(const QVariant& v) {
  const QString t = textValue(v).trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// When storedPhone has no form to give, the field is stored empty.
QString phoneToStore(const QVariant& v) { return storedPhone(textValue(v)).value_or(QString()); }

// A missing value or one of another type is not blank by this test; only a text can be.
bool isBlankText(const QVariant& v) { return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty(); }

std::optional<SettingProblem> mobileProblem(const QVariant& v) {
  // A value that is not a text is treated as an empty one, so it is reported as a problem here and
  // does not throw.
  const QString text = v.typeId() == QMetaType::QString ? v.toString() : QString();
  if (text.trimmed().isEmpty()) return SettingProblem::empty;
  const auto problem = phoneProblem(text);
  if (!problem) return std::nullopt;
  return *problem == PhoneProblem::vozeMobileLength ? SettingProblem::vozeMobileLength : SettingProblem::notAPhone;
}

// The landline may stay empty; what is typed must read as a phone number,
// since receipts and letterheads print it.
std::optional<SettingProblem> landlineProblem(const QVariant& v) {
  const QString text = v.typeId() == QMetaType::QString ? v.toString() : QString();
  // Blank input passes before the phone check is asked, and any problem that check finds is
  // reported as the same one.
  if (text.trimmed().isEmpty() || !phoneProblem(text)) return std::nullopt;
  return SettingProblem::notAPhone;
}

std::optional<SettingProblem> chairsProblem(const QVariant& v) {
  const QVariantList elements = (v.isValid() && isList(v)) ? v.toList() : QVariantList();
  QStringList names;
  for (const QVariant& e : elements) names << e.toString();
  if (names.isEmpty()) return SettingProblem::empty;
  for (const QString& n : names)
    if (n.contains(u',')) return SettingProblem::comma;
  // The limit applies to all names joined with commas, counted in code points: three names of 5
  // characters count as 17. The comma test comes first because a name holding one could not be
  // told from two names in that joined form.
  if (names.join(u',').toUcs4().size() > 2000) return SettingProblem::tooLong;
  return std::nullopt;
}

QStringList alertCodes() {
  QStringList out;
  for (const AlertSpec& spec : AlertCatalog::entries()) out << spec.codeText();
  return out;
}

QStringList focusChoices() {
  using P = ProcedureCategory;
  QStringList out;
  for (P p : {P::restorative, P::endo, P::perio, P::surgery, P::fixedProstho, P::removableProstho, P::implant, P::ortho,
              P::pediatric, P::cosmetic})
    out << code(p);
  return out;
}

OnboardingProgress progressOf(const ClinicSettings& s) { return OnboardingProgress::fromJson(s.onboardingJson); }

// Settings kept inside the onboarding JSON are changed by parsing it, altering one field and
// writing the whole back. Starting from the stored progress carries its other fields along;
// starting from an empty one would reset them.
ClinicSettings withProgress(ClinicSettings s, const std::function<void(OnboardingProgress&)>& change) {
  OnboardingProgress p = progressOf(s);
  change(p);
  s.onboardingJson = p.toJson();
  return s;
}

// Gives a list type that isList accepts, so a value that was read can be passed to write again.
QVariant weekdaysValue(const QList<int>& days) {
  QVariantList out;
  for (int d : days) out << d;
  return out;
}

// Turns the ticked kinds back into the muted ones. Stored codes the catalogue does not know are
// kept, since the user was never offered them. With a catalogue of a, b and c, stored b and x, and
// a and b ticked, the result is c and x.
QStringList mutedAfterTicking(const QStringList& stored, const QVariant& ticked) {
  const QStringList catalog = alertCodes();
  const QStringList on = strings(ticked);
  QStringList muted;
  for (const QString& c : stored)
    if (!catalog.contains(c)) muted << c;
  for (const QString& c : catalog)
    if (!on.contains(c)) muted << c;
  // Sorted, so the same choice is stored the same way whatever the order of the catalogue.
  std::sort(muted.begin(), muted.end());
  return muted;
}

using S = ClinicSettings;
using V = QVariant;

SettingSpec spec(const char* key, SettingsPageId page, SettingKind kind) {
  SettingSpec s;
  s.key = QString::fromLatin1(key);
  s.page = page;
  s.kind = kind;
  return s;
}

// A text setting stored trimmed in `field`.
template <QString ClinicSettings::*field>
SettingSpec trimmedText(const char* key, SettingsPageId page, SettingKind kind, int maxLength) {
  SettingSpec s = spec(key, page, kind);
  s.maxLength = maxLength;
  // The field is a template argument, so this lambda needs no capture and each field gets its own
  // function.
  s.read = [](const S& c) { return V(c.*field); };
  s.write = [](const S& c, const V& v) {
    S out = c;
    out.*field = textValue(v).trimmed();
    return out;
  };
  return s;
}

// A text setting that may be unset; a blank text unsets it.
template <std::optional<QString> ClinicSettings::*field>
SettingSpec optionalText(const char* key, SettingsPageId page, SettingKind kind, int maxLength) {
  SettingSpec s = spec(key, page, kind);
  s.maxLength = maxLength;
  // Unset and empty both read as an empty text, so switching between them does not count as a
  // change in problems.
  s.read = [](const S& c) { return V((c.*field).value_or(QString())); };
  s.write = [](const S& c, const V& v) {
    S out = c;
    out.*field = unsetWhenBlank(v);
    return out;
  };
  return s;
}

// The same bounds go into the spec and into the write function, so a number out of range is pulled
// in even if the editor let it through. With bounds 0 and 23, writing 30 stores 23; a value that
// is not a whole number throws.
template <int ClinicSettings::*field>
SettingSpec clampedInt(const char* key, SettingsPageId page, SettingKind kind, int low, int high) {
  SettingSpec s = spec(key, page, kind);
  s.min = low;
  s.max = high;
  s.read = [](const S& c) { return V(qint64(c.*field)); };
  s.write = [low, high](const S& c, const V& v) {
    S out = c;
    out.*field = int(clampWhole(v, low, high));
    return out;
  };
  return s;
}

// Unlike clampedInt, the write looks at the current number first and leaves it alone when it is
// unchanged, even outside the range.
template <int ClinicSettings::*field>
SettingSpec keptInt(const char* key, SettingsPageId page, int limit) {
  SettingSpec s = spec(key, page, SettingKind::integer);
  s.min = 1;
  s.max = limit;
  s.read = [](const S& c) { return V(qint64(c.*field)); };
  s.write = [limit](const S& c, const V& v) {
    S out = c;
    out.*field = keptOrClamped(c.*field, v, limit);
    return out;
  };
  return s;
}

// Works on a field of the nested reminderEmail, which is why it needs its own template, and puts
// the setting on the patient messages page.
template <QString ReminderEmailCopy::*field>
SettingSpec emailText(const char* key, SettingKind kind, int maxLength) {
  SettingSpec s = spec(key, SettingsPageId::patientMessages, kind);
  s.maxLength = maxLength;
  s.read = [](const S& c) { return V(c.reminderEmail.*field); };
  s.write = [](const S& c, const V& v) {
    S out = c;
    out.reminderEmail.*field = textValue(v).trimmed();
    return out;
  };
  return s;
}

// Takes the field as an ordinary argument, so here the lambdas must capture it. The other parts of
// the given spec, such as its check, are kept.
SettingSpec phoneSpec(SettingSpec s, QString ClinicSettings::*field) {
  s.read = [field](const S& c) { return V(c.*field); };
  s.write = [field](const S& c, const V& v) {
    S out = c;
    out.*field = phoneToStore(v);
    return out;
  };
  return s;
}

// Settings with the same group name end up on one generated card.
SettingSpec grouped(SettingSpec s, const char* group) {
  s.group = QString::fromLatin1(group);
  return s;
}

SettingSpec checked(SettingSpec s, std::function<std::optional<SettingProblem>(const QVariant&)> problem) {
  s.problem = std::move(problem);
  return s;
}

// For settings that may not be cleared. It only reports the problem; the write function would
// still store the blank text.
std::optional<SettingProblem> blankIsEmpty(const QVariant& v) {
  return isBlankText(v) ? std::optional(SettingProblem::empty) : std::nullopt;
}

// Order matters here: within a page the generated cards follow it, and the first member of a group
// decides where the group's card stands.
QList<SettingSpec> declare() {
  using P = SettingsPageId;
  using K = SettingKind;
  QList<SettingSpec> all;
  const char* letterhead = "letterhead";
  const char* dayHours = "dayHours";

  all << grouped(trimmedText<&S::clinicName>("clinicName", P::clinicProfile, K::text, 200), letterhead);
  {
    SettingSpec s = spec("clinicPhone", P::clinicProfile, K::text);
    s.maxLength = 64;
    s.problem = &landlineProblem;
    all << grouped(phoneSpec(s, &S::clinicPhone), letterhead);
  }
  {
    SettingSpec s = spec("clinicMobile", P::clinicProfile, K::text);
    s.maxLength = 64;
    s.problem = &mobileProblem;
    all << grouped(phoneSpec(s, &S::clinicMobile), letterhead);
  }
  {
    SettingSpec s = spec("clinicCountry", P::clinicProfile, K::country);
    s.maxLength = 2;
    s.problem = [](const V& v) -> std::optional<SettingProblem> {
      // The check looks up the text as given, while the write below trims it and makes it upper
      // case, so " ir" is stored as "IR".
      if (Countries::of(v.toString())) return std::nullopt;
      return SettingProblem::empty;
    };
    s.read = [](const S& c) { return V(c.clinicCountry); };
    s.write = [](const S& c, const V& v) {
      S out = c;
      out.clinicCountry = textValue(v).trimmed().toUpper();
      return out;
    };
    all << grouped(s, letterhead);
  }
  all << grouped(checked(trimmedText<&S::clinicCity>("clinicCity", P::clinicProfile, K::text, 100), &blankIsEmpty),
                 letterhead);
  all << grouped(trimmedText<&S::clinicAddress>("clinicAddress", P::clinicProfile, K::multilineText, 1000), letterhead);
  all << trimmedText<&S::doctorName>("doctorName", P::clinicProfile, K::text, 200);
  {
    SettingSpec s = spec("dailyProductionGoal", P::moneyAlerts, K::integer);
    s.min = 0;
    s.max = kGoalLimit;
    s.read = [](const S& c) { return V(c.dailyProductionGoal); };
    s.write = [](const S& c, const V& v) {
      S out = c;
      // A missing value means 0, and a negative one is raised to 0. A text still throws.
      out.dailyProductionGoal = std::clamp<qint64>(optionalWhole(v).value_or(0), 0, kGoalLimit);
      return out;
    };
    all << s;
  }
  {
    SettingSpec s = spec("overdueBalanceDays", P::moneyAlerts, K::integer);
    s.min = 1;
    s.max = 365;
    s.read = [](const S& c) { return V(qint64(c.overdueBalanceDays)); };
    s.write = [](const S& c, const V& v) {
      S out = c;
      // A missing value falls back to 60; numbers outside the range move to its nearest end, so 0
      // becomes 1 and 400 becomes 365.
      out.overdueBalanceDays = int(std::clamp<qint64>(optionalWhole(v).value_or(60), 1, 365));
      return out;
    };
    all << s;
  }
  {
    SettingSpec s = spec("workingDays", P::hoursChairs, K::weekdays);
    s.problem = [](const V& v) -> std::optional<SettingProblem> {
      // Only an empty list is reported here. A value of another type passes this check and is left
      // to the write function.
      if (isList(v) && v.toList().isEmpty()) return SettingProblem::empty;
      return std::nullopt;
    };
    s.read = [](const S& c) { return weekdaysValue(c.workingDays); };
    s.write = [](const S& c, const V& v) {
      S out = c;
      out.workingDays = ints(v);
      // Sorted, so ticking the same days in another order is not seen as a change.
      std::sort(out.workingDays.begin(), out.workingDays.end());
      return out;
    };
    all << s;
  }
  // Each of the four hours is limited only by its own range. Whether they fit together is judged
  // by dayHoursProblem and put right by normalize, because an editor may change them one after
  // another. The ends may reach 24, while the starts stop at 23.
  all << grouped(clampedInt<&S::dayStartHour>("dayStartHour", P::hoursChairs, K::hour, 0, 23), dayHours);
  all << grouped(clampedInt<&S::dayEndHour>("dayEndHour", P::hoursChairs, K::hour, 1, 24), dayHours);
  all << grouped(clampedInt<&S::breakStartHour>("breakStartHour", P::hoursChairs, K::hour, 0, 23), dayHours);
  all << grouped(clampedInt<&S::breakEndHour>("breakEndHour", P::hoursChairs, K::hour, 0, 24), dayHours);
  all << trimmedText<&S::workingHours>("workingHours", P::hoursChairs, K::text, 1000);
  {
    SettingSpec s = spec("operatories", P::hoursChairs, K::tags);
    s.problem = &chairsProblem;
    s.read = [](const S& c) { return V(QStringList(c.operatories)); };
    s.write = [](const S& c, const V& v) {
      S out = c;
      out.operatories = strings(v);
      return out;
    };
    all << s;
  }
  {
    SettingSpec s = spec("focusCategories", P::clinical, K::multiChoice);
    s.choices = focusChoices();
    s.read = [](const S& c) { return V(QStringList(progressOf(c).focusCategories)); };
    s.write = [](const S& c, const V& v) {
      QStringList focus = strings(v);
      // Sorted for the same reason as the working days: the order of ticking must not look like a
      // change.
      std::sort(focus.begin(), focus.end());
      return withProgress(c, [&focus](OnboardingProgress& p) { p.focusCategories = focus; });
    };
    all << s;
  }
  {
    SettingSpec s = spec("billsInsurance", P::clinical, K::boolean);
    s.read = [](const S& c) { return V(progressOf(c).billsInsurance); };
    s.write = [](const S& c, const V& v) {
      // Anything that is not a boolean true counts as off and does not throw, unlike the number
      // settings.
      const bool on = v.typeId() == QMetaType::Bool && v.toBool();
      return withProgress(c, [on](OnboardingProgress& p) { p.billsInsurance = on; });
    };
    all << s;
  }
  all << keptInt<&S::recallIntervalMonths>("recallIntervalMonths", P::patientMessages, 120);
  all << keptInt<&S::reminderLeadDays>("reminderLeadDays", P::patientMessages, 60);
  all << clampedInt<&S::inactiveAfterMonths>("inactiveAfterMonths", P::patientMessages, K::integer, 0, 240);
  all << emailText<&ReminderEmailCopy::greeting>("emailGreeting", K::text, 200);
  all << emailText<&ReminderEmailCopy::signOff>("emailSignOff", K::text, 200);
  all << emailText<&ReminderEmailCopy::footerNote>("emailFooterNote", K::multilineText, 1000);
  all << emailText<&ReminderEmailCopy::replyTo>("emailReplyTo", K::text, 254);
  {
    SettingSpec s = spec("publicBookingEnabled", P::onlineBooking, K::boolean);
    s.read = [](const S& c) { return V(c.publicBookingEnabled); };
    s.write = [](const S& c, const V& v) {
      S out = c;
      out.publicBookingEnabled = v.typeId() == QMetaType::Bool && v.toBool();
      return out;
    };
    all << s;
  }
  all << optionalText<&S::publicBookingSlug>("publicBookingSlug", P::onlineBooking, K::text, 40);
  all << optionalText<&S::brandColor>("brandColor", P::clinicProfile, K::text, 9);
  {
    SettingSpec s = optionalText<&S::defaultLocale>("defaultLocale", P::regionLanguage, K::choice, 0);
    // The 0 passed above must not stay: problemFor would then report every text that is not empty
    // as too long.
    s.maxLength.reset();
    // Unset is a choice of its own: each new device keeps its own language.
    // A stored regional form ("fa-IR") reads as its language.
    s.choices = {QStringLiteral("en"), QStringLiteral("fa"), QString()};
    // Replaces only the reading. The write from optionalText stays, so picking the empty choice
    // unsets the language.
    s.read = [](const S& c) { return V(LocaleCubit::canonicalCode(c.defaultLocale.value_or(QString()))); };
    all << s;
  }
  all << checked(trimmedText<&S::currencySymbol>("currencySymbol", P::regionLanguage, K::text, 16), &blankIsEmpty);
  all << optionalText<&S::defaultTimezone>("defaultTimezone", P::regionLanguage, K::timezone, 64);
  {
    SettingSpec s = spec("toothNumbering", P::regionLanguage, K::choice);
    s.choices = {QStringLiteral("fdi"), QStringLiteral("universal")};
    s.read = [](const S& c) { return V(c.toothNumbering); };
    s.write = [](const S& c, const V& v) {
      S out = c;
      // Only the exact text "universal" selects that numbering; everything else is stored as
      // "fdi", so the field keeps to its two choices.
      const bool universal = v.typeId() == QMetaType::QString && v.toString() == u"universal";
      out.toothNumbering = universal ? QStringLiteral("universal") : QStringLiteral("fdi");
      return out;
    };
    all << s;
  }
  {
    SettingSpec s = spec("mutedAlertKinds", P::moneyAlerts, K::multiChoice);
    s.choices = alertCodes();
    // Edited as the kinds that are on; the row keeps the ones that are off.
    s.read = [](const S& c) {
      QStringList on;
      // Going through the catalogue gives the result its order and leaves out stored codes that
      // have no tick box.
      for (const QString& code : alertCodes())
        if (!c.mutedAlertKinds.contains(code)) on << code;
      return V(on);
    };
    s.write = [](const S& c, const V& v) {
      S out = c;
      // The old list is passed along with the ticks, because codes outside the catalogue can only
      // be recovered from it.
      out.mutedAlertKinds = mutedAfterTicking(c.mutedAlertKinds, v);
      return out;
    };
    all << s;
  }
  return all;
}

}  // namespace

// Length is tested before the setting's own check, so a text that fails both is reported as too
// long. It counts code points, so an emoji outside the basic plane is one character, where
// QString's size would say two.
std::optional<SettingProblem> SettingSpec::problemFor(const QVariant& value) const {
  if (maxLength && value.typeId() == QMetaType::QString && value.toString().toUcs4().size() > *maxLength)
    return SettingProblem::tooLong;
  return problem ? problem(value) : std::nullopt;
}

const QList<SettingSpec>& SettingsSchema::all() {
  // Built on the first call and never changed afterwards, so the pointers and references handed
  // out by find and byKey stay valid while the program runs.
  static const QList<SettingSpec> specs = declare();
  return specs;
}

// Returns null for an unknown key; byKey is the variant that throws.
const SettingSpec* SettingsSchema::find(const QString& key) {
  for (const SettingSpec& s : all())
    if (s.key == key) return &s;
  return nullptr;
}

const SettingSpec& SettingsSchema::byKey(const QString& key) {
  if (const SettingSpec* s = find(key)) return *s;
  throw std::invalid_argument(
      QStringLiteral("No setting declared for \"%1\" — add it to SettingsSchema.all").arg(key).toStdString());
}

// Leaves the given settings untouched and returns the changed copy. An unknown key throws
// invalid_argument, and a value whose type the setting refuses throws SettingValueError.
ClinicSettings SettingsSchema::put(const ClinicSettings& settings, const QString& key, const QVariant& value) {
  return byKey(key).write(settings, value);
}

SettingProblems SettingsSchema::problems(const ClinicSettings& next, const ClinicSettings& base) {
  SettingProblems out;
  for (const SettingSpec& s : all()) {
    const QVariant value = s.read(next);
    // Settings that read the same in both are skipped, so an old value that breaks a rule does not
    // block saving something else. The comparison uses what read returns, not the raw field.
    if (value == s.read(base)) continue;
    if (const auto problem = s.problemFor(value)) out.emplace_back(s.key, *problem);
  }
  return out;
}

// Forces both hours into range and makes the day at least one hour long. 20 and 8 become 20 and
// 21. The start stops at 23 so that start + 1 never passes 24.
std::pair<int, int> normalizeDayWindow(int start, int end) {
  start = std::clamp(start, 0, 23);
  end = std::clamp(end, 1, 24);
  if (start >= end) end = start + 1;
  return {start, end};
}

ClinicSettings SettingsSchema::normalize(const ClinicSettings& settings) {
  ClinicSettings out = settings;
  std::tie(out.dayStartHour, out.dayEndHour) = normalizeDayWindow(settings.dayStartHour, settings.dayEndHour);
  // The break is measured against the corrected day, so the day must be settled first. A break
  // that does not fit is dropped whole: in a day from 8 to 19, a break from 18 to 20 becomes 0 and
  // 0. No break fails the test as well and stays 0 and 0.
  const bool breakFits = out.breakStartHour < out.breakEndHour && out.breakStartHour >= out.dayStartHour &&
                         out.breakEndHour <= out.dayEndHour;
  if (!breakFits) out.breakStartHour = out.breakEndHour = 0;
  return out;
}

// Finds a problem by comparing the settings with their normalized copy: whatever normalize had to
// alter was wrong. The day is compared first, because a bad day can also cost a good break.
std::optional<DayHoursProblem> SettingsSchema::dayHoursProblem(const ClinicSettings& settings) {
  const ClinicSettings n = normalize(settings);
  if (n.dayStartHour != settings.dayStartHour || n.dayEndHour != settings.dayEndHour)
    return DayHoursProblem::closesBeforeOpening;
  if (n.breakStartHour == settings.breakStartHour && n.breakEndHour == settings.breakEndHour) return std::nullopt;
  // The break was dropped here. If both hours are set and in order, the day must be the reason, as
  // with 18 to 20 in a day that ends at 19. Otherwise, as with 13 and 0 or 14 and 13, the break
  // itself does not hold together.
  if (settings.breakStartHour != 0 && settings.breakEndHour != 0 && settings.breakStartHour < settings.breakEndHour)
    return DayHoursProblem::breakOutsideDay;
  return DayHoursProblem::breakIncomplete;
}

QList<SettingSpec> SettingsSchema::generated() {
  // These keys stay in the schema for reading, writing and checking, but get no generated card.
  static const QSet<QString> ownCards{QStringLiteral("publicBookingEnabled"), QStringLiteral("publicBookingSlug"),
                                      QStringLiteral("brandColor")};
  QList<SettingSpec> out;
  // Walks the enum by number, so it relies on languageDisplay being the first page and helpAbout
  // the last. A page added outside these two would be left out.
  for (int page = int(SettingsPageId::languageDisplay); page <= int(SettingsPageId::helpAbout); ++page)
    for (const SettingSpec& s : all())
      if (int(s.page) == page && !ownCards.contains(s.key)) out << s;
  return out;
}

// Cards come in page order. The letterhead fields share card 0, doctorName gets card 1, and the
// four settings of the region page follow as cards 2 to 5.
QList<QList<SettingSpec>> SettingsSchema::generatedCards() {
  QList<QList<SettingSpec>> cards;
  // Keeps the position of each group's card instead of a pointer, since appending to the list may
  // move its elements. Groups are matched by name alone, so one name used on two pages would share
  // a card.
  QList<std::pair<QString, qsizetype>> groupCard;
  for (const SettingSpec& s : generated()) {
    if (!s.group) {
      cards.append(QList<SettingSpec>{s});
      continue;
    }
    const auto it =
        std::find_if(groupCard.begin(), groupCard.end(), [&](const auto& g) { return g.first == *s.group; });
    if (it != groupCard.end()) {
      cards[it->second].append(s);
    } else {
      // The size is taken before the card is appended, so it is exactly the position the new card
      // will get.
      groupCard.append({*s.group, cards.size()});
      cards.append(QList<SettingSpec>{s});
    }
  }
  return cards;
}

}  // namespace qiv
