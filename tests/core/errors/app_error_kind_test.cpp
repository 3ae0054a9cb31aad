/*
 * Checks how errors are sorted into the kinds the app reacts to, and how refused chart writes
 * compare and describe themselves. Sorting is tried first on plain exceptions, where the words of
 * the text decide, and then on exceptions whose type or code decides. It is called both with a
 * pointer to an exception and with a std::exception_ptr.
 */
#include "core/errors/app_error_kind.h"
#include "core/errors/backend_errors.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(ClassifyError, SortsByTypeThenByWordsInTheText) {
  struct Case {
    QString text;
    AppErrorKind expected;
  };
  // The mixed spellings show that case does not matter, nor whether "row level" has a hyphen or a
  // space. "code 42501 after a Timeout" holds words of two kinds and must come out as
  // writeBlocked, so the write rule has to be tried before the offline one.
  const Case cases[] = {
      {QStringLiteral("new row violates row-level security policy for table \"patients\""), AppErrorKind::writeBlocked},
      {QStringLiteral("permission denied (42501)"), AppErrorKind::writeBlocked},
      {QStringLiteral("Row Level Security"), AppErrorKind::writeBlocked},
      {QStringLiteral("code 42501 after a Timeout"), AppErrorKind::writeBlocked},
      {QStringLiteral("DEVICE_BLOCKED by owner"), AppErrorKind::deviceBlocked},
      {QStringLiteral("device revoked"), AppErrorKind::deviceBlocked},
      {QStringLiteral("SocketException: Failed host lookup: 'x'"), AppErrorKind::offline},
      {QStringLiteral("the request hit a TIMEOUT"), AppErrorKind::offline},
      {QStringLiteral("Connection refused"), AppErrorKind::offline},
      {QStringLiteral("something else"), AppErrorKind::unknown},
  };
  for (const Case& c : cases) {
    // Wrapped in the general AppException, so that the text is what tells the cases apart.
    const AppException e(c.text);
    EXPECT_EQ(classifyError(&e), c.expected) << c.text.toStdString();
  }
}

TEST(ClassifyError, TypesDecideBeforeText) {
  // The cast gives the null a pointer type, which selects the overload; no exception at all counts
  // as unknown.
  EXPECT_EQ(classifyError(static_cast<const std::exception*>(nullptr)), AppErrorKind::unknown);
  const SettingsNotReadyException notReady;
  EXPECT_EQ(classifyError(&notReady), AppErrorKind::settingsNotReady);
  // This message holds none of the words tried in the table above, so offline has to come from the
  // exception being a NetworkException.
  EXPECT_EQ(classifyError(std::make_exception_ptr(
                NetworkException(NetworkException::Kind::socket, QStringLiteral("Network is unreachable")))),
            AppErrorKind::offline);
  // The message "denied" alone names no cause; 42501, passed as the code, makes it writeBlocked.
  EXPECT_EQ(classifyError(std::make_exception_ptr(RestApiException(QStringLiteral("denied"), QStringLiteral("42501")))),
            AppErrorKind::writeBlocked);
}

TEST(ChartWriteRefused, EqualByReasonWithItsOwnTexts) {
  EXPECT_EQ(ChartWriteRefused(ChartWriteRefusal::history), ChartWriteRefused(ChartWriteRefusal::history));
  // Written with == so that the operator under test is the one called; EXPECT_NE would go through
  // != instead.
  EXPECT_FALSE(ChartWriteRefused(ChartWriteRefusal::history) == ChartWriteRefused(ChartWriteRefusal::noPermission));
  EXPECT_EQ(ChartWriteRefused(ChartWriteRefusal::toothGone).text(), QStringLiteral("ChartWriteRefused: toothGone"));
  // Built without a reason, it still reports noPermission, yet its text is its own and not
  // "ChartWriteRefused: noPermission".
  const DoctorScopeRefused scope;
  EXPECT_EQ(scope.reason(), ChartWriteRefusal::noPermission);
  EXPECT_EQ(scope.text(), QStringLiteral("DoctorScopeRefused: outside the doctor scope"));
  EXPECT_EQ(SettingsNotReadyException().text(),
            QStringLiteral("SettingsNotReadyException: the clinic settings have not reached this device yet."));
}

}  // namespace
}  // namespace qiv
