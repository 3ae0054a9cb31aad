// The worklist's state over a watch the test feeds, on a virtual clock.

#include "presentation/features/follow_ups/worklist/follow_ups_cubit.h"

#include "core/utils/value_watch.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QPointer>
#include <stdexcept>

namespace qiv::test {
namespace {

class FollowUpsCubitTest : public ::testing::Test {
 protected:
  std::unique_ptr<FollowUpsCubit> cubit(FollowUpFilter filter = {}) {
    FollowUpsCubit::Deps deps;
    deps.watch = [this] {
      auto w = std::make_unique<ValueWatch<FollowUpListData>>();
      watch_ = w.get();
      return w;
    };
    deps.viewer = [] {
      FollowUpViewer v;
      v.role = UserRole::receptionist;
      v.userId = QStringLiteral("u1");
      return v;
    };
    deps.timers = &timers_;
    auto c = std::make_unique<FollowUpsCubit>(std::move(filter), std::move(deps));
    QObject::connect(c.get(), &FollowUpsCubit::stateChanged, [this] { ++emitted_; });
    return c;
  }
  FollowUp dueOn(const QString& id, const QString& kind, const DateTime& day) {
    FollowUp f;
    f.id = id;
    f.kind = kind;
    f.patientId = QStringLiteral("p1");
    f.anchorOn = day;
    f.createdAt = timers_.now();
    f.updatedAt = f.createdAt;
    return f;
  }
  static QStringList ids(const FollowUpsCubit& c, FollowUpSection s) {
    QStringList out;
    for (const FollowUp& f : c.state().sections.value(s)) out << f.id;
    return out;
  }

  VirtualTimers timers_{DateTime::local(2031, 5, 20, 23, 58)};
  QPointer<ValueWatch<FollowUpListData>> watch_;
  int emitted_ = 0;
};

TEST_F(FollowUpsCubitTest, DataFiltersErrorsAndTheDayTurningRecomputeTheSections) {
  auto c = cubit();
  EXPECT_TRUE(c->state().loading);
  EXPECT_TRUE(c->state().isEmpty());
  // A filter before any data: five empty sections, no longer loading.
  c->setFilter(FollowUpFilter{.kinds = {"recall"}});
  EXPECT_FALSE(c->state().loading);
  EXPECT_EQ(c->state().sections.size(), 5);
  c->setFilter({});

  c->start();
  ASSERT_TRUE(watch_);
  FollowUpListData data;
  data.followUps = {dueOn("recall", "recall", DateTime::local(2031, 5, 21)),
                    dueOn("plan", "treatment", DateTime::local(2031, 5, 20))};
  watch_->publish(data);
  EXPECT_EQ(ids(*c, FollowUpSection::upcoming), QStringList({"recall"}));
  EXPECT_EQ(ids(*c, FollowUpSection::today), QStringList({"plan"}));

  c->setFilter(FollowUpFilter{.kinds = {"recall", "missed"}});
  EXPECT_EQ(ids(*c, FollowUpSection::today), QStringList());
  EXPECT_EQ(c->state().hiddenByFilter, 1);
  c->setFilter({});
  EXPECT_EQ(c->state().hiddenByFilter, 0);

  // A failed read keeps what is shown; the next data clears the error.
  Q_EMIT watch_->failed(std::make_exception_ptr(std::runtime_error("store closed")));
  EXPECT_EQ(c->state().error, QStringLiteral("store closed"));
  EXPECT_EQ(ids(*c, FollowUpSection::today), QStringList({"plan"}));
  watch_->publish(data);
  EXPECT_EQ(c->state().error, std::nullopt);

  // The clinic's day turns: within five minutes, with no new data, the
  // recall due tomorrow is due today and the plan overdue.
  timers_.advance(std::chrono::seconds(299));
  EXPECT_EQ(ids(*c, FollowUpSection::upcoming), QStringList({"recall"}));
  timers_.advance(std::chrono::seconds(1));
  EXPECT_EQ(ids(*c, FollowUpSection::today), QStringList({"recall"}));
  EXPECT_EQ(ids(*c, FollowUpSection::overdue), QStringList({"plan"}));

  // Closed: late data and ticks change nothing.
  c->close();
  const int before = emitted_;
  EXPECT_FALSE(watch_);  // its watch went with the close
  timers_.advance(std::chrono::minutes(20));
  c->setFilter(FollowUpFilter{.urgentOnly = true});
  EXPECT_EQ(emitted_, before);
  EXPECT_EQ(timers_.activeTimers(), 0);
}

}  // namespace
}  // namespace qiv::test
