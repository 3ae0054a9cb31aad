// Every editor held open, through the app's own pages, while the front desk
// saves the same value on another device over the local backend: this desk's
// save is refused, the field keeps what its member typed and shows the other
// device's value under it, in the screen's language; saved again once seen,
// the member's value stands.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/number_format.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/appointments/offline_appointment_type_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/insurance/offline_payer_contract_repository.h"
#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/session/clinic_config.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/sync/sync_engine.h"
#include "data/team/offline_provider_repository.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/stock/inventory_repository.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/claim/claim_builder_page.h"
#include "presentation/features/claim/claim_card.h"
#include "presentation/features/claim/claim_page.h"
#include "presentation/features/insurance/insurance_contracts_page.h"
#include "presentation/features/insurance/patient_insurance_page.h"
#include "presentation/features/intake/intake_editor_page.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/inventory/inventory_item_dialog.h"
#include "presentation/features/inventory/inventory_page.h"
#include "presentation/features/lab_case/lab_case_editor_dialog.h"
#include "presentation/features/lab_case/lab_case_page.h"
#include "presentation/features/patients/patient_form_page.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/providers/provider_editor.h"
#include "presentation/features/schedule/calendar_page.h"
#include "presentation/features/scheduling/appointment_types_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

// A second device of the same clinic, with its own database, session and sync engine from
// PatientDevice. It adds a repository for each kind of record the cases edit, so that a change
// made here reaches the app under test only through the backend, after this desk has pushed it and
// the app has pulled it.
class FrontDesk : public PatientDevice {
 public:
  FrontDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // The session is completed before the repositories are built over it. A dentist counts as a
    // provider here and a manager does not; bumpRevision marks the session as changed.
    session.isProvider = role == UserRole::dentist;
    session.bumpRevision();
    coverages = std::make_unique<OfflinePatientCoverageRepository>(*db, *engine, session, *permissions);
    labs = std::make_unique<OfflineLabCaseRepository>(*db, *engine, session, *permissions);
    // Takes the listeners declared among the members below, which already exist when this body
    // runs.
    appointments = std::make_unique<OfflineAppointmentRepository>(*db, *engine, session, *permissions, listeners);
    providers = std::make_unique<OfflineProviderRepository>(*db, session, *engine, permissions.get());
    types = std::make_unique<OfflineAppointmentTypeRepository>(*db, *engine, session, *permissions);
    stock = std::make_unique<OfflineInventoryRepository>(*db, *engine, session);
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    contracts = std::make_unique<OfflinePayerContractRepository>(*db, *engine, session, *permissions);
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, nullptr);
  }
  ~FrontDesk() override {
    // The device is stopped while its repositories still exist, and they are then released in the
    // reverse order of their making. They were built over the base's database, engine and session,
    // so those must outlive them.
    stop();
    claims.reset();
    contracts.reset();
    intakes.reset();
    prescriptions.reset();
    stock.reset();
    types.reset();
    providers.reset();
    appointments.reset();
    labs.reset();
    coverages.reset();
  }
  std::unique_ptr<OfflinePatientCoverageRepository> coverages;
  std::unique_ptr<OfflineLabCaseRepository> labs;
  // Declared before the appointment repository that is built over it, so it is made earlier and
  // destroyed later.
  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> appointments;
  std::unique_ptr<OfflineProviderRepository> providers;
  std::unique_ptr<OfflineAppointmentTypeRepository> types;
  std::unique_ptr<OfflineInventoryRepository> stock;
  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflinePayerContractRepository> contracts;
  std::unique_ptr<OfflineClaimRepository> claims;
};

// A stored value as its field shows it: a figure without its trailing zeros.
QString storedText(const Json& value) {
  // A double 50.0 becomes "50", which can be compared with the text a case types. The default
  // format keeps six significant digits, enough for the percentage used here. Null and other kinds
  // of value give an empty string.
  if (value.is_number()) return QString::number(value.get<double>());
  return value.is_string() ? value.get<QString>() : QString();
}

// An editor of the table, as a member opens it on this desk.
struct Editor {
  // For a usable editor the root, the save button and one of field and box are set. The open
  // functions return an Editor with null members when a page or dialog does not come up, and the
  // test asserts on that before using it.
  QWidget* root = nullptr;     // the page or the dialog
  QLineEdit* field = nullptr;  // a line, or
  QPlainTextEdit* box = nullptr;
  QAbstractButton* save = nullptr;

  // Digits are turned to Latin ones, so a number shown in Persian digits still equals the case's
  // plain text. With field null this reads box, so one of the two must be set.
  QString typed() const { return latinDigits(field ? field->text() : box->toPlainText()); }
  // Replaces the whole content by key presses, as a member would, so the editor notices the edit.
  // Delete on the selection clears it first, or the new text would be added to the old. The box is
  // given the focus by hand before the keys are sent to it.
  void retype(AppHarness& app, const QString& text) const {
    if (field) {
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Delete);
      app.type(field, text);
      return;
    }
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
  }
};

// One editor and how to drive it. The test calls seed, open, elsewhere and here in that order: the
// row exists on both desks before the editor opens, and the other desk saves after it has opened.
// Swapping the last two steps would give the editor the new value, with nothing left to refuse.
struct HeldEditorCase {
  const char* name;
  // Who saves on the other desk: the clinic's manager, or for a clinical
  // record a dentist (this desk then is the demo's dentist too).
  const char* role;
  // Table and column as the server names them. They are used to read the backend's row, and the
  // column also picks the mark under the field.
  const char* table;
  const char* column;
  // What the other desk saves and what this desk's member types.
  const char* theirs;
  // The seeded value, theirs and mine must all differ, or the test could not tell whose value
  // stands. The visit's note, for example, goes from "First visit" to "Bring the x-ray" and then
  // "Fasting since morning".
  const char* mine;
  // The row the editors hold (made on this desk and synced); its id.
  std::function<QString(AppHarness&, const Patient&)> seed;
  // Brings up the editor in the way its page does and waits until it can be typed in. It returns
  // an empty Editor when a step fails, because a gtest ASSERT cannot be used in a function that
  // returns a value.
  std::function<Editor(AppHarness&, const Patient&, const QString& id)> open;
  // The front desk saves `value` in the column.
  std::function<void(FrontDesk&, const Patient&, const QString& id, const QString& value)> elsewhere;
  // The value as this desk's store holds it now.
  std::function<std::optional<QString>(AppHarness&, const QString& id)> here;
};

// Finds a dialog by its object name among the top-level windows. A dialog that exists but is
// hidden does not count, and null means it is not up yet.
QDialog* shownHeldDialog(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == QLatin1String(name)) return d;
  return nullptr;
}

// A visit's save asks first when its chair is taken then (the demo's own
// visits): the member books it all the same.
void answerBookingQuestions() {
  // Presses "confirm" on whichever of these dialogs is open and does nothing when none is, so
  // every case can call it. One question may follow another, so the test calls it on each round of
  // its waits and not once.
  for (const char* name : {"booking-past", "booking-issues", "booking-double"})
    if (QDialog* d = shownHeldDialog(name))
      if (auto* confirm = d->findChild<QAbstractButton*>(QStringLiteral("confirm")))
        QTest::mouseClick(confirm, Qt::LeftButton);
}

// The tests are numbered by position in this table, and its size is read from it, so a new row is
// run in both languages without further wiring. The first entry becomes part of the test's name
// and must be unique and made of letters and digits.
const HeldEditorCase kHeldEditors[] = {
    {"EditPatient", "manager", "patients", "phone_number", "09127654321", "09351112233",
     [](AppHarness&, const Patient& p) { return p.id; },
     [](AppHarness& app, const Patient&, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/patients/") + id + QStringLiteral("/edit"))) return e;
       PatientFormPage* form = nullptr;
       if (!AppHarness::waitUntil([&] {
             form = app.pageAs<PatientFormPage>();
             return form && form->saveButton() && form->saveButton()->isVisible();
           }))
         return e;
       // A single-line field, so box stays null.
       return Editor{form, form->field(PatientFormPage::phone)->lineEdit(), nullptr, form->saveButton()};
     },
     [](FrontDesk& desk, const Patient& patient, const QString& id, const QString& value) {
       // The record as this desk holds it. It is both the start of the edit and the copy the edit
       // is measured against.
       const std::optional<Patient> opened = runTask(desk.patients->getPatientById(id));
       ASSERT_TRUE(opened);
       Patient edited = *opened;
       edited.phoneNumber = value;
       (void)patient;
       // The edit call gets the changed record and the one it was made from. The two differ in the
       // phone number alone.
       runTask(desk.patients->savePatientEdit(edited, *opened));
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       const auto p = runTask(app.registry().get<PatientRepository>().getPatientById(id));
       // A patient who is gone and a patient without a number both give nothing, and neither
       // equals the value waited for.
       return p ? p->phoneNumber : std::nullopt;
     }},
    {"Coverage", "manager", "patient_coverages", "member_id", "21-7654", "35-1122",
     [](AppHarness& app, const Patient& p) {
       // Made without a member id, so the edited column starts out with no value.
       const PatientCoverage coverage{.id = QStringLiteral("cov-held"),
                                      .patientId = p.id,
                                      .payerId = QStringLiteral("tamin"),
                                      .payerNameEn = QStringLiteral("Social Security"),
                                      .payerNameFa = QStringLiteral("تأمین اجتماعی")};
       runTask(app.registry().get<PatientCoverageRepository>().upsert(coverage));
       return coverage.id;
     },
     [](AppHarness& app, const Patient& p, const QString&) {
       Editor e;
       if (!app.go(QStringLiteral("/patients/") + p.id + QStringLiteral("/insurance"))) return e;
       PatientInsurancePage* page = nullptr;
       if (!AppHarness::waitUntil([&] {
             // findChild looks below the page and not at the page itself, so the next line tries
             // the page as well.
             page = app.page() ? app.page()->findChild<PatientInsurancePage*>() : nullptr;
             if (!page) page = qobject_cast<PatientInsurancePage*>(app.page());
             // Exactly one coverage: the seeded one. This counts on the chosen patient having no
             // other, and it is what makes first() the right record to open.
             return page && !page->loading() && page->coverages().size() == 1;
           }))
         return e;
       // Run beside the test and not awaited, because the dialog it opens is used by the steps
       // that follow.
       startDetached(page->addOrEdit(page->coverages().first()), QStringLiteral("test"), QStringLiteral("edit"));
       QDialog* dialog = nullptr;
       if (!AppHarness::waitUntil([&] { return (dialog = shownHeldDialog("coverageEditor")) != nullptr; })) return e;
       return Editor{dialog, dialog->findChild<QLineEdit*>(QStringLiteral("coverage:member")), nullptr,
                     dialog->findChild<QAbstractButton*>(QStringLiteral("coverage:save"))};
     },
     [](FrontDesk& desk, const Patient& patient, const QString& id, const QString& value) {
       // The repository is asked by patient and the record picked by id. Falling out of the loop
       // means the seeded row did not reach this desk, and the test fails with that message.
       for (const PatientCoverage& c : runTask(desk.coverages->getForPatient(patient.id)))
         if (c.id == id) {
           PatientCoverage edited = c;
           edited.memberId = value;
           runTask(desk.coverages->upsertEdit(edited, c));
           return;
         }
       FAIL() << "the front desk holds no coverage " << id.toStdString();
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       auto& store = app.registry().get<PatientCoverageRepository>();
       // This function is given the id alone, while coverages are read by patient, so it goes
       // through the patients until one holds the id.
       for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
         for (const PatientCoverage& c : runTask(store.getForPatient(p.id)))
           if (c.id == id) return c.memberId;
       return std::nullopt;
     }},
    {"LabCase", "manager", "lab_cases", "lab_name", "Apex Lab", "Nova Lab",
     [](AppHarness& app, const Patient& p) {
       // The case starts with a lab name that neither desk types later, so a save that changed
       // nothing could not pass for either value.
       LabCase lab;
       lab.id = QStringLiteral("lab-held");
       lab.patientId = p.id;
       lab.labName = QStringLiteral("Dent Lab");
       lab.sentDate = ClinicClock::today();
       // Due back a week after it was sent.
       lab.expectedReturnDate = ClinicClock::today().add(std::chrono::hours(24 * 7));
       lab.createdAt = DateTime::now().truncatedToSeconds();
       runTask(app.registry().get<LabCaseRepository>().saveLabCase(lab));
       return lab.id;
     },
     [](AppHarness& app, const Patient&, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/lab-cases"))) return e;
       LabCasePage* page = nullptr;
       // The case is opened by id from the page, so the wait ends only when the page shows active
       // cards, a sign that its list has loaded.
       if (!AppHarness::waitUntil([&] {
             page = app.pageAs<LabCasePage>();
             return page && !page->activeCards().isEmpty();
           }))
         return e;
       startDetached(page->openCase(id), QStringLiteral("test"), QStringLiteral("edit"));
       LabCaseEditorDialog* dialog = nullptr;
       // The dialog is fetched through its own helper and must also be visible, since a hidden one
       // cannot take the typing.
       if (!AppHarness::waitUntil([&] { return (dialog = openLabCaseEditor()) && dialog->isVisible(); })) return e;
       return Editor{dialog, dialog->labField()->lineEdit(), nullptr, dialog->saveButton()};
     },
     [](FrontDesk& desk, const Patient& patient, const QString& id, const QString& value) {
       for (const LabCase& c : runTask(desk.labs->getLabCasesForPatient(patient.id)))
         if (c.id == id) {
           LabCase edited = c;
           edited.labName = value;
           // The copy read in the loop is passed as the state before the edit, so the lab name is
           // the one difference between the two.
           runTask(desk.labs->saveLabCaseEdit(edited, c));
           return;
         }
       FAIL() << "the front desk holds no lab case " << id.toStdString();
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
         for (const LabCase& c : runTask(app.registry().get<LabCaseRepository>().getLabCasesForPatient(p.id)))
           if (c.id == id) return c.labName;
       return std::nullopt;
     }},
    {"Visit", "manager", "appointments", "notes", "Bring the x-ray", "Fasting since morning",
     [](AppHarness& app, const Patient& p) {
       Appointment visit;
       visit.id = QStringLiteral("visit-held");
       visit.patientId = p.id;
       // 34 hours after the clinic's today, so the visit lies ahead at whatever hour the test
       // runs, with ten hours to spare beyond a full day.
       visit.startTime = ClinicClock::today().add(std::chrono::hours(24 + 10));
       visit.endTime = visit.startTime.add(std::chrono::minutes(30));
       // Uses the clinic's first chair, or "Chair 1" when none is listed. The demo may have a
       // visit there at that time, which is why saves answer the booking questions.
       visit.operatoryId = ClinicConfig::instance().operatories.value(0, QStringLiteral("Chair 1"));
       visit.notes = QStringLiteral("First visit");
       visit.createdAt = DateTime::now().truncatedToSeconds();
       runTask(app.registry().get<AppointmentRepository>().saveAppointment(visit));
       return visit.id;
     },
     [](AppHarness& app, const Patient& p, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/schedule"))) return e;
       CalendarPage* page = nullptr;
       if (!AppHarness::waitUntil([&] { return (page = app.pageAs<CalendarPage>()) != nullptr; })) return e;
       std::optional<Appointment> visit;
       // The form is given the visit as this desk's store holds it now, which is the older copy
       // once the other desk saves.
       for (const Appointment& a : runTask(app.registry().get<AppointmentRepository>().getAppointmentsForPatient(p.id)))
         if (a.id == id) visit = a;
       if (!visit) return e;
       startDetached(page->openForm(*visit), QStringLiteral("test"), QStringLiteral("edit"));
       AppointmentFormPage* form = nullptr;
       // The form is up before its patient list has loaded, so the wait covers the loading and the
       // visibility of the notes.
       if (!AppHarness::waitUntil([&] {
             form = app.pageAs<AppointmentFormPage>();
             return form && !form->bloc()->state().isLoadingPatients && form->notesField()->isVisible();
           }))
         return e;
       e.root = form;
       // Notes are a multi-line box, so box is set and field stays null.
       e.box = form->notesField();
       e.save = form->findChild<QAbstractButton*>(QStringLiteral("save"));
       return e;
     },
     [](FrontDesk& desk, const Patient& patient, const QString& id, const QString& value) {
       for (const Appointment& a : runTask(desk.appointments->getAppointmentsForPatient(patient.id)))
         if (a.id == id) {
           Appointment edited = a;
           edited.notes = value;
           // The other desk changes the note and leaves time and chair as they were.
           runTask(desk.appointments->saveAppointmentEdit(edited, a));
           return;
         }
       FAIL() << "the front desk holds no visit " << id.toStdString();
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
         for (const Appointment& a :
              runTask(app.registry().get<AppointmentRepository>().getAppointmentsForPatient(p.id)))
           if (a.id == id) return a.notes;
       return std::nullopt;
     }},
    {"Provider", "manager", "providers", "title", "Orthodontist", "Endodontist",
     [](AppHarness& app, const Patient&) {
       // Starts with the title "Dentist", which neither desk types in this case.
       const Provider provider{QStringLiteral("prov-held"), QStringLiteral("Dr. Navid Rahimi"),
                               QStringLiteral("Dentist"), std::nullopt, true};
       runTask(app.registry().get<ProviderRepository>().saveProvider(provider));
       return provider.id;
     },
     [](AppHarness& app, const Patient&, const QString& id) {
       Editor e;
       std::optional<Provider> shown;
       for (const Provider& p : runTask(app.registry().get<ProviderRepository>().getProviders()))
         if (p.id == id) shown = p;
       if (!shown) return e;
       // The editor is made directly on the app's repository, without the page that normally opens
       // it. It belongs to the app's window and deletes itself on closing, so the test does not
       // delete it.
       auto* editor = new ProviderEditor(app.registry().get<ProviderRepository>(), shown, app.appWindow());
       editor->setAttribute(Qt::WA_DeleteOnClose);
       editor->open();
       if (!AppHarness::waitUntil([&] { return editor->isVisible(); })) return e;
       return Editor{editor, editor->titleField()->lineEdit(), nullptr, editor->saveButton()};
     },
     [](FrontDesk& desk, const Patient&, const QString& id, const QString& value) {
       for (const Provider& p : runTask(desk.providers->getProviders()))
         if (p.id == id) {
           Provider edited = p;
           edited.title = value;
           // The name is left alone, so the title is the one column in which the two desks
           // disagree.
           runTask(desk.providers->saveProviderEdit(edited, p));
           return;
         }
       FAIL() << "the front desk holds no provider " << id.toStdString();
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       for (const Provider& p : runTask(app.registry().get<ProviderRepository>().getProviders()))
         if (p.id == id) return p.title;
       return std::nullopt;
     }},
    {"AppointmentType", "manager", "appointment_types", "name_en", "Whitening, long", "Whitening, short",
     [](AppHarness& app, const Patient&) {
       // A type of the clinic's own, with a fixed id and code. Its English name is the one edited,
       // and the Persian name stays as it is.
       AppointmentType type;
       type.id = QStringLiteral("type-held");
       type.code = QStringLiteral("custom_held");
       type.nameEn = QStringLiteral("Whitening");
       type.nameFa = QStringLiteral("سفید کردن");
       type.kind = AppointmentKind::other;
       type.color = 0xFF1E6FD9u;
       type.defaultMinutes = 30;
       runTask(app.registry().get<AppointmentTypeRepository>().saveType(type));
       return type.id;
     },
     [](AppHarness& app, const Patient&, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/admin/appointment-types"))) return e;
       AppointmentTypesPage* page = nullptr;
       if (!AppHarness::waitUntil([&] { return (page = app.pageAs<AppointmentTypesPage>()) != nullptr; })) return e;
       std::optional<AppointmentType> shown;
       // The stored type is read back through getOverrides, which is also how the other desk finds
       // it.
       for (const AppointmentType& t : runTask(app.registry().get<AppointmentTypeRepository>().getOverrides()))
         if (t.id == id) shown = t;
       if (!shown) return e;
       page->openEditor(*shown);
       // The page creates its editor on demand, so the pointer is tested before its visibility.
       if (!AppHarness::waitUntil([&] { return page->editor() && page->editor()->isVisible(); })) return e;
       return Editor{page->editor(), page->editor()->nameEn(), nullptr, page->editor()->saveButton()};
     },
     [](FrontDesk& desk, const Patient&, const QString& id, const QString& value) {
       for (const AppointmentType& t : runTask(desk.types->getOverrides()))
         if (t.id == id) {
           AppointmentType edited = t;
           edited.nameEn = value;
           runTask(desk.types->saveTypeEdit(edited, t));
           return;
         }
       FAIL() << "the front desk holds no visit type " << id.toStdString();
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       for (const AppointmentType& t : runTask(app.registry().get<AppointmentTypeRepository>().getOverrides()))
         if (t.id == id) return t.nameEn;
       return std::nullopt;
     }},
    {"InventoryItem", "manager", "inventory_items", "unit", "Box of 50", "Box of 100",
     [](AppHarness& app, const Patient&) {
       // The repository makes the id here, so it is taken from the created item and returned in
       // place of a fixed one.
       return runTask(app.registry().get<InventoryRepository>().createItem(QStringLiteral("Gloves"), 12,
                                                                           QStringLiteral("Box")))
           .id;
     },
     [](AppHarness& app, const Patient&, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/inventory"))) return e;
       InventoryPage* page = nullptr;
       if (!AppHarness::waitUntil([&] { return (page = app.pageAs<InventoryPage>()) != nullptr; })) return e;
       std::optional<InventoryItem> shown;
       for (const InventoryItem& item : runTask(app.registry().get<InventoryRepository>().getAllItems()))
         if (item.id == id) shown = item;
       if (!shown) return e;
       startDetached(page->editItem(*shown), QStringLiteral("test"), QStringLiteral("edit"));
       InventoryItemDialog* dialog = nullptr;
       // The dialog is its own window and is looked for by type, not by name. The pointer stays
       // null until a visible one is found.
       if (!AppHarness::waitUntil([&] {
             for (QWidget* w : QApplication::topLevelWidgets())
               if (auto* d = qobject_cast<InventoryItemDialog*>(w); d && d->isVisible()) dialog = d;
             return dialog != nullptr;
           }))
         return e;
       return Editor{dialog, dialog->field(QStringLiteral("unit"))->lineEdit(), nullptr,
                     dialog->findChild<QAbstractButton*>(QStringLiteral("inventoryDialog:save"))};
     },
     [](FrontDesk& desk, const Patient&, const QString& id, const QString& value) {
       for (const InventoryItem& item : runTask(desk.stock->getAllItems()))
         if (item.id == id) {
           InventoryItem edited = item;
           edited.unit = value;
           // Only the unit differs between the two copies; the quantity in stock is passed back
           // unchanged.
           runTask(desk.stock->updateDetailsEdit(edited, item));
           return;
         }
       FAIL() << "the front desk holds no item " << id.toStdString();
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       for (const InventoryItem& item : runTask(app.registry().get<InventoryRepository>().getAllItems()))
         if (item.id == id) return item.unit;
       return std::nullopt;
     }},
    {"Prescription", "dentist", "prescriptions", "notes", "Take after meals", "Take before bed",
     [](AppHarness& app, const Patient& p) {
       Prescription draft;
       draft.id = QStringLiteral("rx-held");
       draft.patientId = p.id;
       draft.date = DateTime::now().truncatedToSeconds();
       draft.doctorName = QStringLiteral("Dr Demo");
       // A draft, because the case reopens it for editing and saves it through the draft button.
       draft.status = QStringLiteral("draft");
       draft.notes = QStringLiteral("Rinse well");
       // The catalog's result is used without a check, so this drug has to be in the built-in
       // list. The draft gets one medicine with its dose filled in, and the edit touches the notes
       // alone.
       Medication amoxicillin = DrugCatalog::builtIn().byId(QStringLiteral("amoxicillin"))->toMedication(false);
       amoxicillin.dose = QStringLiteral("1 capsule");
       draft.medicationsJson = encodeMedications({amoxicillin});
       runTask(app.registry().get<PrescriptionRepository>().savePrescription(draft));
       return draft.id;
     },
     [](AppHarness& app, const Patient& p, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/patients/") + p.id + QStringLiteral("/prescriptions"))) return e;
       PrescriptionPage* page = nullptr;
       if (!AppHarness::waitUntil([&] {
             page = app.pageAs<PrescriptionPage>();
             // The edit action is an area inside the list, not a widget of its own. Its rectangle
             // stays empty until the row is shown, and the click is then sent to the viewport at
             // its centre.
             return page && !page->actionRect(id, QStringLiteral("edit")).isEmpty();
           }))
         return e;
       QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                         page->actionRect(id, QStringLiteral("edit")).center());
       PrescriptionEditorPage* editor = nullptr;
       // The notes are used only after the editor has loaded its safety data.
       if (!AppHarness::waitUntil(
               [&] { return (editor = app.pageAs<PrescriptionEditorPage>()) && editor->safetyLoaded(); }))
         return e;
       auto* notes = editor->findChild<AppTextField*>(QStringLiteral("rx-notes-field"));
       // The notes may be backed by a line or by a box, so both are passed on and one of them is
       // null. If the field is not found both are null, and the test stops at its check of the
       // editor.
       return Editor{editor, notes ? notes->lineEdit() : nullptr, notes ? notes->textEdit() : nullptr,
                     editor->draftButton()};
     },
     [](FrontDesk& desk, const Patient&, const QString& id, const QString& value) {
       const std::optional<Prescription> there = runTask(desk.prescriptions->getPrescriptionById(id));
       ASSERT_TRUE(there);
       Prescription edited = *there;
       edited.notes = value;
       // The desk's own copy goes along as the state before the edit, and the prescription stays a
       // draft.
       runTask(desk.prescriptions->savePrescriptionEdit(edited, *there));
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       const auto rx = runTask(app.registry().get<PrescriptionRepository>().getPrescriptionById(id));
       return rx ? rx->notes : std::nullopt;
     }},
    {"MedicalHistory", "dentist", "intake_forms", "allergies", "Latex, penicillin", "Latex, aspirin",
     [](AppHarness& app, const Patient& p) {
       IntakeForm draft;
       draft.id = QStringLiteral("intake-held");
       draft.patientId = p.id;
       draft.chiefComplaint = QStringLiteral("Loose filling");
       // Both later values begin with this same word, so the comparison has to be of the whole
       // text and not of its start.
       draft.allergies = QStringLiteral("Latex");
       draft.status = QStringLiteral("draft");
       draft.createdAt = DateTime::now().truncatedToSeconds();
       runTask(app.registry().get<IntakeFormRepository>().saveForm(draft));
       return draft.id;
     },
     [](AppHarness& app, const Patient& p, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/patients/") + p.id + QStringLiteral("/intake"))) return e;
       IntakeFormPage* list = nullptr;
       // The list must have finished loading and hold a row for this form before there is anything
       // to click.
       if (!AppHarness::waitUntil(
               [&] { return (list = app.pageAs<IntakeFormPage>()) && !list->loading() && list->rowOf(id); }))
         return e;
       app.click(list->rowOf(id));
       IntakeEditorPage* editor = nullptr;
       if (!AppHarness::waitUntil([&] { return (editor = app.pageAs<IntakeEditorPage>()) != nullptr; })) return e;
       // Allergies are a multi-line box. Saving goes through the draft button, so the form can be
       // saved a second time.
       return Editor{editor, nullptr, editor->allergies(), editor->draftButton()};
     },
     [](FrontDesk& desk, const Patient&, const QString& id, const QString& value) {
       const auto there = runTask(desk.intakes->getFormById(id));
       ASSERT_TRUE(there);
       IntakeForm edited = *there;
       edited.allergies = value;
       runTask(desk.intakes->saveIntakeEdit(edited, *there));
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       const auto form = runTask(app.registry().get<IntakeFormRepository>().getFormById(id));
       // The allergies are plain text and not optional, so they are wrapped here. Only a form that
       // is gone gives nothing.
       return form ? std::optional(form->allergies) : std::nullopt;
     }},
    // An older copy from the list would put back another desk's patient share.
    {"InsurerContract", "manager", "payer_contracts", "patient_share_percent", "50", "30",
     [](AppHarness& app, const Patient&) {
       PayerContract contract = newContractFor({std::nullopt, true}, DateTime::now());
       // Replaces the id of the new contract with a fixed one, so the card and the rows can be
       // found by it.
       contract.id = QStringLiteral("contract-held");
       contract.payerNameEn = contract.payerNameFa = QStringLiteral("Arya Health");
       // 20 differs from the 50 saved by the front desk and the 30 typed here, so each of the
       // three states can be told apart.
       contract.patientSharePercent = 20;
       runTask(app.registry().get<PayerContractRepository>().upsert(contract));
       return contract.id;
     },
     [](AppHarness& app, const Patient&, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/admin/insurance"))) return e;
       InsuranceContractsPage* page = nullptr;
       if (!AppHarness::waitUntil([&] {
             page = app.pageAs<InsuranceContractsPage>();
             return page && page->shownIds().contains(id);
           }))
         return e;
       // The copy the list shows, as a member taps its card.
       PayerContract listed;
       // The wait has shown that the id is on the list, so the loop finds its contract and listed
       // does not stay empty.
       for (const PayerContract& c : page->contracts())
         if (c.id == id) listed = c;
       startDetached(page->editContract(listed), QStringLiteral("test"), QStringLiteral("edit"));
       ContractEditorSheet* sheet = nullptr;
       // Looks in the app's window first and then in the other top-level windows, because the
       // sheet may have been given a window of its own.
       if (!AppHarness::waitUntil([&] {
             sheet = app.appWindow()->findChild<ContractEditorSheet*>();
             for (QWidget* w : QApplication::topLevelWidgets())
               if (!sheet) sheet = w->findChild<ContractEditorSheet*>();
             return sheet && sheet->isVisible();
           }))
         return e;
       return Editor{sheet, sheet->shareField()->lineEdit(), nullptr, sheet->saveButton()};
     },
     [](FrontDesk& desk, const Patient&, const QString& id, const QString& value) {
       for (const PayerContract& c : runTask(desk.contracts->getAll()))
         if (c.id == id) {
           PayerContract edited = c;
           // The column is a number, so "50" is stored as 50. storedText and the function below
           // turn it back into text for comparing.
           edited.patientSharePercent = value.toDouble();
           runTask(desk.contracts->upsertEdit(edited, c));
           return;
         }
       FAIL() << "the front desk holds no contract " << id.toStdString();
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       // Formatted to text because the test compares with the case's "50"; a plain figure could
       // not be compared with it.
       for (const PayerContract& c : runTask(app.registry().get<PayerContractRepository>().getAll()))
         if (c.id == id) return formatAmount(c.patientSharePercent);
       return std::nullopt;
     }},
    // The claim builder used to close before its save ran.
    {"ClaimBuilder", "manager", "insurance_claims", "member_id", "21-7654", "35-1122",
     [](AppHarness& app, const Patient& p) {
       // Seeded with a member id of its own, so the builder opens with a value that is neither
       // desk's.
       InsuranceClaim claim;
       claim.id = QStringLiteral("claim-held");
       claim.patientId = p.id;
       claim.claimDate = ClinicClock::today();
       claim.payerName = QStringLiteral("Arya Health");
       claim.memberId = QStringLiteral("11-1111");
       claim.proceduresList = InsuranceClaim::encodeProcedures(
           {ClaimProcedure{QStringLiteral("D1110"), QStringLiteral("Cleaning"), 900000, std::nullopt}});
       // Equal to the fee of the one procedure above. The two have to stay in step if the fee is
       // changed.
       claim.totalAmount = 900000;
       runTask(app.registry().get<ClaimRepository>().saveClaim(claim));
       return claim.id;
     },
     [](AppHarness& app, const Patient& p, const QString& id) {
       Editor e;
       if (!app.go(QStringLiteral("/patients/") + p.id + QStringLiteral("/claims"))) return e;
       ClaimPage* page = nullptr;
       // The page is up before its cards are, so the wait goes on until the card of this very
       // claim is there to act on.
       if (!AppHarness::waitUntil([&] {
             page = app.pageAs<ClaimPage>();
             if (!page) return false;
             for (const ClaimCard* card : page->findChildren<ClaimCard*>())
               if (card->view().claim.id == id) return true;
             return false;
           }))
         return e;
       // Started beside the test, because the builder it opens is what the next wait looks for.
       startDetached(page->runAction(id, QStringLiteral("edit")), QStringLiteral("test"), QStringLiteral("edit"));
       ClaimBuilderPage* builder = nullptr;
       // The builder loads its form after it opens. Typing earlier could be overwritten by the
       // loaded values, so the wait covers the loading and the visible field.
       if (!AppHarness::waitUntil([&] {
             builder = app.pageAs<ClaimBuilderPage>();
             return builder && !builder->form().loading() && builder->memberField()->isVisible();
           }))
         return e;
       return Editor{builder, builder->memberField()->lineEdit(), nullptr,
                     builder->findChild<QAbstractButton*>(QStringLiteral("claimBuilder:save"))};
     },
     [](FrontDesk& desk, const Patient& patient, const QString& id, const QString& value) {
       for (const InsuranceClaim& c : runTask(desk.claims->getClaimsForPatient(patient.id)))
         if (c.id == id) {
           InsuranceClaim edited = c;
           edited.memberId = value;
           // Passes the claim as read and the changed copy, so that the member id is the one
           // difference.
           runTask(desk.claims->saveClaimEdit(edited, c));
           return;
         }
       FAIL() << "the front desk holds no claim " << id.toStdString();
     },
     [](AppHarness& app, const QString& id) -> std::optional<QString> {
       for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
         for (const InsuranceClaim& c : runTask(app.registry().get<ClaimRepository>().getClaimsForPatient(p.id)))
           if (c.id == id) return c.memberId;
       return std::nullopt;
     }},
};

// The parameters are a position in kHeldEditors and whether the screen is Persian.
class HeldEditorShowsTheFreshValue : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Two saves of the same text with different ends. The first is made from a stale copy and must
// leave the server as it was; the second comes after the member has seen the other value and must
// go through. The row is read from the server after each, so what the screen says is not taken as
// proof.
TEST_P(HeldEditorShowsTheFreshValue, BesideTheMembersOwnAndSavesTheMembersOnceSeen) {
  const HeldEditorCase& c = kHeldEditors[std::get<0>(GetParam())];
  const bool fa = std::get<1>(GetParam());
  AppHarness app;
  ASSERT_TRUE(app.start());
  // A clinical record's editor is held by the demo's dentist, the rest by its owner.
  const bool clinical = QLatin1String(c.role) == QLatin1String("dentist");
  ASSERT_TRUE(app.signIn(clinical ? QStringLiteral("dentist") : QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  SyncEngine& sync = app.registry().get<SyncEngine>();
  // The first active patient, the one the front desk also finds first.
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The check for an empty id keeps the first match, since later active patients would otherwise
    // replace it. It also leaves the choice alone if the wait runs again.
    for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  const QString id = c.seed(app, patient);
  // The seeded row must be on the server before the front desk is created and first synced, or
  // that desk would have nothing to edit. Each round syncs again, as one pass may not have sent
  // it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QString::fromLatin1(c.table), id).has_value();
  }));
  QTemporaryDir deskHome;
  // An account of its own in the same clinic, so the two desks share the data but not the member.
  // Its role follows the case.
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front-desk@clinic.test"),
                                              QStringLiteral("front-pass-1"), QString::fromLatin1(c.role));
  FrontDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                 clinical ? UserRole::dentist : UserRole::manager);
  // Brings the seeded row to the front desk.
  desk.sync();

  // The language is set before the editor opens, so its texts are made in it. The second argument
  // is the dark look, used for one of the pictures below.
  app.setLook(fa, false);
  // Opened before the front desk saves, so the editor starts from the old value. The whole test
  // depends on this order.
  const Editor editor = c.open(app, patient, id);
  ASSERT_TRUE(editor.root && (editor.field || editor.box) && editor.save) << c.name;

  const QString theirs = QString::fromLatin1(c.theirs), mine = QString::fromLatin1(c.mine);
  c.elsewhere(desk, patient, id, theirs);
  desk.sync();
  // Waits until this desk's own store has the other value. From here the editor is older than the
  // data beside it on the same device, so the refusal does not depend on a later answer from the
  // server.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return c.here(app, id) == theirs;
  }));

  // Typed after the newer value has arrived, which shows that the pull did not close the editor or
  // lock its field.
  editor.retype(app, mine);
  app.click(editor.save);
  // Looked for below the editor's root, so an editor that is not wired to show fresh values fails
  // here, before the wait for a mark.
  FreshValues* fresh = editor.root->findChild<FreshValues*>();
  ASSERT_TRUE(fresh) << c.name;
  FreshValueMark* mark = nullptr;
  // The mark appears only after the save has been tried and refused. A booking question can stand
  // in front of that save, so questions are answered on each round.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    answerBookingQuestions();
    mark = fresh->markOf(QString::fromLatin1(c.column));
    return mark && mark->isVisible();
  })) << c.name;
  // The other device's value, in the screen's digits, under the field that
  // still holds the member's own.
  EXPECT_TRUE(mark->text().contains(fa ? faDigits(theirs) : theirs)) << mark->text().toStdString();
  // The note opens with the word for "now" in the screen's language, so a Persian screen with an
  // English note fails.
  EXPECT_TRUE(mark->text().startsWith(fa ? QStringLiteral("اکنون") : QStringLiteral("Now")))
      << mark->text().toStdString();
  EXPECT_EQ(editor.typed(), mine);
  // Both positions are mapped to the root before they are compared, as field and mark may have
  // different parents. A smaller y is higher up, so the field must stand above its mark.
  EXPECT_LT((editor.field ? static_cast<QWidget*>(editor.field) : editor.box)->mapTo(editor.root, QPoint()).y(),
            mark->mapTo(editor.root, QPoint()).y());
  EXPECT_TRUE(editor.root->isVisible());
  const QString shots = QStringLiteral("fresh_values");
  // The directory is made first if it is missing; mkpath also succeeds when it already exists.
  QDir().mkpath(testBuildDir() + QStringLiteral("/shots/") + shots);
  // Gives file names such as Coverage_fa.png and Coverage_fa_dark.png, so the runs of different
  // cases and languages do not overwrite each other.
  const QString name = QString::fromLatin1(c.name) + (fa ? QStringLiteral("_fa") : QStringLiteral("_en"));
  savePicture(editor.root->window()->grab(),
              testBuildDir() + QStringLiteral("/shots/") + shots + u'/' + name + QStringLiteral(".png"));
  app.setLook(fa, true);
  // Lets pending events run, so the new look is drawn before the picture is taken.
  settleEvents();
  savePicture(editor.root->window()->grab(),
              testBuildDir() + QStringLiteral("/shots/") + shots + u'/' + name + QStringLiteral("_dark.png"));
  // Back to the light look, so the second half runs as the first did.
  app.setLook(fa, false);
  runTask(sync.syncNow());
  // A further sync has run by now, so a refused value that had been queued all the same would have
  // reached the server and shown up here.
  EXPECT_EQ(storedText(app.backend().row(QString::fromLatin1(c.table), id)->value(c.column, Json())), theirs);

  // "Use this" puts the other device's value in the field; typed back and
  // saved again, the member's own value stands, now as a choice made seeing both.
  ASSERT_TRUE(mark->useButton());
  // Taking the other value fills the field and hides the mark, since there is then no difference
  // left to show.
  app.click(mark->useButton());
  EXPECT_EQ(editor.typed(), theirs);
  EXPECT_FALSE(mark->isVisible());
  editor.retype(app, mine);
  app.click(editor.save);
  // The server is the judge of the second save. Each round syncs, answers any booking question
  // that holds the save back, and reads the row again.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    answerBookingQuestions();
    const auto server = app.backend().row(QString::fromLatin1(c.table), id);
    return server && storedText(server->value(c.column, Json())) == mine;
  })) << c.name;
  // The other desk syncs once more before this store is read, so that it has had its chance to
  // push. The member's value must still be there afterwards.
  desk.sync();
  EXPECT_EQ(c.here(app, id), mine);
}

// Combine pairs each row of the table with both languages, so eleven rows make twenty-two tests.
INSTANTIATE_TEST_SUITE_P(EveryHeldEditor, HeldEditorShowsTheFreshValue,
                         ::testing::Combine(::testing::Range(0, int(std::size(kHeldEditors))), ::testing::Bool()),
                         [](const auto& info) {
                           // Builds names such as CoveragePersian, so a failure tells the editor
                           // and the language without counting positions.
                           return std::string(kHeldEditors[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "Persian" : "English");
                         });

// A provider's editor held open while the front desk removes the provider,
// pulled here before the member saves her small edit: the save is refused,
// the editor says the provider was removed there and stays removed, in the
// screen's language, and nothing is queued or brought back.
class HeldEditorOverARemoval : public ::testing::TestWithParam<bool> {};

// The removal counterpart of the test above. Here there is no other value to show beside the
// member's own, so the refusal comes as a notice, and the record must stay removed on the server
// and on this desk.
TEST_P(HeldEditorOverARemoval, SaysTheRecordWasRemovedElsewhereAndBringsNothingBack) {
  const bool fa = GetParam();
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  SyncEngine& sync = app.registry().get<SyncEngine>();
  ProviderRepository& providers = app.registry().get<ProviderRepository>();
  // The title "Dentist" is checked again at the end, to show that the refused edit did not reach
  // the row.
  const Provider provider{QStringLiteral("prov-removed"), QStringLiteral("Dr. Navid Rahimi"), QStringLiteral("Dentist"),
                          std::nullopt, true};
  runTask(providers.saveProvider(provider));
  // The provider has to be on the server before the front desk syncs, or that desk could not
  // remove it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("providers"), provider.id).has_value();
  }));
  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front-desk@clinic.test"),
                                              QStringLiteral("front-pass-1"), QStringLiteral("manager"));
  FrontDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member, UserRole::manager);
  desk.sync();

  app.setLook(fa, false);
  // Given its own copy of the provider, so the form keeps showing the record after it has gone
  // from the store. It deletes itself on closing.
  auto* editor = new ProviderEditor(providers, provider, app.appWindow());
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->open();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->isVisible(); }));
  // The removal comes after the editor has opened. Done earlier, it would test opening a missing
  // record and not saving over one.
  runTask(desk.providers->deleteProvider(provider.id));
  desk.sync();
  // The provider must be gone from this desk's list before the member saves, so that the save
  // meets a removal already known here.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    for (const Provider& p : runTask(providers.getProviders()))
      if (p.id == provider.id) return false;
    return true;
  }));

  // Wrapped in an Editor to reuse retype; these members are all it needs.
  const Editor shown{editor, editor->titleField()->lineEdit(), nullptr, editor->saveButton()};
  shown.retype(app, QStringLiteral("Endodontist"));
  app.click(shown.save);
  EXPECT_TRUE(AppHarness::sawNotice(
      editor, fa ? QString::fromUtf16(u"این مورد هنگام ویرایش شما روی دستگاه دیگری حذف شد؛ تغییر شما ذخیره نشد و "
                                      u"حذف‌شده می‌ماند.")
                 : QStringLiteral("This was removed on another device while you were editing it: your change was not "
                                  "saved, and it stays removed.")));
  // Gives a wrongly queued change the chance to go out, so the checks below would catch it.
  runTask(sync.syncNow());
  const std::optional<Json> server = app.backend().row(QStringLiteral("providers"), provider.id);
  ASSERT_TRUE(server);
  // A removed row stays on the server and is marked as deleted. Its title must still be the seeded
  // one: "Endodontist" here would mean that the edit got through even though the row stayed
  // removed.
  EXPECT_EQ(server->value("deleted", Json()), Json(true));
  EXPECT_EQ(server->value("title", Json()), Json("Dentist"));
  // Nor may the save have put the provider back into this desk's own list.
  for (const Provider& p : runTask(providers.getProviders())) EXPECT_NE(p.id, provider.id);
}

// One run for each language, named English for false and Persian for true.
INSTANTIATE_TEST_SUITE_P(Languages, HeldEditorOverARemoval, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Persian" : "English"); });

}  // namespace
}  // namespace qiv::test
