// One film edited on two devices of a clinic at once, through the local
// backend: a note written on one and a measurement drawn on the other both
// survive, because each device sends only the columns it changed and the
// server merges them over the row.

#include "data/imaging/offline_radiograph_repository.h"
#include "data/local/tables/radiographs_table.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

namespace qiv::test {
namespace {

class FilmDevice : public SyncedDevice {
 public:
  FilmDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    session.bumpRevision();
    films = std::make_unique<OfflineRadiographRepository>(*db, *engine, session, *permissions);
  }
  ~FilmDevice() override {
    stop();
    films.reset();
  }
  std::optional<RadiographRow> row(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<RadiographsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::unique_ptr<OfflineRadiographRepository> films;
};

class FilmTwoDevices : public SyncedDeviceFixture<FilmDevice> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    for (const char* name : {"a", "b"}) {
      const QString who = QString::fromLatin1(name);
      const auto member = standIn_->addMember(owner_.clinicId, who + QStringLiteral("@clinic.test"),
                                              who + QStringLiteral("-pass-1"), QStringLiteral("dentist"));
      devices_.push_back(newDevice(who, member, UserRole::dentist));
    }
  }
  void TearDown() override {
    devices_.clear();
    SyncedDeviceFixture::TearDown();
  }
  FilmDevice& a() { return *devices_.at(0); }
  FilmDevice& b() { return *devices_.at(1); }
  std::vector<std::unique_ptr<FilmDevice>> devices_;
};

TEST_F(FilmTwoDevices, ANoteHereAndAMeasurementThereBothSurvive) {
  Radiograph film;
  film.id = QStringLiteral("film-1");
  film.patientId = QStringLiteral("patient-1");
  film.type = RadiographType::periapical;
  film.localPath = QStringLiteral("/films/film-1.png");
  film.remoteUrl = QStringLiteral("films/film-1.png");
  film.captureDate = DateTime::utc(2024, 6, 1, 8, 0);
  runTask(a().films->saveRadiograph(film));
  a().sync();
  b().sync();
  ASSERT_TRUE(b().row(film.id));
  EXPECT_EQ(b().row(film.id)->localPath, std::nullopt);  // the path is device A's own
  EXPECT_EQ(b().row(film.id)->remoteUrl, "films/film-1.png");

  // At the same time: a note on A, a length on B, each still queued.
  ASSERT_TRUE(runTask(a().films->saveNote(film.id, QStringLiteral("apical lesion"))));
  ASSERT_TRUE(runTask(b().films->saveAnnotations(film.id, QStringLiteral("[{\"kind\":\"length\"}]"))));
  a().sync();
  b().sync();  // pulls A's note around its own queued length, then sends the length
  a().sync();
  for (FilmDevice* d : {&a(), &b()}) {
    const auto row = d->row(film.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->note, "apical lesion");
    EXPECT_EQ(row->annotations, "[{\"kind\":\"length\"}]");
    EXPECT_EQ(d->outboxCount(), 0);
  }
  const auto onServer = standIn_->row(QStringLiteral("radiographs"), film.id);
  ASSERT_TRUE(onServer);
  EXPECT_EQ(onServer->value("note", std::string()), "apical lesion");
  EXPECT_EQ(onServer->value("annotations", std::string()), "[{\"kind\":\"length\"}]");
  EXPECT_EQ(onServer->value("note_by", std::string()), a().session.userId->toStdString());
}

}  // namespace
}  // namespace qiv::test
