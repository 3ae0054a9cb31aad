// Two desks of a clinic over the local backend, each with its own encrypted
// store, for the editors that used to save their whole copy: the medical
// history (intake) draft, insurer contracts, inventory item details,
// appointment types, providers and a reminder's menu. Desk 2's editor opens;
// desk 1 changes one value and syncs; desk 2 pulls it and saves from the
// editor's copy. A different value both stand; the same value is refused on
// desk 2 (nothing queued, nothing written over) and desk 1's stands.

#include "core/errors/app_error_kind.h"
#include "data/appointments/offline_appointment_type_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/insurance/offline_payer_contract_repository.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/team/offline_provider_repository.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

// One desk of the test: the base device's store, sync engine, session and permissions, with the
// six repositories whose editors are exercised built on top of them.
class WholeCopyDevice : public PatientDevice {
 public:
  // The base is constructed before this body runs, which is why db, engine and permissions can be
  // dereferenced here.
  WholeCopyDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                  UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    contracts = std::make_unique<OfflinePayerContractRepository>(*db, *engine, session, *permissions);
    items = std::make_unique<OfflineInventoryRepository>(*db, *engine, session);
    types = std::make_unique<OfflineAppointmentTypeRepository>(*db, *engine, session, *permissions);
    providers = std::make_unique<OfflineProviderRepository>(*db, session, *engine, permissions.get());
    reminders = std::make_unique<OfflineReminderRepository>(*db, *engine, session, *permissions, nullptr);
  }
  ~WholeCopyDevice() override {
    // Stopping comes first, while the repositories still exist. They are then released in the
    // reverse of the order they were built, and the base destructor runs only after that, so none
    // of them outlives what the base set up.
    stop();
    reminders.reset();
    providers.reset();
    types.reset();
    items.reset();
    contracts.reset();
    intakes.reset();
  }

  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflinePayerContractRepository> contracts;
  std::unique_ptr<OfflineInventoryRepository> items;
  std::unique_ptr<OfflineAppointmentTypeRepository> types;
  std::unique_ptr<OfflineProviderRepository> providers;
  std::unique_ptr<OfflineReminderRepository> reminders;
};

using WholeCopyEditorsTwoDevicesTest = SyncedDeviceFixture<WholeCopyDevice>;

// An editor opened on a device now, saved later.
using HeldSave = std::function<QCoro::Task<>()>;

// One editor: how a device reads its record, and how it saves an edit made
// from the copy it opened.
template <typename Record>
struct WholeCopyEditor {
  // Gives an empty optional when the device holds no record with that id; opens() turns that into
  // a throw.
  std::function<std::optional<Record>(WholeCopyDevice&, const QString& id)> read;
  // Takes the opened copy beside the edited one, so the repository can tell what the user changed
  // from what was merely on screen.
  std::function<QCoro::Task<>(WholeCopyDevice&, Record edited, Record opened)> save;

  // Splits an edit into two moments. Calling the returned function with a device and an id reads
  // the record at once; calling the HeldSave it gives back applies the change and saves. Between
  // the two, the store can move on under the open copy, as it does on desk 2.
  std::function<HeldSave(WholeCopyDevice&, const QString& id)> opens(std::function<void(Record&)> change) const {
    // The editor is captured as a copy, so the returned function does not depend on this object
    // staying alive.
    return [editor = *this, change](WholeCopyDevice& d, const QString& id) -> HeldSave {
      const std::optional<Record> opened = editor.read(d, id);
      // A record that never reached the device ends the test here, rather than letting a save run
      // on an empty copy.
      if (!opened) throw std::runtime_error("no record to edit");
      // The device is held by reference and must outlive the HeldSave; the rest is held by value.
      // Since this is a coroutine lambda, its captures live in the closure, so the closure has to
      // stay alive until the task has finished.
      return [&d, save = editor.save, opened = *opened, change]() -> QCoro::Task<> {
        // The change goes to a second copy so that the opened one reaches save untouched. With a
        // share opened at 30 and changed to 50, save sees 50 and 30.
        Record edited = opened;
        change(edited);
        co_await save(d, edited, opened);
      };
    };
  }
};

// For repositories read here through a list: returns a copy of the first record whose id matches,
// or nothing.
template <typename Record>
std::optional<Record> byId(const QList<Record>& all, const QString& id) {
  for (const Record& r : all)
    if (r.id == id) return r;
  return std::nullopt;
}

const WholeCopyEditor<IntakeForm> kIntake{
    [](WholeCopyDevice& d, const QString& id) { return runTask(d.intakes->getFormById(id)); },
    [](WholeCopyDevice& d, IntakeForm edited, IntakeForm opened) { return d.intakes->saveIntakeEdit(edited, opened); }};
const WholeCopyEditor<PayerContract> kContract{
    [](WholeCopyDevice& d, const QString& id) { return byId(runTask(d.contracts->getAll()), id); },
    [](WholeCopyDevice& d, PayerContract edited, PayerContract opened) {
      return d.contracts->upsertEdit(edited, opened);
    }};
const WholeCopyEditor<InventoryItem> kItem{
    [](WholeCopyDevice& d, const QString& id) { return byId(runTask(d.items->getAllItems()), id); },
    [](WholeCopyDevice& d, InventoryItem edited, InventoryItem opened) {
      return d.items->updateDetailsEdit(edited, opened);
    }};
const WholeCopyEditor<AppointmentType> kType{
    [](WholeCopyDevice& d, const QString& id) { return byId(runTask(d.types->getOverrides()), id); },
    [](WholeCopyDevice& d, AppointmentType edited, AppointmentType opened) {
      return d.types->saveTypeEdit(edited, opened);
    }};
const WholeCopyEditor<Provider> kProvider{
    [](WholeCopyDevice& d, const QString& id) { return byId(runTask(d.providers->getProviders()), id); },
    [](WholeCopyDevice& d, Provider edited, Provider opened) { return d.providers->saveProviderEdit(edited, opened); }};
// A reminder's menu: the status it shows, and the choice made from it.
const WholeCopyEditor<Reminder> kReminderMenu{
    [](WholeCopyDevice& d, const QString& id) { return byId(runTask(d.reminders->getPendingReminders()), id); },
    [](WholeCopyDevice& d, Reminder edited, Reminder opened) {
      // Only the id and the two statuses are passed on, so a change function that touched another
      // field of the reminder would have no effect.
      return d.reminders->updateStatusFrom(edited.id, opened.status, edited.status);
    }};

// One row of the case table: which record to make, what each desk does to it, and what must
// remain.
struct WholeCopyCase {
  const char* name;
  // Used both to look the row up on the server and in the SELECT on each desk, so the name has to
  // be the same in both places.
  const char* table;
  // Runs on desk 1 only; desk 2 gets the record by syncing.
  std::function<void(WholeCopyDevice&, const QString& id)> make;
  // Desk 1's change, made and saved at once, and desk 2's editor.
  std::function<HeldSave(WholeCopyDevice&, const QString& id)> first;
  std::function<HeldSave(WholeCopyDevice&, const QString& id)> second;
  // True when both desks change the same value. The expected values are then desk 1's, and desk
  // 2's save must throw.
  bool refused;
  // What the server and both desks hold after: wire column and value.
  std::vector<std::pair<const char*, Json>> stands;
};

// The fixture's device_ is desk 1 and b is desk 2. The cases run one after another on the same two
// stores and the same server.
TEST_F(WholeCopyEditorsTwoDevicesTest, AnotherDesksValueStandsAndTheSameValueIsRefused) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  // The intakes and the reminder below name p-1 as their patient, so that patient is saved once
  // before the first case.
  runTask(device_->patients->savePatient(sara, false));

  const auto makeIntake = [](WholeCopyDevice& d, const QString& id) {
    IntakeForm f;
    f.id = id;
    f.patientId = QStringLiteral("p-1");
    f.chiefComplaint = QStringLiteral("Loose filling");
    f.allergies = QStringLiteral("Latex");
    f.status = QStringLiteral("draft");
    f.createdAt = DateTime::now().truncatedToSeconds();
    runTask(d.intakes->saveForm(f));
  };
  // The payer id is built from the case's id, so the two contract cases get separate payers:
  // tamin-whole-3 and tamin-whole-4. The share starts at 30, which makes both 50 and 40 real
  // changes.
  const auto makeContract = [](WholeCopyDevice& d, const QString& id) {
    runTask(d.contracts->upsert(PayerContract{.id = id,
                                              .payerId = QStringLiteral("tamin-") + id,
                                              .payerNameEn = QStringLiteral("Social Security"),
                                              .payerNameFa = QStringLiteral("تأمین اجتماعی"),
                                              .kind = QStringLiteral("basic"),
                                              .patientSharePercent = 30}));
  };
  QHash<QString, QString> itemIds;  // the case's id to the item the store minted
  // createItem takes no id of its own, so the id it returns is kept under the case's id for later
  // lookups.
  const auto makeItem = [&itemIds](WholeCopyDevice& d, const QString& id) {
    itemIds[id] =
        runTask(d.items->createItem(QStringLiteral("Gloves ") + id, 10, QStringLiteral("box"), std::nullopt, 2)).id;
  };
  // Wraps an item editor so that it opens by the case's id. The hash is captured by reference and
  // read only when the editor opens, because it is still empty while the case table is being
  // built.
  const auto item = [&itemIds](std::function<HeldSave(WholeCopyDevice&, const QString&)> open) {
    return [&itemIds, open](WholeCopyDevice& d, const QString& id) { return open(d, itemIds.value(id)); };
  };
  // Starts at 45 minutes, so the 60 and the 30 set by the two desks both differ from the opened
  // copy as well as from each other.
  const auto makeType = [](WholeCopyDevice& d, const QString& id) {
    AppointmentType t;
    t.id = id;
    t.code = QStringLiteral("custom_") + id;
    t.nameEn = QStringLiteral("Whitening");
    t.nameFa = QStringLiteral("سفیدکردن");
    t.defaultMinutes = 45;
    t.createdAt = DateTime::now().truncatedToSeconds();
    runTask(d.types->saveType(t));
  };
  const auto makeProvider = [](WholeCopyDevice& d, const QString& id) {
    runTask(d.providers->saveProvider(Provider{id, QStringLiteral("Dr Karimi"), QStringLiteral("DDS"), {}, true}));
  };
  const auto makeReminder = [](WholeCopyDevice& d, const QString& id) {
    Reminder r;
    r.id = id;
    r.patientId = QStringLiteral("p-1");
    r.title = QStringLiteral("Call about the crown");
    // Due two days ahead, so the reminder does not fall due while the test runs.
    r.dueDate = DateTime::now().add(std::chrono::hours(48)).truncatedToSeconds();
    runTask(d.reminders->saveReminder(r));
  };

  // Five editors have a pair of cases: two different fields, where both edits must stand, then one
  // field changed to two different values, where desk 2 is refused. The reminder menu has a single
  // status to change, so it has only the refused case. The provider colour is widened to qint64
  // because 0xFF1E6FD9 is 4280184793, beyond a signed 32-bit integer.
  const std::vector<WholeCopyCase> cases = {
      {"a medical history's allergy here, another answer there",
       "intake_forms",
       makeIntake,
       kIntake.opens([](IntakeForm& f) { f.allergies = QStringLiteral("Latex, penicillin"); }),
       kIntake.opens([](IntakeForm& f) { f.isSmoker = true; }),
       false,
       {{"allergies", Json("Latex, penicillin")}, {"is_smoker", Json(true)}}},
      {"a medical history's allergies on both desks",
       "intake_forms",
       makeIntake,
       kIntake.opens([](IntakeForm& f) { f.allergies = QStringLiteral("Latex, penicillin"); }),
       kIntake.opens([](IntakeForm& f) { f.allergies = QStringLiteral("None"); }),
       true,
       {{"allergies", Json("Latex, penicillin")}}},
      {"a contract's patient share here, its notes there",
       "payer_contracts",
       makeContract,
       kContract.opens([](PayerContract& c) { c.patientSharePercent = 50; }),
       kContract.opens([](PayerContract& c) { c.notes = QStringLiteral("Renewed"); }),
       false,
       {{"patient_share_percent", Json(50.0)}, {"notes", Json("Renewed")}}},
      {"a contract's patient share on both desks",
       "payer_contracts",
       makeContract,
       kContract.opens([](PayerContract& c) { c.patientSharePercent = 50; }),
       kContract.opens([](PayerContract& c) { c.patientSharePercent = 40; }),
       true,
       {{"patient_share_percent", Json(50.0)}}},
      {"an item's note here, its unit there",
       "inventory_items",
       makeItem,
       item(kItem.opens([](InventoryItem& i) { i.note = QStringLiteral("Size M"); })),
       item(kItem.opens([](InventoryItem& i) { i.unit = QStringLiteral("pack"); })),
       false,
       {{"note", Json("Size M")}, {"unit", Json("pack")}}},
      {"an item's unit on both desks",
       "inventory_items",
       makeItem,
       item(kItem.opens([](InventoryItem& i) { i.unit = QStringLiteral("pack"); })),
       item(kItem.opens([](InventoryItem& i) { i.unit = QStringLiteral("carton"); })),
       true,
       {{"unit", Json("pack")}}},
      {"a type's name here, its length there",
       "appointment_types",
       makeType,
       kType.opens([](AppointmentType& t) { t.nameEn = QStringLiteral("Tooth whitening"); }),
       kType.opens([](AppointmentType& t) { t.defaultMinutes = 60; }),
       false,
       {{"name_en", Json("Tooth whitening")}, {"default_minutes", Json(60)}}},
      {"a type's length on both desks",
       "appointment_types",
       makeType,
       kType.opens([](AppointmentType& t) { t.defaultMinutes = 60; }),
       kType.opens([](AppointmentType& t) { t.defaultMinutes = 30; }),
       true,
       {{"default_minutes", Json(60)}}},
      {"a provider's title here, its colour there",
       "providers",
       makeProvider,
       kProvider.opens([](Provider& p) { p.title = QStringLiteral("Orthodontist"); }),
       kProvider.opens([](Provider& p) { p.colorValue = 0xFF1E6FD9u; }),
       false,
       {{"title", Json("Orthodontist")}, {"color_value", Json(qint64(0xFF1E6FD9u))}}},
      {"a provider's title on both desks",
       "providers",
       makeProvider,
       kProvider.opens([](Provider& p) { p.title = QStringLiteral("Orthodontist"); }),
       kProvider.opens([](Provider& p) { p.title = QStringLiteral("Endodontist"); }),
       true,
       {{"title", Json("Orthodontist")}}},
      {"a reminder marked done here, dismissed from a menu opened there before",
       "reminders",
       makeReminder,
       kReminderMenu.opens([](Reminder& r) { r.status = QStringLiteral("done"); }),
       kReminderMenu.opens([](Reminder& r) { r.status = QStringLiteral("dismissed"); }),
       true,
       {{"status", Json("done")}}},
  };
  // Gives every case its own record, whole-1 to whole-11, so one case's leftovers cannot satisfy
  // or upset another's checks.
  int n = 0;
  for (const WholeCopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = QString::fromLatin1(c.table);
    const QString id = QStringLiteral("whole-%1").arg(++n);
    c.make(*device_, id);
    // Desk 1 sends the new record and then desk 2 pulls it, so both start from the same values. In
    // the other order desk 2 would have nothing to open.
    device_->sync();
    b->sync();
    // Desk 2's copy is taken before desk 1 changes anything. Opened after the later pull, it would
    // already hold desk 1's value and there would be no stale copy to test.
    const HeldSave editor = c.second(*b, id);
    // Opens and saves in one expression, so desk 1 always edits a fresh copy.
    runTask(c.first(*device_, id)());
    device_->sync();
    // Anything still queued after desk 1's sync means its change did not get through. The entry's
    // own error is reported here, where the cause is known, and the case carries on.
    for (const OutboxEntry& e : device_->queuedEntries(table))
      ADD_FAILURE() << e.lastError.value_or(QString()).toStdString();
    b->sync();  // desk 1's change reaches desk 2 while its editor stays open
    if (c.refused) {
      EXPECT_THROW(runTask(editor()), ChangedElsewhereRefused);
      // Checked before the next sync, which could otherwise empty the queue and hide an entry left
      // by the refused save.
      EXPECT_EQ(b->outboxCount(), 0);
    } else {
      runTask(editor());
    }
    // Desk 2 sends first and desk 1 syncs after it, so that desk 1 also holds desk 2's accepted
    // value when the rows are compared.
    b->sync();
    device_->sync();

    // Items are stored under the id the repository gave them; the other tables use the case's id
    // directly.
    const QString rowId = table == u"inventory_items" ? itemIds.value(id) : id;
    const std::optional<Json> server = standIn_->row(table, rowId);
    // A missing row ends the whole test, not just this case, since the checks below dereference
    // it.
    ASSERT_TRUE(server);
    for (const auto& [column, value] : c.stands) EXPECT_EQ(server->value(column, Json()), value) << server->dump();
    for (WholeCopyDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
      // Reads the stored row directly instead of through a repository, so the check sees the
      // columns themselves.
      const std::optional<Json> row = device->run([table, rowId](Connection& conn) {
        // Stays empty when no row matches, which the assertion after the query catches.
        std::optional<Json> out;
        // A table name cannot be a bound parameter in SQL, so it is joined into the text; it comes
        // from the case table's literals. The id is bound.
        conn.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {rowId},
                   [&out](const ResultRow& r) {
                     // Every column is kept as text, with NULL as a JSON null, so the comparison
                     // below has to convert by the expected value's type.
                     Json j = Json::object();
                     for (int i = 0; i < r.columnCount(); ++i)
                       j[r.columnNames().at(i).toStdString()] =
                           r.isNull(i) ? Json() : Json(r.value(i).toText().toStdString());
                     out = std::move(j);
                   });
        return out;
      });
      ASSERT_TRUE(row);
      for (const auto& [column, value] : c.stands) {
        const Json text = row->value(column, Json());
        // The store's text is matched to the wire value: true expects "1", a number is parsed
        // first so that "50" and "50.0" both equal 50.0, and a string is compared as it is. The
        // is_string test makes a NULL column fail instead of being read as a number.
        const bool same =
            value.is_boolean() ? text == Json(value.get<bool>() ? "1" : "0")
            : value.is_number()
                ? text.is_string() && QString::fromStdString(text.get<std::string>()).toDouble() == value.get<double>()
                : text == value;
        EXPECT_TRUE(same) << column << ": " << row->dump();
      }
      // Neither desk may have anything left to send: accepted edits have gone out and a refused
      // one was never queued.
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test
