// The support contact values kept in the preferences: an apply writes the
// five values only when something changed, and a store that refuses writes
// is logged at start-up, never thrown.

#include "data/support/support_contact_store.h"

#include "support/temp_preferences.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

class CountingPreferences : public Preferences {
 public:
  explicit CountingPreferences(Preferences& inner) : inner_(inner) {}
  std::optional<QVariant> value(const QString& key) const override { return inner_.value(key); }
  bool setValue(const QString& key, const QVariant& value) override {
    ++writes;
    return !refuse && inner_.setValue(key, value);
  }
  bool remove(const QString& key) override { return inner_.remove(key); }
  int writes = 0;
  bool refuse = false;

 private:
  Preferences& inner_;
};

TEST(SupportContactStoreTest, AnApplyWritesOnlyAChangeAndAStartUpFailureIsLogged) {
  test::TempPreferences temp;
  CountingPreferences prefs(temp.prefs());
  SupportContactStore store(prefs);
  EXPECT_EQ(store.read(), SupportContact{});
  const SupportContact applied = store.apply({{QStringLiteral("support_phone"), QStringLiteral(" 021 5555 ")}});
  EXPECT_EQ(applied.phone, u"021 5555");
  EXPECT_EQ(prefs.writes, 5);
  EXPECT_EQ(SupportContactStore(temp.prefs()).read().phone, u"021 5555");
  SupportContactStore again(prefs);
  prefs.writes = 0;
  again.apply(
      {{QStringLiteral("support_phone"), QStringLiteral("021 5555")}, {QStringLiteral("x"), QStringLiteral("y")}});
  EXPECT_EQ(prefs.writes, 0) << "nothing changed, nothing written";

  prefs.refuse = true;
  EXPECT_NO_THROW(
      SupportContactStore::applyRemoteConfig(prefs, {{QStringLiteral("support_email"), QStringLiteral("a@b")}}));
  EXPECT_EQ(prefs.writes, 1) << "the first refused write ends the apply";
}

}  // namespace
}  // namespace qiv
