// Two desks of a clinic over the local backend, each with its own encrypted
// store, both with one record's editor open. The first desk changes one
// column and saves; the second, whose editor opened before that change and
// whose store has pulled it since, changes another column and saves from its
// editor's copy. Both changes stand on the server and on both desks: an
// editor sends only what its member changed, never its old copy of the rest.

#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class EditorsDevice : public PatientDevice {
 public:
  EditorsDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {}
  ~EditorsDevice() override { stop(); }
};

using OpenEditorsTwoDevicesTest = SyncedDeviceFixture<EditorsDevice>;

// The second desk's editor: opened over the desk's copy now, saved later.
using OpenedEditor = std::function<QCoro::Task<>(EditorsDevice&)>;

struct CrossedEdit {
  const char* table;
  // Makes the record on the first desk under `id`.
  std::function<void(EditorsDevice&, const QString& id)> make;
  // The first desk opens, changes `firstColumn` and saves.
  std::function<QCoro::Task<>(EditorsDevice&, const QString& id)> first;
  // The second desk opens its editor; what it returns changes `secondColumn` and saves.
  std::function<OpenedEditor(EditorsDevice&, const QString& id)> open;
  const char* firstColumn;
  Json firstValue;
  const char* secondColumn;
  Json secondValue;
};

Patient sara(const QString& id) {
  Patient p;
  p.id = id;
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Zand");
  p.phoneNumber = QStringLiteral("09120000001");
  p.createdAt = DateTime::now().truncatedToSeconds();
  return p;
}

QCoro::Task<> editPatient(EditorsDevice& d, QString id, std::function<void(Patient&)> change) {
  const std::optional<Patient> opened = co_await d.patients->getPatientById(id);
  if (!opened) throw std::runtime_error("no patient to edit");
  Patient edited = *opened;
  change(edited);
  co_await d.patients->savePatientEdit(edited, *opened);
}

OpenedEditor patientEditor(EditorsDevice& d, const QString& id, std::function<void(Patient&)> change) {
  auto opened = std::make_shared<std::optional<Patient>>(runTask(d.patients->getPatientById(id)));
  return [opened, change](EditorsDevice& at) -> QCoro::Task<> {
    if (!*opened) throw std::runtime_error("no patient to edit");
    Patient edited = **opened;
    change(edited);
    co_await at.patients->savePatientEdit(edited, **opened);
  };
}

std::optional<Json> storedRowOf(EditorsDevice& device, const QString& table, const QString& id) {
  return device.run([table, id](Connection& c) {
    std::optional<Json> out;
    c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
            [&out](const ResultRow& r) {
              Json j = Json::object();
              for (int i = 0; i < r.columnCount(); ++i)
                j[r.columnNames().at(i).toStdString()] = r.isNull(i) ? Json() : Json(r.value(i).toText().toStdString());
              out = std::move(j);
            });
    return out;
  });
}

TEST_F(OpenEditorsTwoDevicesTest, EachDesksChangeStandsWhenTheOtherSavesFromAnEditorOpenedBeforeIt) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const std::vector<CrossedEdit> cases = {
      {"patients", [](EditorsDevice& d, const QString& id) { runTask(d.patients->savePatient(sara(id), false)); },
       [](EditorsDevice& d, const QString& id) {
         return editPatient(d, id, [](Patient& p) { p.phoneNumber = QStringLiteral("09127654321"); });
       },
       [](EditorsDevice& d, const QString& id) {
         return patientEditor(d, id, [](Patient& p) {
           p.email = QStringLiteral("sara@example.com");
           p.nationalId = QStringLiteral("0012345679");
         });
       },
       "phone_number", Json("09127654321"), "email", Json("sara@example.com")},
  };
  for (const CrossedEdit& crossed : cases) {
    SCOPED_TRACE(crossed.table);
    const QString table = QString::fromLatin1(crossed.table);
    const QString id = QStringLiteral("row-") + table;
    crossed.make(*device_, id);
    device_->sync();
    b->sync();
    const OpenedEditor second = crossed.open(*b, id);
    runTask(crossed.first(*device_, id));
    device_->sync();
    b->sync();  // the second desk's store holds the first desk's change before its editor saves
    ASSERT_EQ(storedRowOf(*b, table, id)->value(crossed.firstColumn, Json()), crossed.firstValue);
    runTask(second(*b));
    b->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(table, id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value(crossed.firstColumn, Json()), crossed.firstValue) << server->dump();
    EXPECT_EQ(server->value(crossed.secondColumn, Json()), crossed.secondValue) << server->dump();
    for (EditorsDevice* device : {device_.get(), b.get()}) {
      const std::optional<Json> row = storedRowOf(*device, table, id);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->value(crossed.firstColumn, Json()), crossed.firstValue) << row->dump();
      EXPECT_EQ(row->value(crossed.secondColumn, Json()), crossed.secondValue) << row->dump();
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test
