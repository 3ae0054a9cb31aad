/*
 * Checks that the cubit reads its settings from a preference store, writes a changed value before
 * announcing it, and keeps its state when the write fails. An in-memory store stands behind it,
 * counting writes and failing on demand, while a signal spy counts the announcements.
 */
#include "uikit/theme/theme_cubit.h"
#include "support/ui_test_helpers.h"
#include "uikit/theme/theme_preferences.h"

#include <gtest/gtest.h>
#include <QHash>
#include <QSignalSpy>
#include <stdexcept>

namespace qiv {
namespace {

class MemoryThemePrefs : public ThemePreferences {
 public:
  QHash<QString, QVariant> values;
  int writes = 0;
  bool failWrites = false;

  // A missing key gives nullopt rather than an empty text, which lets the cubit tell "not stored"
  // from a stored value.
  std::optional<QString> getString(const QString& key) const override {
    return values.contains(key) ? std::optional(values[key].toString()) : std::nullopt;
  }
  std::optional<double> getDouble(const QString& key) const override {
    return values.contains(key) ? std::optional(values[key].toDouble()) : std::nullopt;
  }
  std::optional<bool> getBool(const QString& key) const override {
    return values.contains(key) ? std::optional(values[key].toBool()) : std::nullopt;
  }
  QCoro::Task<> setString(QString key, QString value) override { co_await write(key, value); }
  QCoro::Task<> setDouble(QString key, double value) override { co_await write(key, value); }
  QCoro::Task<> setBool(QString key, bool value) override { co_await write(key, value); }

 private:
  QCoro::Task<> write(QString key, QVariant value) {
    // Counted before the failure, so a refused attempt counts as a write but leaves values
    // untouched. The exception is kept in the task and thrown again where it is awaited.
    ++writes;
    if (failWrites) throw std::runtime_error("disk full");
    values[key] = value;
    co_return;
  }
};

TEST(ThemeCubitTest, ReadsDefaultsAndStoredValues) {
  MemoryThemePrefs empty;
  EXPECT_EQ(ThemeCubit(empty).state(), DisplaySettings{});

  MemoryThemePrefs stored;
  stored.values = {{"app_theme_mode", "dark"}, {"app_text_scale", 1.3}, {"app_glass_enabled", false}};
  const DisplaySettings s = ThemeCubit(stored).state();
  EXPECT_EQ(s.themeMode, ThemeModeSetting::dark);
  EXPECT_EQ(s.textScale, 1.3);
  EXPECT_FALSE(s.glassEnabled);

  // Mode names are matched exactly: a different case, an unknown word and an empty text all read
  // as system.
  for (const char* other : {"Dark", "night", ""}) {
    MemoryThemePrefs odd;
    odd.values = {{"app_theme_mode", other}};
    EXPECT_EQ(ThemeCubit(odd).state().themeMode, ThemeModeSetting::system) << other;
  }
}

TEST(ThemeCubitTest, SettersWriteThenEmitAndSkipUnchangedValues) {
  MemoryThemePrefs prefs;
  ThemeCubit cubit(prefs);
  QSignalSpy spy(&cubit, &ThemeCubit::stateChanged);

  // These three equal the defaults, so neither the store nor the listeners may hear of them.
  test::waitFor(cubit.setThemeMode(ThemeModeSetting::system));
  test::waitFor(cubit.setTextScale(1.0));
  test::waitFor(cubit.setGlassEnabled(true));
  EXPECT_EQ(prefs.writes, 0);
  EXPECT_EQ(spy.count(), 0);

  test::waitFor(cubit.setThemeMode(ThemeModeSetting::light));
  test::waitFor(cubit.setTextScale(7.5));  // stored without bounds
  test::waitFor(cubit.setGlassEnabled(false));
  EXPECT_EQ(prefs.values["app_theme_mode"].toString(), "light");
  EXPECT_EQ(prefs.values["app_text_scale"].toDouble(), 7.5);
  EXPECT_EQ(prefs.values["app_glass_enabled"].toBool(), false);
  // Stops the test on a wrong count, as last() below needs a non-empty list.
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy.last().first().value<DisplaySettings>().textScale, 7.5);
}

TEST(ThemeCubitTest, FailedWriteLeavesTheStateUnchanged) {
  MemoryThemePrefs prefs;
  prefs.failWrites = true;
  ThemeCubit cubit(prefs);
  QSignalSpy spy(&cubit, &ThemeCubit::stateChanged);
  // The store's exception travels through the setter and out of waitFor, so the caller learns of
  // the failure.
  EXPECT_THROW(test::waitFor(cubit.setThemeMode(ThemeModeSetting::dark)), std::runtime_error);
  EXPECT_EQ(cubit.state().themeMode, ThemeModeSetting::system);
  EXPECT_EQ(spy.count(), 0);
}

}  // namespace
}  // namespace qiv
