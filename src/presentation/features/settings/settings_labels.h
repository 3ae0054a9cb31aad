#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace qiv {

class AppLocalizations;
struct SettingSpec;

// The words that name and explain the declared clinic settings wherever the
// settings screens show them, looked up by the setting's key or the card's
// group, in the interface language.

// Throws std::invalid_argument for a setting without a label.
QString settingLabel(const AppLocalizations& localizations, const SettingSpec& spec);
// The (title, help) of a card that edits a group of settings together; throws
// std::invalid_argument for a group without texts.
std::pair<QString, QString> settingGroupLabel(const AppLocalizations& localizations, const QString& group);
// Nothing for a setting without a help line.
std::optional<QString> settingHelp(const AppLocalizations& localizations, const SettingSpec& spec);

}  // namespace qiv
