#include "domain/clinic_setup/invite_code.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(InviteCode, HowPeopleTypeCodesIsReadAsOneCode) {
  const struct {
    const char* typed;
    bool wellFormed;
    const char* formatted;
  } cases[] = {
      {"QIV-7K3M-9PQR", true, "QIV-7K3M-9PQR"},
      {"  qiv 7k3m 9pqr ", true, "QIV-7K3M-9PQR"},
      {"۷K3M۹PQR", true, "QIV-7K3M-9PQR"},  // Persian digits, no prefix
      {"7K3M-9PQ0", true, "QIV-7K3M-9PQ0"},
      // Look-alikes read as digits: O as 0, I and L as 1.
      {"7KOM-9PIL", true, "QIV-7K0M-9P11"},
      // A pasted prefix read through the same look-alikes still goes.
      {"QLV-7K3M-9PQR", true, "QIV-7K3M-9PQR"},
      {"q1v 7k3m 9pqr", true, "QIV-7K3M-9PQR"},
      {"QIV-7KOM-9PIL", true, "QIV-7K0M-9P11"},
      // A short core keeps its QIV letters: they may be part of the code.
      {"QIV12345", true, "QIV-Q1V1-2345"},
      {"7K3M-9PQ", false, "7K3M-9PQ"},
      {"QIV-7K3M-9PQRS", false, "QIV-7K3M-9PQRS"},
      {"7K3M-9PQU", false, "QIV-7K3M-9PQU"},  // U is not in the alphabet
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const QString typed = QString::fromUtf8(c.typed);
    EXPECT_EQ(isWellFormedInviteCode(typed), c.wellFormed) << c.typed;
    EXPECT_EQ(formatInviteCode(typed), QString::fromUtf8(c.formatted)) << c.typed;
  }
}

}  // namespace
}  // namespace qiv
