// A write that names no columns over a row the server holds, met over HTTP as
// the app's backend client sends it: from a desk of this release (its writes
// say "X-Client-Release: 2") it is refused, naming the rule; from a desk of
// the release before (none, or an older release) it is judged by its stamp,
// and never brings a removed row back with an edit. A new row goes whole
// from either.

#include "backend/backend_client.h"
#include "core/errors/backend_errors.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace qiv::test {
namespace {

// A stamp `seconds` from now, as a desk writes it (none: the write carries no stamp).
Json stampFromNow(std::optional<int> seconds) {
  if (!seconds) return Json();
  return Json(QDateTime::currentDateTimeUtc().addSecs(*seconds).toString(Qt::ISODateWithMs).toStdString());
}

struct WholeRowCase {
  const char* name;
  int release;  // what the desk's client says it is (0: nothing)
  bool stored;  // a row of that id stands on the server
  bool removed;
  Json write;  // the row's columns besides its id and clinic
  std::optional<int> stamp;
  int status;  // 201 written, else the refusal's
  const char* code;
  // The note the server holds afterwards, and whether the row is removed.
  const char* note;
  bool removedAfter;
};

const char* const kStoredNote = "by card";

class StandInWholeRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    backend_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
    ASSERT_TRUE(backend_->start());
    owner_ = backend_->seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                  QStringLiteral("owner-pass-1"));
    backend_->putRow(QStringLiteral("patients"), Json{{"id", "pa1"},
                                                      {"clinic_id", owner_.clinicId},
                                                      {"first_name", "Sara"},
                                                      {"last_name", "Karimi"},
                                                      {"updated_at", stampFromNow(-3600)},
                                                      {"deleted", false}});
  }
  std::unique_ptr<BackendClient> clientOf(int release) {
    BackendConfig config;
    config.baseUrl = backend_->baseUrl();
    config.anonKey = backend_->anonKey();
    config.restTimeout = std::chrono::milliseconds(5000);
    config.authTimeout = std::chrono::milliseconds(5000);
    config.clientRelease = release;
    auto client = std::make_unique<BackendClient>(config, nullptr);
    runTask(client->auth().signInWithPassword(owner_.email, owner_.password));
    return client;
  }

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> backend_;
  BackendStandIn::Account owner_;
};

TEST_F(StandInWholeRowsTest, AWholeRowOverAStoredRowIsRefusedFromThisReleaseAndJudgedByItsStampFromTheOneBefore) {
  const Json note = Json{{"note", "cash"}};
  const WholeRowCase cases[] = {
      {"this release, a whole row over the stored one", 2, true, false, note, 0, 400, "23514", kStoredNote, false},
      {"this release, the same change naming its column", 2, true, false,
       Json{{"note", "cash"}, {"changed_columns", {"note"}}, {"changed_from", {{"note", kStoredNote}}}}, 0, 201, "",
       "cash", false},
      {"this release, a whole row the stored one already holds (a resend)", 2, true, false, Json{{"note", kStoredNote}},
       0, 201, "", kStoredNote, false},
      {"this release, a new row whole", 2, false, false, note, 0, 201, "", "cash", false},
      {"the release before, stamped before the stored row", 0, true, false, note, -120, 409, "PT409", kStoredNote,
       false},
      {"the release before, stamped by no clock", 0, true, false, note, std::nullopt, 409, "PT409", kStoredNote, false},
      {"the release before, stamped past the server's clock", 0, true, false, note, 600, 409, "PT409", kStoredNote,
       false},
      {"the release before, stamped after the stored row", 0, true, false, note, 30, 201, "", "cash", false},
      {"a desk that says the release before, stamped before the stored row", 1, true, false, note, -120, 409, "PT409",
       kStoredNote, false},
      {"the release before, bringing a removed row back with an edit", 0, true, true, note, 30, 409, "PT409",
       kStoredNote, true},
      {"the release before, bringing a removed row back as it was (its removal undone)", 0, true, true,
       Json{{"note", kStoredNote}}, 30, 201, "", kStoredNote, false},
      {"the release before, a new row whole and stamped by no clock", 0, false, false, note, std::nullopt, 201, "",
       "cash", false},
  };
  std::map<int, std::unique_ptr<BackendClient>> clients;
  int n = 0;
  for (const WholeRowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "pq" + std::to_string(++n);
    if (c.stored)
      backend_->putRow(QStringLiteral("payment_requests"), Json{{"id", id},
                                                                {"clinic_id", owner_.clinicId},
                                                                {"patient_id", "pa1"},
                                                                {"amount", 50.0},
                                                                {"status", "pending"},
                                                                {"note", kStoredNote},
                                                                {"updated_at", stampFromNow(-60)},
                                                                {"deleted", c.removed}});
    Json row{
        {"id", id}, {"clinic_id", owner_.clinicId}, {"patient_id", "pa1"}, {"amount", 50.0}, {"status", "pending"}};
    row.update(c.write);
    if (c.removed) row["deleted"] = false;
    if (const Json at = stampFromNow(c.stamp); !at.is_null()) row["updated_at"] = at;
    std::unique_ptr<BackendClient>& client = clients[c.release];
    if (!client) client = clientOf(c.release);
    int status = 201;
    QString code, message;
    try {
      runTask(client->rest().upsert(QStringLiteral("payment_requests"), Json::array({row})));
    } catch (const RestApiException& e) {
      status = e.status();
      code = e.code();
      message = e.message();
    }
    EXPECT_EQ(status, c.status) << message.toStdString();
    EXPECT_EQ(code, QString::fromLatin1(c.code));
    if (status == 400) EXPECT_TRUE(message.contains(QStringLiteral("changed_columns"))) << message.toStdString();
    const std::optional<Json> stored = backend_->row(QStringLiteral("payment_requests"), QString::fromStdString(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("note", Json()), Json(c.note)) << stored->dump();
    EXPECT_EQ(stored->value("deleted", Json(false)), Json(c.removedAfter)) << stored->dump();
  }
}

// A new row whose answer was lost goes again whole, as its desk first sent
// it; the server stored it with its own columns (its author, its stamp, a
// making time no later than its own clock), so the stored row differs from
// the one sent in nothing the desk wrote. Such a resend is taken as landed,
// answered as the first time and leaving the row as stored; one that
// changes what the desk wrote is still a whole row over a stored one.
TEST_F(StandInWholeRowsTest, ANewRowSentAgainAsItWasSentIsTakenAsLanded) {
  struct ResendCase {
    const char* name;
    const char* table;
    Json row;           // besides its id and clinic
    int madeAhead;      // how far the desk's clock ran ahead of the server's, in seconds
    Json changedAgain;  // what the second write changes (null: nothing)
    int status;
  };
  const Json request{{"patient_id", "pa1"}, {"amount", 50.0}, {"status", "pending"}, {"note", "cash"}};
  const Json patient{{"first_name", "Reza"}, {"last_name", "Amini"}, {"phone", "09121234567"}, {"deleted", false}};
  const ResendCase cases[] = {
      {"a payment request, the desk's clock as the server's", "payment_requests", request, 0, Json(), 201},
      {"a payment request, the desk's clock two minutes fast", "payment_requests", request, 120, Json(), 201},
      {"a patient, the desk's clock as the server's", "patients", patient, 0, Json(), 201},
      {"a patient, the desk's clock two minutes fast", "patients", patient, 120, Json(), 201},
      {"a payment request sent again with another note", "payment_requests", request, 120, Json{{"note", "card"}}, 400},
  };
  const std::unique_ptr<BackendClient> client = clientOf(2);
  int n = 0;
  for (const ResendCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "rs" + std::to_string(++n);
    Json row{{"id", id}, {"clinic_id", owner_.clinicId}};
    row.update(c.row);
    row["created_at"] = stampFromNow(c.madeAhead);
    row["updated_at"] = stampFromNow(c.madeAhead);
    runTask(client->rest().upsert(QString::fromLatin1(c.table), Json::array({row})));
    const std::optional<Json> first = backend_->row(QString::fromLatin1(c.table), QString::fromStdString(id));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->value("created_by", Json()), Json(owner_.userId)) << "the server wrote its author";
    Json again = row;
    if (c.changedAgain.is_object()) again.update(c.changedAgain);
    int status = 201;
    QString code, message;
    try {
      runTask(client->rest().upsert(QString::fromLatin1(c.table), Json::array({again})));
    } catch (const RestApiException& e) {
      status = e.status();
      code = e.code();
      message = e.message();
    }
    EXPECT_EQ(status, c.status) << code.toStdString() << " " << message.toStdString();
    const std::optional<Json> stored = backend_->row(QString::fromLatin1(c.table), QString::fromStdString(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, *first) << "the row stays as the first write stored it";
  }
}

}  // namespace
}  // namespace qiv::test
