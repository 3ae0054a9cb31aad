#include "backend/backend_failure.h"
#include "backend/rest_query.h"
#include "core/errors/backend_errors.h"
#include "support/backend/backend_fixture.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

namespace qiv::test {
namespace {

// Without a name the id doubles as the full name, so `patient("p1", ...)` is stored with
// `full_name` p1.
Json patient(const QString& id, const QString& clinicId, const QString& updatedAt, const QString& name = {}) {
  return Json{{"id", id},
              {"clinic_id", clinicId},
              {"full_name", name.isEmpty() ? id : name},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

// Keeps the order of the answer, so comparing the list checks the sorting as well as the content.
QStringList idsOf(const Json& rows) {
  QStringList ids;
  for (const Json& row : rows) ids.append(jsonString(row, "id"));
  return ids;
}

// Runs the call to its end and classifies its exception. A call that succeeds is recorded as a
// test failure here, so callers need not check for it.
template <typename T>
SyncErrorKind kindOf(QCoro::Task<T> task) {
  auto error = failureOf(std::move(task));
  EXPECT_TRUE(error) << "the call succeeded";
  return classifySyncError(error);
}

// Turns a refusal by the server into its code. Only `RestApiException` is caught: a timeout or
// lost connection passes through and fails the test, and a success gives a text that equals no
// code.
template <typename T>
QString restCodeOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const RestApiException& e) {
    return e.code();
  }
  return QStringLiteral("<no refusal>");
}

using RestClientTest = BackendFixture;

TEST(RestQueryText, QuotesAndEncodesAsTheServerReadsThem) {
  // Quotes and backslashes inside the value each get a backslash, and the whole is put in quotes;
  // otherwise a quote in an id would end the value early.
  EXPECT_EQ(quoteFilterValue(QStringLiteral(R"(a"b\c)")), QStringLiteral(R"("a\"b\\c")"));
  RestQuery query(QStringLiteral("patients"));
  query.gte(QStringLiteral("updated_at"), QStringLiteral("2024-03-01T10:00:00.5+00:00"))
      .in(QStringLiteral("id"), {QStringLiteral("a,b"), QStringLiteral("c")})
      .order(QStringLiteral("updated_at"))
      .order(QStringLiteral("id"))
      .limit(500);
  // The plus sign has to become `%2B`, since a bare one is read as a blank in a query. The two
  // `order` calls end up in one parameter, in call order. The values of `in` are quoted, so the
  // comma in `a,b` does not split it in two.
  EXPECT_EQ(encodeQueryParams(query.params()),
            QStringLiteral("updated_at=gte.2024-03-01T10:00:00.5%2B00:00&id=in.(%22a,b%22,%22c%22)"
                           "&order=updated_at.asc,id.asc&limit=500"));
}

TEST(RestRowsText, NamesEveryColumnInTheOrderFirstMetAndKeepsTheTextAsWritten) {
  struct Case {
    const char* what;
    Json rows;
    std::optional<QString> columns;
  };
  // In the first case the first row gives `id` and `x`, the second adds `y`, and the third adds
  // nothing although it names `x` first. A single object has no column list at all, which is not
  // the same as the empty list of an empty batch.
  const Case cases[] = {
      {"rows with different keys",
       Json::array({Json{{"id", "a"}, {"x", 1}}, Json{{"id", "b"}, {"y", "نوبت بعدی"}}, Json{{"x", 2}, {"id", "c"}}}),
       QStringLiteral(R"("id","x","y")")},
      {"one object names no columns", Json{{"id", "a"}, {"x", 1}}, std::nullopt},
      {"no rows", Json::array(), QString()},
      {"a value that is no object is skipped", Json::array({Json{{"id", "a"}}, Json(3)}), QStringLiteral(R"("id")")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RestRows ready = RestRows::of(c.rows);
    EXPECT_EQ(ready.columns, c.columns);
    // The text holds the rows unchanged: the 3 left out of the column list is still in it.
    EXPECT_EQ(ready.text, toJsonText(c.rows).toUtf8());
  }
}

TEST_F(RestClientTest, ARequestIsToldOnceItIsOnItsWayAndNeverWhenItFailsBefore) {
  BackendClient& client = signedInClient(owner_);
  int told = 0;
  CallOptions options;
  options.sent = [&] { ++told; };
  // One row, and a body large enough to leave in many pieces. The server
  // takes the request and never answers, so being told can only come from
  // the request leaving; once told, the caller calls the request off.
  for (const int rows : {1, 4000}) {
    SCOPED_TRACE(rows);
    standIn_->clearFaults();
    StandInFault silent;
    silent.path = QStringLiteral("/rest/v1/patients");
    silent.action = StandInFault::Action::noReply;
    standIn_->addFault(silent);
    Json batch = Json::array();
    for (int i = 0; i < rows; ++i)
      batch.push_back(patient(QStringLiteral("b%1").arg(i), owner_.clinicId, QStringLiteral("2024-03-01T10:00:00Z")));
    told = 0;
    // A new signal for each round, because the previous one has already been aborted.
    AbortSignal callOff;
    UpsertOptions upsert;
    // The shared options are copied first and `sent` is then replaced for this round. The other
    // order would overwrite the handler that calls the request off.
    upsert.call = options;
    upsert.call.abort = &callOff;
    upsert.call.sent = [&] {
      ++told;
      // The zero timer moves the abort to a later turn of the event loop, so the call is not
      // aborted from inside its own `sent` handler.
      QTimer::singleShot(0, &callOff, &AbortSignal::abort);
    };
    // Stays empty if the call returns normally, and then equals no kind, so an unexpected success
    // fails the check below.
    std::optional<NetworkException::Kind> ended;
    try {
      runTask(client.rest().upsert(QStringLiteral("patients"), RestRows::of(batch), upsert));
    } catch (const NetworkException& e) {
      ended = e.kind();
    }
    // Also one for the 4000 rows: the notice is per request, not per piece of the body.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ended, NetworkException::Kind::aborted) << "called off once told, not timed out unheard";
  }
  standIn_->clearFaults();

  // Nothing to hand over: told at once.
  told = 0;
  runTask(client.rest().remove(
      RestQuery(QStringLiteral("dot_phrase_macros")).eq(QStringLiteral("id"), QStringLiteral("b0")), options));
  EXPECT_EQ(told, 1);

  // Nobody listening: the request never leaves.
  BackendConfig gone = config();
  gone.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
  told = 0;
  UpsertOptions upsert;
  upsert.call = options;
  // The failure itself is expected and dropped here; what counts is that `sent` stayed silent.
  failureOf(newClient(gone).rest().upsert(
      QStringLiteral("patients"), patient(QStringLiteral("x"), owner_.clinicId, QStringLiteral("2024-03-01T10:00:00Z")),
      upsert));
  EXPECT_EQ(told, 0);
}

TEST_F(RestClientTest, ReadsWithFiltersOrderAndKeysetPagingOverStoredStamps) {
  BackendClient& client = signedInClient(owner_);
  Json batch = Json::array();
  // Same instant written three ways; ids with the characters filters must quote.
  batch.push_back(patient(QStringLiteral("p\"1"), owner_.clinicId, QStringLiteral("2024-03-01T10:00:00.000001Z")));
  // 13:30 at +03:30 is 10:00 in UTC, the instant of the rows before and after it. Compared as text
  // it would sort behind them.
  batch.push_back(patient(QStringLiteral("p,2"), owner_.clinicId, QStringLiteral("2024-03-01T13:30:00.000001+03:30")));
  batch.push_back(patient(QStringLiteral("p\\3"), owner_.clinicId, QStringLiteral("2024-03-01T10:00:00.000001+00:00")));
  batch.push_back(patient(QStringLiteral("p4"), owner_.clinicId, QStringLiteral("2024-03-01T09:00:00Z")));
  // Stored as they were stamped: the server stamps a client's write with its own clock.
  for (const Json& row : batch) standIn_->putRow(QStringLiteral("patients"), row);

  // The server answers instants PostgreSQL-style, with "+00:00".
  const Json all = runTask(client.rest().select(
      RestQuery(QStringLiteral("patients")).order(QStringLiteral("updated_at")).order(QStringLiteral("id"))));
  ASSERT_EQ(all.size(), 4u);
  // p4 comes first because it is an hour earlier. The other three tie on the time and fall back to
  // the id, ordered by character code: the quote (0x22), the comma (0x2C), the backslash (0x5C).
  EXPECT_EQ(idsOf(all), (QStringList{"p4", "p\"1", "p,2", "p\\3"}));
  const QString u = jsonString(all[1], "updated_at");
  // This text is used below as a filter value and as the page's cursor, so the fraction must
  // survive to the last digit: without it, rows of the same instant would no longer compare as
  // equal.
  EXPECT_EQ(u, QStringLiteral("2024-03-01T10:00:00.000001+00:00"));

  // gte with a '+' in the value: the '+' must not turn into a blank on the way.
  const Json since =
      runTask(client.rest().select(RestQuery(QStringLiteral("patients")).gte(QStringLiteral("updated_at"), u)));
  // The three rows of the shared instant; p4 at 09:00 lies before it.
  EXPECT_EQ(since.size(), 3u);

  // The keyset condition after ("...000001+00:00", "p\"1").
  RestQuery page(QStringLiteral("patients"));
  // Means "later, or at the same instant with a greater id". Time alone would either skip the
  // other rows of a tied instant or return the cursor's row again. Both values go into one `arg`
  // call, which fills every place in a single pass, so a percent sign in a value is not taken for
  // a placeholder.
  page.orFilter(QStringLiteral("updated_at.gt.%1,and(updated_at.eq.%1,id.gt.%2)")
                    .arg(quoteFilterValue(u), quoteFilterValue(QStringLiteral("p\"1"))))
      .order(QStringLiteral("updated_at"))
      .order(QStringLiteral("id"))
      .limit(1);
  const Json next = runTask(client.rest().select(page));
  // p,2 follows p"1 within the tie, and the limit of 1 holds back p\3.
  EXPECT_EQ(idsOf(next), QStringList{QStringLiteral("p,2")});

  const Json listed = runTask(client.rest().select(
      RestQuery(QStringLiteral("patients")).in(QStringLiteral("id"), {QStringLiteral("p,2"), QStringLiteral("p\\3")})));
  // Only the number is checked, because the query asks for no order.
  EXPECT_EQ(idsOf(listed).size(), 2);
  const Json one = runTask(client.rest().select(RestQuery(QStringLiteral("patients"))
                                                    .select(QStringLiteral("id,full_name"))
                                                    .eq(QStringLiteral("id"), QStringLiteral("p4"))
                                                    .limit(1)));
  ASSERT_EQ(one.size(), 1u);
  // Two keys, `id` and `full_name`: the selection narrows the columns, not just the rows.
  EXPECT_EQ(one[0].size(), 2u);
  EXPECT_EQ(runTask(client.rest().count(RestQuery(QStringLiteral("patients")))), 4);
}

TEST_F(RestClientTest, MergeUpdatesSentColumnsIgnoreKeepsTheRowAndDeleteRemoves) {
  BackendClient& client = signedInClient(owner_);
  // Rows a client may remove outright: a clinic's phrases.
  const QString t = QStringLiteral("dot_phrase_macros");
  runTask(client.rest().upsert(
      t, patient(QStringLiteral("a"), owner_.clinicId, QStringLiteral("2024-01-01T00:00:00Z"), QStringLiteral("Ann"))));
  // Sends no `full_name` and names `phone` as the changed column. The merge has to add the phone
  // and leave Ann's name alone.
  runTask(client.rest().upsert(t, Json{{"id", "a"},
                                       {"clinic_id", owner_.clinicId},
                                       {"phone", "0912"},
                                       {"updated_at", "2024-01-01T00:00:00Z"},
                                       {"changed_columns", {"phone"}}}));
  auto row = standIn_->row(t, QStringLiteral("a"));
  // Stops the test here if the row is absent, because the next lines dereference it.
  ASSERT_TRUE(row);
  EXPECT_EQ(jsonString(*row, "full_name"), QStringLiteral("Ann"));
  EXPECT_EQ(jsonString(*row, "phone"), QStringLiteral("0912"));

  UpsertOptions ignore;
  ignore.ignoreDuplicates = true;
  // The call succeeds although it writes nothing: a row with this id exists, so the sent one is
  // skipped. The same situation in a plain insert is an error, as the end of this test shows.
  runTask(client.rest().upsert(t,
                               Json{{"id", "a"},
                                    {"clinic_id", owner_.clinicId},
                                    {"full_name", "Changed"},
                                    {"updated_at", "2024-01-01T00:00:00Z"}},
                               ignore));
  EXPECT_EQ(jsonString(*standIn_->row(t, QStringLiteral("a")), "full_name"), QStringLiteral("Ann"));

  // The row is picked by the filter, as the body carries no id.
  runTask(client.rest().update(RestQuery(t).eq(QStringLiteral("id"), QStringLiteral("a")),
                               Json{{"full_name", "Bea"}, {"updated_at", "2024-01-01T00:00:00Z"}}));
  EXPECT_EQ(jsonString(*standIn_->row(t, QStringLiteral("a")), "full_name"), QStringLiteral("Bea"));

  runTask(
      client.rest().upsert(t, patient(QStringLiteral("b"), owner_.clinicId, QStringLiteral("2024-01-01T00:00:00Z"))));
  runTask(
      client.rest().upsert(t, patient(QStringLiteral("c"), owner_.clinicId, QStringLiteral("2024-01-01T00:00:00Z"))));
  // Removes two rows by a list and the third by equality, so the empty table afterwards vouches
  // for both forms.
  runTask(client.rest().remove(RestQuery(t).in(QStringLiteral("id"), {QStringLiteral("a"), QStringLiteral("b")})));
  runTask(client.rest().remove(RestQuery(t).eq(QStringLiteral("id"), QStringLiteral("c"))));
  EXPECT_TRUE(standIn_->rows(t).isEmpty());
  // A plain insert of an existing id is a conflict.
  runTask(
      client.rest().insert(t, patient(QStringLiteral("d"), owner_.clinicId, QStringLiteral("2024-01-01T00:00:00Z"))));
  // The first insert of d succeeded, so the second meets its own id. 23505 is PostgreSQL's code
  // for a broken unique key.
  EXPECT_EQ(restCodeOf(client.rest().insert(
                t, patient(QStringLiteral("d"), owner_.clinicId, QStringLiteral("2024-01-01T00:00:00Z")))),
            QStringLiteral("23505"));
}

TEST_F(RestClientTest, RowsOfAnotherClinicAreRefusedAndInvisible) {
  const auto other = standIn_->seedClinic(QStringLiteral("Other"), QStringLiteral("other@clinic.test"),
                                          QStringLiteral("other-pass-1"));
  BackendClient& mine = signedInClient(owner_);
  BackendClient& theirs = signedInClient(other);
  runTask(theirs.rest().upsert(QStringLiteral("patients"),
                               patient(QStringLiteral("x"), other.clinicId, QStringLiteral("2024-01-01T00:00:00Z"))));

  // Reading does not fail over foreign rows, they are simply left out. Writing them is refused
  // with a code, so an empty answer cannot be told from a clinic without patients.
  EXPECT_TRUE(runTask(mine.rest().select(RestQuery(QStringLiteral("patients")))).empty());
  EXPECT_EQ(restCodeOf(mine.rest().upsert(QStringLiteral("patients"), patient(QStringLiteral("y"), other.clinicId,
                                                                              QStringLiteral("2024-01-01T00:00:00Z")))),
            QStringLiteral("42501"));
  // Taking over a foreign row by its id is refused too.
  EXPECT_EQ(restCodeOf(mine.rest().upsert(QStringLiteral("patients"), patient(QStringLiteral("x"), owner_.clinicId,
                                                                              QStringLiteral("2024-01-01T00:00:00Z")))),
            QStringLiteral("42501"));
  // An audit entry must carry the writer's own user id.
  Json audit = {
      {"id", "a1"}, {"clinic_id", owner_.clinicId}, {"user_id", other.userId}, {"updated_at", "2024-01-01T00:00:00Z"}};
  EXPECT_EQ(restCodeOf(mine.rest().upsert(QStringLiteral("audit_log"), audit, UpsertOptions{true, {}})),
            QStringLiteral("42501"));
  // Nothing else changes between the two attempts, so the refusal came from the user id and not
  // from another column.
  audit["user_id"] = owner_.userId;
  runTask(mine.rest().upsert(QStringLiteral("audit_log"), audit, UpsertOptions{true, {}}));

  // Own profile: read and clear the forced password change.
  const Json profile = runTask(
      mine.rest().select(RestQuery(QStringLiteral("profiles")).eq(QStringLiteral("id"), owner_.userId).limit(1)));
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(jsonString(profile[0], "display_name"), QStringLiteral("Dr Owner"));
  runTask(mine.rest().update(RestQuery(QStringLiteral("profiles")).eq(QStringLiteral("id"), owner_.userId),
                             Json{{"must_change_password", false}}));
  // Asking for another user's profile by its exact id gives an empty answer as well, not an error.
  EXPECT_TRUE(runTask(mine.rest().select(RestQuery(QStringLiteral("profiles")).eq(QStringLiteral("id"), other.userId)))
                  .empty());
  // The filters must all hold together, and they may use columns that are not selected: `user_id`,
  // `clinic_id` and `deleted` narrow the rows without being in the answer.
  const Json members = runTask(mine.rest().select(RestQuery(QStringLiteral("clinic_members"))
                                                      .select(QStringLiteral("id,role,is_owner,status,capabilities"))
                                                      .eq(QStringLiteral("user_id"), owner_.userId)
                                                      .eq(QStringLiteral("clinic_id"), owner_.clinicId)
                                                      .eq(QStringLiteral("deleted"), false)
                                                      .limit(1)));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(jsonString(members[0], "role"), QStringLiteral("owner"));
}

TEST_F(RestClientTest, ALabSeatSeesItsCasesTheirPatientsAndTheSettings) {
  BackendClient& owner = signedInClient(owner_);
  Json patients = Json::array({patient(QStringLiteral("p1"), owner_.clinicId, QStringLiteral("2024-01-01T00:00:00Z")),
                               patient(QStringLiteral("p2"), owner_.clinicId, QStringLiteral("2024-01-01T00:00:00Z"))});
  runTask(owner.rest().upsert(QStringLiteral("patients"), patients));
  // Links the lab to p2 only, which leaves p1 as the patient it must not see.
  runTask(owner.rest().upsert(
      QStringLiteral("lab_cases"),
      Json{
          {"id", "l1"}, {"clinic_id", owner_.clinicId}, {"patient_id", "p2"}, {"updated_at", "2024-01-01T00:00:00Z"}}));
  runTask(
      owner.rest().upsert(QStringLiteral("appointments"),
                          Json{{"id", "a1"}, {"clinic_id", owner_.clinicId}, {"updated_at", "2024-01-01T00:00:00Z"}}));

  const auto lab = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"), QStringLiteral("lab-pass-1"),
                                       QStringLiteral("lab"));
  BackendClient& labSeat = signedInClient(lab);
  const Json seen = runTask(labSeat.rest().select(
      RestQuery(QStringLiteral("patients")).in(QStringLiteral("id"), {QStringLiteral("p1"), QStringLiteral("p2")})));
  // Both ids were asked for, so p1 is missing because of the seat's scope and not because of the
  // filter.
  EXPECT_EQ(idsOf(seen), QStringList{QStringLiteral("p2")});
  EXPECT_EQ(runTask(labSeat.rest().select(RestQuery(QStringLiteral("lab_cases")))).size(), 1u);
  // This test writes no settings; the one row comes with the fixture's clinic.
  EXPECT_EQ(runTask(labSeat.rest().select(RestQuery(QStringLiteral("clinic_settings")))).size(), 1u);
  // a1 was stored above, so the empty answer means hidden, not absent.
  EXPECT_TRUE(runTask(labSeat.rest().select(RestQuery(QStringLiteral("appointments")))).empty());
}

TEST_F(RestClientTest, ABadRowRefusesTheWholeBatchWithItsCode) {
  BackendClient& client = signedInClient(owner_);
  StandInFault trigger;
  trigger.path = QStringLiteral("/rest/v1/providers");
  // Ties the fault to requests that carry r2. The later write of r1 alone uses the same path and
  // goes through.
  trigger.rowId = QStringLiteral("r2");
  // Keeps the fault in place for the whole test, so r1 gets through later because of its id and
  // not because the fault was used up.
  trigger.times = -1;
  trigger.status = 400;
  trigger.body = Json{{"code", "P0001"}, {"message", "provider_in_use"}, {"details", nullptr}, {"hint", nullptr}};
  standIn_->addFault(trigger);
  Json batch =
      Json::array({Json{{"id", "r1"}, {"clinic_id", owner_.clinicId}, {"updated_at", "2024-01-01T00:00:00Z"}},
                   Json{{"id", "r2"}, {"clinic_id", owner_.clinicId}, {"updated_at", "2024-01-01T00:00:00Z"}}});
  try {
    runTask(client.rest().upsert(QStringLiteral("providers"), batch));
    FAIL() << "the batch went through";
  } catch (const RestApiException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("P0001"));
    EXPECT_EQ(e.message(), QStringLiteral("provider_in_use"));
    // The sync has no kind for this refusal, so whoever handles it has to go by the code and
    // message checked above.
    EXPECT_EQ(classifySyncError(e), SyncErrorKind::unknown);
  }
  // r1 was acceptable and stood first in the batch, but a refused batch leaves nothing behind.
  EXPECT_FALSE(standIn_->row(QStringLiteral("providers"), QStringLiteral("r1")));
  // Row by row, the good one lands.
  runTask(client.rest().upsert(QStringLiteral("providers"), batch[0]));
  EXPECT_TRUE(standIn_->row(QStringLiteral("providers"), QStringLiteral("r1")));

  standIn_->setRequiredColumns(QStringLiteral("providers"), {QStringLiteral("name")});
  // r3 carries no `name`. 23502 is PostgreSQL's code for a missing required value; r1 was stored
  // without a name because the rule was set only afterwards.
  EXPECT_EQ(
      restCodeOf(client.rest().upsert(QStringLiteral("providers"), Json{{"id", "r3"}, {"clinic_id", owner_.clinicId}})),
      QStringLiteral("23502"));
  standIn_->setTableMissing(QStringLiteral("lab_cases"));
  try {
    runTask(client.rest().select(RestQuery(QStringLiteral("lab_cases"))));
    // Reached only if the read succeeds, which would mean the missing table went unnoticed.
    FAIL();
  } catch (const RestApiException& e) {
    EXPECT_TRUE(isMissingTable(e));
  }
}

TEST_F(RestClientTest, FailuresOfEveryFamily) {
  BackendConfig c = config();
  // Short enough to end the unanswered calls quickly, and well below the 800 ms delay used further
  // down, which has to outlast it.
  c.restTimeout = std::chrono::milliseconds(300);
  BackendClient& client = newClient(c);
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  const RestQuery read(QStringLiteral("patients"));

  // Replaces whatever fault was planted before, so one fault is in force at a time. By default it
  // is meant for a single request; -1 keeps it standing.
  const auto fault = [&](StandInFault::Action action, int status = 500, Json body = Json::object(), int delay = 0,
                         int times = 1) {
    standIn_->clearFaults();
    StandInFault f;
    f.times = times;
    f.path = QStringLiteral("/rest/v1/patients");
    f.action = action;
    f.status = status;
    f.body = std::move(body);
    f.delayMs = delay;
    standIn_->addFault(f);
  };
  fault(StandInFault::Action::respond, 503, Json{{"message", "busy"}});
  EXPECT_EQ(kindOf(client.rest().select(read)), SyncErrorKind::server);
  fault(StandInFault::Action::respond, 500,
        Json{{"code", "57014"}, {"message", "canceling statement due to statement timeout"}});
  // The same kind as the 503 above: a cancelled statement counts as trouble on the server, not as
  // a refusal of the request.
  EXPECT_EQ(kindOf(client.rest().select(read)), SyncErrorKind::server);
  fault(StandInFault::Action::respond, 401, Json{{"code", "PGRST301"}, {"message", "JWT expired"}});
  EXPECT_EQ(kindOf(client.rest().select(read)), SyncErrorKind::auth);
  // Qt sends a request again once when a kept-alive connection closes
  // without an answer, so the drop is repeated.
  fault(StandInFault::Action::drop, 0, Json::object(), 0, -1);
  EXPECT_EQ(kindOf(client.rest().select(read)), SyncErrorKind::network);
  fault(StandInFault::Action::noReply);
  // The exception is kept because two things are asked of it: its kind for the sync, and its exact
  // type, which tells a timeout from a lost connection.
  auto timeout = failureOf(client.rest().select(read));
  EXPECT_EQ(classifySyncError(timeout), SyncErrorKind::network);
  EXPECT_THROW(std::rethrow_exception(timeout), TimeoutException);
  // The server applies the write, but answers after the client gave up.
  fault(StandInFault::Action::applyThenDelay, 0, Json::object(), 800);
  // The answer comes after 800 ms and the client stops waiting after 300, so it reports a network
  // failure for a write that was stored. Callers cannot take this kind as proof that nothing was
  // written.
  EXPECT_EQ(kindOf(client.rest().upsert(QStringLiteral("patients"), patient(QStringLiteral("late"), owner_.clinicId,
                                                                            QStringLiteral("2024-01-01T00:00:00Z")))),
            SyncErrorKind::network);
  EXPECT_TRUE(standIn_->row(QStringLiteral("patients"), QStringLiteral("late")));
  standIn_->clearFaults();
  // Nothing is retried on its own: one request per call.
  const int before = standIn_->requestCount(QStringLiteral("/rest/v1/patients"));
  fault(StandInFault::Action::respond, 503);
  failureOf(client.rest().select(read));
  // Counted from `before`, since the earlier calls of this test used the same path.
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/rest/v1/patients")), before + 1);
  standIn_->clearFaults();

  // A caller can abort.
  fault(StandInFault::Action::noReply);
  AbortSignal abort;
  CallOptions options;
  options.abort = &abort;
  // Fires after 50 ms, well within the 300 ms timeout, so the abort ends the call first. The kind
  // checked below tells the two endings apart.
  QTimer::singleShot(50, &abort, &AbortSignal::abort);
  auto aborted = failureOf(client.rest().select(read, options));
  try {
    std::rethrow_exception(aborted);
  } catch (const NetworkException& e) {
    EXPECT_EQ(e.kind(), NetworkException::Kind::aborted);
  }
  standIn_->clearFaults();

  // Nobody listening at all; no such host. The texts name the host.
  BackendConfig gone = config();
  gone.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
  auto refused = failureOf(newClient(gone).rest().select(read));
  EXPECT_EQ(classifySyncError(refused), SyncErrorKind::network);
  try {
    std::rethrow_exception(refused);
  } catch (const NetworkException& e) {
    // The text has to name the address and port that were tried, here port 1 of the loopback
    // address.
    EXPECT_TRUE(e.text().contains(QLatin1String("SocketException"))) << e.text().toStdString();
    EXPECT_TRUE(e.text().contains(QLatin1String("address = 127.0.0.1, port = 1"))) << e.text().toStdString();
  }
  // Names under `.invalid` are reserved and never resolve, so this fails at the lookup, a step
  // before the refused connection above.
  gone.baseUrl = QUrl(QStringLiteral("http://no-such-host.invalid"));
  auto lookup = failureOf(newClient(gone).rest().select(read));
  EXPECT_EQ(classifySyncError(lookup), SyncErrorKind::network);
  try {
    std::rethrow_exception(lookup);
  } catch (const NetworkException& e) {
    EXPECT_TRUE(e.text().contains(QLatin1String("Failed host lookup: 'no-such-host.invalid'")))
        << e.text().toStdString();
  }
}

TEST_F(RestClientTest, HeadOfTheRootCarriesTheServerDate) {
  // No sign-in: the head of the root is answered without a session.
  BackendClient& client = newClient();
  // Puts the server's clock three minutes behind this machine's.
  standIn_->setClockOffsetSeconds(-180);
  const HttpResponse response = runTask(client.rest().headRoot());
  const QByteArray date = response.header("Date");
  // The last four characters, " GMT", are cut off because the format has no place for a zone. The
  // C locale reads the English day and month names whatever the machine's language.
  const QDateTime server =
      QLocale::c().toDateTime(QString::fromLatin1(date).chopped(4), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
  ASSERT_TRUE(server.isValid()) << date.toStdString();
  QDateTime utc = server;
  // The text was parsed as local time. This keeps the clock reading and declares it UTC;
  // converting instead would shift it by the machine's offset.
  utc.setTimeSpec(Qt::UTC);
  // Local time minus server time, so a server that lags by 180 seconds gives plus 180.
  const qint64 skew = QDateTime::currentSecsSinceEpoch() - utc.toSecsSinceEpoch();
  // The three seconds of slack cover the header's whole seconds and the time the request takes.
  EXPECT_NEAR(skew, 180, 3);
  standIn_->setSendDate(false);
  // The call itself still succeeds without the header, so a reader of the date must cope with an
  // empty value.
  EXPECT_TRUE(runTask(client.rest().headRoot()).header("Date").isEmpty());
  // The other forms a server may use, for the probe's reader to meet.
  const QRegularExpression forms[] = {
      QRegularExpression(QStringLiteral(R"(^[A-Z][a-z]+day, \d\d-[A-Z][a-z]{2}-\d\d \d\d:\d\d:\d\d GMT$)")),
      QRegularExpression(QStringLiteral(R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4}$)")),
      QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))};
  // Paired by index with the patterns above, so both lists must keep the same order: the long day
  // name with a two-digit year, the form with the year last and no zone, and the ISO form ending
  // in Z.
  const DateStyle styles[] = {DateStyle::rfc850, DateStyle::asctime, DateStyle::iso8601};
  for (int i = 0; i < 3; ++i) {
    standIn_->setDateStyle(styles[i]);
    const QString text = QString::fromLatin1(runTask(client.rest().headRoot()).header("Date"));
    EXPECT_TRUE(forms[i].match(text).hasMatch()) << text.toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
