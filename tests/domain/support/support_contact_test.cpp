// The support contact values: merging a remote configuration (an absent key
// keeps, a blank one clears, values trimmed), the hours of either language,
// WhatsApp numbers in every notation, the clinic code, the encoded links and
// the prefilled message.

#include "domain/support/support_contact.h"

#include <gtest/gtest.h>
#include <QHash>

namespace qiv {
namespace {

TEST(SupportContactValues, AMergeKeepsAbsentKeysClearsBlankOnesAndTrims) {
  SupportContact stored{QStringLiteral("+98 912"), QStringLiteral("021 1"), QStringLiteral("a@b.c"),
                        QStringLiteral("9-5"), QStringLiteral("۹ تا ۵")};
  // A map with nothing but a foreign key must leave the contact equal to what it was, so unknown
  // keys are ignored and not treated as clearing.
  EXPECT_EQ(stored.merged(QHash<QString, QString>{{QStringLiteral("other"), QStringLiteral("x")}}), stored);
  const SupportContact next =
      stored.merged(QHash<QString, QString>{{QStringLiteral("support_phone"), QStringLiteral("  ")},
                                            {QStringLiteral("support_email"), QStringLiteral(" help@qiv.example ")}});
  // The key was present but blank after trimming, and that is how a remote configuration removes a
  // value. The WhatsApp number had no key and stays.
  EXPECT_EQ(next.phone, u"");
  EXPECT_EQ(next.email, u"help@qiv.example");
  EXPECT_EQ(next.whatsapp, stored.whatsapp);
  // The map has a fixed order, and its two ends are pinned here.
  EXPECT_EQ(next.toMap().front().first, u"support_whatsapp");
  EXPECT_EQ(next.toMap().back().first, u"support_hours_fa");
  SupportContact persianOnly;
  persianOnly.hoursFa = QStringLiteral(" شنبه تا چهارشنبه ");
  EXPECT_EQ(persianOnly.hours(false), u"شنبه تا چهارشنبه") << "the other language's hours when none in this one";
}

TEST(SupportContactValues, WhatsappNumbersInEveryNotation) {
  struct Case {
    const char* raw;
    const char* code;
    std::optional<QString> digits;
  };
  // A single leading 0 is replaced by the country code, so 0912... becomes 98912.... Numbers
  // starting with 00 or + bring their own code, and the default 98 is not added. Refused are 16
  // digits after the plus (E.164 allows 15), a 0 right after it, and a national number when no
  // country code is given.
  const Case cases[] = {
      {"0912 345-6789", "98", QStringLiteral("989123456789")},
      {"00989123456789", "98", QStringLiteral("989123456789")},
      {"+44 20 7946 0958", "98", QStringLiteral("442079460958")},
      {"۰۹۱۲۳۴۵۶۷۸۹", "98", QStringLiteral("989123456789")},
      {"1234567", "98", std::nullopt},
      {"+1234567890123456", "98", std::nullopt},
      {"+0912345678", "98", std::nullopt},
      {"09123456789", "", std::nullopt},
      {"  ", "98", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(whatsappDigits(QString::fromUtf8(c.raw), QString::fromLatin1(c.code)), c.digits) << c.raw;
}

TEST(SupportContactValues, TheClinicCodeLinksAndMessage) {
  // The code is the first eight characters of the trimmed id in capitals. An id still marked
  // pending: or one that is too short gives an empty text, so no misleading code is shown.
  EXPECT_EQ(supportClinicCode(QStringLiteral(" 3f2a9c1d-0000-4000-8000-000000000000 ")), u"3F2A9C1D");
  EXPECT_EQ(supportClinicCode(QStringLiteral("pending:3f2a9c1d")), u"");
  EXPECT_EQ(supportClinicCode(QStringLiteral("short")), u"");
  // The & and ? of the text must be encoded, or a mail program would read them as the start of
  // another field. The line break becomes %0A and the Persian letters their UTF-8 bytes.
  EXPECT_EQ(
      mailtoUri(QStringLiteral(" help@qiv.example "), QStringLiteral("a & b?\nسلام"), QStringLiteral("Qiv support")),
      u"mailto:help@qiv.example?subject=Qiv%20support&body=a%20%26%20b%3F%0A%D8%B3%D9%84%D8%A7%D9%85");
  EXPECT_EQ(whatsappUri(QStringLiteral("989123456789"), QStringLiteral("Hi (me)!")).toString(QUrl::FullyEncoded),
            u"https://wa.me/989123456789?text=Hi%20(me)!");

  SupportMessageWords words;
  words.greeting = QStringLiteral("Hello");
  words.clinicLine = [](const QString& n) { return QStringLiteral("Clinic: ") + n; };
  words.clinicCodeLine = [](const QString& c) { return QStringLiteral("Code: ") + c; };
  words.appLine = [](const QString& v, const QString& p, const QString& r) { return v + u'/' + p + u'/' + r; };
  words.question = QStringLiteral("Q:");
  SupportAbout about;
  about.region = QStringLiteral("Voze");
  about.clinicName = QStringLiteral("  ");
  // A blank clinic name and an empty code drop their lines entirely, and a missing version shows
  // as a question mark. The space after the question's colon is kept so that the user can type on
  // directly.
  EXPECT_EQ(supportMessage(words, about), u"Hello\n\n?/Windows/Voze\n\nQ: ") << "five lines and a space";
  about.clinicName = QStringLiteral(" Lotus ");
  about.clinicCode = QStringLiteral("3F2A9C1D");
  about.appVersion = QStringLiteral("2.4.0");
  EXPECT_EQ(supportMessage(words, about), u"Hello\n\nClinic: Lotus\nCode: 3F2A9C1D\n2.4.0/Windows/Voze\n\nQ: ");
}

}  // namespace
}  // namespace qiv
