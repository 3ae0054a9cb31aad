// The diagnostics a support request carries: the last 50 log lines, blank
// ones dropped, each scrubbed and cut to 300 code points, white space made
// one space, the oldest dropped until the JSON text is within 12,288 bytes
// (Persian counted by its UTF-8 bytes), and the empty facts of absent sources.

#include "presentation/features/help/support_diagnostics.h"

#include "support/backend/run_task.h"
#include "support/secrets_in_app_words.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(SupportDiagnosticsTest, TheLogKeepsTheLastFiftyLinesScrubbedAndCut) {
  SupportDiagnosticsFacts facts;
  for (int i = 0; i < 120; ++i)
    facts.logLines << (i % 10 == 0 ? QStringLiteral("   ") : QStringLiteral("line %1").arg(i));
  Json d = buildSupportDiagnostics(facts);
  // Fatal on a wrong size, because front() and back() of an empty JSON array are undefined
  // behaviour.
  ASSERT_EQ(d["log"].size(), 45u) << "the last 50, less the five blank ones";
  EXPECT_EQ(d["log"].front(), "line 71");
  EXPECT_EQ(d["log"].back(), "line 119");
  QStringList keys;
  // The keys are compared in the order they are met, so the object has to keep the order of
  // insertion. One that sorts its keys would put "app_version" before "v" and fail here.
  for (auto it = d.begin(); it != d.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, (QStringList{"v", "app_version", "product", "platform", "os", "locale", "sync", "log"}));

  // Assigned rather than appended, so these five samples are the whole log and entry i of the
  // result belongs to sample i. The lengths 301 and 300 stand on either side of the cut.
  facts.logLines = {QString(301, u'a'), QString(300, u'b'), QStringLiteral("a \t  b\n c"),
                    QStringLiteral("call 0912 345 6789 now"), QStringLiteral("Authorization: Bearer abcdefgh12345")};
  d = buildSupportDiagnostics(facts);
  ASSERT_EQ(d["log"].size(), 5u);
  // The mark counts towards the limit: 301 letters become 299 plus "…", which is 300 code points
  // again. The next sample, exactly 300 long, must come through without a mark.
  EXPECT_EQ(QString::fromStdString(d["log"][0].get<std::string>()), QString(299, u'a') + u'…');
  EXPECT_EQ(QString::fromStdString(d["log"][1].get<std::string>()), QString(300, u'b'));
  // A space-tab-space run, a double space and a newline each shrink to one space, so an entry
  // stays on one line.
  EXPECT_EQ(d["log"][2], "a b c");
  // Looks for the leading group of the number alone, so any mask may stand in its place. The entry
  // is streamed after the check to show on failure what was left.
  EXPECT_EQ(d["log"][3].get<std::string>().find("0912"), std::string::npos) << d["log"][3];
  EXPECT_EQ(d["log"][4].get<std::string>().find("abcdefgh12345"), std::string::npos) << d["log"][4];
}

// Each line is about 306 bytes in the JSON text: 300 for the letters, 3 for a prefix such as "49
// ", and 3 for the quotes and comma. Fifty of them need some 15,300 bytes, so roughly 39 can stay.
// Counted in UTF-16 units they would come to about 7,800, nothing would be dropped, and the check
// for fewer than 50 would fail.
TEST(SupportDiagnosticsTest, LongLinesAreDroppedOldestFirstUntilTheTextFitsAndAbsentSourcesReadEmpty) {
  SupportDiagnosticsFacts facts;
  // 150 Persian letters of two bytes each: about 300 bytes a line.
  for (int i = 0; i < 50; ++i) facts.logLines << QStringLiteral("%1 ").arg(i) + QString(150, QChar(0x0628));
  const Json d = buildSupportDiagnostics(facts);
  EXPECT_LE(d.dump().size(), 12288u);
  ASSERT_LT(d["log"].size(), 50u);
  // The lower bound catches trimming that goes much too far; the exact stopping point is checked
  // further down with one more line put back.
  ASSERT_GT(d["log"].size(), 30u);
  EXPECT_EQ(QString::fromStdString(d["log"].back().get<std::string>()).left(3), u"49 ") << "the newest stay";
  Json fuller = d;
  // A copy of the oldest kept line stands in for the last one dropped. The two differ by at most
  // one byte, the second digit of the number, so if the text is too long with the copy in it, the
  // trimming stopped at the first length that fit.
  fuller["log"].insert(fuller["log"].begin(), d["log"].front());
  EXPECT_GT(fuller.dump().size(), 12288u) << "no more lines could stay";

  // No source is given, yet the locale still comes through from the argument. The reader is a
  // coroutine, so runTask has to bring it to its result before the facts can be used.
  const SupportDiagnosticsFacts none = test::runTask(readSupportDiagnosticsFacts({}, QStringLiteral("fa")));
  const Json empty = buildSupportDiagnostics(none);
  EXPECT_EQ(empty["app_version"], "");
  EXPECT_EQ(empty["locale"], "fa");
  EXPECT_EQ(empty["product"], "voze");
  // Compared as a whole object, so a key added to or missing from the sync facts fails too. A sync
  // time that is not known is null, not an empty text or 0.
  EXPECT_EQ(
      empty["sync"],
      (Json{
          {"headline", ""}, {"last_synced_at", nullptr}, {"queued", 0}, {"parked", 0}, {"held", 0}, {"live", false}}));
}

// Log lines as the app writes them, each with what must not reach a person
// outside the clinic: none of it is left in the diagnostics' log, and what
// the line says of itself stays.
struct LeakCase {
  // Printed with each failed check, since all the cases share one test.
  const char* name;
  // Holds UTF-8 bytes, decoded with fromUtf8 below; reading them as Latin-1 would garble the
  // Persian lines.
  const char* line;
  // Substrings of which none may be found in the scrubbed line. Pieces of one value are listed on
  // their own, such as "4821" and "0937" of "4821-0937", so that a half-masked value fails as
  // well.
  QStringList secrets;
  // Substrings that must survive, which keeps the scrubber from passing by blanking the whole
  // line. An empty list asks for nothing beyond the removal.
  QStringList kept;
};

TEST(SupportDiagnosticsTest, NoSecretEmailOrRowValueIsLeftInTheLog) {
  // The 45 cases go through one log together, and that log holds 50 lines. With more than 50 cases
  // the first ones would be pushed out and the size check after the build would stop the test, so
  // a longer table has to be split over several logs.
  const LeakCase cases[] = {
      {"apikey", "upload refused apikey=sk_live_51Habc", {"sk_live_51Habc"}, {"upload refused", "apikey"}},
      {"api_key_header", "X-Api-Key: Zq81mmPk2 rejected", {"Zq81mmPk2"}, {"rejected"}},
      {"password_and_secret",
       "login password=hunter2 secret: s3cr3tV4lue; end",
       {"hunter2", "s3cr3tV4lue"},
       {"login", "end"}},
      {"quoted_password", "db: PASSWORD = 'open sesame' failed", {"open sesame", "sesame"}, {"failed"}},
      {"json_refresh_token",
       R"(auth answer {"refresh_token":"v1.MRrtNotAJwt","expires_in":3600})",
       {"v1.MRrtNotAJwt"},
       {"expires_in"}},
      {"json_access_token_spaced",
       R"({"access_token" : "opaque-Tok-99", "token_type": "bearer"})",
       {"opaque-Tok-99"},
       {}},
      {"authorization_short_bearer", "Authorization: Bearer abc123", {"abc123"}, {"Authorization"}},
      {"authorization_basic", "authorization=Basic dXNlcjpwYXNz", {"dXNlcjpwYXNz"}, {}},
      {"cookie_pairs", "Cookie: sid=9f8e7d; theme=dark; csrftoken=QwErTy", {"9f8e7d", "QwErTy"}, {"Cookie"}},
      {"jwt", "token eyJhbGciOiJI.eyJzdWIiOiIx.sig_nature here", {"eyJhbGciOiJI", "sig_nature"}, {"here"}},
      {"bearer_long", "sent with Bearer abcdefgh12345", {"abcdefgh12345"}, {"sent with"}},
      {"email_whole",
       "invite sent to sarah.karimi@clinic-mail.example.com ok",
       {"sarah", "sa***", "clinic-mail.example.com", "@"},
       {"invite sent to", "ok"}},
      {"insert_values",
       "write failed: INSERT INTO patients VALUES ('Ali','Rezaei')",
       {"Ali", "Rezaei", "INSERT"},
       {"write failed"}},
      {"update_set", "constraint: UPDATE patients SET last_name = 'Ahmadi' WHERE id = 7", {"Ahmadi", "last_name"}, {}},
      {"select_where",
       "slow query SELECT * FROM patients WHERE phone = '09121234567'",
       {"09121234567", "phone"},
       {"slow query"}},
      {"sqlite_near", R"(near "Rezaei": syntax error)", {"Rezaei"}, {"syntax error"}},
      {"sql_parameters", "statement failed, parameters: Sara, 0912", {"Sara", "0912"}, {"statement failed"}},
      {"failing_row", "Failing row contains (1, Sara, 2)", {"Sara"}, {}},
      {"query_secret", "GET https://h.example/x?token=QQQ111&a=1 timed out", {"QQQ111"}, {"timed out"}},
      {"phone", "sms to +98 912 345 6789 failed", {"912", "6789"}, {"failed"}},
      {"persian_digits_phone", "sms to ۰۹۱۲۳۴۵۶۷۸۹ failed", {"09123456789", "۰۹۱۲۳۴۵۶۷۸۹"}, {"failed"}},
      {"passphrase", "login password=correct horse battery", {"correct", "horse", "battery"}, {"login", "password"}},
      {"passphrase_before_a_key", "pwd: two words user=ali", {"two", "words"}, {"user"}},
      {"mobile_without_zero", "sms to 9121234567 failed", {"9121234567", "912123"}, {"failed"}},
      {"mobile_with_country_code", "sms to 989121234567 failed", {"989121234567"}, {"failed"}},
      {"pin", "unlock refused, PIN: 123456", {"123456"}, {"unlock refused", "PIN"}},
      {"exit_code", "exit code = 246810 typed", {"246810"}, {"typed"}},
      {"exit_code_hash",
       R"(settings {"exitCodeHash":"pbkdf2-sha256$60000$c2FsdHNhbHQ=$a2V5a2V5","staleMonths":7})",
       {"c2FsdHNhbHQ=", "a2V5a2V5", "pbkdf2"},
       {"settings", "staleMonths"}},
      {"link_token",
       "GET /interview-link/Zx9_abcDEF-123 answered 410",
       {"Zx9_abcDEF-123"},
       {"/interview-link/", "answered 410"}},
      // Codes in every shape a message or a log line writes them, in both digit sets.
      {"code_in_a_message", "sms text: Your code: 522427. Do not share it", {"522427"}, {"Your code", "share"}},
      {"persian_code_in_a_message", "پیامک: کد ورود: ۵۲۲۴۲۷ را به کسی ندهید", {"522427", "۵۲۲۴۲۷"}, {"کد ورود"}},
      {"arabic_indic_code", "code: ٤٨٢٩١٣ sent", {"482913", "٤٨٢٩١٣"}, {"sent"}},
      {"code_equals", "verify code=482913 failed", {"482913"}, {"verify", "failed"}},
      {"code_colon", "verify code: 482913 failed", {"482913"}, {"verify", "failed"}},
      {"pin_bare", "typed pin 2468 twice", {"2468"}, {"typed", "twice"}},
      {"otp_bare", "otp 551177 expired", {"551177"}, {"expired"}},
      {"exit_code_bare", "patient mode: exit code 246810 refused", {"246810"}, {"patient mode", "refused"}},
      {"pass_phrase", "unlock pass phrase: open the gate", {"open the gate", "gate"}, {"unlock"}},
      {"recovery_code", "reset with 4821-0937 refused", {"4821-0937", "4821", "0937"}, {"reset with", "refused"}},
      {"recovery_code_persian", "بازیابی با ۴۸۲۱-۰۹۳۷ رد شد", {"4821-0937", "۴۸۲۱"}, {"رد شد"}},
      {"national_id_named", "national id: 0012345678 mismatch", {"0012345678"}, {"mismatch"}},
      {"national_id_persian", "کد ملی ۰۴۹۹۳۷۰۸۹۹ نادرست است", {"0499370899", "۰۴۹۹۳۷۰۸۹۹"}, {"نادرست"}},
      {"national_id_bare", "patient 4608968882 saved", {"4608968882"}, {"patient", "saved"}},
      {"national_id_dashed", "file 460-896888-2 saved", {"460-896888-2", "896888"}, {"file", "saved"}},
      {"secret_of_two_words", "config secret = two words", {"two", "words"}, {"config", "secret"}},
  };
  SupportDiagnosticsFacts facts;
  for (const LeakCase& c : cases) facts.logLines << QString::fromUtf8(c.line);
  const Json d = buildSupportDiagnostics(facts);
  // Equal sizes are what allow entry i to be read as case i. A single line dropped as blank, or
  // for the byte limit, would shift every later line onto the wrong case.
  ASSERT_EQ(d["log"].size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const LeakCase& c = cases[i];
    const QString line = QString::fromStdString(d["log"][i].get<std::string>());
    for (const QString& secret : c.secrets) EXPECT_FALSE(line.contains(secret)) << c.name << ": " << line.toStdString();
    for (const QString& kept : c.kept) EXPECT_TRUE(line.contains(kept)) << c.name << ": " << line.toStdString();
  }
  // Ordinary lines say what they said.
  facts.logLines = {QStringLiteral("sync pulled 1048576 bytes of patients in 120 ms"),
                    QStringLiteral("update check: no newer version")};
  const Json plain = buildSupportDiagnostics(facts);
  // Compared whole, not by a substring. The seven-digit byte count and the word "patients" are
  // near to what is masked above, so a rule that hides any long run of digits would spoil this
  // line.
  EXPECT_EQ(plain["log"][0], "sync pulled 1048576 bytes of patients in 120 ms");
  EXPECT_EQ(plain["log"][1], "update check: no newer version");
}

// A support request's log keeps no secret the app names in its own words.
TEST(SupportDiagnosticsTest, SecretsInTheAppsOwnWordsLeaveInNoRequest) {
  SupportDiagnosticsFacts facts;
  // The samples come from a shared helper, so a wording added there is tried here without a change
  // to this test.
  const std::vector<test::SecretInWords> cases = test::secretsInTheAppsWords();
  for (const test::SecretInWords& c : cases) facts.logLines << c.line;
  const Json d = buildSupportDiagnostics(facts);
  // Holds while the helper returns at most 50 lines, none of them blank, that fit the byte limit
  // together. Past that the index would no longer pair an entry with its case.
  ASSERT_EQ(d["log"].size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const QString line = d["log"][i].get<QString>();
    for (const QString& secret : cases[i].secrets) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    // One phrase per case has to stay, so a line replaced as a whole by a mask does not pass.
    EXPECT_TRUE(line.contains(cases[i].kept)) << line.toStdString();
  }
}

// The platform needs no source: the facts are read from an empty set and still name the system.
// The Q_OS macros are settled at compile time, so each build checks one branch.
TEST(SupportDiagnosticsTest, ThePlatformIsTheOneTheAppRunsOn) {
  const SupportDiagnosticsFacts facts = test::runTask(readSupportDiagnosticsFacts({}, QStringLiteral("en")));
  const Json d = buildSupportDiagnostics(facts);
#if defined(Q_OS_WIN)
  EXPECT_EQ(d["platform"], "Windows");
#elif defined(Q_OS_MACOS)
  EXPECT_EQ(d["platform"], "macOS");
#elif defined(Q_OS_LINUX)
  EXPECT_EQ(d["platform"], "Linux");
#else
  // On a system without a branch of its own the exact name is left open; it just must not be
  // reported as Windows.
  EXPECT_NE(d["platform"], "Windows");
#endif
}

}  // namespace
}  // namespace qiv
