/*
 * Checks how a message finds its way to a patient: which channel is in use, which address the
 * patient has on it, and whether someone else is to receive it instead. A patient who is archived
 * or a demo record gets nothing, whatever the address. Next the patient's own number is used, and
 * for a minor without one, the number of the household's head. Today's date and the head are
 * passed in as arguments, so the results depend neither on the clock nor on storage.
 */
#include "domain/messaging/patient_comms.h"
#include "domain/messaging/comms_template.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// 12 May 2031, local noon.
const DateTime kToday = DateTime::local(2031, 5, 12, 12, 0);

Patient commsPatient(const QString& id, std::optional<QString> phone = std::nullopt) {
  Patient p;
  p.id = id;
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Karimi");
  p.phoneNumber = std::move(phone);
  return p;
}

// Counts from local midnight of kToday's date, so a shift of one lands on the neighbouring
// calendar day. Years are subtracted from the date itself, not as a number of days, which keeps
// leap years out of it.
DateTime bornYearsAgo(int years, int dayShift = 0) {
  return DateTime::local(kToday.year() - years, kToday.month(), kToday.day()).add(std::chrono::hours(24 * dayShift));
}

TEST(PatientCommsTest, TheBuildMessagesBySmsAndTheListDecidesTheChannel) {
  EXPECT_EQ(PatientComms::active(), PatientChannel::sms);
  EXPECT_EQ(PatientComms::channel(), QStringLiteral("sms"));
  EXPECT_TRUE(PatientComms::smsActive());
  EXPECT_TRUE(PatientComms::messengerActive());
  EXPECT_FALSE(PatientComms::telegramActive());
  // Telegram stands first in this list and sms is still chosen, so the order of the list is not
  // what decides. inAppOnly reaches no patient, and a list with nothing else in it falls back to
  // e-mail.
  EXPECT_EQ(activePatientChannel({CommsChannel::telegram, CommsChannel::sms}), PatientChannel::sms);
  EXPECT_EQ(activePatientChannel({CommsChannel::inAppOnly, CommsChannel::telegram}), PatientChannel::telegram);
  EXPECT_EQ(activePatientChannel({CommsChannel::inAppOnly}), PatientChannel::email);
  EXPECT_EQ(PatientComms::channel(PatientChannel::telegram), QStringLiteral("telegram"));
  EXPECT_EQ(PatientComms::channel(PatientChannel::email), QStringLiteral("email"));
  EXPECT_FALSE(PatientComms::messengerActive(PatientChannel::email));
}

TEST(PatientCommsTest, TelegramAddresses) {
  struct Case {
    std::optional<QString> stored;
    std::optional<QString> sent;
  };
  // A handle gets an @ when it starts with a letter and has none yet. Text starting with a digit
  // is left without one, since it may be a number, and a link is passed on as it is. Persian
  // digits become ASCII ones. Invisible direction marks are removed before the check for
  // emptiness, so a value made of nothing else counts as no address.
  const Case cases[] = {
      {QStringLiteral("sara_k1"), QStringLiteral("@sara_k1")},
      {QStringLiteral("@sara"), QStringLiteral("@sara")},
      {QStringLiteral("1sara"), QStringLiteral("1sara")},
      {QString::fromUtf16(u"  ۰۹۱۲۳۴۵۶۷۸۹ "), QStringLiteral("09123456789")},
      {QString::fromUtf16(u"\u200e\u200f\u2066\ufeff"), std::nullopt},
      {QString::fromUtf16(u"\u200esara\u200f"), QStringLiteral("@sara")},
      {QStringLiteral("https://t.me/sara"), QStringLiteral("https://t.me/sara")},
      {QStringLiteral("   "), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PatientComms::telegramAddress(c.stored), c.sent)
        << c.stored.value_or(QStringLiteral("<none>")).toStdString();
  // Outside text: only its first 256 characters are read.
  EXPECT_EQ(PatientComms::telegramAddress(QString(300, u'a')), u'@' + QString(256, u'a'));
}

TEST(PatientCommsTest, OwnAddressOnEachChannel) {
  struct Case {
    const char* what;
    PatientChannel channel;
    Patient patient;
    std::optional<QString> address;
  };
  Patient sms = commsPatient(QStringLiteral("p1"), QStringLiteral("+98 912-123 4567"));
  Patient persianDigits = commsPatient(QStringLiteral("p2"), QString::fromUtf16(u"۰۹۱۲۱۲۳۴۵۶۷"));
  // A complete, valid number, but a landline, so it is refused as an SMS address.
  Patient landline = commsPatient(QStringLiteral("p3"), QStringLiteral("021 8888 1234"));
  Patient none = commsPatient(QStringLiteral("p4"));
  Patient email = commsPatient(QStringLiteral("p5"));
  email.email = QStringLiteral("  sara@example.com ");
  Patient blankEmail = commsPatient(QStringLiteral("p6"));
  // Blanks have to count as no address; trimming them without a second check would give an empty
  // one.
  blankEmail.email = QStringLiteral("   ");
  Patient telegram = commsPatient(QStringLiteral("p7"));
  telegram.telegramHandle = QStringLiteral("sara_k");
  const Case cases[] = {
      {"+98 with blanks and dashes", PatientChannel::sms, sms, QStringLiteral("09121234567")},
      {"Persian digits", PatientChannel::sms, persianDigits, QStringLiteral("09121234567")},
      {"a Tehran landline", PatientChannel::sms, landline, std::nullopt},
      {"no number", PatientChannel::sms, none, std::nullopt},
      {"e-mail trimmed", PatientChannel::email, email, QStringLiteral("sara@example.com")},
      {"e-mail of blanks", PatientChannel::email, blankEmail, std::nullopt},
      {"a number is no e-mail", PatientChannel::email, sms, std::nullopt},
      {"telegram handle", PatientChannel::telegram, telegram, QStringLiteral("@sara_k")},
      {"no handle", PatientChannel::telegram, sms, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PatientComms::addressOf(c.patient, c.channel), c.address) << c.what;
}

TEST(PatientCommsTest, MinorsByTheCalendarDay) {
  struct Case {
    const char* what;
    std::optional<DateTime> born;
    bool minor;
  };
  // kToday is noon and births are at midnight, yet the outcome follows the date alone: born on 12
  // May 2013 the patient is 18 for the whole of 12 May 2031, born on the 13th still 17. Without a
  // date of birth nobody is taken for a minor.
  const Case cases[] = {
      {"18 years ago tomorrow", bornYearsAgo(18, 1), true},
      {"18 years ago today", bornYearsAgo(18), false},
      {"18 years ago yesterday", bornYearsAgo(18, -1), false},
      {"10 years old", bornYearsAgo(10), true},
      {"no date of birth", std::nullopt, false},
  };
  for (const Case& c : cases) {
    Patient p = commsPatient(QStringLiteral("p1"));
    p.dateOfBirth = c.born;
    EXPECT_EQ(PatientComms::isMinor(p, kToday), c.minor) << c.what;
  }
}

TEST(PatientCommsTest, RecipientsWithoutStorage) {
  Patient head = commsPatient(QStringLiteral("head"), QStringLiteral("09350000000"));
  head.familyId = QStringLiteral("f1");
  head.dateOfBirth = bornYearsAgo(40);
  Patient child = commsPatient(QStringLiteral("child"));
  child.familyId = QStringLiteral("f1");
  child.dateOfBirth = bornYearsAgo(10);
  // From here on each patient is a copy with a single field changed, so a failing row points at
  // one rule. Changing child or head above changes the copies with them.
  Patient childWithPhone = child;
  childWithPhone.phoneNumber = QStringLiteral("09121112233");
  Patient adult = child;
  adult.dateOfBirth = bornYearsAgo(30);
  Patient archivedHead = head;
  archivedHead.status = PatientStatus::archived;
  Patient otherHousehold = head;
  otherHousehold.familyId = QStringLiteral("f2");
  Patient headWithoutPhone = head;
  headWithoutPhone.phoneNumber.reset();
  Patient noHousehold = child;
  // An empty id, not an unset one: both have to mean no household.
  noHousehold.familyId = QString();
  Patient archived = childWithPhone;
  archived.status = PatientStatus::archived;
  Patient demo = childWithPhone;
  // Nothing but the id differs from childWithPhone, so the id is what marks a demo record.
  demo.id = QStringLiteral("demo-patient-1");
  Patient demoHead = head;
  demoHead.id = QStringLiteral("demo-head");

  struct Case {
    const char* what;
    Patient patient;
    std::optional<Patient> head;
    std::optional<CommsRecipient> recipient;
  };
  // The second part of a recipient is filled when the message goes through the head, and left
  // empty when the patient's own number is used. Being a minor matters only without an own number,
  // as the first row shows. The last two rows have a number and still get nobody, so reachability
  // must be tested before any address is looked up.
  const Case cases[] = {
      {"own number, minor or not", childWithPhone, head, CommsRecipient{QStringLiteral("09121112233"), std::nullopt}},
      {"a minor reaches the head", child, head, CommsRecipient{QStringLiteral("09350000000"), head}},
      {"without the head given", child, std::nullopt, std::nullopt},
      {"an adult never reaches the head", adult, head, std::nullopt},
      {"the head is archived", child, archivedHead, std::nullopt},
      {"the head is the demo", child, demoHead, std::nullopt},
      {"the head lives in another household", child, otherHousehold, std::nullopt},
      {"the head has no number", child, headWithoutPhone, std::nullopt},
      {"the child is in no household", noHousehold, head, std::nullopt},
      {"the child is the head", child, child, std::nullopt},
      {"archived, whatever its number", archived, head, std::nullopt},
      {"the demo patient, whatever its number", demo, head, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PatientComms::recipientFor(c.patient, kToday, c.head), c.recipient) << c.what;
}

TEST(PatientCommsTest, ReachabilityAndItsSentences) {
  Patient demo = commsPatient(QStringLiteral("demo-1"), QStringLiteral("09121112233"));
  Patient archived = commsPatient(QStringLiteral("p1"));
  archived.status = PatientStatus::archived;
  Patient inactive = commsPatient(QStringLiteral("p2"));
  inactive.status = PatientStatus::inactive;
  Patient nonPatient = commsPatient(QStringLiteral("p3"));
  nonPatient.status = PatientStatus::nonPatient;
  EXPECT_FALSE(PatientComms::isReachable(demo));
  EXPECT_FALSE(PatientComms::isReachable(archived));
  // Inactive patients and non-patients can still be written to; of the statuses tried here,
  // archived alone stops messages.
  EXPECT_TRUE(PatientComms::isReachable(inactive));
  EXPECT_TRUE(PatientComms::isReachable(nonPatient));
  EXPECT_EQ(PatientComms::notReachableText(false, demo),
            QStringLiteral("This is the demo patient — nothing is sent to her."));
  // The first argument selects Persian. U+200C is the zero-width non-joiner that Persian spelling
  // needs inside the verb; it is written as an escape because it cannot be seen in the source.
  EXPECT_EQ(PatientComms::notReachableText(true, demo),
            QString::fromUtf16(u"این بیمار نمونه است؛ هیچ پیامی برایش فرستاده نمی\u200cشود."));
  EXPECT_EQ(PatientComms::notReachableText(false, archived),
            QStringLiteral("This patient is archived — nothing is sent to them."));
  EXPECT_EQ(PatientComms::notReachableText(true, archived),
            QString::fromUtf16(u"این بیمار بایگانی شده است؛ پیامی برایش فرستاده نمی\u200cشود."));
}

TEST(PatientCommsTest, MessageTemplates) {
  // Message and name are trimmed, and the time is written in UTC with milliseconds. Comparing the
  // whole text also fails when an unexpected key is added.
  const Json full = reminderEmailTemplate(ReminderType::appointment, QStringLiteral("  See you soon  "),
                                          QStringLiteral(" Sara Karimi "), DateTime::utc(2031, 5, 13, 6, 30));
  EXPECT_EQ(toJsonText(full),
            QStringLiteral("{\"kind\":\"appointment\",\"message\":\"See you soon\",\"patientName\":\"Sara Karimi\","
                           "\"startTime\":\"2031-05-13T06:30:00.000Z\"}"));
  // A name of blanks and a missing time leave their keys out altogether, so a template can test
  // for the key instead of for an empty value.
  const Json bare = reminderEmailTemplate(ReminderType::recall, QStringLiteral("Time"), QStringLiteral("   "));
  EXPECT_EQ(toJsonText(bare), QStringLiteral("{\"kind\":\"recall\",\"message\":\"Time\"}"));
  // An empty message is no obstacle here; the kind is taken from the reminder type alone.
  EXPECT_EQ(reminderEmailTemplate(ReminderType::labCase, {}, {})["kind"], "labCase");
  EXPECT_EQ(reminderEmailTemplate(ReminderType::custom, {}, {})["kind"], "custom");
}

}  // namespace
}  // namespace qiv
