// The reminders holder: the newest load wins, the alert flags, and an action
// that fails reloads before it throws.

#include "presentation/features/reminders/reminders_cubit.h"
#include "core/errors/app_exception.h"
#include "data/reminders/reminder_repository.h"
#include "data/settings/alert_prefs.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>

namespace qiv {
namespace {

// Holds reads until released, so two loads can overlap.
class HeldReminders : public ReminderRepository {
 public:
  // A read past the end of this list gets an empty answer, because QList::value returns a default
  // list for a missing index.
  QList<QList<Reminder>> answers;  // one per read, in order
  // Looked at when a read starts, so it must be set before the load that is meant to wait.
  bool holdReads = false;
  bool failWrites = false;
  int reads = 0;
  QStringList writes;

  void release() { held_.open(); }

  QCoro::Task<QList<Reminder>> getRemindersForPatient(QString) override { co_return co_await read(); }
  QCoro::Task<QList<Reminder>> getPendingReminders() override { co_return co_await read(); }
  QCoro::Task<> saveReminder(Reminder r) override { co_await write(QStringLiteral("save ") + r.id); }
  QCoro::Task<bool> createForRecord(Reminder) override { co_return false; }
  QCoro::Task<> updateStatus(QString id, QString status) override { co_await write(id + u' ' + status); }
  QCoro::Task<> deleteReminder(QString id) override { co_await write(QStringLiteral("delete ") + id); }
  QCoro::Task<> restoreReminder(QString) override { co_return; }
  QCoro::Task<> applySendStamp(QString id, DateTime) override { co_await write(QStringLiteral("stamp ") + id); }

 private:
  test::TestGate held_;

  // Both getters come here, so they share one count and one list of answers.
  QCoro::Task<QList<Reminder>> read() {
    // The index is taken before any waiting. Overlapping reads therefore get their answers by the
    // order they started in, not the order they resume in: the first gets answers[0], the second
    // answers[1].
    const int mine = reads++;
    if (holdReads) co_await qCoro(&held_, &test::TestGate::opened);
    co_return QList<Reminder>(answers.value(mine));
  }
  QCoro::Task<> write(QString what) {
    // Throws before the append, so a refused write is never found in writes.
    if (failWrites) throw AppException(QStringLiteral("refused"), QStringLiteral("refused"));
    writes.append(what);
    co_return;
  }
};

class StubPermission : public NotificationPermissionSource {
 public:
  bool isReady = true;
  // What a check of the permission reports, while answer is what a request for it reports. An
  // empty value means the device gave no answer.
  std::optional<bool> granted;
  std::optional<bool> answer;
  bool ready() const override { return isReady; }
  QCoro::Task<std::optional<bool>> requestPermission() override { co_return std::optional<bool>(answer); }
  QCoro::Task<std::optional<bool>> permissionGranted() override { co_return std::optional<bool>(granted); }
};

// Sets no status or channel, so a test that wants a closed or emailed reminder changes those
// fields itself. An empty patient makes it a reminder of the clinic's own.
Reminder pendingOf(const QString& id, const QString& patient = QStringLiteral("p1")) {
  Reminder r;
  r.id = id;
  r.patientId = patient;
  r.title = id;
  r.dueDate = DateTime::now().add(std::chrono::hours(2));
  return r;
}

// The cubit gets plain pointers, so the store and the permission must outlive it; each test
// declares them first. namesOf and visitStartsOf stay unset here, and newId gives the same id each
// time, which is why an added reminder is written as "save new".
RemindersDeps depsOver(HeldReminders& store, StubPermission& permission) {
  RemindersDeps d;
  d.reminders = &store;
  d.permission = &permission;
  d.now = [] { return DateTime::now(); };
  d.newId = [] { return QStringLiteral("new"); };
  return d;
}

TEST(RemindersCubitTest, OnlyTheNewestLoadIsShown) {
  HeldReminders store;
  StubPermission permission;
  store.holdReads = true;
  store.answers = {{pendingOf(QStringLiteral("old"))}, {pendingOf(QStringLiteral("new"))}};
  RemindersCubit cubit(depsOver(store, permission), std::nullopt);
  QList<QStringList> shown;
  QObject::connect(&cubit, &RemindersCubit::stateChanged, [&](const RemindersState& s) {
    // Only settled states are recorded; those sent out while a load is running are passed over.
    if (s.hasLoaded && !s.loading) {
      QStringList ids;
      for (const Reminder& r : s.items) ids << r.id;
      shown << ids;
    }
  });
  // A QCoro task starts running when it is called, so both loads are begun before the gate opens
  // and neither has its answer yet.
  auto first = cubit.load();
  auto second = cubit.load();
  store.release();
  test::runTask(std::move(first));
  test::runTask(std::move(second));
  // The whole history is compared, not just the last state: "old" may not appear even for a
  // moment, and "new" may be shown only once.
  EXPECT_EQ(shown, QList<QStringList>{QStringList{QStringLiteral("new")}});
}

TEST(RemindersCubitTest, TheClinicsListLeavesOutWhatIsNotOpenAndTheDemoPatient) {
  HeldReminders store;
  StubPermission permission;
  Reminder done = pendingOf(QStringLiteral("done"));
  done.status = QStringLiteral("done");
  Reminder sent = pendingOf(QStringLiteral("sent"));
  sent.channel = QStringLiteral("email");
  // The status is left as it was; the email channel together with a send time is what takes this
  // one off the open list.
  sent.emailSentAt = DateTime::now();
  store.answers = {{pendingOf(QStringLiteral("open")), done, sent,
                    pendingOf(QStringLiteral("demo"), QStringLiteral("demo-1")),
                    pendingOf(QStringLiteral("clinic"), QString())}};
  RemindersCubit cubit(depsOver(store, permission), std::nullopt);
  test::runTask(cubit.load());
  QStringList ids;
  for (const Reminder& r : cubit.state().items) ids << r.id;
  // The order of the store's answer is kept as well: "open" came first and "clinic" last.
  EXPECT_EQ(ids, (QStringList{QStringLiteral("open"), QStringLiteral("clinic")}));
}

TEST(RemindersCubitTest, AlertFlagsFollowTheDevicesAnswers) {
  struct Case {
    const char* name;
    bool ready;
    std::optional<bool> granted;
    bool off, unavailable, refused;
  } checks[] = {
      {"unknown counts as on", true, std::nullopt, false, false, false},
      {"refused", true, false, true, false, false},
      {"not ready", false, true, true, true, false},
  };
  // Each case has its own cubit, so no flag carries over from the case before.
  for (const Case& c : checks) {
    HeldReminders store;
    StubPermission permission;
    permission.isReady = c.ready;
    permission.granted = c.granted;
    RemindersCubit cubit(depsOver(store, permission), std::nullopt);
    test::runTask(cubit.checkAlerts());
    EXPECT_EQ(cubit.state().alertsOff, c.off) << c.name;
    EXPECT_EQ(cubit.state().alertsUnavailable, c.unavailable) << c.name;
    EXPECT_EQ(cubit.state().alertsRefused, c.refused) << c.name;
  }
  HeldReminders store;
  StubPermission permission;
  // granted stays empty, which a check counts as on, so both flags below must come from the
  // request's answer.
  permission.answer = false;
  RemindersCubit cubit(depsOver(store, permission), std::nullopt);
  test::runTask(cubit.turnOnAlerts());
  EXPECT_TRUE(cubit.state().alertsOff);
  EXPECT_TRUE(cubit.state().alertsRefused);
  // The same cubit is asked again while answer is still false. Not being ready has to win, and the
  // earlier refusal has to be cleared.
  permission.isReady = false;
  test::runTask(cubit.turnOnAlerts());
  EXPECT_TRUE(cubit.state().alertsUnavailable);
  EXPECT_FALSE(cubit.state().alertsRefused);
}

TEST(RemindersCubitTest, AFailedWriteReloadsThenThrowsAndTheClinicsAdditionHasNoEmailCopy) {
  HeldReminders store;
  StubPermission permission;
  // One answer per possible reload. The spare empty lists match what a read past the end would
  // give.
  store.answers = {{pendingOf(QStringLiteral("a"))}, {pendingOf(QStringLiteral("a"))}, {}, {}};
  RemindersCubit cubit(depsOver(store, permission), std::nullopt);
  store.failWrites = true;
  // No load was called before this, so the one read counted below can only be the reload after the
  // failure.
  EXPECT_ANY_THROW(test::runTask(cubit.complete(pendingOf(QStringLiteral("a")))));
  EXPECT_EQ(store.reads, 1);  // reloaded before the failure came back
  EXPECT_TRUE(cubit.state().hasLoaded);
  store.failWrites = false;
  const QList<Reminder> written = test::runTask(cubit.addReminder(
      DateTime::now().add(std::chrono::hours(1)), QStringLiteral("See you soon"), QStringLiteral("Order gloves")));
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(written[0].channel, u"notification");
  // The cubit was made without a patient, so what it adds belongs to none and goes out as a
  // notification only.
  EXPECT_TRUE(written[0].patientId.isEmpty());
  // The refused "a done" left no entry, so the save is the only write, and no second copy was
  // saved.
  EXPECT_EQ(store.writes, QStringList{QStringLiteral("save new")});
}

TEST(RemindersCubitTest, AThousandRemindersLoadWithOneReadOfNamesAndOneOfVisits) {
  HeldReminders store;
  StubPermission permission;
  QList<Reminder> many;
  for (int i = 0; i < 1000; ++i) {
    // Patients repeat after 400, so r0, r400 and r800 all belong to p0.
    Reminder r = pendingOf(QStringLiteral("r%1").arg(i), QStringLiteral("p%1").arg(i % 400));
    // True for 0, 3, 6 up to 999, which makes 333 + 1 = 334 appointments.
    if (i % 3 == 0) {
      r.type = ReminderType::appointment;
      // Padded with spaces on purpose, to show that the id is trimmed before the visit is looked
      // up.
      r.relatedId = QStringLiteral(" v%1 ").arg(i);
    }
    many.append(r);
  }
  store.answers = {many};
  RemindersDeps deps = depsOver(store, permission);
  QList<QStringList> nameReads, visitReads;
  // Each call adds one entry, so the size of nameReads is the number of lookups and not the number
  // of ids.
  deps.namesOf = [&nameReads](QStringList ids) -> QCoro::Task<QHash<QString, QString>> {
    nameReads.append(ids);
    QHash<QString, QString> names;
    for (const QString& id : ids) names.insert(id, QStringLiteral("Name of ") + id);
    co_return names;
  };
  deps.visitStartsOf = [&visitReads](QStringList ids) -> QCoro::Task<QHash<QString, DateTime>> {
    visitReads.append(ids);
    QHash<QString, DateTime> starts;
    for (const QString& id : ids) starts.insert(id, DateTime::now());
    co_return starts;
  };
  RemindersCubit cubit(deps, std::nullopt);
  test::runTask(cubit.load());
  ASSERT_EQ(nameReads.size(), 1);
  ASSERT_EQ(visitReads.size(), 1);
  EXPECT_EQ(QSet<QString>(nameReads[0].begin(), nameReads[0].end()).size(), 400);
  // Only the appointments' ids are asked for; the other 666 reminders have no related visit.
  EXPECT_EQ(visitReads[0].size(), 334);
  EXPECT_EQ(visitReads[0].first(), u"v0");  // related ids are read trimmed
  EXPECT_EQ(cubit.state().items.size(), 1000);
  EXPECT_EQ(cubit.state().names.size(), 400);
  EXPECT_EQ(cubit.state().visits.size(), 334);
}

}  // namespace
}  // namespace qiv
