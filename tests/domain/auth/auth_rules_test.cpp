/*
 * Checks the rules of sign-up and sign-in that need no server: cleaning up mobile numbers and
 * login names, judging user names and passwords, reading refusals, finding an SMS code in text and
 * building the request body. The mobile rule comes first because others lean on its form: the body
 * sends it, a held ticket is matched by it, and a password may be refused for containing it. Most
 * tests are tables whose rows mark the edge between accepted and refused input. Values that cannot
 * be read give an empty optional.
 */
#include "core/utils/clock.h"
#include "domain/auth/auth_flow_exception.h"
#include "domain/auth/sign_up_services.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Accepted numbers come out as 11 digits starting with 09. For "+98 (912) 345-6789" the
// punctuation goes, the country code 98 is dropped and a zero is put in front. The 00980 row has
// both the country code and the local zero, which must not leave two zeros.
TEST(VozeMobileTest, EveryUsualFormNormalizesAndOthersDoNot) {
  // Persian digits are separate characters from ASCII ones, so they have to be converted before
  // the number is measured or compared.
  const QString persian = QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹");
  const struct {
    QString typed;
    std::optional<QString> expected;
  } cases[] = {
      {QStringLiteral("0912 345 6789"), QStringLiteral("09123456789")},
      {QStringLiteral("+98 (912) 345-6789"), QStringLiteral("09123456789")},
      {QStringLiteral("00980 912 345 6789"), QStringLiteral("09123456789")},
      {QStringLiteral("98 912 345 6789"), QStringLiteral("09123456789")},
      {QStringLiteral("9123456789"), QStringLiteral("09123456789")},
      {persian, QStringLiteral("09123456789")},
      {QStringLiteral("0912\u200f345 6789"), QStringLiteral("09123456789")},
      {QStringLiteral("021 12345678"), std::nullopt},
      {QStringLiteral("0912 345 678"), std::nullopt},
      {QString(), std::nullopt},
  };
  // The row with U+200F holds an invisible right-to-left mark, which can come along when a number
  // is copied out of Persian text. The landline and the number one digit short give nothing.
  for (const auto& c : cases) EXPECT_EQ(normalizeVozeMobile(c.typed), c.expected) << c.typed.toStdString();
  EXPECT_EQ(normalizeVozeMobile(std::nullopt), std::nullopt);
}

TEST(VozeSignUpRulesTest, UsernamesPasswordsAndNames) {
  // Spaces at the ends and capitals are accepted here because the request body trims and
  // lowercases the name later. Spaces inside, two characters, 41 characters and letters outside
  // the Latin alphabet are refused.
  EXPECT_TRUE(validVozeUsername(QStringLiteral("  DrSmile ")));
  EXPECT_TRUE(validVozeUsername(QStringLiteral("dr.s_1-a")));
  EXPECT_FALSE(validVozeUsername(QStringLiteral("ab")));
  EXPECT_FALSE(validVozeUsername(QStringLiteral("dr smile")));
  EXPECT_FALSE(validVozeUsername(QString(41, QLatin1Char('a'))));
  EXPECT_FALSE(validVozeUsername(QStringLiteral("دندان")));

  // Takes UTF-16 text so that Persian pieces can be written as escapes; fromUtf16 without a length
  // reads up to the terminating zero.
  const auto repeated = [](const char16_t* piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += QString::fromUtf16(piece);
    return out;
  };
  // The upper limit counts UTF-8 bytes, not characters. The nine-character piece repeated 8 times
  // is exactly 72 bytes and passes; one more letter makes 73. Persian letters take two bytes, so
  // 36 of them fill the limit and the 37th goes over. "1234567" is a run as well as too short, and
  // is reported as too short, so length is judged before guessability.
  const struct {
    QString password;
    std::optional<VozePasswordProblem> problem;
    const char* why;
  } passwords[] = {
      {QStringLiteral("1234567"), VozePasswordProblem::tooShort, "seven characters"},
      {QStringLiteral("rose-pass-1"), std::nullopt, "words and a digit"},
      {repeated(u"Kp7-rose-", 8), std::nullopt, "72 bytes"},
      {repeated(u"Kp7-rose-", 8) + u'c', VozePasswordProblem::tooLong, "73 bytes"},
      {repeated(u"\u0633\u0628\u0632\u0647\u0020\u06A9\u0648\u0647\u0020", 4), std::nullopt, "Persian words"},
      {repeated(u"\u0633\u0634", 18) + QChar(0x0633), VozePasswordProblem::tooLong, "37 Persian letters"},
      // The commonest passwords, dictionary words and keyboard runs.
      {QStringLiteral("qwertyuiop"), VozePasswordProblem::easyToGuess, "the keyboard's top row"},
      {QStringLiteral("password123"), VozePasswordProblem::easyToGuess, "the commonest password and a run"},
      {QStringLiteral("1qaz2wsx"), VozePasswordProblem::easyToGuess, "a run down the keyboard's columns"},
      {QStringLiteral("123123123"), VozePasswordProblem::easyToGuess, "a short run over and over"},
      {QStringLiteral("iran1234"), VozePasswordProblem::easyToGuess, "a word and a run of digits"},
      {QStringLiteral("zxcvbnm,./"), VozePasswordProblem::easyToGuess, "the keyboard's bottom row"},
      {QStringLiteral("sunflower"), VozePasswordProblem::easyToGuess, "a dictionary word"},
      {QStringLiteral("12345678"), VozePasswordProblem::easyToGuess, "a run of digits"},
      {QStringLiteral("۱۲۳۴۵۶۷۸۹"), VozePasswordProblem::easyToGuess, "a run of Persian digits"},
      {QStringLiteral("87654321"), VozePasswordProblem::easyToGuess, "a run down"},
      {QStringLiteral("aaaaaaaa"), VozePasswordProblem::easyToGuess, "one letter over and over"},
      {QStringLiteral("abcdefgh"), VozePasswordProblem::easyToGuess, "a run of letters"},
      {QStringLiteral("12345679"), VozePasswordProblem::easyToGuess, "a run with one step skipped"},
      // The edge of the common list: the commonest with small changes, and what passes beside it.
      {QStringLiteral("Password"), VozePasswordProblem::easyToGuess, "the commonest password"},
      {QStringLiteral("Password1!"), VozePasswordProblem::easyToGuess, "the commonest with a digit and a mark"},
      {QStringLiteral("P@ssw0rd"), VozePasswordProblem::easyToGuess, "the commonest in look-alikes"},
      {QStringLiteral("passwords"), VozePasswordProblem::easyToGuess, "the commonest, plural"},
      {QStringLiteral("password-lotus"), std::nullopt, "the commonest word with another"},
      {QStringLiteral("lantern1234"), std::nullopt, "a longer word and digits"},
      {QStringLiteral("Kf7-qp2r"), std::nullopt, "eight drawn characters"},
  };
  // No owner is passed, so these results rest on the password alone.
  for (const auto& p : passwords)
    EXPECT_EQ(vozePasswordProblem(p.password), p.problem) << p.why << ": " << p.password.toStdString();

  // Spaces at the ends are trimmed before counting, so this is a name of one letter. The longest
  // accepted name has 120.
  EXPECT_EQ(vozeNameProblem(QStringLiteral("  a  ")), VozeNameProblem::tooShort);
  EXPECT_EQ(vozeNameProblem(QString(120, QLatin1Char('a'))), std::nullopt);
  EXPECT_EQ(vozeNameProblem(QString(121, QLatin1Char('a'))), VozeNameProblem::tooLong);
}

// A Persian speaker's first guesses are refused as the English ones are:
// the words for "password" in either script and in Latin letters, each typed
// with the other keyboard layout on, the Persian keyboard's rows, the
// commonest city and given names with digits of either set, and the owner's
// Persian names written in Latin letters; passphrases of Persian words, and
// strong English passwords, are taken.
TEST(VozeSignUpRulesTest, PersianFirstGuessesAreRefusedAsTheEnglishOnesAre) {
  // The fields are filled by position: clinic name, person's name, user name, mobile. The names
  // are in Persian script while several passwords below spell them in Latin letters, so a match
  // needs transliteration.
  const VozePasswordOwner negin{QStringLiteral("دندانپزشکی نگین"), QStringLiteral("مریم کاظمی"),
                                QStringLiteral("maryam_k"), QStringLiteral("0912 555 4433")};
  using P = VozePasswordProblem;
  // Spelling variants have to fold together before comparison: the half-space, the Arabic kaf
  // beside the Persian one, digits of either set, and i or y at the end of a Latin spelling. The
  // rows with no problem guard the other side: a common word or the owner's name is acceptable
  // once enough other words stand around it.
  const struct {
    QString password;
    std::optional<P> problem;
    const char* why;
  } cases[] = {
      {QStringLiteral("گذرواژه1"), P::easyToGuess, "the word for password and a digit"},
      {QStringLiteral("گذرواژه123"), P::easyToGuess, "the word for password and a run"},
      {QStringLiteral("گذر‌واژه ۱۲۳"), P::easyToGuess, "with a half-space, a space and Persian digits"},
      {QStringLiteral("رمز عبور ۱۲۳"), P::easyToGuess, "the other words for password"},
      {QStringLiteral("كلمه عبور 2024"), P::easyToGuess, "the third, with the Arabic kaf, and a year"},
      {QStringLiteral("gozarvajeh"), P::easyToGuess, "the word for password in Latin letters"},
      {QStringLiteral("Ramz-e-Obur99"), P::easyToGuess, "the other in Latin letters, capitals and dashes"},
      {QStringLiteral("حشسسصخقی"), P::easyToGuess, "password typed with the Persian layout on"},
      {QStringLiteral("حشسسصخقی۱۲۳"), P::easyToGuess, "password123 typed with the Persian layout on"},
      {QStringLiteral("لخظشقرشتثا"), P::easyToGuess, "gozarvajeh typed with the Persian layout on"},
      {QStringLiteral("'bv,hCi1"), P::easyToGuess, "the word for password typed with the US layout on"},
      {QStringLiteral("vlc uf,v123"), P::easyToGuess, "the other typed with the US layout on"},
      {QStringLiteral("ضصثقفغعه"), P::easyToGuess, "the Persian keyboard's top row"},
      {QStringLiteral("شسیبلاتن"), P::easyToGuess, "its middle row"},
      {QStringLiteral("ظطزرذدپو"), P::easyToGuess, "its bottom row"},
      {QStringLiteral("تهران۱۲۳۴"), P::easyToGuess, "a city and a run of Persian digits"},
      {QStringLiteral("tehran1234"), P::easyToGuess, "the city in Latin letters"},
      {QStringLiteral("Esfahan1400"), P::easyToGuess, "another city and a year"},
      {QStringLiteral("محمد۱۳۶۸"), P::easyToGuess, "a given name and a year"},
      {QStringLiteral("fatemeh1370"), P::easyToGuess, "a given name in Latin letters and a year"},
      {QStringLiteral("kazemi1375"), P::personName, "the member's name in Latin letters and a year"},
      {QStringLiteral("Maryam.Kazemy"), P::personName, "her whole name in Latin letters"},
      {QStringLiteral("dandanpezeshkinegin"), P::clinicName, "the clinic's name in Latin letters"},
      {QStringLiteral("dandanpezeshki1402"), P::clinicName, "a word of the clinic's name in Latin letters, a year"},
      {QStringLiteral("کتاب‌های کهنه زیر باران"), std::nullopt, "a passphrase of Persian words"},
      {QStringLiteral("گذرواژه‌ام بوی باران می‌دهد"), std::nullopt,
       "a passphrase that holds the word for password"},
      {QStringLiteral("تهران در باران ۱۴۰۲"), std::nullopt, "a passphrase that holds a city"},
      {QStringLiteral("کاظمی سبزه کوه ۴۲"), std::nullopt, "a passphrase that holds the member's name"},
      {QStringLiteral("kazemi-lotus-canal-38"), std::nullopt, "her name in Latin letters among other words"},
      {QStringLiteral("blue-harbor-lantern-71"), std::nullopt, "English words"},
      {QStringLiteral("correct horse battery staple"), std::nullopt, "English words, spaced"},
      {QStringLiteral("Kf7-qp2r"), std::nullopt, "eight drawn characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password.toStdString());
    EXPECT_EQ(vozePasswordProblem(c.password, negin), c.problem) << c.why;
    // A refusal for the owner's name must vanish when no owner is given, which shows that the name
    // was the cause and not the list of common passwords. Rows marked easyToGuess are skipped
    // because they are refused with or without an owner.
    if (c.problem && c.problem != P::easyToGuess)
      EXPECT_EQ(vozePasswordProblem(c.password), std::nullopt) << "taken when nobody's name";
  }
}

// A password that is what anyone at the clinic's desk knows of its owner
// (the clinic's name, her name, her user name, her mobile), as typed or
// with a few digits, in either script or digit set, is refused for which of
// them it is; a password that only holds such a name among other words is
// not, and without the owner's names the same passwords pass.
TEST(VozeSignUpRulesTest, TheOwnersOwnNamesAreRefusedForWhichTheyAre) {
  // This owner has Persian names and the next one Latin names, so both scripts are tried as the
  // source of a match.
  const VozePasswordOwner mehregan{QStringLiteral("دندانپزشکی مهرگان"), QStringLiteral("سارا احمدی"),
                                   QStringLiteral("sara.ahmadi"), QStringLiteral("0912 123 4567")};
  const VozePasswordOwner arya{QStringLiteral("Arya Dental"), QStringLiteral("Kaveh Rostami"),
                               QStringLiteral("kaveh_r"), QStringLiteral("+98 935 765 4321")};
  // The owner is held by pointer so that rows for both can share one table. That allows the cross
  // check near the end, where a password made of one clinic's name passes for the other clinic's
  // owner.
  const struct {
    const VozePasswordOwner* owner;
    QString password;
    std::optional<VozePasswordProblem> refused;
  } cases[] = {
      {&mehregan, QStringLiteral("دندانپزشکی مهرگان"), VozePasswordProblem::clinicName},
      {&mehregan, QStringLiteral("دندان‌پزشکی مهرگان"), VozePasswordProblem::clinicName},
      {&mehregan, QStringLiteral("دندانپزشکی مهرگان۱۴۰۳"), VozePasswordProblem::clinicName},
      {&mehregan, QStringLiteral("1403دندانپزشكي مهرگان"), VozePasswordProblem::clinicName},
      {&mehregan, QStringLiteral("مهرگان۱۲۳۴"), VozePasswordProblem::clinicName},
      {&mehregan, QStringLiteral("سارا احمدی"), VozePasswordProblem::personName},
      {&mehregan, QStringLiteral("سارااحمدی99"), VozePasswordProblem::personName},
      {&mehregan, QStringLiteral("Sara.Ahmadi"), VozePasswordProblem::username},
      {&mehregan, QStringLiteral("sara.ahmadi2024"), VozePasswordProblem::username},
      {&mehregan, QStringLiteral("09121234567"), VozePasswordProblem::mobile},
      {&mehregan, QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), VozePasswordProblem::mobile},
      {&mehregan, QStringLiteral("+98 912 123 4567"), VozePasswordProblem::mobile},
      {&mehregan, QStringLiteral("9121234567"), VozePasswordProblem::mobile},
      {&arya, QStringLiteral("Arya Dental"), VozePasswordProblem::clinicName},
      {&arya, QStringLiteral("AryaDental"), VozePasswordProblem::clinicName},
      {&arya, QStringLiteral("AryaDental2024"), VozePasswordProblem::clinicName},
      {&arya, QStringLiteral("arya-dental!"), VozePasswordProblem::clinicName},
      {&arya, QStringLiteral("Kaveh Rostami"), VozePasswordProblem::personName},
      {&arya, QStringLiteral("KavehRostami1"), VozePasswordProblem::personName},
      {&arya, QStringLiteral("kaveh_r2024"), VozePasswordProblem::username},
      {&arya, QStringLiteral("09357654321"), VozePasswordProblem::mobile},
      {&arya, QStringLiteral("093576543211"), VozePasswordProblem::mobile},
      // Strong passwords that hold a name among other words, and other people's names.
      {&arya, QStringLiteral("arya-purple-mountain-42"), std::nullopt},
      {&arya, QStringLiteral("AryaDental2024-lotus-canal"), std::nullopt},
      {&mehregan, QStringLiteral("مهرگان سبزه کوه ۴۲"), std::nullopt},
      {&mehregan, QStringLiteral("AryaDental2024"), std::nullopt},
      {&mehregan, QStringLiteral("sara-blue-harbor-71"), std::nullopt},
  };
  // The rows also fix which reason is given. One word of the clinic's name with digits counts as
  // the clinic name, digits may stand before or after, and a password equal to the user name apart
  // from capitals is reported as username. A mobile matches with the country code, without its
  // leading zero, or with one digit added.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password.toStdString());
    EXPECT_EQ(vozePasswordProblem(c.password, *c.owner), c.refused);
    // The same password is tried with an empty owner, but just where no other rule should refuse
    // it. Anything under the minimum length would be too short for anybody, and for this owner the
    // passwords starting with 0 are the mobile numbers.
    if (c.refused && c.password.size() >= kMinPasswordLength && c.owner == &arya && !c.password.startsWith(u'0'))
      EXPECT_EQ(vozePasswordProblem(c.password, VozePasswordOwner{}), std::nullopt) << "taken when nobody's name";
  }
}

// A refusal's reason travels as its code and is read back; an unknown,
// absent or misshapen reason is none.
TEST(VozeSignUpRulesTest, APasswordRefusalsReasonTravelsByItsCode) {
  using P = VozePasswordProblem;
  // These strings are what the two sides exchange, so renaming an enumerator must leave its code
  // as it is.
  const std::pair<P, const char*> reasons[] = {
      {P::tooShort, "too_short"},     {P::tooLong, "too_long"},       {P::easyToGuess, "easy_to_guess"},
      {P::clinicName, "clinic_name"}, {P::personName, "person_name"}, {P::username, "username"},
      {P::mobile, "mobile"},
  };
  // Both directions are checked against the same literal, so a change made to one side alone is
  // caught.
  for (const auto& [problem, code] : reasons) {
    EXPECT_EQ(vozePasswordProblemCode(problem), QString::fromLatin1(code));
    EXPECT_EQ(vozePasswordProblemOf(Json{{"error", "weak_password"}, {"reason", code}}), problem) << code;
  }
  // The reason is missing, unknown, a number, or the details are not an object at all. Reading any
  // of these must give no reason and must not throw.
  for (const Json& details :
       {Json{{"error", "weak_password"}}, Json{{"reason", "surname"}}, Json{{"reason", 3}}, Json::array(), Json()})
    EXPECT_EQ(vozePasswordProblemOf(details), std::nullopt) << details.dump();
}

TEST(VozeSignUpRulesTest, RefusalsMapByCodeThenStatus) {
  // A recognised code in the details decides before the HTTP status does: 429 with "server_error"
  // is unknown, not too many attempts. With no details, or a code that is not recognised, the
  // status decides, so a bare 409 means the user name is taken and 429 with "whatever" means too
  // many. Details may also be a plain string, which must not break the lookup.
  const struct {
    int status;
    Json details;
    VozeSignUpError expected;
  } signUps[] = {
      {409, Json{{"error", "mobile_used"}}, VozeSignUpError::mobileUsed},
      {409, Json(), VozeSignUpError::usernameTaken},
      {429, Json{{"error", "server_error"}}, VozeSignUpError::unknown},
      {500, Json("oops"), VozeSignUpError::unknown},
      {400, Json{{"error", "ticket_invalid"}}, VozeSignUpError::mobileUnverified},
      {429, Json{{"error", "whatever"}}, VozeSignUpError::tooMany},
  };
  for (const auto& c : signUps) EXPECT_EQ(vozeSignUpErrorOf(c.status, c.details), c.expected) << c.details.dump();

  // The same order holds for SMS refusals, with the status 429 alone meaning the limit. Codes are
  // matched by exact case: "Wait" is not "wait", and status 400 adds nothing, so the result is
  // unknown.
  const struct {
    int status;
    Json details;
    SmsCodeError expected;
  } sms[] = {
      {429, Json{{"error", "wait"}}, SmsCodeError::wait},
      {429, Json{{"error", "code_busy"}}, SmsCodeError::unknown},
      {429, Json::object(), SmsCodeError::limit},
      {400, Json{{"error", "Wait"}}, SmsCodeError::unknown},
      {400, Json{{"error", "username_mismatch"}}, SmsCodeError::usernameWrong},
  };
  for (const auto& c : sms) EXPECT_EQ(smsCodeErrorOf(c.status, c.details), c.expected) << c.details.dump();

  // Fractions round up, so 42.2 becomes 43 and a retry is not made too early. Zero, negative
  // values and numbers sent as text count as no waiting time.
  EXPECT_EQ(smsRetryAfterOf(Json{{"retry_after_sec", 42.2}}), 43);
  EXPECT_EQ(smsRetryAfterOf(Json{{"retry_after_sec", 0}}), std::nullopt);
  EXPECT_EQ(smsRetryAfterOf(Json{{"retry_after_sec", -3}}), std::nullopt);
  EXPECT_EQ(smsRetryAfterOf(Json{{"retry_after_sec", "60"}}), std::nullopt);
}

TEST(VozeSignUpRulesTest, SmsCodeIsFoundInTypedOrPastedText) {
  // A code is exactly six digits. "123 456" is joined because the text is nothing but one spaced
  // code, while seven digits are not cut down to six. In a pasted message the shorter numbers,
  // such as 5 and 12, are passed over. Two six-digit groups leave no way to choose, so the answer
  // is none, with or without words between them.
  const struct {
    QString text;
    std::optional<QString> code;
  } cases[] = {
      {QStringLiteral("۱۲۳۴۵۶"), QStringLiteral("123456")},
      {QStringLiteral("123 456"), QStringLiteral("123456")},
      {QStringLiteral("12345"), std::nullopt},
      {QStringLiteral("1234567"), std::nullopt},
      {QStringLiteral("Qiv code: 482913. Valid 5 min, ref 12"), QStringLiteral("482913")},
      {QStringLiteral("Codes 111111 and 222222"), std::nullopt},
      {QStringLiteral("111111 222222"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(smsCodeDigits(c.text), c.code) << c.text.toStdString();
}

TEST(VozeSignUpRulesTest, BodyKeepsItsKeyOrderAndShape) {
  // The names, phone and user name carry stray spaces or capitals on purpose, to show what the
  // body cleans. The password has spaces at both ends and must arrive unchanged, as trimming it
  // would store a different password from the one typed.
  VozeSignUp self{.clinicName = QStringLiteral(" Lotus "),
                  .displayName = QStringLiteral(" Dr A "),
                  .contactPhone = QStringLiteral("+98 912 345 6789"),
                  .username = QStringLiteral(" DrA "),
                  .password = QStringLiteral(" pass word ")};
  // The dumped text is compared, not the parsed values, so the order of the keys is checked too.
  // No ticket is set, and its key is left out instead of being sent empty.
  EXPECT_EQ(
      vozeSignUpBody(self).dump(),
      R"({"self_signup":true,"username":"dra","password":" pass word ","display_name":"Dr A","name":"Lotus","contact_phone":"09123456789","platform":"windows"})");
  // Setting the invite code is what switches the shape of the body. The copy still has its clinic
  // name, yet the invited body leaves out both the name and the platform.
  VozeSignUp invited = self;
  invited.inviteCode = QStringLiteral("INV-1");
  invited.mobileTicket = QStringLiteral("t1");
  EXPECT_EQ(
      vozeSignUpBody(invited).dump(),
      R"({"invite_signup":true,"invite_code":"INV-1","username":"dra","password":" pass word ","display_name":"Dr A","contact_phone":"09123456789","mobile_ticket":"t1"})");
  EXPECT_EQ(vozeLegalUrl(QStringLiteral("privacy"), QStringLiteral("fa")),
            QStringLiteral("https://qivdesk.app/fa/privacy/"));
  // An unknown page falls back to the terms and an unknown language to English, so a valid address
  // is still built.
  EXPECT_EQ(vozeLegalUrl(QStringLiteral("x"), QStringLiteral("de")), QStringLiteral("https://qivdesk.app/en/terms/"));
}

TEST(HeldMobileTicketTest, GoodFor28MinutesForTheSameNumber) {
  // The issue time is fixed and the later moments are derived from it, so the limit can be tested
  // to the second without waiting.
  const DateTime at = DateTime::fromMillisecondsSinceEpoch(1700000000000);
  const HeldMobileTicket held{QStringLiteral("09123456789"), QStringLiteral("t"), at};
  // The number was typed in another form than the stored one; both normalize to the same mobile,
  // and 27:59 is still within the time.
  EXPECT_EQ(held.forMobile(QStringLiteral("+98 912 345 6789"), at.add(std::chrono::seconds(27 * 60 + 59))),
            QStringLiteral("t"));
  // The limit itself is already too late: at exactly 28 minutes the ticket is gone.
  EXPECT_EQ(held.forMobile(QStringLiteral("09123456789"), at.add(std::chrono::minutes(28))), std::nullopt);
  // A moment before the issue time also gives nothing, which covers a clock that was set back.
  EXPECT_EQ(held.forMobile(QStringLiteral("09123456789"), at.subtract(std::chrono::seconds(1))), std::nullopt);
  EXPECT_EQ(held.forMobile(QStringLiteral("09123456780"), at), std::nullopt);
  // Text that is not a mobile number normalizes to nothing and must not match the held one.
  EXPECT_EQ(held.forMobile(QStringLiteral("not a number"), at), std::nullopt);
}

TEST(AuthFlowTest, ServiceErrorsAndIdentifiers) {
  // The arguments are the error code, the message and the status as text. Any one of them can be
  // enough: the calls below are decided by the message alone, the status alone and the code alone.
  EXPECT_EQ(authServiceErrorKind(QStringLiteral("invalid_credentials"), {}, QStringLiteral("400")),
            AuthFlowErrorKind::invalidCredentials);
  EXPECT_EQ(authServiceErrorKind({}, QStringLiteral("For security purposes, wait"), {}),
            AuthFlowErrorKind::rateLimited);
  EXPECT_EQ(authServiceErrorKind({}, {}, QStringLiteral("429")), AuthFlowErrorKind::rateLimited);
  EXPECT_EQ(authServiceErrorKind(QStringLiteral("same_password"), {}, {}), AuthFlowErrorKind::samePassword);
  EXPECT_EQ(authServiceErrorKind({}, QStringLiteral("Token has expired or is invalid"), {}),
            AuthFlowErrorKind::invalidCode);
  // Spaces at the ends and the invisible mark are removed and Persian digits become ASCII, but
  // capitals are kept.
  EXPECT_EQ(foldLoginIdentifier(QStringLiteral(" DrA\u200f۱۲ ")), QStringLiteral("DrA12"));
  // The host is taken either from the quotes after a failed lookup or from the part after "address
  // =" up to the comma. A message with neither gives none.
  EXPECT_EQ(AuthFlowException::hostFromNetworkError(QStringLiteral("Failed host lookup: 'api.example.ir'")),
            QStringLiteral("api.example.ir"));
  EXPECT_EQ(AuthFlowException::hostFromNetworkError(QStringLiteral("refused, address = 10.0.0.1, port")),
            QStringLiteral("10.0.0.1"));
  EXPECT_EQ(AuthFlowException::hostFromNetworkError(QStringLiteral("refused")), std::nullopt);
  // The first letter and the whole domain stay readable, so owners can recognise their own
  // address.
  EXPECT_EQ(maskedEmail(QStringLiteral("owner@clinic.test")), QStringLiteral("o***@clinic.test"));
  const AuthFlowException e(AuthFlowErrorKind::connectionFailed, QStringLiteral("x"), QStringLiteral("h"));
  // The text puts the host into the sentence and the original detail in brackets after it.
  EXPECT_EQ(e.text(), QStringLiteral("Could not connect to h. (x)"));
  // A failed connection is classed as being offline, an expected failure. An unexpected error has
  // no such class, so callers can tell the two apart.
  EXPECT_EQ(e.expectedFailure(), ExpectedFailure::offline);
  EXPECT_EQ(AuthFlowException(AuthFlowErrorKind::unexpected).expectedFailure(), std::nullopt);
}

}  // namespace
}  // namespace qiv
