/*
 * Checks two value types: a sign-up whose ticket can be swapped or cleared, and a support ticket
 * that is read from JSON, opened locally and written back. The sign-up tests compare whole values,
 * so they also cover the fields that should stay put. The ticket tests go from JSON text to enum
 * values and back through a row, which ties the stored codes to the fallbacks used in reading.
 */
#include "domain/entities/sign_up.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(VozeSignUp, WithTicketChangesOnlyTheTicket) {
  VozeSignUp joining{QString(),
                     QStringLiteral("Sara"),
                     QStringLiteral("09121234567"),
                     QStringLiteral("sara"),
                     QStringLiteral("secret-pass"),
                     QStringLiteral("t0"),
                     QStringLiteral("INV-42")};
  const VozeSignUp ticketed = joining.withTicket(QStringLiteral("t1"));
  EXPECT_EQ(ticketed.mobileTicket, u"t1"_qs);
  const VozeSignUp cleared = ticketed.withTicket(std::nullopt);
  EXPECT_EQ(cleared.mobileTicket, std::nullopt);
  // The expectation starts from joining, which still holds t0, so its ticket must be reset before
  // cleared can equal it.
  VozeSignUp expected = joining;
  expected.mobileTicket.reset();
  EXPECT_EQ(cleared, expected);
  EXPECT_TRUE(cleared.clinicName.isEmpty());
  EXPECT_EQ(enumText(SmsCodeError::tryLimit), u"SmsCodeError.tryLimit");
  EXPECT_EQ(enumText(VozeSignUpError::inviteTooManyAttempts), u"VozeSignUpError.inviteTooManyAttempts");
}

TEST(SupportTicket, UnknownCodesReadAsTheirDefaults) {
  const auto t =
      SupportTicket::fromJson(Json::parse(R"({"id":"t1","kind":"Complaint","status":"closed","last_from":"Team"})"));
  // "Complaint" and "closed" match no code, and "Team" fails on its capital letter alone, so all
  // three take their fallbacks.
  EXPECT_EQ(t.kind, SupportKind::problem);
  EXPECT_EQ(t.status, SupportStatus::unclaimed);
  EXPECT_EQ(t.lastFrom, SupportSide::clinic);
  const auto u =
      SupportTicket::fromJson(Json::parse(R"({"kind":"idea","status":"new","last_from":"team","number":17})"));
  EXPECT_EQ(u.kind, SupportKind::idea);
  // Here unclaimed comes from its own stored code "new", not from the fallback seen above with
  // "closed".
  EXPECT_EQ(u.status, SupportStatus::unclaimed);
  EXPECT_EQ(u.lastFrom, SupportSide::team);
  EXPECT_EQ(u.number, 17);
  EXPECT_EQ(SupportTicket::fromJson(Json::parse(R"({"status":"waiting"})")).status, SupportStatus::waiting);
}

TEST(SupportTicket, OpenedOnThisDeviceIsUnclaimedAndWritesTheNewCode) {
  const DateTime now = DateTime::local(2025, 7, 1, 10);
  const SupportTicket t =
      SupportTicket::opened(QStringLiteral("t1"), SupportKind::billing, QStringLiteral("Invoice"), now);
  EXPECT_EQ(t.status, SupportStatus::unclaimed);
  EXPECT_EQ(t.lastMessageAt, now);
  EXPECT_EQ(t.updatedAt, now);
  // A ticket opened locally has no number yet, and the row must keep that absence for the final
  // round trip to be equal.
  EXPECT_EQ(t.number, std::nullopt);
  const Json row = t.toJson();
  EXPECT_EQ(row["status"], "new");
  EXPECT_EQ(row["last_from"], "clinic");
  EXPECT_EQ(SupportTicket::fromJson(row), t);
}

}  // namespace
}  // namespace qiv
