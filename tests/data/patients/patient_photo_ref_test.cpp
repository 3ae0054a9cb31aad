#include "data/patients/patient_photo.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The photo URL first, else the key; empty texts count as none.
TEST(PatientPhotoRefTest, TheUrlThenTheKey) {
  using O = std::optional<QString>;
  struct Case {
    O key, url, shown;
  };
  for (const Case& c : {Case{{}, QString(), {}}, Case{QStringLiteral("k1"), QString(), QStringLiteral("k1")},
                        Case{QStringLiteral("k1"), QStringLiteral("u1"), QStringLiteral("u1")},
                        Case{QString(), QStringLiteral("u1"), QStringLiteral("u1")}, Case{{}, {}, {}}})
    EXPECT_EQ(PatientPhoto::storedRef(c.key, c.url), c.shown);
}

}  // namespace
}  // namespace qiv
