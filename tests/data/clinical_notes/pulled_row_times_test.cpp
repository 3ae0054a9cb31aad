// Pulled rows of the clinical records lacking a time they cannot do without:
// each handler skips them with a log line instead of dating them by this
// device's clock, over the real encrypted store.

#include "support/chart_store_fixture.h"

#include "core/utils/app_logger.h"
#include "data/clinical_notes/offline_clinical_note_repository.h"
#include "data/clinical_notes/offline_dot_phrase_macro_repository.h"
#include "data/consents/offline_consent_repository.h"
#include "data/documents/offline_patient_document_repository.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Feeds handmade rows to the sync handlers of four clinical tables and reads the tables back to
// see which rows were taken. pullInto applies a row through the handler the engine gives for its
// table, inside one transaction, and storedIn looks the row up by id. The four repositories are
// built but not called directly by the test. They are created after the fixture's SetUp because
// they take its database, engine and session, and are released in reverse order before its
// TearDown.
class PulledRowTimes : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    notes_ = std::make_unique<OfflineClinicalNoteRepository>(*db_, *engine_, session_, *permissions_);
    macros_ = std::make_unique<OfflineDotPhraseMacroRepository>(*db_, *engine_, session_);
    consents_ = std::make_unique<OfflineConsentRepository>(*db_, *engine_, session_, *permissions_);
    documents_ = std::make_unique<OfflinePatientDocumentRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    documents_.reset();
    consents_.reset();
    macros_.reset();
    notes_.reset();
    ChartStoreFixture::TearDown();
  }
  void pullInto(const QString& table, const Json& row) {
    runTask(db_->transaction([this, table, row](Connection& c) { engine_->handlerFor(table)->applyRow(c, row); }));
  }
  bool storedIn(const QString& table, const QString& id) {
    return onStore(*db_, [table, id](Connection& c) {
      // Selects a constant, so null means that no row has this id; a soft-deleted row still counts
      // as stored. The table name goes into the text because SQL binds values, not identifiers.
      return !c.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(table), {id}).isNull();
    });
  }

  std::unique_ptr<OfflineClinicalNoteRepository> notes_;
  std::unique_ptr<OfflineDotPhraseMacroRepository> macros_;
  std::unique_ptr<OfflineConsentRepository> consents_;
  std::unique_ptr<OfflinePatientDocumentRepository> documents_;
};

struct RequiredTime {
  const char* table;
  const char* key;
  Json row;  // a complete row that is applied as it stands
};

TEST_F(PulledRowTimes, ARowWithoutARequiredTimeIsSkippedAndLogged) {
  const Json base = {{"patient_id", "patient-1"}, {"clinic_id", "clinic-1"}, {"updated_at", "2024-04-01T09:00:00Z"}};
  const auto with = [&base](Json extra) {
    Json row = base;
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    return row;
  };
  const RequiredTime cases[] = {
      {"clinical_notes", "date", with({{"date", "2024-04-01T08:00:00Z"}, {"subjective", "s"}})},
      {"dot_phrase_macros", "created_at", with({{"created_at", "2024-04-01T08:00:00Z"}, {"token", ".np"}})},
      {"consents", "created_at", with({{"created_at", "2024-04-01T08:00:00Z"}, {"title", "t"}, {"body", "b"}})},
      {"patient_documents", "created_at", with({{"created_at", "2024-04-01T08:00:00Z"}, {"file_name", "x.pdf"}})},
  };
  for (const RequiredTime& c : cases) {
    const QString table = QString::fromLatin1(c.table);
    for (const Json& missing : {Json(nullptr), Json("not a time"), Json(true)}) {
      // Null, string and boolean differ in JSON type, so the number gives each bad value its own
      // id and no row can pass for another.
      const QString id = table + QStringLiteral("-undated-") + QString::number(int(missing.type()));
      Json row = c.row;
      row["id"] = id;
      // The null case sends no key at all; the other two send the key with a value that is no
      // time.
      if (missing.is_null()) row.erase(c.key);
      else row[c.key] = missing;
      pullInto(table, row);
      EXPECT_FALSE(storedIn(table, id)) << c.table << " " << missing.dump();
      const QString logged = AppLogger::recentLines().last();
      EXPECT_TRUE(logged.contains(id) && logged.contains(QStringLiteral("without a readable ") + QLatin1String(c.key)))
          << c.table << " " << logged.toStdString();
    }
    // The same row with its time left in is stored, so the skips above come down to the time
    // alone.
    Json whole = c.row;
    whole["id"] = table + QStringLiteral("-dated");
    pullInto(table, whole);
    EXPECT_TRUE(storedIn(table, table + QStringLiteral("-dated"))) << c.table;

    // A soft deletion need not carry the time: it marks the row held here,
    // whose time stays; with no such row it is skipped.
    for (const QString& id : {table + QStringLiteral("-dated"), table + QStringLiteral("-never-here")}) {
      Json removal = c.row;
      removal["id"] = id;
      removal.erase(c.key);
      removal["deleted"] = true;
      // A day after the stored row's 2024-04-01T09:00:00Z, so the removal is the newer of the two.
      removal["updated_at"] = "2024-04-02T09:00:00Z";
      pullInto(table, removal);
    }
    // Joins flag and time into one text: 2024-04-01T08:00:00Z is 1711958400 in Unix seconds, so a
    // marked row that kept its time reads 1/1711958400. Were the time lost to NULL, SQL would make
    // the whole result NULL.
    const auto deletedAndTime = onStore(*db_, [table, key = c.key](Connection& conn) {
      return conn.scalar(
          QStringLiteral("SELECT deleted || '/' || %1 FROM %2 WHERE id = ?").arg(QLatin1String(key), table),
          {table + QStringLiteral("-dated")});
    });
    EXPECT_EQ(deletedAndTime.toText(), QStringLiteral("1/%1").arg(DateTime::utc(2024, 4, 1, 8).secondsSinceEpoch()))
        << c.table;
    EXPECT_FALSE(storedIn(table, table + QStringLiteral("-never-here"))) << c.table;
  }
}

}  // namespace
}  // namespace qiv::test
