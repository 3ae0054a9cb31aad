/*
 * Covers the people of a clinic: roles, member states, capabilities, invitations, sign-in names,
 * providers and users. Stored text passes through forgiving parsers that map unknown values to the
 * least committed choice, such as no role or invited. Member rows combine those parsers, so the
 * small checks on roles, states and capabilities come before the check on a whole row. The
 * provider and user checks then cover copies, defaults and how a display name is put together.
 */
#include "domain/entities/clinic_member.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(UserRole, StoredCodesAreLowerCasedButNotTrimmedAndUnknownOnesAreNoRole) {
  // Codes are compared in lower case, and two older words are accepted as well: admin reads as
  // manager and lab_technician as lab. A leading space is not removed, so it leads to no role.
  const std::pair<const char*, UserRole> cases[] = {
      {"owner", UserRole::owner},        {"ADMIN", UserRole::manager},   {"Admin", UserRole::manager},
      {"manager", UserRole::manager},    {"Dentist", UserRole::dentist}, {"assistant", UserRole::assistant},
      {"LAB_TECHNICIAN", UserRole::lab}, {"lab", UserRole::lab},         {"receptionist", UserRole::receptionist},
      {" owner", UserRole::none},        {"hygienist", UserRole::none},  {"", UserRole::none},
  };
  for (const auto& [text, role] : cases) EXPECT_EQ(userRoleFromString(QString::fromLatin1(text)), role) << text;
  EXPECT_EQ(code(UserRole::lab), u"lab");
  // Writing no role and reading it back must not turn it into a real role.
  EXPECT_EQ(userRoleFromString(code(UserRole::none)), UserRole::none) << "no role stays no role when stored";
  EXPECT_EQ(userRoleLabel(UserRole::dentist, true), QStringLiteral("دندان\u200cپزشک"));
}

TEST(MemberStatus, UnknownCodesAreInvited) {
  // An unreadable state becomes invited, never active, so a misspelt row does not make somebody an
  // active member.
  const std::pair<const char*, MemberStatus> cases[] = {
      {"active", MemberStatus::active},   {"DISABLED", MemberStatus::disabled}, {"Paused", MemberStatus::paused},
      {"invited", MemberStatus::invited}, {"suspended", MemberStatus::invited}, {" active", MemberStatus::invited}};
  for (const auto& [text, status] : cases) EXPECT_EQ(memberStatusFromString(QString::fromLatin1(text)), status) << text;
}

TEST(Capabilities, OnlyBooleanEntriesOfAnObjectAreKept) {
  struct Case {
    Json value;
    CapabilityMap expected;
  };
  // The column may hold an object or a text containing one. Values are not converted, so "yes" and
  // 1 are dropped, while a false entry is kept and stays distinct from a missing one.
  const Case cases[] = {
      {Json(R"({"reportsAll":true,"x":"yes","y":1,"visitSign":false})"),
       {{QStringLiteral("reportsAll"), true}, {QStringLiteral("visitSign"), false}}},
      {Json::parse(R"({"auditRead":true})"), {{QStringLiteral("auditRead"), true}}},
      {Json("not json"), {}},
      {Json(""), {}},
      {Json("[true]"), {}},
      {Json("\"{\\\"a\\\":true}\""), {}},  // a text that decodes to a text is nothing
      {Json(nullptr), {}},
      {Json(3), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseCapabilities(c.value), c.expected) << c.value.dump();
}

TEST(ClinicMember, RowReadsThroughTheParsersAndRoundTrips) {
  // Adjacent raw strings are joined into one document. The flags come as 0 and 1, and capabilities
  // as JSON text in which the non-boolean bad entry is dropped.
  const auto m = ClinicMember::fromJson(Json::parse(
      R"({"id":"m1","clinic_id":"c1","user_id":"u1","role":"admin","is_owner":0,"is_provider":1,"status":"Active",)"
      R"("capabilities":"{\"reportsAll\":true,\"bad\":\"x\"}","display_name":"Sara","provider_id":null})"));
  EXPECT_EQ(m.role, UserRole::manager);
  EXPECT_EQ(m.status, MemberStatus::active);
  EXPECT_TRUE(m.isProvider);
  EXPECT_EQ(m.providerId, std::nullopt);
  EXPECT_EQ(m.grantedCapabilities, (CapabilityMap{{QStringLiteral("reportsAll"), true}}));
  // A member counts as general while no doctors are assigned; one assigned id below ends that, and
  // clearing the list restores it.
  EXPECT_TRUE(m.isGeneral());
  EXPECT_EQ(ClinicMember::fromJson(m.toJson()), m);
  // No role or status at all: no role, and invited.
  const auto bare = ClinicMember::fromJson(Json::object());
  EXPECT_EQ(bare.role, UserRole::none);
  EXPECT_EQ(bare.status, MemberStatus::invited);

  ClinicMember limited = m;
  limited.assignedDoctorMemberIds = {QStringLiteral("m9")};
  EXPECT_FALSE(limited.isGeneral());
  limited.assignedDoctorMemberIds.clear();
  EXPECT_TRUE(limited.isGeneral());
  EXPECT_EQ(limited, m);
}

TEST(PendingInvitation, MissingValuesHaveTheirDefaults) {
  const auto bare = PendingInvitation::fromJson(Json::parse(R"({"id":"i1"})"));
  // An invitation without a role defaults to receptionist, unlike a member row, which then has no
  // role.
  EXPECT_EQ(bare.role, UserRole::receptionist);
  EXPECT_FALSE(bare.isProvider);
  EXPECT_EQ(bare.expiresAt, std::nullopt);
  const auto full = PendingInvitation::fromJson(
      Json::parse(R"({"id":"i2","role":"admin","is_provider":true,"expires_at":"2025-04-01T10:00:00.000Z"})"));
  EXPECT_EQ(full.role, UserRole::manager);
  EXPECT_TRUE(full.isProvider);
  ASSERT_TRUE(full.expiresAt);
  // Compares the moment in time, so the result does not depend on the zone in which the value is
  // held.
  EXPECT_TRUE(full.expiresAt->isAtSameMomentAs(DateTime::utc(2025, 4, 1, 10)));
  // A date that cannot be read is treated as absent and does not make the whole row fail.
  EXPECT_EQ(PendingInvitation::fromJson(Json::parse(R"({"expires_at":"later"})")).expiresAt, std::nullopt);
}

TEST(SignedInIdentity, UsernameOfSyntheticAddressesElseTheTrimmedEmail) {
  const QString domain = QString::fromLatin1(kSyntheticEmailDomain);
  struct Case {
    std::optional<QString> email;
    std::optional<QString> identity;
  };
  // The synthetic domain is matched without regard to case and cut off, while the name before it
  // keeps its capitals. The domain with nothing before it gives no identity. Other addresses are
  // only trimmed, not lower-cased.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {QStringLiteral("   "), std::nullopt},
      {QStringLiteral("sara") + domain, QStringLiteral("sara")},
      {QStringLiteral(" Sara") + domain.toUpper() + u' ', QStringLiteral("Sara")},
      {domain, std::nullopt},
      {QStringLiteral("  Dr.Sara@Example.COM "), QStringLiteral("Dr.Sara@Example.COM")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(signedInIdentity(c.email), c.identity) << c.email.value_or(u"<none>"_qs).toStdString();
}

TEST(Provider, DeactivatedCopyKeepsEverythingElseAndRowRoundTrips) {
  const Provider p{QStringLiteral("p1"), QStringLiteral("Dr. Karimi"), QStringLiteral("Endodontist"), 0xFF336699u,
                   true};
  const Provider off = p.deactivated();
  EXPECT_FALSE(off.active);
  EXPECT_EQ(off.colorValue, p.colorValue);
  EXPECT_EQ(Provider::fromJson(p.toJson()), p);
  // A row without the active column counts as active.
  EXPECT_EQ(Provider::fromJson(Json::parse(R"({"id":"p2","name":"N"})")).active, true);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST(User, ProfileNameWinsAndThePasswordFlagMustBeABoolean) {
  const Json metadata = Json::parse(R"({"display_name":"From auth"})");
  const User a = User::fromAuth(QStringLiteral("u1"), QStringLiteral("a@x.invalid"), metadata,
                                Json::parse(R"({"display_name":"From profile","must_change_password":true})"));
  EXPECT_EQ(a.displayName, u"From profile"_qs);
  EXPECT_TRUE(a.mustChangePassword);
  // The profile has no name here, so the one from the sign-in metadata is used. The text "true" is
  // not a boolean and leaves the flag off.
  const User b =
      User::fromAuth(QStringLiteral("u1"), std::nullopt, metadata, Json::parse(R"({"must_change_password":"true"})"));
  EXPECT_EQ(b.displayName, u"From auth"_qs);
  EXPECT_FALSE(b.mustChangePassword);
  EXPECT_EQ(User::fromAuth(QStringLiteral("u1"), std::nullopt, Json(), Json()).displayName, std::nullopt);
}

TEST(Provider, DisplayNameJoinsTheTitleBySeparatorOfItsScript) {
  // The title decides the separator: a Persian title is joined with the Persian comma, a Latin one
  // with a comma, though the name is the same. Spaces around the name are removed first.
  Provider p{QStringLiteral("p1"), QStringLiteral(" Dr. Karimi "), QStringLiteral("متخصص اندو"), std::nullopt, true};
  EXPECT_EQ(p.displayName(), QStringLiteral("Dr. Karimi، متخصص اندو"));
  p.title = QStringLiteral("Endodontist");
  EXPECT_EQ(p.displayName(), QStringLiteral("Dr. Karimi, Endodontist"));
  Provider twin = p;
  twin.id = QStringLiteral("p0");
  // With equal names the id decides, so p1 sorts after p0 and the order stays stable between
  // namesakes.
  EXPECT_GT(Provider::compareByName(p, twin), 0);
}

}  // namespace
}  // namespace qiv
