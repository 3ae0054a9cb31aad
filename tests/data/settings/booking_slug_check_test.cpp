/*
 * Checks that slugAvailability returns a value only when the question yields a JSON true or false
 * within the limit, and nothing for any other type, a late answer or a failure.
 */
#include "data/settings/booking_slug_check.h"
#include "core/errors/app_exception.h"
#include "support/backend/run_task.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>

namespace qiv {
namespace {

using namespace std::chrono_literals;
using test::runTask;

std::function<QCoro::Task<Json>()> answering(Json answer, std::chrono::milliseconds after = 0ms) {
  // The captures live in the function object and not in the coroutine, so that object has to
  // outlive a sleeping task.
  return [answer, after]() -> QCoro::Task<Json> {
    if (after > 0ms) co_await QCoro::sleepFor(after);
    co_return answer;
  };
}

TEST(BookingSlugCheckTest, OnlyALiteralAnswerInTimeCounts) {
  struct Case {
    const char* what;
    Json answer;
    std::chrono::milliseconds after;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"free", true, 0ms, true},
      {"taken", false, 0ms, false},
      {"free, answered later", true, 30ms, true},
      {"text false", "false", 0ms, std::nullopt},
      {"zero", 0, 0ms, std::nullopt},
      {"null", nullptr, 0ms, std::nullopt},
      {"object", Json{{"available", false}}, 0ms, std::nullopt},
      {"taken, too late", false, 400ms, std::nullopt},
  };
  // With a limit of 150 ms the answer after 30 ms counts and the one after 400 ms does not.
  for (const Case& c : cases)
    EXPECT_EQ(runTask(slugAvailability(answering(c.answer, c.after), 150ms)), c.expected) << c.what;
  // The late answer arrives after the wait gave up, harmlessly.
  runTask(QCoro::sleepFor(400ms));
}

TEST(BookingSlugCheckTest, AFailedQuestionIsNoAnswer) {
  const auto failing = []() -> QCoro::Task<Json> {
    co_await QCoro::sleepFor(10ms);
    throw AppException(QStringLiteral("offline"));
  };
  // The exception must end as an empty result and not reach the caller.
  EXPECT_EQ(runTask(slugAvailability(failing)), std::nullopt);
  EXPECT_EQ(kSlugQuestionLimit, 6s);
}

}  // namespace
}  // namespace qiv
