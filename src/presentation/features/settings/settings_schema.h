#pragma once

#include "domain/entities/clinic_settings.h"
#include "presentation/features/settings/settings_page_id.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qiv {

// The editor of a setting and the form of its value (a QVariant):
// text kinds hold a QString, `integer` and `hour` a whole number,
// `boolean` a bool, `multiChoice` and `tags` a list of texts, `weekdays` a
// list of weekday numbers (1 = Monday to 7 = Sunday).
enum class SettingKind {
  text,
  multilineText,
  integer,
  hour,
  boolean,
  choice,
  multiChoice,
  weekdays,
  tags,
  timezone,
  country,
};

enum class SettingProblem { tooLong, empty, comma, notAPhone, vozeMobileLength };

enum class DayHoursProblem { closesBeforeOpening, breakIncomplete, breakOutsideDay };

// A value of the wrong form for its setting (a text for a number, a number
// for a list): a programming error that the settings editor turns into a
// refused write.
class SettingValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One clinic setting that the settings pages edit one field at a time.
struct SettingSpec {
  QString key;
  SettingsPageId page;
  SettingKind kind;
  QStringList choices;
  std::optional<qint64> min;
  std::optional<qint64> max;
  // Counted in Unicode code points.
  std::optional<int> maxLength;
  std::function<std::optional<SettingProblem>(const QVariant&)> problem;
  // Settings of one group are edited together on one card and saved in one write.
  std::optional<QString> group;
  std::function<QVariant(const ClinicSettings&)> read;
  std::function<ClinicSettings(const ClinicSettings&, const QVariant&)> write;

  // tooLong for a text past maxLength, else the setting's own check.
  std::optional<SettingProblem> problemFor(const QVariant& value) const;
};

// Problems by setting key, in the schema's declared order.
using SettingProblems = std::vector<std::pair<QString, SettingProblem>>;

// The single declaration of the clinic settings that the settings pages edit:
// a fixed list in code, built once on first use and never stored.
class SettingsSchema {
 public:
  static const QList<SettingSpec>& all();
  // Throws std::invalid_argument for a key without a declaration.
  static const SettingSpec& byKey(const QString& key);
  // The declaration of a key; null for a key without one.
  static const SettingSpec* find(const QString& key);
  static ClinicSettings put(const ClinicSettings& settings, const QString& key, const QVariant& value);
  // Only the settings whose value differs between `base` and `next` are checked,
  // so a stored value that would no longer pass never blocks another change.
  static SettingProblems problems(const ClinicSettings& next, const ClinicSettings& base);
  static std::optional<DayHoursProblem> dayHoursProblem(const ClinicSettings& settings);
  // Valid opening hours, and the break kept only when it lies within them.
  static ClinicSettings normalize(const ClinicSettings& settings);
  // The settings with generated cards, page by page; the booking switch and
  // link name and the brand colour have cards of their own.
  static QList<SettingSpec> generated();
  // `generated` as cards: a setting without a group is a card of its own, a
  // group's first setting opens its card and the others join it.
  static QList<QList<SettingSpec>> generatedCards();
};

// The (start, end) of a valid day window: start 0..23, end 1..24, end after start.
std::pair<int, int> normalizeDayWindow(int start, int end);

}  // namespace qiv
