/*
 * Runs log lines, server messages, paths and links through ErrorScrubber and checks that secrets
 * and personal data are gone while the words around them can still be read. The first group
 * compares whole outputs, so it also fixes the placeholders and where each cut ends. The two
 * larger tables turn a row into several texts, in Latin and Persian digits, and pass them through
 * both scrub and scrubForSupport, searching for leftovers. Sentences without a secret must come
 * back the same, except that scrub folds their digits to Latin. HOME is shared by the whole
 * process: one test rewrites it and puts it back.
 */
#include "core/monitoring/error_scrubber.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// One exact before-and-after pair. The pointers refer to string literals, which live as long as
// the program, so gtest can copy the struct freely.
struct ScrubCase {
  // Ends up in the generated test's name through the lambda below the table, so it must be unique
  // there and hold just letters, digits and underscores; gtest rejects anything else.
  const char* name;
  const char* input;
  // The full output, including what is lost beside the value: in unique_key the closing " already
  // exists." goes along with the 123, while failing_row keeps its closing bracket.
  const char* expected;
};

// The path cases count on HOME being none of the paths they hold. With HOME set to
// /tmp/fresh/home, the input of home_deeper_in_a_path would come back as "saved
// ~/Downloads/x.pdf", as the test of the user's own home shows.
class ScrubTest : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubTest, RemovesWhatMustNotLeaveTheDevice) {
  const ScrubCase& c = GetParam();
  // Equality on the whole string catches both a secret left behind and a pattern that eats too
  // much, such as one that swallows the second space in "bearer  <token>". The conversion from
  // UTF-8 matters for persian_phone, whose digits take more than one byte each.
  EXPECT_EQ(ErrorScrubber::scrub(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
}

// Many cases come in pairs that mark a limit from both sides, so a loosened pattern fails as
// surely as a tightened one. After "Bearer", the 6 characters of abc123 stay but the 10 of
// abcdefgh12 go. "key=" loses its value while "keyword=" next to it keeps its own. An email keeps
// at most two letters of its local part: sarah gives sa***, a gives a***. The 7 digits of 1048576
// stay in brackets, whereas the 11 of 09121234567 go together with theirs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrubTest,
    ::testing::Values(
        ScrubCase{"sql_parameters", "INSERT INTO patients (name) VALUES (?), parameters: Sara, 0912",
                  "INSERT INTO patients (name) VALUES (?), parameters: <removed>"},
        ScrubCase{"failing_row", "null value in column \"x\" Failing row contains (1, Sara, 2)",
                  "null value in column \"x\" Failing row contains (<removed>)"},
        ScrubCase{"unique_key", "duplicate key: Key (file_no)=(123) already exists.",
                  "duplicate key: Key (file_no)=(<removed>)"},
        ScrubCase{"query_key_value", "GET /x?a=1&key=abcdef&keyword=tooth", "GET /x?a=1&key=<secret>&keyword=tooth"},
        ScrubCase{"bearer_short_stays", "sent with Bearer abc123", "sent with Bearer abc123"},
        ScrubCase{"bearer_long", "sent with bearer  abcdefgh12", "sent with bearer  <token>"},
        // A header named for a credential goes whole, however short its value.
        ScrubCase{"authorization_header", "Authorization: Bearer abc123", "Authorization: <secret>"},
        ScrubCase{"jwt", "token eyJhbGciOiJI.eyJzdWIiOiIx.sig_nature here", "token <token> here"},
        ScrubCase{"email_long_local", "from sarah@clinic.example.com", "from sa***@clinic.example.com"},
        ScrubCase{"email_one_char", "to a@b.io", "to a***@b.io"},
        ScrubCase{"unix_home", "open /home/sara/docs/x.pdf", "open /home/<user>/docs/x.pdf"},
        ScrubCase{"mac_home_quoted", "open '/Users/Sara/x.pdf'", "open '/Users/<user>/x.pdf'"},
        ScrubCase{"file_url_home", "file:///home/sara/x.pdf", "file:///home/<user>/x.pdf"},
        // A folder named "home" deeper in a path is no user's home.
        ScrubCase{"home_deeper_in_a_path", "saved /tmp/fresh/home/Downloads/x.pdf",
                  "saved /tmp/fresh/home/Downloads/x.pdf"},
        ScrubCase{"windows_user_any_case", "d:\\users\\Sara\\AppData\\x", "d:\\users\\<user>\\AppData\\x"},
        ScrubCase{"persian_phone", "call +۹۸ ۹۱۲-۳۴۵-۶۷۸۹ now", "call <phone> now"},
        ScrubCase{"digits_in_word_stay", "build abc1234567 ok", "build abc1234567 ok"},
        // A count is no phone number; a mobile dialled with its 0 or written in groups is.
        ScrubCase{"byte_count_stays", "read 1048576 of 12582912 bytes", "read 1048576 of 12582912 bytes"},
        ScrubCase{"byte_count_in_parentheses_stays", "stored /x/1.2.840.10008.dcm (1048576 bytes)",
                  "stored /x/1.2.840.10008.dcm (1048576 bytes)"},
        ScrubCase{"mobile_with_zero", "sms to 09121234567 failed", "sms to <phone> failed"},
        ScrubCase{"mobile_in_parentheses", "sent (09121234567) twice", "sent <phone> twice"},
        ScrubCase{"grouped_phone", "call (0921) 683-3387 or +989121234567", "call <phone> or <phone>"},
        ScrubCase{"digits_after_slash_stay", "path /1234567 ok", "path /1234567 ok"},
        // Qt's network errors hold the whole address: the query string goes.
        ScrubCase{"url_query_cut",
                  "Error transferring https://files.example.com/b/x.png?X-Amz-Signature=abc&X-Amz-Credential=k - "
                  "server replied: Forbidden",
                  "Error transferring https://files.example.com/b/x.png - server replied: Forbidden"},
        ScrubCase{"url_token_cut", "wss://rt.example.com/socket?apikey=zzz&vsn=1.0.0 closed",
                  "wss://rt.example.com/socket closed"},
        // A phone link's token is in its path; a stored hash is what an offline search starts from.
        ScrubCase{"link_token_path", "GET http://127.0.0.1:8080/interview-link/Zx9_abcDEF-123/code answered 410",
                  "GET http://127.0.0.1:8080/interview-link/<token>/code answered 410"},
        ScrubCase{"pin_hash", "kept pbkdf2-sha256$60000$c2FsdHNhbHQ=$a2V5a2V5 ok", "kept <secret> ok"},
        ScrubCase{"argon_hash", "stored $argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA end", "stored <secret> end"}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's own home reads "~" wherever it lies, and a folder of the same
// beginning is not it.
TEST(ErrorScrubber, TheUsersOwnHomeReadsTilde) {
  // The environment belongs to the process, so tests that run later would see the last row's home
  // if this value were not put back after the loop.
  const QByteArray kept = qgetenv("HOME");
  // The rows fix where a home ends and which rule wins. With /home/sara as home, /home/sarah/x is
  // another user's folder and falls to the general rule, giving /home/<user>/x. With /home itself
  // as home, /home/Downloads/x.pdf has to read ~/Downloads/x.pdf; were the general rule applied
  // first, Downloads would be taken for a user's name.
  const struct {
    const char* home;
    const char* input;
    const char* expected;
  } cases[] = {
      {"/tmp/fresh/home", "saved /tmp/fresh/home/Downloads/x.pdf", "saved ~/Downloads/x.pdf"},
      {"/home/sara", "saved \"/home/sara/Downloads/x.pdf\"", "saved \"~/Downloads/x.pdf\""},
      {"/home/sara", "in /home/sara", "in ~"},
      {"/home/sara", "in /home/sarah/x", "in /home/<user>/x"},
      {"/home", "saved /home/Downloads/x.pdf", "saved ~/Downloads/x.pdf"},
  };
  for (const auto& c : cases) {
    // Home changes between rows within one process, so the scrubber must look it up on each call.
    // A value remembered from the first row would leave the second row reading /home/<user>
    // instead of ~.
    qputenv("HOME", c.home);
    // EXPECT rather than ASSERT: a failed row must not leave the function before HOME is restored.
    // The input is printed because the rows share one test.
    EXPECT_EQ(ErrorScrubber::scrub(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
  }
  qputenv("HOME", kept);
}

// Every secret shape the app, its backend and their messages write goes in
// the one scrub of logs and crash reports and in the support's, written in
// Latin or in Persian digits; what says what happened stays.
TEST(ErrorScrubber, EverySecretShapeGoesInEveryScrub) {
  // One text and what must and must not survive in it. The output is searched for fragments
  // instead of being compared whole, so a row holds for both scrubs even where their placeholders
  // or spacing differ.
  const struct {
    const char* name;
    const char* text;
    // Fragments that must be absent. A value with separators is also listed by its parts, since a
    // half-removed 4821-0937 no longer contains the whole value but would still show 0937.
    std::vector<const char*> secrets;
    // Fragments that must still be there, so that a scrub which wipes the whole line fails. They
    // hold no digits, because the Persian pass rewrites the digits of the text and these are
    // looked for just as written.
    std::vector<const char*> kept;
  } cases[] = {
      {"a code in a message's words",
       "sms text: Your verification code is 482913",
       {"482913"},
       {"Your verification code"}},
      {"a code in a Persian message", "پیامک: کد تأیید شما 482913 است", {"482913"}, {"کد تأیید", "است"}},
      {"a code in JSON", R"(answer {"code":"482913"})", {"482913"}, {R"({"code":)"}},
      {"the local backend's console line",
       "SMS code for 09121234567 (reset): 482913",
       {"482913", "09121234567"},
       {"SMS code for", "(reset)"}},
      {"a code in parentheses", "sent to the phone (482913)", {"482913"}, {"sent to the phone"}},
      {"the log's own code", "verify code: 482913 failed", {"482913"}, {"verify", "failed"}},
      {"the log's own PIN", "unlock pin: 4829 refused", {"4829"}, {"unlock", "refused"}},
      {"the log's own password", "password=hunter2; sign-in refused", {"hunter2"}, {"sign-in refused"}},
      {"an exit code", "patient mode: exit code 246810 refused", {"246810"}, {"patient mode", "refused"}},
      {"a whole recovery code", "recovery code: 4821-0937 refused", {"4821", "0937"}, {"recovery code", "refused"}},
      {"an invitation's code", "joined with invite code K7M2QX9P today", {"K7M2QX9P"}, {"joined with", "today"}},
      {"an invitation's code in JSON", R"({"invite_code":"K7M2QX9P","role":"dentist"})", {"K7M2QX9P"}, {"dentist"}},
      {"a sign-up's ticket",
       R"({"mobile_ticket":"3f2a9c1e-0b7e-4b7a-9f0a-1c2d3e4f5a6b"})",
       {"3f2a9c1e", "1c2d3e4f5a6b"},
       {"mobile_ticket"}},
      {"a device secret header",
       "X-Device-Secret: Hn6z1Ru7hZ8lB9fC7oH8lF1yP7xI6eV0yD5rG6kY3dA",
       {"Hn6z1Ru7hZ8lB9fC7oH8lF1yP7xI6eV0yD5rG6kY3dA"},
       {"X-Device-Secret"}},
      {"a device secret in a call",
       R"(rpc {"p_device_id":"front-desk","p_device_secret":"Hn4r7Tq1zX9cV2bM6kL"})",
       {"Hn4r7Tq1zX9cV2bM6kL"},
       {"front-desk"}},
      {"a temporary password",
       R"(reset answered {"temporary_password":"Kx9-mPq2-rT7w"})",
       {"Kx9-mPq2-rT7w", "mPq2"},
       {"reset answered"}},
      {"a temporary password in words",
       "Temporary password: Kx9-mPq2-rT7w",
       {"Kx9-mPq2-rT7w", "mPq2"},
       {"Temporary password"}},
      // Secrets named by their word alone, with no colon or equals sign.
      {"an invitation's code after its word", "invitation K8XAYDBC sent", {"K8XAYDBC"}, {"invitation", "sent"}},
      {"a Persian invitation's code", "کد دعوت K8XAYDBC ساخته شد", {"K8XAYDBC"}, {"کد دعوت", "ساخته شد"}},
      {"a device secret after its words",
       "device secret Hn4r7Tq1zX9cV2bM6kL0pW8sD3fG5jA1eY7uI9oR refused",
       {"Hn4r7Tq1zX9cV2bM6kL0pW8sD3fG5jA1eY7uI9oR", "Hn4r7Tq1"},
       {"device secret", "refused"}},
      {"a device secret of letters alone",
       "device secret HnrTqzXcVbMkLpWsDfGjAeYuIoRtQabcdefghijk",
       {"HnrTqzXcVbMkLpWsDfGjAeYuIoRtQabcdefghijk"},
       {"device secret"}},
      {"a temporary password after its key", "temp_password Xk29LmQp77aa", {"Xk29LmQp77aa"}, {"temp_password"}},
      {"a temporary password of letters alone", "temp_password KxmPqrTwabcdeF", {"KxmPqrTwabcdeF"}, {"temp_password"}},
      {"a Persian temporary password", "رمز موقت Xk29LmQp77aa", {"Xk29LmQp77aa"}, {"رمز موقت"}},
      // A mobile whatever stands around it or between its digits.
      {"a mobile before a colon", "09121234567: code sent", {"09121234567"}, {"code sent"}},
      {"a mobile after a colon", "mobile:09121234567 refused", {"09121234567"}, {"mobile:", "refused"}},
      {"a mobile ending a sentence", "sent to 09121234567.", {"09121234567"}, {"sent to"}},
      {"a mobile in dots", "call 0912.123.4567 later", {"0912.123.4567", "4567"}, {"call", "later"}},
      {"a mobile with the country's code", "to +98-912-123-4567, twice", {"912-123-4567", "4567"}, {"twice"}},
      {"a patient message's console line", "sms to 09121234567: your visit", {"09121234567"}, {"your visit"}},
      // A code after "with": what a failed check names.
      {"a code after with",
       "verify failed for 09121234567 with 482913",
       {"482913", "09121234567"},
       {"verify failed for", "with"}},
      {"a Persian code after with", "تأیید 09121234567 با 482913 نشد", {"482913", "09121234567"}, {"تأیید", "نشد"}},
  };
  // Shifts each Latin digit by its distance from 0 and leaves the rest alone: 4 is four places
  // after 0, so it becomes ۴. Letters and hyphens stay, which turns K7M2QX9P into a code that
  // mixes Latin letters with Persian digits.
  const auto persianDigits = [](const char* text) {
    QString out = QString::fromUtf8(text);
    for (QChar& c : out)
      if (c >= u'0' && c <= u'9') c = QChar(u'۰' + (c.unicode() - u'0'));
    return out;
  };
  // Each row runs four times: two digit sets, each through two scrubs.
  for (const auto& c : cases) {
    for (const bool persian : {false, true}) {
      const QString text = persian ? persianDigits(c.text) : QString::fromUtf8(c.text);
      for (const bool support : {false, true}) {
        const QString out = support ? ErrorScrubber::scrubForSupport(text) : ErrorScrubber::scrub(text);
        // Carries the row's name, the digit set, the scrub and the actual output, since a failed
        // contains would otherwise report just true or false.
        const std::string where = std::string(c.name) + (persian ? ", Persian digits" : ", Latin digits") +
                                  (support ? ", support: " : ", log: ") + out.toStdString();
        for (const char* secret : c.secrets) {
          // The secret is sought in both digit sets whichever one went in. A scrub may fold digits
          // on the way, so a search in the input's own digits could miss a value that is still
          // there in the other set.
          EXPECT_FALSE(out.contains(QString::fromUtf8(secret))) << where;
          EXPECT_FALSE(out.contains(persianDigits(secret))) << where;
        }
        for (const char* kept : c.kept) EXPECT_TRUE(out.contains(QString::fromUtf8(kept))) << where;
      }
    }
  }
  // What tells what happened stays: counts, statuses and the server's error codes.
  for (const char* text :
       {"read 1048576 of 12582912 bytes", "HTTP 404 in 2500 ms", R"({"code":"PGRST301"})",
        "stored x.dcm (1048576 bytes)", "error code 409 conflict", "cipher key: created", "session: restored",
        "duplicate key: Key (file_no)=(<removed>)", "finished with 1200 rows", "invitation accepted",
        "password changed", "device secret stored", "token refreshed", "stored 1.2.840.10008.5.1 ok"})
    EXPECT_EQ(ErrorScrubber::scrub(QString::fromUtf8(text)), QString::fromUtf8(text));
}

// Every secret the app itself names, in its own words (its screens', its
// messages' and its backend's, in English and in Persian), as "word:
// value", "word value" and "word is value": none of the value is left, in
// either digit set, and the word that says what was there stays.
TEST(ErrorScrubber, EverySecretTheAppNamesGoesAfterItsOwnWords) {
  // Each row is multiplied out: every word with every shape, value and scrub. The password row
  // alone gives 3 English words × 3 shapes × 2 values × 2 scrubs = 36 checks of the output, and
  // its 4 Persian words give 96, as their values come in two digit sets. A new word or value is
  // therefore covered in all shapes by adding it once.
  const struct {
    const char* what;
    // Labels as they appear in the text. Each is also searched for in the output, so it has to be
    // spelled exactly as it should survive, capitals and joiners included.
    std::vector<const char*> english, persian;
    // Different spellings of the same kind of secret, chosen to differ in form: with and without
    // digits, hyphenated, in groups, or with a country code. A value needs at least four
    // characters at its end that appear nowhere else in the output, because its last four are
    // searched for on their own.
    std::vector<const char*> values;
  } secrets[] = {
      {"password",
       {"password", "Password", "new password"},
       {"گذرواژه", "گذرواژهٔ", "گذرواژهٔ تازه", "رمز عبور"},
       {"Sunflower-42", "Kp7rose2tulip"}},
      {"temporary password",
       {"temporary password", "Temporary password", "temp password"},
       {"گذرواژهٔ موقت", "رمز موقت"},
       {"Kx9mPq2rT7wabc", "aBcDeFgHjKmNpQ"}},
      {"invitation code",
       {"invitation code", "Invitation code", "invite code"},
       {"کد دعوت", "کد دعوت‌نامه"},
       {"K8XAYDBC", "7QW2M9ZT"}},
      {"recovery code", {"recovery code", "Recovery code"}, {"کد بازیابی"}, {"4821-0937", "4821 0937", "48210937"}},
      {"mobile",
       {"mobile", "Mobile", "mobile number"},
       {"موبایل", "شمارهٔ موبایل", "شماره موبایل"},
       {"09121234567", "9121234567", "+98 912 123 4567", "+989121234567", "0912 123 4567", "+98 0912 123 4567"}},
  };
  // %1 takes the word and %2 the value. The middle shape has no colon or "is" to lean on, so there
  // the word alone must give the value away.
  const std::vector<const char*> englishShapes = {"%1: %2", "%1 %2", "Your %1 is %2"};
  // In the last shape the verb closes the sentence, so the value stands between "شما" and "است"
  // instead of at the end.
  const std::vector<const char*> persianShapes = {"%1: %2", "%1 %2", "%1 شما %2 است"};
  const auto persianDigits = [](QString text) {
    for (QChar& c : text)
      if (c >= u'0' && c <= u'9') c = QChar(u'۰' + (c.unicode() - u'0'));
    return text;
  };
  for (const auto& secret : secrets) {
    for (const bool persian : {false, true}) {
      for (const char* word : persian ? secret.persian : secret.english) {
        for (const char* shape : persian ? persianShapes : englishShapes) {
          for (const char* value : secret.values) {
            // Persian digits are tried with Persian words only; an English word gets its value in
            // Latin digits.
            for (const bool persianValue : persian ? std::vector{false, true} : std::vector{false}) {
              const QString v = persianValue ? persianDigits(QString::fromUtf8(value)) : QString::fromUtf8(value);
              // Gives, for example, "sms text: recovery code: 4821 0937 — sent". The words on both
              // sides mean that a pattern cannot rely on the label opening the text or on the
              // value closing it.
              const QString text = QStringLiteral("sms text: ") +
                                   QString::fromUtf8(shape).arg(QString::fromUtf8(word), v) +
                                   (persian ? QStringLiteral(" — فرستاده شد") : QStringLiteral(" — sent"));
              for (const bool support : {false, true}) {
                const QString out = support ? ErrorScrubber::scrubForSupport(text) : ErrorScrubber::scrub(text);
                // Shows the input beside the output, because the text is put together from four
                // loops and cannot be found as such in the table.
                const std::string where = std::string(secret.what) + (support ? ", support: " : ", log: ") +
                                          text.toStdString() + " -> " + out.toStdString();
                // The value whole, and its end (the second half of a code in two groups).
                for (const QString& part : {v, v.right(4)})
                  EXPECT_FALSE(ErrorScrubber::normalizeDigits(out).contains(ErrorScrubber::normalizeDigits(part)))
                      << where;
                // The label must outlive its value, or a reader of the log could not tell what had
                // been removed.
                EXPECT_TRUE(out.contains(QString::fromUtf8(word))) << where;
              }
            }
          }
        }
      }
    }
  }
  // The app's own sentences about these secrets, with no secret in them, say what they said.
  for (const char* text : {
           "Password changed. Sign in with it.",
           "That password is easy to guess. Use a few words, or mix letters and digits.",
           "Your password is too long",
           "At least 8 characters.",
           "Give this to Sara in person. It is shown only once; they choose a new password when they sign in.",
           "That username or recovery code isn't right. Each recovery code works only once.",
           "Enter an Iranian mobile number (09…).",
           "mobile verified in 120 ms",
           "invitation accepted",
           "Have an invite code? Join your team",
           "گذرواژه عوض شد. با آن وارد شوید.",
           "گذرواژه باید دست‌کم ۸ نویسه باشد",
           "نام کاربری یا کد بازیابی درست نیست.",
           "این شمارهٔ موبایل قبلاً حساب دارد.",
           "کد دعوت دارید؟ به تیم مطب بپیوندید",
       })
    EXPECT_EQ(ErrorScrubber::scrub(QString::fromUtf8(text)), ErrorScrubber::normalizeDigits(QString::fromUtf8(text)));
}

TEST(ErrorScrubber, NullGivesEmptyAndEmptyStaysEmpty) {
  // Asked separately because QString treats a null and an empty string as equal: the comparison on
  // the next line would pass for a null result too.
  EXPECT_FALSE(ErrorScrubber::scrub(QString()).isNull());
  EXPECT_EQ(ErrorScrubber::scrub(QString()), QStringLiteral(""));
  EXPECT_EQ(ErrorScrubber::scrubRoute(QString()), QStringLiteral(""));
}

TEST(ErrorScrubber, RouteLosesRecordIds) {
  // The last group of the id mixes 5A6b on purpose, so hex digits must match in either case. The
  // parts of the route around the id stay, which keeps the screen recognisable.
  EXPECT_EQ(ErrorScrubber::scrubRoute(QStringLiteral("/patients/0b7e5bd2-9c1e-4b7a-9f0a-1c2d3e4f5A6b/chart")),
            QStringLiteral("/patients/<id>/chart"));
}

TEST(ErrorScrubber, MapKeepsKeysOrderAndNonTextValues) {
  Json map = Json::object();
  // Inserted before alpha so that insertion order and alphabetical order differ; otherwise a map
  // that sorts its keys would pass unnoticed.
  map["zeta"] = QStringLiteral("mail sarah@clinic.example");
  map["alpha"] = 5;
  const Json out = ErrorScrubber::scrubMap(map);
  // ASSERT, because the next line reads the first entry, which an empty result does not have.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.begin().key(), "zeta");
  EXPECT_EQ(out["zeta"].get<QString>(), QStringLiteral("mail sa***@clinic.example"));
  // A number passes through as a number, not as its text.
  EXPECT_EQ(out["alpha"], 5);
  // A default Json, which holds no object, comes back as an empty object and not as null.
  EXPECT_EQ(ErrorScrubber::scrubMap(Json()), Json::object());
}

TEST(ErrorScrubber, NormalizesBothArabicDigitSets) {
  // The first two groups look alike but come from different Unicode ranges, Persian from U+06F0
  // and Arabic-Indic from U+0660. Retyping them on one keyboard would quietly drop half of the
  // test.
  EXPECT_EQ(ErrorScrubber::normalizeDigits(QStringLiteral("۰۹ ٠٩ 09")), QStringLiteral("09 09 09"));
}

TEST(ErrorScrubber, OneScrubDropsSecretsAndPhonesAlike) {
  // Three rules meet in one line and must not disturb each other. The query goes from the question
  // mark up to the space, the path keeps its word "token", "Bearer" stays while the 11 characters
  // after it go, and the number behind them is still recognised as a phone.
  EXPECT_EQ(
      ErrorScrubber::scrub(QStringLiteral("refresh failed for https://h.example/auth/v1/token?grant_type=refresh_token "
                                          "Bearer abcdefghijk 09123456789")),
      QStringLiteral("refresh failed for https://h.example/auth/v1/token Bearer <token> <phone>"));
}

}  // namespace
}  // namespace qiv
