/*
 * Checks the texts of server errors: the full text of a REST error, the shorter one meant for the
 * log, and the text of a failed function call. Each error is built with made-up personal details
 * in the fields a server fills, and the expected strings show which fields are let through.
 */
#include "core/errors/backend_errors.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Error texts reach the log and crash reports: they name codes, tables and
// columns, never what a server quoted back of a row or of a request.
TEST(BackendErrors, TextsCarryCodesNotWhatTheServerQuoted) {
  // The arguments are message, code, details, hint and status. The log text keeps the first two;
  // the details and the hint, which quote a row, appear in text() alone.
  const RestApiException rest(QStringLiteral("duplicate key value violates unique constraint \"patients_pkey\""),
                              QStringLiteral("23505"), QStringLiteral("Key (national_id)=(0012345678) already exists."),
                              QStringLiteral("Sara Karimi is already a patient"), 409);
  EXPECT_EQ(errorLogText(rest), QStringLiteral("RestApiException(message: duplicate key value violates unique "
                                               "constraint \"patients_pkey\", code: 23505)"));
  // Only the ending is compared, so this check leaves the beginning of the text open.
  EXPECT_TRUE(rest.text().endsWith(QStringLiteral(
      "code: 23505, details: Key (national_id)=(0012345678) already exists., hint: Sara Karimi is already a patient)")))
      << "the text kept with the refused change in the encrypted store names everything";
  EXPECT_EQ(rest.status(), 409);

  // What gets through depends on the shape of the body. "device_blocked" reads as a code and is
  // kept, while its detail is dropped. An error that is a sentence is dropped, and so is a body
  // that is a bare string. The last case passes true as third argument, and there the string is
  // shown as details.
  const struct {
    FunctionCallException error;
    QString text;
  } cases[] = {
      {FunctionCallException(403, Json{{"error", "device_blocked"}, {"detail", "Sara's phone 0912 345 6789"}}),
       QStringLiteral("FunctionException(status: 403, error: device_blocked)")},
      {FunctionCallException(400, Json{{"error", "No patient named Sara Karimi"}}),
       QStringLiteral("FunctionException(status: 400)")},
      {FunctionCallException(500, Json("Sara Karimi, 0912 345 6789")),
       QStringLiteral("FunctionException(status: 500)")},
      {FunctionCallException(0, Json("TimeoutException: function x timed out"), true),
       QStringLiteral("FunctionException(status: 0, details: \"TimeoutException: function x timed out\")")},
  };
  // For function calls the two texts must be identical, so neither way of printing may reveal more
  // than the other.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(errorLogText(c.error), c.text);
  }
  EXPECT_EQ(cases[0].error.errorCode(), QStringLiteral("device_blocked"));
}

}  // namespace
}  // namespace qiv
