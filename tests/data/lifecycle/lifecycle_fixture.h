/*
 * Gives each lifecycle test a device of its own below one temporary folder, with an encrypted
 * store, preferences and in-memory secrets. SetUp points the app-wide support folder at that
 * device, and TearDown closes the store and undoes this. The helpers that add rows run as units on
 * the store and wait for them, so a test sees its rows as soon as a helper returns. Derived
 * fixtures call this SetUp before using any of its paths.
 */
#pragma once

#include "core/security/secure_storage.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/json.h"
#include "data/lifecycle/quarantine.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qiv::test {

// The two clinics a device moves between.
inline const QString A = QStringLiteral("clinic-A");
inline const QString B = QStringLiteral("clinic-B");

// A device: its support folder with the four file folders, the encrypted
// store with the clinic tables, the preferences and the secure storage.
class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    support_ = dir_.filePath(QStringLiteral("support"));
    QDir().mkpath(support_);
    // The resolver is shared by the whole process. Without the reset in TearDown, later tests
    // would be sent to a folder that no longer exists.
    AppSupportDir::setResolver([s = support_] { return s; });
    db_ = std::make_unique<Database>(fixedKeyStore(dir_.filePath(QStringLiteral("store.db"))), clinicDataSchema());
  }
  void TearDown() override {
    test::waitFor(db_->close());
    AppSupportDir::resetResolver();
  }

  // Writes a file (with parents) and answers its absolute path.
  QString writeFile(const QString& relative, const QByteArray& bytes = "data", std::optional<QDateTime> modified = {}) {
    const QString path = QDir(support_).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (modified) {
      // Qt sets a file time only on an open file. It is opened again after the close so that no
      // later write changes the time, and ReadWrite keeps the bytes where WriteOnly would truncate
      // them.
      QFile g(path);
      EXPECT_TRUE(g.open(QIODevice::ReadWrite));
      EXPECT_TRUE(g.setFileTime(*modified, QFileDevice::FileModificationTime));
    }
    return path;
  }
  bool exists(const QString& relative) const { return QFileInfo::exists(QDir(support_).filePath(relative)); }

  template <typename F>
  void write(F work) {
    // Mutable, so that a callable whose call operator is not const can be passed as well.
    test::onStore(*db_, [work](Connection& c) mutable { work(c); });
  }
  qint64 count(const QString& sql) {
    return test::onStore(*db_, [sql](Connection& c) { return c.scalar(sql).toInteger(); });
  }

  // One fixed time for all rows, so results don't depend on the clock.
  static DateTime t0() { return DateTime::utc(2024, 5, 1, 8, 30); }

  void addPatient(const QString& id, const QString& clinic) {
    write([=](Connection& c) {
      TPatientRow p;
      p.id = id;
      p.clinicId = clinic;
      p.fullName = QStringLiteral("Patient ") + id;
      p.updatedAt = t0();
      c.insert(p);
    });
  }
  // The default patient p1 is only an id: no patient row is added with it. An absent path or url
  // is stored as none.
  void addRadiograph(const QString& id, const QString& clinic, const std::optional<QString>& path,
                     const std::optional<QString>& url = std::nullopt, const QString& patient = QStringLiteral("p1")) {
    write([=](Connection& c) {
      auto r = RadiographsCompanion::insert(id, patient, t0(), clinic, t0());
      r.localPath = path;
      r.remoteUrl = url;
      c.insert(r);
    });
  }
  void addDocument(const QString& id, const QString& clinic, const std::optional<QString>& path,
                   const std::optional<QString>& url = std::nullopt) {
    write([=](Connection& c) {
      TDocumentRow r;
      r.id = id;
      r.clinicId = clinic;
      r.patientId = QStringLiteral("p1");
      r.localPath = path;
      r.remoteUrl = url;
      r.updatedAt = t0();
      c.insert(r);
    });
  }
  void queue(const QString& table, const QString& rowId, const std::optional<QString>& payload) {
    write([=](Connection& c) {
      c.insert(OutboxEntriesTable::Companion::insert(table, rowId, QStringLiteral("upsert"), t0(), payload));
    });
  }
  // The settings row of a clinic, keyed by the clinic id; the other columns keep their defaults.
  static void addSettings(Connection& c, const QString& clinic, const QString& name) {
    // Works on a connection passed in, unlike the helpers above, so a test can put it into one
    // unit with other statements.
    auto s = ClinicSettingsTableTable::Companion::insert(clinic, t0());
    s.clinicName = name;
    c.insert(s);
  }
  // A pull cursor, which marks the store as synced with some clinic.
  static void addCheckpoint(Connection& c, const QString& remoteTable) {
    SyncCheckpoint cp;
    cp.remoteTable = remoteTable;
    c.insert(cp);
  }
  // For clinic-A this gives a JSON object with id r and clinic_id clinic-A, which can serve as the
  // payload of queue().
  static QString payloadOf(const QString& clinic, const QString& id = QStringLiteral("r")) {
    return toJsonText(Json{{"id", id}, {"clinic_id", clinic}});
  }

  // Declared first and so destroyed last: the store's file lies in this folder.
  QTemporaryDir dir_;
  QString support_;
  std::unique_ptr<Database> db_;
  TempPreferences store_;
  InMemorySecureStorage secrets_;
  // Built from secrets_, so it has to stay declared after it.
  Quarantine quarantine_{secrets_};
};

}  // namespace qiv::test
