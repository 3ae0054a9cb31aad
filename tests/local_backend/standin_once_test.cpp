// The first answers of calls that name an Idempotency-Key: a resend is
// answered with the first answer, unless that answer was a server failure,
// which may have done nothing: the resend is served again.
#include "local_backend/standin_once.h"

#include <gtest/gtest.h>

namespace qiv::local_backend {
namespace {

StandInResponse answered(int status, const char* body) {
  StandInResponse r;
  r.status = status;
  r.body = body;
  return r;
}

TEST(OnceAnswersTest, AResendGetsTheFirstAnswerButNeverAServerFailure) {
  const struct {
    int first;
    bool kept;
  } cases[] = {{200, true}, {422, true}, {429, true}, {499, true}, {500, false}, {502, false}, {503, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    OnceAnswers once;
    int served = 0;
    const auto serve = [&] { return ++served == 1 ? answered(c.first, "first") : answered(200, "again"); };
    EXPECT_EQ(once.answer(QStringLiteral("u1"), QStringLiteral("f"), "key-1", serve).status, c.first);
    const StandInResponse resent = once.answer(QStringLiteral("u1"), QStringLiteral("f"), "key-1", serve);
    EXPECT_EQ(served, c.kept ? 1 : 2);
    EXPECT_EQ(resent.status, c.kept ? c.first : 200);
    EXPECT_EQ(resent.body, c.kept ? QByteArray("first") : QByteArray("again"));

    // The same for a call answered later: a resend after a failure starts the work again.
    OnceAnswers later;
    int started = 0;
    std::optional<StandInResponse> got;
    const auto start = [&](OnceAnswers::Reply reply) {
      reply(++started == 1 ? answered(c.first, "first") : answered(200, "again"));
    };
    later.answerLater(
        QStringLiteral("u1"), QStringLiteral("f"), "key-1", [&](StandInResponse r) { got = r; }, start);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, c.first);
    got.reset();
    later.answerLater(
        QStringLiteral("u1"), QStringLiteral("f"), "key-1", [&](StandInResponse r) { got = r; }, start);
    ASSERT_TRUE(got);
    EXPECT_EQ(started, c.kept ? 1 : 2);
    EXPECT_EQ(got->status, c.kept ? c.first : 200);
  }
}

TEST(OnceAnswersTest, AnotherCallerFunctionOrKeyIsAnotherCall) {
  OnceAnswers once;
  int served = 0;
  const auto serve = [&] { return answered(200, QByteArray::number(++served).constData()); };
  EXPECT_EQ(once.answer(QStringLiteral("u1"), QStringLiteral("f"), "k", serve).body, "1");
  EXPECT_EQ(once.answer(QStringLiteral("u2"), QStringLiteral("f"), "k", serve).body, "2");
  EXPECT_EQ(once.answer(QStringLiteral("u1"), QStringLiteral("g"), "k", serve).body, "3");
  EXPECT_EQ(once.answer(QStringLiteral("u1"), QStringLiteral("f"), "k2", serve).body, "4");
  EXPECT_EQ(once.answer(QStringLiteral("u1"), QStringLiteral("f"), " k ", serve).body, "1") << "the key is trimmed";
  EXPECT_EQ(once.answer(QStringLiteral("u1"), QStringLiteral("f"), "", serve).body, "5")
      << "no key: served as it comes";
  EXPECT_EQ(once.answer(QStringLiteral("u1"), QStringLiteral("f"), "", serve).body, "6");
}

}  // namespace
}  // namespace qiv::local_backend
