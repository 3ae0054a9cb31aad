#include "support/backend/backend_fixture.h"

#include "support/qstring_printer.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

class RealtimeTest : public BackendFixture {
 protected:
  // Sets the private flag alone; the other fields keep their defaults.
  static RealtimeChannelConfig clinicChannel() {
    RealtimeChannelConfig config;
    config.isPrivate = true;
    return config;
  }
  // Each entry gets its table and nothing else, so event and filter stay at their defaults. Two
  // names give two entries in the same order.
  static RealtimeChannelConfig tableChanges(const QStringList& tables) {
    RealtimeChannelConfig config;
    for (const QString& t : tables) {
      RealtimeChannelConfig::TableChange change;
      change.table = t;
      config.tableChanges.append(change);
    }
    return config;
  }
  // Subscribes and waits for the channel's first status.
  static std::optional<RealtimeChannelStatus> join(RealtimeChannel* channel) {
    // Stays empty when no status comes before `waitUntil` gives up. An empty optional equals no
    // status, so the caller's comparison fails instead of the test hanging.
    std::optional<RealtimeChannelStatus> status;
    // The listener reads a local, so it must not outlive this call.
    const auto listening =
        QObject::connect(channel, &RealtimeChannel::statusChanged, channel, [&status](RealtimeChannelStatus s) {
          // Only the first status is kept: a channel that goes from subscribed to closed while the
          // wait still runs is reported as subscribed.
          if (!status) status = s;
        });
    // Must come after the connect, or a status sent during the subscribe would be missed.
    channel->subscribe();
    waitUntil([&] { return status.has_value(); });
    QObject::disconnect(listening);
    return status;
  }
};

// The clinic is the caller's choice, so the same helper also builds the foreign clinic's row that
// must not be heard.
Json patientRow(const QString& id, const QString& clinicId) {
  return Json{{"id", id}, {"clinic_id", clinicId}, {"full_name", "P"}, {"updated_at", "2024-05-01T08:00:00Z"}};
}

TEST_F(RealtimeTest, ClinicChannelDeliversOneBroadcastPerChangedRow) {
  BackendClient& listener = signedInClient(owner_);
  BackendClient& writer = signedInClient(owner_);
  RealtimeChannel* channel = listener.realtime().channel(QStringLiteral("clinic:") + owner_.clinicId, clinicChannel());
  // The topic is the channel's name with `realtime:` put in front of it.
  EXPECT_EQ(channel->topic(), QStringLiteral("realtime:clinic:") + owner_.clinicId);
  ASSERT_EQ(join(channel), RealtimeChannelStatus::subscribed);

  // The handler stays connected for the rest of the test, so the count runs on: two inserts, then
  // one deletion makes three.
  QList<Json> messages;
  QObject::connect(channel, &RealtimeChannel::broadcastReceived, [&](const Json& m) { messages.append(m); });
  // Both rows leave in a single request, yet two messages are awaited, because the server
  // broadcasts per row and not per write.
  Json batch = Json::array(
      {patientRow(QStringLiteral("p1"), owner_.clinicId), patientRow(QStringLiteral("p2"), owner_.clinicId)});
  runTask(writer.rest().upsert(QStringLiteral("patients"), batch));
  ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
  // The message is nested: `type` and `event` describe the broadcast, while `payload` holds the
  // change with its table, operation and row.
  EXPECT_EQ(jsonString(messages[0], "type"), QStringLiteral("broadcast"));
  EXPECT_EQ(jsonString(messages[0], "event"), QStringLiteral("INSERT"));
  const Json& notice = messages[0]["payload"];
  EXPECT_EQ(jsonString(notice, "table"), QStringLiteral("patients"));
  EXPECT_EQ(jsonString(notice, "operation"), QStringLiteral("INSERT"));
  // The messages follow the order of the rows in the batch, so the first one is p1's.
  EXPECT_EQ(jsonString(notice["record"], "id"), QStringLiteral("p1"));

  // Removed by the server itself: a client takes a patient off by `deleted`.
  standIn_->deleteRow(QStringLiteral("patients"), QStringLiteral("p2"));
  ASSERT_TRUE(waitUntil([&] { return messages.size() == 3; }));
  // A deletion carries its row under `old_record`, where the inserts above carry it under
  // `record`.
  EXPECT_EQ(jsonString(messages[2]["payload"], "operation"), QStringLiteral("DELETE"));
  EXPECT_EQ(jsonString(messages[2]["payload"]["old_record"], "id"), QStringLiteral("p2"));

  // Another clinic's rows never arrive; its channel is refused.
  const auto other =
      standIn_->seedClinic(QStringLiteral("Other"), QStringLiteral("o@clinic.test"), QStringLiteral("other-pass-1"));
  runTask(
      signedInClient(other).rest().upsert(QStringLiteral("patients"), patientRow(QStringLiteral("x"), other.clinicId)));
  RealtimeChannel* foreign = listener.realtime().channel(QStringLiteral("clinic:") + other.clinicId, clinicChannel());
  EXPECT_EQ(join(foreign), RealtimeChannelStatus::channelError);
  // Counted only after the foreign join was answered. The foreign write had finished before that
  // join was sent, so a stray broadcast of it had a round trip's time to show up.
  EXPECT_EQ(messages.size(), 3);
}

TEST_F(RealtimeTest, TableChangeStreamsScopedToTheLabSeat) {
  const auto lab = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"), QStringLiteral("lab-pass-1"),
                                       QStringLiteral("lab"));
  BackendClient& labClient = signedInClient(lab);
  // The join is accepted although the list names `appointments`, whose rows this seat never hears.
  // The seat's scope is applied to the changes, not to the subscription.
  RealtimeChannel* channel = labClient.realtime().channel(
      QStringLiteral("db-changes-1"), tableChanges({QStringLiteral("lab_cases"), QStringLiteral("appointments")}));
  ASSERT_EQ(join(channel), RealtimeChannelStatus::subscribed);
  QList<Json> changes;
  QObject::connect(channel, &RealtimeChannel::tableChangeReceived, [&](const Json& c) { changes.append(c); });

  BackendClient& writer = signedInClient(owner_);
  // Written before the lab case, so that a wrongly delivered appointment would come first and be
  // seen by the checks on `changes[0]`.
  runTask(
      writer.rest().upsert(QStringLiteral("appointments"),
                           Json{{"id", "a1"}, {"clinic_id", owner_.clinicId}, {"updated_at", "2024-01-01T00:00:00Z"}}));
  runTask(writer.rest().upsert(
      QStringLiteral("lab_cases"),
      Json{
          {"id", "l1"}, {"clinic_id", owner_.clinicId}, {"patient_id", "p9"}, {"updated_at", "2024-01-01T00:00:00Z"}}));
  ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); }));
  // The condition is never true, so this always waits the full 100 ms. The wait above ends with
  // the first change; this one gives a second, unwanted change time to arrive before the exact
  // count.
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  ASSERT_EQ(changes.size(), 1);
  // A table change has `table`, `type` and `record` at its top level, unlike a broadcast, which
  // keeps them in `payload` and calls the kind `operation`.
  EXPECT_EQ(jsonString(changes[0], "table"), QStringLiteral("lab_cases"));
  EXPECT_EQ(jsonString(changes[0], "type"), QStringLiteral("INSERT"));
  EXPECT_EQ(jsonString(changes[0]["record"], "patient_id"), QStringLiteral("p9"));
}

// A table change stream narrowed by kind and row filter hears only the
// matching changes: a filter reads the new row of an insert or update and the
// removed row of a deletion, compared as the interface compares (text,
// numbers, instants). A filter the service does not read refuses the join.
TEST_F(RealtimeTest, TableChangeFiltersDeliverOnlyTheMatchingChanges) {
  struct Case {
    const char* table;
    const char* event;
    const char* filter;
    QStringList heard;  // "<type>:<id>" in order
  };
  // Every case listens to the same writes further down. For example `patient_id=neq.pa1` with
  // INSERT: l1 (pa1), l2 (pa2) and l9 (pa9) are inserted, so l2 and l9 remain. With `chair=lte.2`,
  // a1 has chair 3 and a2 has chair 1, so only a2 is heard.
  const std::vector<Case> cases = {
      {"lab_cases", "*", "patient_id=eq.pa1", {"INSERT:l1", "UPDATE:l1"}},
      {"lab_cases", "DELETE", "patient_id=eq.pa2", {"DELETE:l2"}},
      {"lab_cases", "INSERT", "patient_id=neq.pa1", {"INSERT:l2", "INSERT:l9"}},
      {"lab_cases", "*", "", {"INSERT:l1", "INSERT:l2", "UPDATE:l1", "DELETE:l2", "INSERT:l9"}},
      {"appointments", "*", "patient_id=in.(pa2,pa3)", {"INSERT:a1", "INSERT:a2", "UPDATE:a1"}},
      {"appointments", "UPDATE", "status=eq.cancelled", {"UPDATE:a1"}},
      {"appointments", "*", "start_at=gt.2024-05-01T09:00:00Z", {"INSERT:a1", "UPDATE:a1"}},
      {"appointments", "INSERT", "chair=lte.2", {"INSERT:a2"}},
  };
  BackendClient& listener = signedInClient(owner_);
  // Given its full size before any handler is connected. The handlers hold a reference to the
  // vector and write at their case's index, so the two lists must keep the same order.
  std::vector<QStringList> heard(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    RealtimeChannelConfig config;
    RealtimeChannelConfig::TableChange change;
    change.table = QString::fromLatin1(cases[i].table);
    change.event = QString::fromLatin1(cases[i].event);
    change.filter = QString::fromLatin1(cases[i].filter);
    config.tableChanges.append(change);
    // One channel with its own name per case, so that each handler hears the changes of its own
    // filter.
    RealtimeChannel* channel = listener.realtime().channel(QStringLiteral("db-changes-%1").arg(i), config);
    // Each join is awaited, so all eight listeners are in place before the first write; a later
    // one would miss inserts.
    ASSERT_EQ(join(channel), RealtimeChannelStatus::subscribed) << cases[i].filter;
    // `i` is captured by value because the loop has moved on by the time a message arrives.
    QObject::connect(channel, &RealtimeChannel::tableChangeReceived, [&heard, i](const Json& c) {
      // A deletion has no new row to read, so its id comes from the removed one.
      const Json& row = jsonString(c, "type") == u"DELETE" ? c["old_record"] : c["record"];
      // Gives texts such as `DELETE:l2`, the form in which the cases list what they expect.
      heard[i].append(jsonString(c, "type") + u':' + jsonString(row, "id"));
    });
  }

  BackendClient& writer = signedInClient(owner_);
  // Written as the app writes: over a row the server holds, naming the columns it carries.
  const auto upsert = [&](const char* table, Json row) {
    // Collected before anything is added to the row, so it names the caller's own columns: for l1
    // these are `patient_id` and `status`, without `clinic_id` or `updated_at`.
    Json named = Json::array();
    for (auto it = row.begin(); it != row.end(); ++it)
      if (it.key() != "id") named.push_back(it.key());
    row["changed_columns"] = std::move(named);
    row["clinic_id"] = owner_.clinicId;
    row["updated_at"] = DateTime::now().toIso8601String();
    runTask(writer.rest().upsert(QString::fromLatin1(table), row));
  };
  // The order of these writes is the order in the expected lists. A second write of the same id is
  // heard as an UPDATE, so l1 gives INSERT here and UPDATE two writes later.
  upsert("lab_cases", Json{{"id", "l1"}, {"patient_id", "pa1"}, {"status", "Planned"}});
  upsert("lab_cases", Json{{"id", "l2"}, {"patient_id", "pa2"}, {"status", "Planned"}});
  upsert("lab_cases", Json{{"id", "l1"}, {"patient_id", "pa1"}, {"status", "Sent"}});
  standIn_->deleteRow(QStringLiteral("lab_cases"), QStringLiteral("l2"));  // as the server removes a case
  // a1 and a2 lie on opposite sides of the chair and start filters: a1 has chair 3 and 10:00, a2
  // has chair 1 and 08:00. A filter that let everything through would show the wrong one.
  upsert("appointments", Json{{"id", "a1"},
                              {"patient_id", "pa2"},
                              {"status", "booked"},
                              {"chair", 3},
                              {"start_at", "2024-05-01T10:00:00Z"}});
  upsert("appointments", Json{{"id", "a2"},
                              {"patient_id", "pa3"},
                              {"status", "cancelled"},
                              {"chair", 1},
                              {"start_at", "2024-05-01T08:00:00Z"}});
  // Only the status differs from a1's first write. The case for updates to `cancelled` hears this
  // one, but not a2, which was already cancelled when inserted.
  upsert("appointments", Json{{"id", "a1"},
                              {"patient_id", "pa2"},
                              {"status", "cancelled"},
                              {"chair", 3},
                              {"start_at", "2024-05-01T10:00:00Z"}});
  // One socket delivers in order: once the last change is heard, every earlier one was.
  upsert("lab_cases", Json{{"id", "l9"}, {"patient_id", "pa9"}, {"status", "Planned"}});
  // Index 3 is the case without a filter on `lab_cases`, which hears this last insert. The index
  // has to follow if the cases are reordered.
  ASSERT_TRUE(waitUntil([&] { return heard[3].contains(QStringLiteral("INSERT:l9")); }))
      << heard[3].join(u' ').toStdString();
  // The lists are compared whole, so an extra, repeated or misplaced change fails as well as a
  // missing one.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(heard[i], cases[i].heard) << cases[i].table << " " << cases[i].event << " " << cases[i].filter;

  // Filters the service does not read refuse the join instead of hearing everything.
  for (const char* filter :
       {"patient_id=like.pa*", "patient_id", "patient_id=eq", "or=(status.eq.x)", "patient_id=not.eq.pa1", "=eq.pa1"}) {
    // The forms tried are an unsupported operator, a column with no operator, an operator with no
    // value, an `or` group, a negated operator and an empty column name.
    RealtimeChannelConfig config;
    RealtimeChannelConfig::TableChange change;
    change.table = QStringLiteral("lab_cases");
    change.filter = QString::fromLatin1(filter);
    config.tableChanges.append(change);
    EXPECT_EQ(join(listener.realtime().channel(QStringLiteral("refused-%1").arg(QString::fromLatin1(filter)), config)),
              RealtimeChannelStatus::channelError)
        << filter;
  }
  // No filter is set here, so the refusal comes from the event kind alone.
  RealtimeChannelConfig truncate;
  RealtimeChannelConfig::TableChange everything;
  everything.table = QStringLiteral("lab_cases");
  everything.event = QStringLiteral("TRUNCATE");
  truncate.tableChanges.append(everything);
  EXPECT_EQ(join(listener.realtime().channel(QStringLiteral("refused-truncate"), truncate)),
            RealtimeChannelStatus::channelError);
}

// A lab seat's filter reads the patient as the seat reads it: a column cut
// from its rows matches nothing, and another clinic's or an unlinked
// patient's change never comes.
TEST_F(RealtimeTest, ALabSeatsFilterReadsOnlyTheColumnsItIsServed) {
  const auto lab = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"), QStringLiteral("lab-pass-1"),
                                       QStringLiteral("lab"));
  // Links the lab to pa1 and to nobody else, before the lab's channels are joined. Which patients
  // the seat may hear depends on this row.
  standIn_->putRow(QStringLiteral("lab_cases"),
                   Json{{"id", "l1"}, {"clinic_id", owner_.clinicId}, {"patient_id", "pa1"}, {"status", "Sent"}});
  BackendClient& labClient = signedInClient(lab);
  struct Case {
    const char* filter;
    QStringList heard;
  };
  // The writes are pa2 as Sima, pa1 as Sima, then pa1 as Mina. The name filter hears pa1 once,
  // since the second write renames it; the id filter also lists pa2 but hears pa1 twice. The phone
  // filter would fit every write by value and still hears nothing.
  const std::vector<Case> cases = {
      {"phone_number=eq.+989120000001", {}},
      {"first_name=eq.Sima", {"pa1"}},
      {"id=in.(pa1,pa2)", {"pa1", "pa1"}},
  };
  std::vector<QStringList> heard(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    RealtimeChannelConfig config;
    RealtimeChannelConfig::TableChange change;
    change.table = QStringLiteral("patients");
    change.filter = QString::fromLatin1(cases[i].filter);
    config.tableChanges.append(change);
    RealtimeChannel* channel = labClient.realtime().channel(QStringLiteral("lab-%1").arg(i), config);
    // Even the filter on the phone number is accepted: a column the seat is not served does not
    // refuse the join.
    ASSERT_EQ(join(channel), RealtimeChannelStatus::subscribed) << cases[i].filter;
    QObject::connect(channel, &RealtimeChannel::tableChangeReceived,
                     [&heard, i](const Json& c) { heard[i].append(jsonString(c["record"], "id")); });
  }
  BackendClient& writer = signedInClient(owner_);
  // Every write carries the same phone number and names it as changed, so the silence of the phone
  // filter cannot come from a missing value.
  const auto patient = [&](const char* id, const char* name) {
    return Json{{"id", id},
                {"clinic_id", owner_.clinicId},
                {"first_name", name},
                {"phone_number", "+989120000001"},
                {"updated_at", DateTime::now().toIso8601String()},
                {"changed_columns", {"first_name", "phone_number"}}};
  };
  runTask(writer.rest().upsert(QStringLiteral("patients"), patient("pa2", "Sima")));  // no case of the lab's
  runTask(writer.rest().upsert(QStringLiteral("patients"), patient("pa1", "Sima")));
  runTask(writer.rest().upsert(QStringLiteral("patients"), patient("pa1", "Mina")));
  // The id filter is the one that hears the last write, so its second entry marks the end of the
  // sequence.
  ASSERT_TRUE(waitUntil([&] { return heard[2].size() == 2; })) << heard[2].join(u' ').toStdString();
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(heard[i], cases[i].heard) << cases[i].filter;
}

TEST_F(RealtimeTest, EveryWayAJoinCanEnd) {
  struct Case {
    const char* name;
    StandInRealtimeMode mode;
    RealtimeChannelStatus expected;
  };
  StandInRealtimeMode refuse;
  refuse.refuseJoins = true;
  StandInRealtimeMode silent;
  silent.neverReplyJoins = true;
  // Kept out of the table below because `join` returns the first status, here subscribed, and
  // would miss the closing that follows.
  StandInRealtimeMode close;
  close.closeAfterJoin = true;
  StandInRealtimeMode drop;
  drop.dropSocketOnJoin = true;
  const Case cases[] = {{"refused", refuse, RealtimeChannelStatus::channelError},
                        {"no reply", silent, RealtimeChannelStatus::timedOut},
                        {"dropped", drop, RealtimeChannelStatus::channelError}};
  // The join's timer runs from the subscribe, through the socket's connect:
  // only the join that is meant to time out gets a short one, the others the
  // usual one, so a slow build does not turn their answer into a timeout.
  BackendConfig quick = config();
  quick.realtimeJoinTimeout = std::chrono::milliseconds(300);
  for (const Case& c : cases) {
    // Set before the client connects, replacing the previous round's mode.
    standIn_->setRealtimeMode(c.mode);
    BackendClient& client = newClient(c.expected == RealtimeChannelStatus::timedOut ? quick : config());
    runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
    RealtimeChannel* channel = client.realtime().channel(QStringLiteral("clinic:") + owner_.clinicId, clinicChannel());
    EXPECT_EQ(join(channel), c.expected) << c.name;
  }
  standIn_->setRealtimeMode(close);
  BackendClient& client = signedInClient(owner_);
  RealtimeChannel* channel = client.realtime().channel(QStringLiteral("clinic:") + owner_.clinicId, clinicChannel());
  QList<RealtimeChannelStatus> statuses;
  QObject::connect(channel, &RealtimeChannel::statusChanged, [&](RealtimeChannelStatus s) { statuses.append(s); });
  channel->subscribe();
  // Both statuses are collected, because the closing only means something after a successful join.
  ASSERT_TRUE(waitUntil([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (QList<RealtimeChannelStatus>{RealtimeChannelStatus::subscribed, RealtimeChannelStatus::closed}));
  // Three rounds of the table and the one just closed. The count includes joins that were refused,
  // left unanswered or dropped.
  EXPECT_EQ(standIn_->joinCount(), 4);

  // No server at all: the channel fails, it does not hang.
  BackendConfig gone = config();
  gone.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
  BackendClient& lost = newClient(gone);
  EXPECT_EQ(join(lost.realtime().channel(QStringLiteral("clinic:x"), clinicChannel())),
            RealtimeChannelStatus::channelError);
  // The address is derived from the base URL: `http` becomes `ws`, host and port stay, and the key
  // travels in the query.
  EXPECT_EQ(gone.realtimeUrl().toString(),
            QStringLiteral("ws://127.0.0.1:1/realtime/v1/websocket?apikey=%1&vsn=1.0.0").arg(gone.anonKey));
}

TEST_F(RealtimeTest, HeartbeatsKeepTheSocketAndAMissedOneFailsTheChannels) {
  BackendConfig c = config();
  // At 60 ms per beat, the three beats awaited below take about a fifth of a second.
  c.realtimeHeartbeat = std::chrono::milliseconds(60);
  BackendClient& client = newClient(c);
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  RealtimeChannel* channel = client.realtime().channel(QStringLiteral("clinic:") + owner_.clinicId, clinicChannel());
  ASSERT_EQ(join(channel), RealtimeChannelStatus::subscribed);
  ASSERT_TRUE(waitUntil([&] { return standIn_->heartbeatCount() >= 3; }));
  EXPECT_TRUE(client.realtime().isConnected());

  StandInRealtimeMode deaf;
  deaf.ignoreHeartbeats = true;
  standIn_->setRealtimeMode(deaf);
  // Connected once the channel is subscribed, so the first status it records is the one caused by
  // the missed heartbeat.
  std::optional<RealtimeChannelStatus> after;
  QObject::connect(channel, &RealtimeChannel::statusChanged, [&](RealtimeChannelStatus s) { after = s; });
  ASSERT_TRUE(waitUntil([&] { return after.has_value(); }));
  EXPECT_EQ(*after, RealtimeChannelStatus::channelError);
  // The connection is given up along with the channel's status.
  EXPECT_FALSE(client.realtime().isConnected());

  // A new channel opens a new socket.
  standIn_->setRealtimeMode({});
  // The failed channel is removed first, because the next call asks for a channel of the same
  // name.
  client.realtime().removeChannel(channel);
  EXPECT_EQ(join(client.realtime().channel(QStringLiteral("clinic:") + owner_.clinicId, clinicChannel())),
            RealtimeChannelStatus::subscribed);
  EXPECT_TRUE(client.realtime().isConnected());
}

TEST_F(RealtimeTest, ARefreshedTokenReachesTheJoinedChannels) {
  BackendClient& client = signedInClient(owner_);
  RealtimeChannel* channel = client.realtime().channel(QStringLiteral("clinic:") + owner_.clinicId, clinicChannel());
  ASSERT_EQ(join(channel), RealtimeChannelStatus::subscribed);
  const AuthSession fresh = runTask(client.auth().refreshSession());
  // The new token reaches the server as a message of its own, so the end of the refresh does not
  // yet mean it has arrived.
  ASSERT_TRUE(waitUntil([&] { return !standIn_->accessTokenUpdates().isEmpty(); }));
  EXPECT_EQ(standIn_->accessTokenUpdates().last(), fresh.accessToken);

  // The channel still delivers after the new token.
  QList<Json> messages;
  QObject::connect(channel, &RealtimeChannel::broadcastReceived, [&](const Json& m) { messages.append(m); });
  standIn_->putRow(QStringLiteral("patients"), patientRow(QStringLiteral("p7"), owner_.clinicId));
  EXPECT_TRUE(waitUntil([&] { return messages.size() == 1; }));
  client.realtime().removeChannel(channel);
}

}  // namespace
}  // namespace qiv::test
