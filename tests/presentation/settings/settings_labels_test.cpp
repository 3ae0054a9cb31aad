/*
 * Holds the wording of the settings to the schema: each declared setting is run through the label
 * and help lookups in English and Persian, and groups through theirs. Labels are required, so an
 * unknown key throws with the key in the message, while help is optional and comes back as
 * nullopt. The totals 33 and 23 have to be changed along with the schema.
 */
#include "presentation/features/settings/settings_labels.h"

#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_schema.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const AppLocalizations& labelsIn(const char* language) {
  return lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
}

TEST(SettingLabels, EverySettingHasALabelInBothLanguagesAndTwentyThreeHaveHelp) {
  for (const char* language : {"en", "fa"}) {
    int helped = 0;
    // Collects the labels without duplicates, so two settings with the same label in one language
    // bring the count below 33.
    QSet<QString> seen;
    for (const SettingSpec& spec : SettingsSchema::all()) {
      const QString label = settingLabel(labelsIn(language), spec);
      EXPECT_FALSE(label.isEmpty()) << spec.key.toStdString();
      seen.insert(label);
      if (settingHelp(labelsIn(language), spec)) ++helped;
    }
    EXPECT_EQ(seen.size(), 33) << language;
    EXPECT_EQ(helped, 23) << language;
    EXPECT_EQ(settingHelp(labelsIn(language), SettingsSchema::byKey(QStringLiteral("clinicName"))), std::nullopt);
  }
  EXPECT_EQ(settingLabel(labelsIn("en"), SettingsSchema::byKey(QStringLiteral("dayEndHour"))), u"Closes at");
  // The half-space inside Persian words is part of the text.
  EXPECT_EQ(settingLabel(labelsIn("fa"), SettingsSchema::byKey(QStringLiteral("operatories"))),
            QStringLiteral("یونیت\u200cها"));
}

// A group's texts come as a pair, the title first and the explanation second.
TEST(SettingLabels, GroupTitlesAndUnknownKeys) {
  EXPECT_EQ(settingGroupLabel(labelsIn("en"), QStringLiteral("letterhead")).first, u"Clinic details");
  EXPECT_EQ(settingGroupLabel(labelsIn("fa"), QStringLiteral("dayHours")).first, QStringLiteral("ساعات کاری"));
  EXPECT_TRUE(
      settingGroupLabel(labelsIn("en"), QStringLiteral("dayHours")).second.startsWith(u"When the clinic opens"));
  // A copy of a real setting with just its key changed, so the failure below can come from the key
  // alone.
  SettingSpec unknown = SettingsSchema::byKey(QStringLiteral("clinicName"));
  unknown.key = QStringLiteral("noSuchSetting");
  // Caught by hand instead of with EXPECT_THROW because the message is compared too; ADD_FAILURE
  // is reached when nothing was thrown.
  try {
    settingLabel(labelsIn("en"), unknown);
    ADD_FAILURE() << "a setting without a label was named";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("No label for setting \"noSuchSetting\""));
  }
  try {
    settingGroupLabel(labelsIn("fa"), QStringLiteral("nowhere"));
    ADD_FAILURE() << "a group without texts was named";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("No label for setting group \"nowhere\""));
  }
  EXPECT_EQ(settingHelp(labelsIn("en"), unknown), std::nullopt);
}

}  // namespace
}  // namespace qiv
