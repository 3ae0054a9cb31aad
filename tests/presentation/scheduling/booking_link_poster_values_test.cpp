// The booking poster's values from the clinic's settings: its phone reads in
// the poster's own digits, as every paper's letterhead does.
#include "data/session/clinic_config.h"
#include "presentation/features/scheduling/booking_link_cubit.h"
#include "presentation/settings/settings_test_repository.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(BookingPosterValues, ThePhoneReadsInThePostersDigits) {
  InMemorySettingsRepository repository;
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  s.clinicName = QStringLiteral("Lotus Dental");
  s.clinicPhone = QStringLiteral("02144001200");
  s.publicBookingEnabled = true;
  s.publicBookingSlug = QStringLiteral("lotus-dental");
  repository.row = s;
  ClinicConfig config;
  config.apply(s);
  BookingLinkCubit cubit(repository, QStringLiteral("c1"), config, QStringLiteral("https://book.example"), false);
  // The settings row reaches the cubit through the event loop, so the poster's values are asked
  // for only once it has arrived.
  ASSERT_TRUE(waitUntil([&] { return cubit.state().settingsLoaded; }));
  const struct {
    const char* language;
    // The stored 02144001200 is split into 3, 4 and 4 digits, giving 021 4400 1200. The Persian
    // case keeps that grouping and changes only the digits.
    const char16_t* phone;
  } cases[] = {{"en", u"021 4400 1200"}, {"fa", u"۰۲۱ ۴۴۰۰ ۱۲۰۰"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // One cubit serves both cases, so the second pass also shows that posterValues() follows the
    // language set last.
    cubit.setLanguage(QString::fromLatin1(c.language));
    const std::optional<BookingPosterValues> v = cubit.posterValues();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->phone, QString::fromUtf16(c.phone));
  }
}

}  // namespace
}  // namespace qiv::test
