/*
 * Runs recallMessage over a table of clinic name, language flag, patient name and messenger flag.
 * The subject and body are expected to follow the language alone. The separate text turns personal
 * when the messenger flag is set and neither name is blank after trimming, and in the other rows
 * it must equal the body.
 */
#include "domain/reminders/recall_message.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// U+2068 opens a first-strong isolate and U+2069 closes it, so a Latin name such as Sara inside
// the Persian sentence can't reorder the words and punctuation around it.
const QString kRecallFsi = QString(QChar(0x2068));
const QString kRecallPdi = QString(QChar(0x2069));

TEST(RecallMessageTest, PersonalTextOnlyOnAMessengerWithBothNames) {
  struct Case {
    const char* name;
    QString clinic;
    bool fa;
    QString patient;
    bool messenger;
    QString text;  // empty: the same as the body
  };
  const Case cases[] = {
      {"English, SMS, both names", QStringLiteral(" Lotus Dental "), false, QStringLiteral("Sara Amini "), true,
       QStringLiteral("Reminder from ") + kRecallFsi + QStringLiteral("Lotus Dental") + kRecallPdi +
           QStringLiteral(": it's time for ") + kRecallFsi + QStringLiteral("Sara Amini") + kRecallPdi +
           QStringLiteral("'s dental check-up. Please contact us to book a visit.")},
      {"Persian, SMS, both names", QStringLiteral("مطب لوتوس"), true, QStringLiteral("Sara"), true,
       QStringLiteral("یادآوری از ") + kRecallFsi + QStringLiteral("مطب لوتوس") + kRecallPdi +
           QStringLiteral(": زمان معاینهٔ دوره‌ای دندان‌های ") + kRecallFsi +
           QStringLiteral("Sara") + kRecallPdi + QStringLiteral(" رسیده است. لطفاً برای تعیین وقت با ما تماس بگیرید.")},
      {"no clinic name", QStringLiteral("   "), false, QStringLiteral("Sara"), true, {}},
      {"no patient name", QStringLiteral("Lotus"), true, QString(), true, {}},
      {"e-mail", QStringLiteral("Lotus"), false, QStringLiteral("Sara"), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecallMessage m = recallMessage(c.clinic, c.fa, c.patient, c.messenger);
    EXPECT_EQ(m.subject, c.fa ? QStringLiteral("زمان معاینهٔ دوره‌ای شما رسیده است")
                              : QStringLiteral("Time for your next check-up"));
    EXPECT_EQ(
        m.body,
        c.fa
            ? QStringLiteral(
                  "زمان معاینهٔ دوره‌ای دندان‌های شما رسیده است. لطفاً برای تعیین وقت با ما تماس بگیرید.")
            : QStringLiteral("It's time for your dental check-up. Please contact us to schedule your visit."));
    // An empty expected text stands for the fallback, so the last three rows demand the exact body
    // just checked, not a half-filled personal sentence.
    EXPECT_EQ(m.text, c.text.isEmpty() ? m.body : c.text);
  }
}

}  // namespace
}  // namespace qiv
