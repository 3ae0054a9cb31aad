/*
 * Checks how appointments, their types, their statuses and booking requests are read from rows and
 * written back. Stored text is kept as it was found, and separate key methods turn it into the
 * normal form used for comparing. Missing columns give defaults, while unknown codes fall back to
 * a fixed value instead of failing. Several checks write a record to JSON and read it again, so
 * reader and writer have to change together.
 */
#include "domain/entities/appointment.h"

#include "domain/appointments/confirmation_status.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(AppointmentKind, CodesAreCaseSensitiveNames) {
  EXPECT_EQ(fromCode<AppointmentKind>(u"postOp"), AppointmentKind::postOp);
  for (const char* text : {"post_op", "PostOp", "", "EXAM"})
    EXPECT_EQ(fromCode<AppointmentKind>(QString::fromLatin1(text)), AppointmentKind::other) << text;
  // Reading a row goes through the same strict lookup: post_op is a valid type code further down,
  // but as a kind it is unknown and becomes other.
  EXPECT_EQ(AppointmentType::fromJson(Json::parse(R"({"kind":"post_op"})")).kind, AppointmentKind::other);
  // The escape is a zero-width non-joiner, which is invisible in an editor; the label does not
  // compare equal without it.
  EXPECT_EQ(appointmentKindLabel(AppointmentKind::recall, true), QStringLiteral("معاینهٔ دوره\u200cای"));
}

TEST(AppointmentType, NameFallsBackWhenTheChosenOneIsBlank) {
  AppointmentType t;
  t.nameEn = QStringLiteral("Cleaning");
  // A name of spaces only counts as blank, so asking for the Persian name gives the English one.
  t.nameFa = QStringLiteral("  ");
  EXPECT_EQ(t.name(true), u"Cleaning");
  t.nameFa = QStringLiteral("جرم‌گیری");
  t.nameEn = QString();
  EXPECT_EQ(t.name(false), QStringLiteral("جرم‌گیری"));
  EXPECT_EQ(t.name(true), QStringLiteral("جرم‌گیری"));
}

TEST(AppointmentType, BuiltInIdsAndDefaults) {
  AppointmentType t = AppointmentType::fromJson(Json::parse(R"({"id":"builtin:post_op","code":"post_op"})"));
  // An id of builtin: followed by the code marks a type as untouched; the colour, length and
  // active flag below are defaults, as the row has none of them.
  EXPECT_TRUE(t.isUnmodifiedBuiltIn());
  EXPECT_EQ(t.color, 0xFF6B7280u);
  EXPECT_EQ(t.defaultMinutes, 30);
  EXPECT_TRUE(t.active);
  // The override id puts the clinic in front, c1 plus builtin:post_op, and that alone ends the
  // unmodified state.
  t.id = AppointmentType::overrideId(QStringLiteral("c1"), t.code);
  EXPECT_EQ(t.id, u"c1:builtin:post_op");
  EXPECT_FALSE(t.isUnmodifiedBuiltIn());
  t.color = 0xFF0EA5E9u;
  EXPECT_EQ(AppointmentType::fromJson(t.toJson()), t);
}

TEST(Appointment, MovingKeepsEverythingButTheTimes) {
  Appointment a;
  a.id = QStringLiteral("a1");
  a.startTime = DateTime::local(2025, 6, 1, 9);
  a.endTime = DateTime::local(2025, 6, 1, 9, 30);
  a.status = QStringLiteral("Confirmed");
  a.confirmationStatus = QStringLiteral("confirmed");
  a.planId = QStringLiteral("plan1");
  a.createdAt = DateTime::local(2025, 5, 20, 16);
  a.patient = Patient{};
  a.patient->firstName = QStringLiteral("Sara");
  const Appointment moved = a.moved(DateTime::local(2025, 6, 2, 11), DateTime::local(2025, 6, 2, 12));
  EXPECT_EQ(moved.startTime, DateTime::local(2025, 6, 2, 11));
  // Putting the two old times back makes a whole comparison possible, so any other field lost or
  // changed by the move shows up.
  Appointment back = moved;
  back.startTime = a.startTime;
  back.endTime = a.endTime;
  EXPECT_EQ(back, a);

  // The joined patient never reaches the row.
  const Json row = a.toJson();
  EXPECT_FALSE(row.contains("patient"));
  Appointment read = Appointment::fromJson(row);
  EXPECT_EQ(read.patient, std::nullopt);
  // The row cannot restore the patient, so it is put back before the remaining fields are
  // compared.
  read.patient = a.patient;
  EXPECT_EQ(read, a);
}

TEST(Appointment, StoredStatusesAreKeptAndReadThroughTheRules) {
  const auto a =
      Appointment::fromJson(Json::parse(R"({"confirmation_status":"Left-Message","visit_status":"In Chair"})"));
  // The spelling in the row survives, while the keys are lower case with underscores: Left-Message
  // reads as left_message and In Chair as in_chair.
  EXPECT_EQ(a.confirmationStatus, u"Left-Message");
  EXPECT_EQ(a.confirmationKey(), u"left_message");
  EXPECT_EQ(a.visitStatusKey(), u"in_chair");
  // An empty row gets its defaults, and the two status columns differ in case: Scheduled for one,
  // scheduled for the visit.
  const auto bare = Appointment::fromJson(Json::object());
  EXPECT_EQ(bare.status, u"Scheduled");
  EXPECT_EQ(bare.visitStatus, u"scheduled");
  EXPECT_EQ(bare.confirmationStatus, u"unconfirmed");
}

TEST(ConfirmationStatus, NormalisesOlderSpellings) {
  // Case, outer spaces and hyphens do not matter, and some whole phrases map to declined. Missing,
  // null and unrecognised values all end as unconfirmed.
  const std::pair<std::optional<QString>, const char*> cases[] = {
      {std::nullopt, "unconfirmed"},
      {QString(), "unconfirmed"},
      {QStringLiteral(" SENT "), "sent"},
      {QStringLiteral("Confirmed"), "confirmed"},
      {QStringLiteral("decline"), "declined"},
      {QStringLiteral("Cancelled by patient"), "declined"},
      {QStringLiteral("left-message"), "left_message"},
      {QStringLiteral("LeftMessage"), "left_message"},
      {QStringLiteral("maybe"), "unconfirmed"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(ConfirmationStatus::normalize(in), QString::fromLatin1(out)) << in.value_or(u"<none>"_qs).toStdString();
  // A confirmed appointment status lifts sent to confirmed, but it does not override a patient's
  // declined, and arrived changes nothing.
  EXPECT_EQ(ConfirmationStatus::effective(QStringLiteral("sent"), QStringLiteral("confirmed")), u"confirmed");
  EXPECT_EQ(ConfirmationStatus::effective(QStringLiteral("declined"), QStringLiteral("confirmed")), u"declined");
  EXPECT_EQ(ConfirmationStatus::effective(QStringLiteral("sent"), QStringLiteral("arrived")), u"sent");
}

TEST(AppointmentRequest, FlagsCompareExactly) {
  AppointmentRequest r = AppointmentRequest::fromJson(Json::object());
  EXPECT_TRUE(r.isWaiting());
  EXPECT_FALSE(r.isUrgent());
  EXPECT_FALSE(r.isPublic());
  EXPECT_EQ(r.preferredWindow, u"any");
  // Flags match the exact text, so a capital letter is enough to lose the urgency.
  r.priority = QStringLiteral("Urgent");
  EXPECT_FALSE(r.isUrgent());
  r.priority = QStringLiteral("urgent");
  r.source = QStringLiteral("public");
  r.status = QStringLiteral("scheduled");
  EXPECT_TRUE(r.isUrgent());
  EXPECT_TRUE(r.isPublic());
  EXPECT_FALSE(r.isWaiting());
}

}  // namespace
}  // namespace qiv
