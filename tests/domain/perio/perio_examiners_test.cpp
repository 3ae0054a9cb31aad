// The examiner names beside a perio exam: the member's linked provider's
// name, else their own display name, by user id; an exam is named by its
// author, never by its examiner id.

#include "domain/perio/perio_examiners.h"

#include "domain/entities/clinic_member.h"
#include "domain/entities/perio.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

ClinicMember examinerMember(const char* user, std::optional<QString> provider, std::optional<QString> name) {
  ClinicMember m;
  m.id = QStringLiteral("m-") + QString::fromLatin1(user);
  m.userId = QString::fromLatin1(user);
  m.providerId = std::move(provider);
  m.displayName = std::move(name);
  return m;
}

std::optional<QString> authorOf(const PerioExaminers& names, const char* user, const char* examiner = nullptr) {
  PerioExam exam;
  if (user) exam.createdBy = QString::fromLatin1(user);
  if (examiner) exam.examinerId = QString::fromLatin1(examiner);
  return names.of(exam);
}

TEST(PerioExaminersTest, TheLinkedProviderNamesAMemberThenTheirOwnName) {
  const QHash<QString, QString> providers{{QStringLiteral("pr-1"), QStringLiteral("  Dr Sara Ahmadi ")},
                                          {QStringLiteral("pr-blank"), QStringLiteral("  ")}};
  const PerioExaminers names =
      PerioExaminers::from({examinerMember("u1", QStringLiteral("pr-1"), QStringLiteral("sara")),
                            examinerMember("u2", QStringLiteral("pr-blank"), QStringLiteral(" Reza ")),
                            examinerMember("u3", QStringLiteral("pr-unknown"), std::nullopt),
                            examinerMember("u4", std::nullopt, QStringLiteral("Old name")),
                            examinerMember("u4", std::nullopt, QStringLiteral("New name"))},
                           providers);
  const struct {
    const char* user;
    const char* examiner;
    std::optional<QString> shown;
  } cases[] = {
      {"u1", nullptr, QStringLiteral("Dr Sara Ahmadi")},
      {"u2", nullptr, QStringLiteral("Reza")},
      {"u3", nullptr, std::nullopt},                // no name at all: left out
      {"u4", nullptr, QStringLiteral("New name")},  // the later member of a user wins
      {"u9", nullptr, std::nullopt},
      {nullptr, "u1", std::nullopt},  // the examiner id names nobody
  };
  for (const auto& c : cases) EXPECT_EQ(authorOf(names, c.user, c.examiner), c.shown) << (c.user ? c.user : "(none)");
  EXPECT_EQ(names.names().size(), 3);
}

}  // namespace
}  // namespace qiv
