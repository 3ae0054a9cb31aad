/*
 * Feeds JSON texts to UpdateManifest::parse and checks what is read, what is dropped and what is
 * refused with an error. The parsed manifest and the app's version then go to evaluateUpdate,
 * which needs readable versions and an actionable artifact for Windows before it reports an
 * update. The version reader and comparison behind that decision are tested on their own. The last
 * test covers the snooze rule, which works on plain times and version texts without a manifest.
 */
#include "domain/update/update_types.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const QString kDigest = QString(64, u'a');

// The defaults give an actionable Windows artifact, so a test that passes just the versions sees
// their effect alone.
QString windowsManifest(const QString& version, const QString& minimum, const QString& url = "https://dl.example/s.exe",
                        const QString& sha256 = QString(64, u'a')) {
  return QStringLiteral(
             R"({"version":"%1","minSupportedVersion":"%2","platforms":{"windows":{"url":"%3","sha256":"%4"}}})")
      .arg(version, minimum, url, sha256);
}

// Turns the outcome into text: the error's words if parse refuses, or <read> if it succeeds. An
// exception of another type is not caught here and fails the test.
QString refusal(const QString& text) {
  try {
    UpdateManifest::parse(text);
  } catch (const UpdateManifestFormatError& error) {
    return error.text();
  }
  return QStringLiteral("<read>");
}

TEST(UpdateManifestTest, RefusesOnlyTextThatIsNoManifest) {
  EXPECT_EQ(refusal(R"({"version":""})"), "update manifest has no version");
  EXPECT_EQ(refusal(R"({"version":2})"), "update manifest has no version");
  EXPECT_EQ(refusal(R"({"notes":{"en":"x"}})"), "update manifest has no version");
  EXPECT_EQ(refusal(R"(["version","1.0.0"])"), "update manifest is not a JSON object");
  EXPECT_EQ(refusal(R"("1.0.0")"), "update manifest is not a JSON object");
  // Broken JSON is refused with the decoder's words, never read as no update.
  EXPECT_NE(refusal(R"({"version":"1.0.0")"), "<read>");
  EXPECT_NE(refusal(QString()), "<read>");
  // Only an empty version is refused. A blank one passes parsing, as the text is not trimmed or
  // checked as a version at this stage.
  EXPECT_EQ(refusal(R"({"version":" "})"), "<read>");
}

TEST(UpdateManifestTest, AVersionAloneGivesNoNotesNoPlatformsAndTheLowestMinimum) {
  const auto manifest = UpdateManifest::parse(R"({"version":"2.0.0"})");
  EXPECT_EQ(manifest.version, "2.0.0");
  EXPECT_TRUE(manifest.notes.isEmpty());
  EXPECT_TRUE(manifest.platforms.isEmpty());
  EXPECT_EQ(manifest.minSupportedVersion, "0.0.0");
  // Even 0.0.1, which is older than 2.0.0, gets no update, because the manifest names no artifact
  // to install.
  for (const char* app : {"0.0.1", "1.9.9", "2.0.0", "dev"}) {
    EXPECT_EQ(evaluateUpdate(QString::fromLatin1(app), manifest), UpdateStatus::none) << app;
  }
}

TEST(UpdateManifestTest, ReadsEachFieldByItsKindAndDropsTheRest) {
  // A field of the wrong kind costs that field, not the manifest: the note for de, the mac entry
  // and the numeric sha256 go, and the rest is still read. An empty text counts as absent, so
  // minSupportedVersion falls back to 0.0.0.
  const auto manifest = UpdateManifest::parse(QStringLiteral(R"({
    "version": " 1.3.0", "minSupportedVersion": "", "extra": [1],
    "notes": {"en": "", "fa": "به‌روزرسانی", "de": 3},
    "platforms": {
      "windows": {"url": "https://dl.example/s.exe", "sha256": "%1", "sizeBytes": 5000, "storeUrl": " "},
      "mac": "not an object",
      "linux": {"url": "", "sha256": 7, "sizeBytes": 1.0, "storeUrl": ""},
      "a": {"sizeBytes": 1e3}, "b": {"sizeBytes": "5"}, "c": {"sizeBytes": -1}, "d": {"sizeBytes": 18446744073709551615}
    }})")
                                                  .arg(kDigest));
  // The version is kept exactly as sent, with its leading space.
  EXPECT_EQ(manifest.version, " 1.3.0");
  EXPECT_EQ(manifest.minSupportedVersion, "0.0.0");
  EXPECT_EQ(manifest.notes, (QMap<QString, QString>{{"fa", QStringLiteral("به‌روزرسانی")}}));
  EXPECT_EQ(manifest.platforms.keys(), (QStringList{"a", "b", "c", "d", "linux", "windows"}));
  EXPECT_EQ(manifest.platforms["windows"],
            (UpdateArtifact{"https://dl.example/s.exe", kDigest, 5000, QStringLiteral(" ")}));
  // Each value of linux is empty or of the wrong kind, yet the key itself stays and holds a
  // default artifact.
  EXPECT_EQ(manifest.platforms["linux"], UpdateArtifact{});
  // A size must be written as an integer that fits 64 signed bits. That rules out 1e3, the text
  // "5" and 18446744073709551615. The sign isn't checked, so -1 comes through and the reader of
  // the size has to expect it.
  for (const char* key : {"a", "b", "d"}) EXPECT_EQ(manifest.platforms[key].sizeBytes, std::nullopt) << key;
  EXPECT_EQ(manifest.platforms["c"].sizeBytes, -1);
}

TEST(UpdateManifestTest, NotesFallBackToEnglishOnly) {
  const auto persianOnly = UpdateManifest::parse(R"({"version":"1.0.0","notes":{"en":"","fa":"تازه"}})");
  // A reader of English gets nothing, not the Persian notes, because English is the one fallback
  // language. The language found is reported separately so that the caller can tell when the notes
  // are not in the language asked for.
  EXPECT_EQ(persianOnly.notesFor("en"), QString());
  EXPECT_EQ(persianOnly.notesLanguageFor("en"), std::nullopt);
  EXPECT_EQ(persianOnly.notesLanguageFor("fa"), "fa");
  const auto englishOnly = UpdateManifest::parse(R"({"version":"1.0.0","notes":{"en":"New"}})");
  EXPECT_EQ(englishOnly.notesFor("de"), "New");
  EXPECT_EQ(englishOnly.notesLanguageFor("de"), "en");
}

TEST(UpdateManifestTest, AnArtifactIsActionableOnlyWithAWebAddressAndAFullDigest) {
  struct Case {
    QString url;
    QString sha256;
    bool actionable;
  };
  const Case cases[] = {
      {"https://dl.example/s.exe", kDigest, true},
      {"http://dl.example/s.exe", QString(32, u'F') + QString(32, u'0'), true},
      {"ftp://dl.example/s.exe", kDigest, false},
      {"https:///s.exe", kDigest, false},
      {"dl.example/s.exe", kDigest, false},
      {"file:///C:/s.exe", kDigest, false},
      {"", kDigest, false},
      {"https://dl.example/s.exe", QString(63, u'a'), false},
      {"https://dl.example/s.exe", QString(65, u'a'), false},
      {"https://dl.example/s.exe", QString(63, u'a') + u'g', false},
      {"https://dl.example/s.exe", QString(), false},
  };
  for (const auto& c : cases) {
    // The parentheses around the first argument keep the commas inside the braces from being read
    // as further macro arguments.
    EXPECT_EQ((UpdateArtifact{c.url, c.sha256, {}, {}}.isActionable()), c.actionable)
        << c.url.toStdString() << ' ' << c.sha256.toStdString();
    // The same artifact goes through the whole decision. With 9.0.0 over 1.0.0 the versions call
    // for an update, so none can only come from the artifact.
    EXPECT_EQ(evaluateUpdate(QStringLiteral("1.0.0"),
                             UpdateManifest::parse(windowsManifest("9.0.0", "0.0.0", c.url, c.sha256))),
              c.actionable ? UpdateStatus::available : UpdateStatus::none);
  }
}

TEST(UpdateManifestTest, ReadsOnlyThreeLeadingDottedNumbers) {
  struct Case {
    const char* text;
    std::optional<Semver> version;
  };
  const Case cases[] = {
      {"1.4.0", Semver{1, 4, 0}},
      {"1.4.0-beta.2+77", Semver{1, 4, 0}},
      {"v2.0.1", Semver{2, 0, 1}},
      {"  \t2.0.1", Semver{2, 0, 1}},
      {"1.2.3.4", Semver{1, 2, 3}},
      {"10.20.30x", Semver{10, 20, 30}},
      {"9223372036854775807.0.0", Semver{9223372036854775807, 0, 0}},
      {"1.4", std::nullopt},
      {"V2.0.1", std::nullopt},
      {"vv2.0.1", std::nullopt},
      {"dev", std::nullopt},
      {"", std::nullopt},
      {"1..3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"9223372036854775808.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = tryParseSemver(QString::fromLatin1(c.text));
    EXPECT_EQ(read.has_value(), c.version.has_value()) << c.text;
    // The values are compared only if both exist, since dereferencing an empty optional is
    // undefined. A mismatch in presence has already been reported by the line before.
    if (read && c.version) EXPECT_TRUE(*read == *c.version) << c.text;
  }
  // Persian digits make no version.
  EXPECT_EQ(tryParseSemver(QStringLiteral("۱.۲.۳")), std::nullopt);
}

TEST(UpdateManifestTest, ComparesNumbersNotTexts) {
  struct Case {
    const char* a;
    const char* b;
    bool below;
  };
  // 1.9.9 is below 1.10.0, though as text it would sort after it. A suffix has no weight, so
  // 1.4.0-beta and 1.4.0 are not below each other. If either side can't be read the answer is
  // false, so false doesn't prove that a is the same or newer.
  const Case cases[] = {
      {"1.9.9", "1.10.0", true},      {"1.10.0", "1.9.9", false},  {"1.4.0-beta", "1.4.0", false},
      {"1.4.0", "1.4.0-beta", false}, {"1.4.0", "1.4.0", false},   {"1.2.3", "1.2.4", true},
      {"1.2.3", "2.0.0", true},       {"2.0.0", "1.99.99", false}, {"dev", "99.0.0", false},
      {"1.0.0", "dev", false},        {"v1.0.0", "1.0.1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(semverIsBelow(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.below) << c.a << " < " << c.b;
  }
}

TEST(UpdateManifestTest, DecidesBetweenNoneAvailableAndRequired) {
  struct Case {
    const char* app;
    const char* version;
    const char* minimum;
    UpdateStatus status;
  };
  // The app must first be older than the offered version. Then a minimum above the app makes the
  // update required: 1.2.3 against 1.2.4 is, against 1.2.3 is not. App 1.4.0 with 1.3.0 on offer
  // gets none although the minimum is 1.4.1. An unreadable app or offered version gives none, an
  // unreadable minimum merely can't force the update.
  const Case cases[] = {
      {"1.2.3", "1.3.0", "1.2.0", UpdateStatus::available}, {"1.2.3", "1.3.0", "1.2.4", UpdateStatus::required},
      {"1.2.3", "1.3.0", "1.2.3", UpdateStatus::available}, {"1.3.0", "1.3.0", "1.2.0", UpdateStatus::none},
      {"1.3.0+5", "1.3.0", "0.0.0", UpdateStatus::none},    {"1.4.0", "1.3.0", "1.4.1", UpdateStatus::none},
      {"dev", "1.3.0", "99.0.0", UpdateStatus::none},       {"1.2.3", "latest", "99.0.0", UpdateStatus::none},
      {"1.2.3", "1.3.0", "soon", UpdateStatus::available},
  };
  for (const auto& c : cases) {
    const auto manifest = UpdateManifest::parse(windowsManifest(c.version, c.minimum));
    EXPECT_EQ(evaluateUpdate(QString::fromLatin1(c.app), manifest), c.status)
        << c.app << " against " << c.version << " (minimum " << c.minimum << ")";
  }
  EXPECT_EQ(evaluateUpdate(QStringLiteral("1.0.0"), std::nullopt), UpdateStatus::none);
  // Another platform's installer is nothing this app can install.
  const auto macOnly = UpdateManifest::parse(
      QStringLiteral(
          R"({"version":"9.0.0","minSupportedVersion":"9.0.0","platforms":{"mac":{"url":"https://dl.example/m","sha256":"%1"}}})")
          .arg(kDigest));
  EXPECT_EQ(evaluateUpdate(QStringLiteral("1.0.0"), macOnly), UpdateStatus::none);
}

TEST(UpdateManifestTest, ALaterHoldsSeventyTwoHoursForThatVersionOnly) {
  constexpr qint64 hour = 60LL * 60 * 1000;
  constexpr qint64 now = 1'800'000'000'000;
  struct Case {
    std::optional<qint64> at;
    std::optional<QString> version;
    bool snoozed;
  };
  // The snooze holds while its age is from 0 to just under 72 hours: at exactly 72 it is over, one
  // minute earlier it still holds. A time even 1 ms ahead of now is rejected, so a clock set back
  // can't stretch it. Versions are compared as plain text, so the leading space in " 1.3.0" is
  // enough to end it.
  const Case cases[] = {
      {now - 72 * hour, "1.3.0", false},
      {now - 72 * hour + 60'000, "1.3.0", true},
      {now, "1.3.0", true},
      {now + 1, "1.3.0", false},
      {now - hour, "1.3.1", false},
      {now - hour, " 1.3.0", false},
      {std::nullopt, "1.3.0", false},
      {now - hour, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isUpdateSnoozed(now, c.at, c.version, QStringLiteral("1.3.0")), c.snoozed)
        << (c.at ? (now - *c.at) / 60'000 : -1) << " minutes ago, " << c.version.value_or("none").toStdString();
  }
}

}  // namespace
}  // namespace qiv
