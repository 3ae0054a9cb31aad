/*
 * Covers the public booking link: folding typed text into a slug, judging the slug, building the
 * URL, and reading the server's yes-or-no answer about a name.
 */
#include "domain/appointments/booking_link.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Validity is judged on the folded text, so spaces at the ends, capitals and Persian digits pass.
// Two characters are too few, 40 are accepted and 41 are not.
TEST(BookingLinkTest, SlugRules) {
  const struct {
    QString text;
    bool valid;
  } cases[] = {
      {"smile-clinic", true}, {" Smile-Clinic ", true},   {"ab", false},
      {"-smile", false},      {"smile-", false},          {"کلینیک", false},
      {"clinic۱۲", true},     {QString(41, u'a'), false}, {QString(40, u'a'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(BookingLink::isValidSlug(c.text), c.valid) << c.text.toStdString();
}

TEST(BookingLinkTest, TypedNamesFold) {
  // The underscore, the space and the zero-width non-joiner each become a hyphen, and both Persian
  // and Arabic digits become ASCII ones.
  EXPECT_EQ(BookingLink::foldTypedSlug(u"Smile_Clinic ۱۲\u200c٣"_qs), "smile-clinic-12-3");
  // Unlike foldTypedSlug, this also drops the hyphens left at the ends.
  EXPECT_EQ(BookingLink::slugFromInput("  --Dr Sara__  "), "dr-sara");
  EXPECT_EQ(BookingLink::foldTypedSlug("دندان"), "دندان");  // other letters stay, and stay invalid
}

TEST(BookingLinkTest, LinkAndAvailability) {
  const QString base = "https://book.example";
  EXPECT_EQ(BookingLink::build(true, "fa", QString(" Smile "), base), "https://book.example/fa/book?c=smile");
  // A language without a booking page falls back to the English path.
  EXPECT_EQ(BookingLink::build(true, "de", QString("smile"), base), "https://book.example/en/book?c=smile");
  EXPECT_EQ(BookingLink::build(false, "fa", QString("smile"), base), std::nullopt);
  EXPECT_EQ(BookingLink::build(true, "fa", std::nullopt, base), std::nullopt);

  EXPECT_EQ(BookingLink::availabilityOf(true), true);
  EXPECT_EQ(BookingLink::availabilityOf(false), false);
  // Only a literal false says the name is taken; anything else is no answer.
  for (const Json& odd : {Json(nullptr), Json(0), Json("false"), Json::object(), Json::array({false})})
    EXPECT_EQ(BookingLink::availabilityOf(odd), std::nullopt) << odd.dump();
}

}  // namespace
}  // namespace qiv
