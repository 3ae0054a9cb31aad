// Two devices of one clinic and the local backend, each with its own
// encrypted store: a chart finding removed on one device stays removed, as
// its remover left it, when the other, from its older copy, writes a note on
// it (the note is taken back there and told), and a note written on one
// stays when the other retires the finding; both changes hold on the server
// and on both devices.

#include "data/charting/offline_clinical_record_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/sync/take_backs.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class ChartDevice : public PatientDevice {
 public:
  ChartDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    chart = std::make_unique<OfflineClinicalRecordRepository>(*db, *engine, session, *permissions);
  }
  ~ChartDevice() override {
    stop();
    chart.reset();
  }
  std::optional<ClinicalRecordRow> finding(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<ClinicalRecordsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }

  std::unique_ptr<OfflineClinicalRecordRepository> chart;
};

using ChartTwoDevicesTest = SyncedDeviceFixture<ChartDevice>;

// The owner's change of a finding, and the dentist's from a copy that predates it.
struct CrossedFindingEdits {
  const char* name;
  std::function<void(OfflineClinicalRecordRepository&, const ClinicalRecord&)> first;
  std::function<void(OfflineClinicalRecordRepository&, const ClinicalRecord&)> second;
  // What stands of the note, and whether the second device is told its change was not kept.
  std::optional<QString> note;
  bool secondTold;
};

TEST_F(ChartTwoDevicesTest, AFindingsRemovalStandsAsItsRemoverLeftItAndANoteOnARetiredOneHolds) {
  const auto dentistAccount = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                                  QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto dentist = newDevice(QStringLiteral("dentist"), dentistAccount, UserRole::dentist);
  const auto remove = [](OfflineClinicalRecordRepository& chart, const ClinicalRecord& r) {
    runTask(chart.deleteRecord(r.id));
  };
  const auto retire = [](OfflineClinicalRecordRepository& chart, const ClinicalRecord& r) {
    runTask(chart.retireRecords({r.id}, DateTime::now().truncatedToSeconds()));
  };
  const auto note = [](OfflineClinicalRecordRepository& chart, const ClinicalRecord& r) {
    ClinicalRecord noted = r;
    noted.notes = QStringLiteral("watch the distal margin");
    runTask(chart.saveRecord(noted));
  };
  const std::vector<CrossedFindingEdits> cases = {
      {"removed here, a note there", remove, note, std::nullopt, true},
      {"a note here, retired there", note, retire, QStringLiteral("watch the distal margin"), false},
  };
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  int n = 0;
  for (const CrossedFindingEdits& crossed : cases) {
    SCOPED_TRACE(crossed.name);
    ClinicalRecord caries;
    caries.id = QStringLiteral("f-%1").arg(++n);
    caries.patientId = sara.id;
    caries.toothNumber = 36;
    caries.surfaceId = QStringLiteral("O");
    caries.conditionCode = QStringLiteral("caries");
    caries.status = QStringLiteral("EXISTING");
    caries.dateRecorded = DateTime::now().truncatedToSeconds();
    runTask(device_->chart->saveRecord(caries));
    device_->sync();
    dentist->sync();
    const auto copy = dentist->finding(caries.id);
    ASSERT_TRUE(copy);

    crossed.first(*device_->chart, caries);
    device_->sync();
    crossed.second(*dentist->chart, OfflineClinicalRecordRepository::toEntity(*copy));
    dentist->sync();
    device_->sync();
    dentist->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("clinical_records"), caries.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("deleted", Json()), Json(true)) << server->dump();
    EXPECT_EQ(server->value("notes", Json()), crossed.note ? Json(*crossed.note) : Json()) << server->dump();
    for (ChartDevice* device : {device_.get(), dentist.get()}) {
      SCOPED_TRACE(device->session.userId.value_or(QString()).toStdString());
      const auto row = device->finding(caries.id);
      ASSERT_TRUE(row);
      EXPECT_TRUE(row->deleted);
      EXPECT_EQ(row->notes, crossed.note);
      EXPECT_EQ(device->outboxCount(), 0);
    }
    const std::vector<take_backs::TakenBack> told = dentist->run([](Connection& c) { return take_backs::recent(c); });
    const auto named = std::find_if(told.begin(), told.end(), [&caries](const take_backs::TakenBack& t) {
      return t.rowId == caries.id && t.act == u"changed" && t.cause == u"removed_elsewhere";
    });
    EXPECT_EQ(named != told.end(), crossed.secondTold);
  }
}

}  // namespace
}  // namespace qiv::test
