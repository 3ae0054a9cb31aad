#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace qiv {

class AppLocalizations;
struct SettingSpec;
enum class SettingProblem;
enum class DayHoursProblem;

// The user-facing side of the settings schema's checks: messages in the
// interface language and the checks a typed value gets before it is handed
// to the settings editor, whose schema stays the final word on every write.

enum class TagProblem { comma, duplicate };

QString settingProblemText(const AppLocalizations& localizations, const SettingSpec& spec, SettingProblem problem);
// The message for a typed text of a text setting; nothing when it passes.
std::optional<QString> settingTextProblem(const AppLocalizations& localizations, const SettingSpec& spec,
                                          const QString& text);
bool looksLikeEmail(const QString& text);
// A typed whole number: Persian and Arabic-Indic digits and grouping signs
// allowed; nothing for anything else.
std::optional<qint64> parseTypedInt(const QString& text);
// The typed whole number when it lies within the setting's bounds (at least 0
// for a setting without a lower bound).
std::optional<qint64> settingIntValue(const SettingSpec& spec, const QString& text);
// The message for a typed whole number that is not one, or lies outside the
// setting's bounds; nothing when it passes.
std::optional<QString> settingNumberProblem(const AppLocalizations& localizations, const SettingSpec& spec,
                                            const QString& text);
QString dayHoursProblemText(const AppLocalizations& localizations, DayHoursProblem problem);
// "08:00", in Persian digits for a Persian interface.
QString settingHourLabel(int hour, bool persian);
// The problem of a chip about to be added, and the cleaned text (Latin
// digits, trimmed) that would be added.
std::pair<std::optional<TagProblem>, QString> checkNewTag(const QStringList& tags, const QString& typed);
QString tagProblemText(const AppLocalizations& localizations, TagProblem problem);

}  // namespace qiv
