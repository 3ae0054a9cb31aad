/*
 * Seeds a demo clinic into a local backend and checks it from outside, mostly through clients
 * signed in as its users. Every test starts from a new folder, a started backend and a fresh
 * seeding, whose returned users supply the names and passwords for signing in. The tests then read
 * sessions, rights and rows as the app would, and one writes perio exams to see what the server
 * refuses. Where a client would get in the way, rows are read or put straight in the backend.
 */
#include "local_backend/demo_clinic.h"
#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "core/errors/backend_errors.h"
#include "core/security/secure_storage.h"
#include "data/access/permissions.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "domain/entities/clinic_settings.h"
#include "domain/perio/perio_exam_repository.h"
#include "domain/procedures/procedure_catalog.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "uikit/fields/currency_preset.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

namespace qiv::test {
namespace {

class DemoClinicTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps gtest from running the test body, so no test works on a backend
  // that did not start. The seeding gets the same folder as the backend, and the last test loads
  // the sign-ins back from it.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    backend_ = std::make_unique<BackendStandIn>(dir_.path());
    ASSERT_TRUE(backend_->start());
    users_ = DemoClinic::seed(*backend_, dir_.path());
  }
  // Makes a new client for each call and signs it in; the login name is the user's name followed
  // by the backend's synthetic domain. The reference stays good to the end of the test: the vector
  // holds pointers, so a later call may grow it without moving the clients already handed out.
  BackendClient& signedIn(const DemoUser& user) {
    BackendConfig config;
    config.baseUrl = backend_->baseUrl();
    config.anonKey = backend_->anonKey();
    clients_.push_back(std::make_unique<BackendClient>(config, &storage_));
    BackendClient& client = *clients_.back();
    runTask(client.auth().signInWithPassword(user.username + backend_->syntheticDomain(), user.password));
    return client;
  }
  // Gives the first user with the role, as a reference into users_, which is filled once in SetUp.
  // An unknown role throws and so fails the test.
  const DemoUser& user(const QString& role) {
    for (const DemoUser& u : users_)
      if (u.role == role) return u;
    throw std::logic_error("no such role");
  }

  // The order of these members matters, as they are destroyed from the last to the first: the
  // clients go before the storage they point to, and the backend before the folder it was given.
  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> backend_;
  QList<DemoUser> users_;
  InMemorySecureStorage storage_;
  std::vector<std::unique_ptr<BackendClient>> clients_;
};

TEST_F(DemoClinicTest, EveryRoleSignsInToTheOneClinicWithItsOwnRandomPassword) {
  ASSERT_EQ(users_.size(), 4);
  QSet<QString> passwords;
  for (const auto& [role, expected] :
       {std::pair{"owner", UserRole::owner}, std::pair{"dentist", UserRole::dentist},
        std::pair{"assistant", UserRole::assistant}, std::pair{"receptionist", UserRole::receptionist}}) {
    const DemoUser& u = user(QString::fromLatin1(role));
    // The pattern is anchored at both ends, so the password is exactly twelve letters or digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{12}$")).match(u.password).hasMatch()) << role;
    passwords.insert(u.password);
    ClinicSession session;
    session.setBackend(&signedIn(u));
    // The session's fields are read after the load has succeeded; before that they say nothing
    // about the clinic.
    ASSERT_EQ(runTask(session.load()), ClinicSessionLoad::loaded) << role;
    EXPECT_TRUE(session.hasRealClinic()) << role;
    EXPECT_EQ(session.role, expected) << role;
    EXPECT_EQ(session.clinicName, QStringLiteral("Qiv Demo Dental Clinic")) << role;
  }
  // The set drops repeats, so four entries mean four different passwords. With 62 possible
  // characters in twelve places a chance repeat can be left out of account.
  EXPECT_EQ(passwords.size(), 4);
}

TEST_F(DemoClinicTest, TheAssistantWorksOnlyWithTheDentistsPatients) {
  ClinicSession dentist;
  dentist.setBackend(&signedIn(user(QStringLiteral("dentist"))));
  runTask(dentist.load());
  // The provider's id comes from the dentist's own session, so the test need not know what id the
  // seeding gave. It must be there before it is dereferenced below.
  ASSERT_TRUE(dentist.providerId.has_value());

  ClinicSession assistant;
  assistant.setBackend(&signedIn(user(QStringLiteral("assistant"))));
  runTask(assistant.load());
  EXPECT_TRUE(assistant.isScoped());
  // Comparing whole lists also rules out a second doctor in the assistant's scope.
  EXPECT_EQ(assistant.assignedDoctorIds, QStringList{*dentist.providerId});
  EXPECT_TRUE(assistant.scopeAllows(dentist.providerId));
}

// The owner is the clinic's dentist: she charts, writes prescriptions,
// signs visits and takes images by personal grants, her role's rights
// otherwise unchanged; the receptionist still charts nothing.
TEST_F(DemoClinicTest, TheOwnerTreatsPatientsByPersonalGrants) {
  ClinicSession owner;
  owner.setBackend(&signedIn(user(QStringLiteral("owner"))));
  ASSERT_EQ(runTask(owner.load()), ClinicSessionLoad::loaded);
  ClinicSession reception;
  reception.setBackend(&signedIn(user(QStringLiteral("receptionist"))));
  ASSERT_EQ(runTask(reception.load()), ClinicSessionLoad::loaded);
  const MemberRights ownerRights = MemberRights::of(owner);
  const MemberRights receptionRights = MemberRights::of(reception);
  // The same capabilities are asked of both members, so a grant that reached the desk as well
  // would fail here, not just one the owner lacks.
  for (const Capability clinical : {Capability::clinicalChartWrite, Capability::rxSign, Capability::visitSign,
                                    Capability::imagingWrite, Capability::imagingDelete}) {
    SCOPED_TRACE(capabilityName(clinical).toStdString());
    EXPECT_TRUE(ownerRights.can(clinical));
    EXPECT_FALSE(receptionRights.can(clinical));
  }
  EXPECT_TRUE(owner.isOwner);
  EXPECT_EQ(owner.role, UserRole::owner);
  // A right that is not clinical is checked too: the grants must add to the owner's rights, not
  // replace them.
  EXPECT_TRUE(ownerRights.can(Capability::clinicSettingsWrite));
}

TEST_F(DemoClinicTest, FiftyPatientsWithPersianAndLatinNames) {
  // Read without a filter as the receptionist, so the count also shows that the desk sees all the
  // patients.
  const Json rows =
      runTask(signedIn(user(QStringLiteral("receptionist"))).rest().select(RestQuery(QStringLiteral("patients"))));
  ASSERT_EQ(rows.size(), size_t(DemoClinic::kPatientCount));
  int persian = 0;
  QSet<QString> fileNumbers;
  for (const Json& row : rows) {
    const QString first = QString::fromStdString(row.at("first_name").get<std::string>());
    // The range is Unicode's Arabic block, which holds the Persian letters. The first name alone
    // decides: "علی" counts as 1, "Sara" as 0.
    persian += first.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))) ? 1 : 0;
    fileNumbers.insert(QString::fromStdString(row.at("file_number").get<std::string>()));
    EXPECT_FALSE(row.at("last_name").get<std::string>().empty());
    EXPECT_TRUE(row.at("date_of_birth").is_string());
  }
  EXPECT_EQ(persian, DemoClinic::kPatientCount / 2);
  // Collected as a set, so a file number given to two patients would leave it short of the count.
  EXPECT_EQ(fileNumbers.size(), DemoClinic::kPatientCount);
}

// Its amounts read in the currency the setup wizard gives a clinic of its country.
TEST_F(DemoClinicTest, TheClinicCountsInItsCountrysCurrency) {
  const Json rows =
      runTask(signedIn(user(QStringLiteral("owner"))).rest().select(RestQuery(QStringLiteral("clinic_settings"))));
  ASSERT_EQ(rows.size(), size_t(1));
  const QString country = QString::fromStdString(rows.at(0).value("clinic_country", std::string()));
  // The expected symbol is worked out from the country in the row, so this holds for whatever
  // country the demo clinic has, as long as there is a preset for it.
  const std::optional<CurrencyPreset> preset = currencyPresetForCountry(country);
  ASSERT_TRUE(preset) << country.toStdString();
  EXPECT_EQ(QString::fromStdString(rows.at(0).value("currency_symbol", std::string())), currencySymbol(*preset));
}

// Every built-in service has a price in the clinic's Toman, read from its
// settings as the app reads them; an emergency exam costs what a clinic in
// Tehran asks, not 1.5 Toman nor a fortune.
TEST_F(DemoClinicTest, EveryBuiltInServiceHasAPlausibleFeeInToman) {
  const Json rows =
      runTask(signedIn(user(QStringLiteral("owner"))).rest().select(RestQuery(QStringLiteral("clinic_settings"))));
  ASSERT_EQ(rows.size(), size_t(1));
  // The catalog is a JSON text inside a JSON row, so it is taken out as a string and then parsed a
  // second time.
  const Json text = rows.at(0).value("procedure_catalog", Json());
  ASSERT_TRUE(text.is_string()) << "the catalog's JSON as text, as the app writes it";
  const ProcedureCatalog catalog = ProcedureCatalog::fromSettingsJson(QString::fromStdString(text.get<std::string>()));
  // The loop goes over the built-in services, not over the clinic's catalog, so a service added to
  // the app without a fee in the demo fails here.
  for (const DentalProcedure& p : ProcedureCatalog::builtIn().procedures()) {
    const std::optional<Money> fee = catalog.feeFor(p.code);
    ASSERT_TRUE(fee) << p.code.toStdString();
    EXPECT_GE(*fee, Money::fromReal(100000)) << p.code.toStdString();
    EXPECT_LE(*fee, Money::fromReal(200000000)) << p.code.toStdString();
  }
  // An exact fee pins the scale, which the wide range above cannot: ten times this amount,
  // 4,000,000, would still lie between 100,000 and 200,000,000.
  EXPECT_EQ(catalog.feeFor(QStringLiteral("D0140")), Money::fromReal(400000));
  EXPECT_LT(*catalog.feeFor(QStringLiteral("D0120")), *catalog.feeFor(QStringLiteral("D2740")))
      << "a check-up costs less than a crown";
}

// The clinic's settings name its time zone and its chairs, and its visits
// sit on those chairs within its opening hours, reckoned in its zone (not the
// machine's: a Tehran morning is not a UTC one).
TEST_F(DemoClinicTest, AWeekOfVisitsOnTheClinicsTwoChairsWithinItsHoursWithoutClashes) {
  BackendClient& client = signedIn(user(QStringLiteral("receptionist")));
  const Json visits = runTask(client.rest().select(RestQuery(QStringLiteral("appointments"))));
  const Json patients = runTask(client.rest().select(RestQuery(QStringLiteral("patients"))));
  const Json settingsRows = runTask(client.rest().select(RestQuery(QStringLiteral("clinic_settings"))));
  ASSERT_EQ(settingsRows.size(), size_t(1));
  const ClinicSettings settings = ClinicSettings::fromJson(settingsRows.at(0));
  ASSERT_TRUE(settings.defaultTimezone.has_value());
  EXPECT_EQ(*settings.defaultTimezone, QStringLiteral("Asia/Tehran"));
  // QTimeZone does not fail on an unknown name but gives an invalid zone, hence the check before
  // any visit is converted.
  const QTimeZone zone(settings.defaultTimezone->toUtf8());
  ASSERT_TRUE(zone.isValid());
  EXPECT_EQ(settings.operatories.size(), 2);
  QSet<QString> patientIds;
  for (const Json& p : patients) patientIds.insert(jsonString(p, "id"));
  ASSERT_GE(visits.size(), size_t(6 * 8)) << "eight days less at most two Fridays, eight visits a day";

  QSet<QString> providers;
  QMap<QString, QList<QPair<QDateTime, QDateTime>>> byChair;
  for (const Json& v : visits) {
    EXPECT_TRUE(patientIds.contains(jsonString(v, "patient_id")));
    providers.insert(jsonString(v, "provider_id"));
    // The hours are compared in the clinic's zone: a visit stored as 05:30 UTC starts at 09:00 in
    // Tehran, which is 3:30 ahead.
    const QDateTime start = QDateTime::fromString(jsonString(v, "start_time"), Qt::ISODateWithMs).toTimeZone(zone);
    const QDateTime end = QDateTime::fromString(jsonString(v, "end_time"), Qt::ISODateWithMs).toTimeZone(zone);
    ASSERT_TRUE(start.isValid() && end > start);
    EXPECT_NE(start.date().dayOfWeek(), Qt::Friday);
    // Both bounds are included, so a visit may start as the clinic opens, and the next line lets
    // one end just as it closes.
    EXPECT_GE(start.time(), QTime(settings.dayStartHour, 0)) << start.toString(Qt::ISODate).toStdString();
    EXPECT_LE(end.time(), QTime(settings.dayEndHour, 0)) << end.toString(Qt::ISODate).toStdString();
    const QString chair = jsonString(v, "operatory_id");
    EXPECT_TRUE(settings.operatories.contains(chair)) << chair.toStdString() << " is not one of the clinic's chairs";
    // Each visit is compared with those already listed for its chair, so each pair is checked
    // once. Visits that touch do not clash: after one from 9:00 to 9:30, the next may start at
    // 9:30.
    for (const auto& [otherStart, otherEnd] : byChair[chair])
      EXPECT_TRUE(end <= otherStart || start >= otherEnd) << "two visits on one chair at once";
    byChair[chair].append({start, end});
  }
  EXPECT_EQ(providers.size(), 2) << "the owner's and the dentist's patients";
  EXPECT_EQ(byChair.size(), 2);
}

// Perio charts are held on the server to the rule the perio screens apply:
// whoever may chart writes exams and their teeth (the owner who treats
// patients, the dentist, the assistant; never the desk), and an assistant
// takes off only the exams they charted (one without an author is nobody's
// to take off), though any who chart may bring one back, as the chart's undo
// does. Sent as the app's repository sends them, through its own client.
TEST_F(DemoClinicTest, PerioExamsFollowTheChartsAuthorRule) {
  // One client for each role is kept for the whole test, as the steps below switch between roles.
  std::map<QString, BackendClient*> clients;
  for (const char* role : {"owner", "dentist", "assistant", "receptionist"})
    clients[QLatin1String(role)] = &signedIn(user(QLatin1String(role)));
  // A patient of the dentist the assistant is linked to, whom the assistant charts.
  const QString dentistUser = clients["dentist"]->auth().currentSession()->user.id;
  // The way to the patient goes from the dentist's user id to the member row, from there to the
  // provider id, and by that to a visit. The sizes are asserted because the first element is then
  // used without a check.
  const Json dentistMember = runTask(clients["owner"]->rest().select(
      RestQuery(QStringLiteral("clinic_members")).eq(QStringLiteral("user_id"), dentistUser)));
  ASSERT_EQ(dentistMember.size(), 1u);
  // Any one visit of the dentist will do; its row also gives the clinic's id that the rows below
  // carry.
  const Json visits = runTask(clients["owner"]->rest().select(
      RestQuery(QStringLiteral("appointments"))
          .eq(QStringLiteral("provider_id"), jsonString(dentistMember[0], "provider_id"))
          .limit(1)));
  ASSERT_EQ(visits.size(), 1u);
  const QString patient = jsonString(visits[0], "patient_id");
  const QString clinic = jsonString(visits[0], "clinic_id");
  // An exam charted before authors were kept.
  PerioExamRow authorless{.id = QStringLiteral("pe-nobody"),
                          .patientId = patient,
                          .dateRecorded = DateTime::utc(2025, 6, 1, 9),
                          .examinerId = std::nullopt,
                          .createdBy = std::nullopt,
                          .clinicId = clinic,
                          .updatedAt = DateTime::utc(2025, 6, 1, 9),
                          .deleted = false};
  // Put straight into the backend, past the clients, so that the row stays without an author.
  // Exams written through a client get one, as the end of the test shows.
  backend_->putRow(QStringLiteral("perio_exams"), authorless.toWire());

  // One write and the answer expected for it. The steps share their rows and run in order, so each
  // starts from what the earlier ones left, and moving one can change what a later one tests.
  struct Step {
    const char* role;
    const char* table;  // what is written: an exam, or a tooth of the exam
    const char* exam;
    bool deleted;
    int status;  // 0: written
  };
  // Counted from 0, step 7 refuses the assistant the removal of pe-dentist, yet step 14 lets the
  // same assistant bring it back once the owner has taken it off in step 13. The exam pe-assistant
  // goes the other way: its author takes it off in step 11, and the dentist restores it and takes
  // it off again in steps 15 and 16.
  const Step steps[] = {
      {"receptionist", "perio_exams", "pe-desk", false, 403},
      {"dentist", "perio_exams", "pe-dentist", false, 0},
      {"assistant", "perio_exams", "pe-assistant", false, 0},
      {"owner", "perio_exams", "pe-owner", false, 0},
      {"receptionist", "perio_measurements", "pe-dentist", false, 403},
      {"assistant", "perio_measurements", "pe-dentist", false, 0},
      // The assistant edits the dentist's exam, but does not take it off.
      {"assistant", "perio_exams", "pe-dentist", false, 0},
      {"assistant", "perio_exams", "pe-dentist", true, 403},
      {"assistant", "perio_exams", "pe-owner", true, 403},
      {"assistant", "perio_exams", "pe-nobody", true, 403},
      {"receptionist", "perio_exams", "pe-assistant", true, 403},
      {"assistant", "perio_exams", "pe-assistant", true, 0},
      {"dentist", "perio_exams", "pe-nobody", true, 0},
      {"owner", "perio_exams", "pe-dentist", true, 0},
      {"assistant", "perio_exams", "pe-dentist", false, 0},
      {"dentist", "perio_exams", "pe-assistant", false, 0},
      {"dentist", "perio_exams", "pe-assistant", true, 0},
  };
  int n = 0;
  for (const Step& step : steps) {
    const QString role = QLatin1String(step.role);
    const QString table = QLatin1String(step.table);
    const QString exam = QLatin1String(step.exam);
    // Names the step in a failure, counted from 0: step 7 reads "7: assistant perio_exams
    // pe-dentist deleted".
    const std::string where = std::to_string(n++) + ": " + step.role + " " + step.table + " " + step.exam +
                              (step.deleted ? " deleted" : " live");
    const DateTime now = DateTime::now();
    Json row;
    QString id = exam;
    if (table == u"perio_exams") {
      // The exam is sent with no author, so the one found at the end was not named by this row.
      row = PerioExamRow{.id = exam,
                         .patientId = patient,
                         .dateRecorded = DateTime::utc(2025, 6, 2, 9),
                         .examinerId = std::nullopt,
                         .createdBy = std::nullopt,
                         .clinicId = clinic,
                         .updatedAt = now,
                         .deleted = step.deleted}
                .toWire();
    } else {
      // The id is made from the exam and the tooth, so the receptionist's refused write and the
      // assistant's accepted one aim at the same row.
      id = perioMeasurementId(exam, 16);
      row = PerioMeasurementRow{.id = id,
                                .examId = exam,
                                .toothNumber = 16,
                                .probingDepthsJson = QStringLiteral("[3,2,3,4,2,3]"),
                                .bleedingSitesJson = QStringLiteral("[0,0,1,0,0,0]"),
                                .suppurationSitesJson = QStringLiteral("[0,0,0,0,0,0]"),
                                .recessionSitesJson = QStringLiteral("[0,0,0,0,0,0]"),
                                .mobility = std::nullopt,
                                .furcation = std::nullopt,
                                .clinicId = clinic,
                                .updatedAt = now,
                                .deleted = step.deleted}
                .toWire();
    }
    // Read from the backend itself, not through the role's client. It serves twice: to work out
    // which columns change, and to compare with after a refusal. It is empty when the step creates
    // the row.
    const std::optional<Json> before = backend_->row(table, id);
    // Stays 0 when the write goes through. Errors other than the server's answer are not caught
    // and end the test.
    int status = 0;
    try {
      // As the app writes it: over a row the server holds, naming what changes.
      runTask(clients[role]->rest().upsert(table, Json::array({withChangedColumns(row, before)})));
    } catch (const RestApiException& e) {
      status = e.status();
    }
    // EXPECT lets the later steps run after a wrong answer, so one run shows all the steps that
    // differ.
    EXPECT_EQ(status, step.status) << where;
    const std::optional<Json> after = backend_->row(table, id);
    if (step.status != 0) {
      // For a row that did not exist both sides are empty, so this also proves that the refused
      // pe-desk exam was not created.
      EXPECT_EQ(after, before) << where << ": a refused write changed the row";
      continue;
    }
    // Needed before the row is dereferenced; a write that was accepted but left no row stops the
    // test here.
    ASSERT_TRUE(after) << where;
    EXPECT_EQ(after->value("deleted", Json()), Json(step.deleted)) << where;
  }
  // Each exam's author is whoever first wrote it, never a later writer.
  const auto userOfRole = [&](const char* role) {
    // Takes the first member with the role; the result is null if there is none.
    for (const Json& m : backend_->rows(QStringLiteral("clinic_members")))
      if (jsonString(m, "role") == QLatin1String(role)) return m.value("user_id", Json());
    return Json();
  };
  const auto authorOf = [&](const char* exam) {
    return backend_->row(QStringLiteral("perio_exams"), QLatin1String(exam))->value("created_by", Json());
  };
  // After the dentist created this exam the assistant wrote it in steps 6 and 14 and the owner in
  // step 13, and the author must not have followed them.
  EXPECT_EQ(authorOf("pe-dentist"), userOfRole("dentist"));
  EXPECT_EQ(authorOf("pe-assistant"), userOfRole("assistant"));
  // The dentist took this exam off in step 12, and even that write must not make the dentist its
  // author.
  EXPECT_EQ(authorOf("pe-nobody"), Json());
}

TEST_F(DemoClinicTest, SignInsAreKeptForTheNextStartReadableByTheirUserOnly) {
  // Reads the sign-ins back from the folder as a later start would, without seeding again; the
  // order must match too, as the users are compared by index.
  const auto again = DemoClinic::load(dir_.path());
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(again->size(), users_.size());
  for (int i = 0; i < users_.size(); ++i) {
    EXPECT_EQ((*again)[i].username, users_[i].username);
    EXPECT_EQ((*again)[i].password, users_[i].password);
  }
  // In Qt's permission flags 0x0070 stands for the group and 0x0007 for others, so the mask keeps
  // just those bits and none of them may be set.
  EXPECT_EQ(QFile::permissions(dir_.filePath(DemoClinic::kUsersFile)) & 0x0077, QFileDevice::Permissions());
  // A folder without saved sign-ins gives an empty optional, which a caller can tell from a list
  // with no users.
  EXPECT_FALSE(DemoClinic::load(dir_.filePath(QStringLiteral("elsewhere"))).has_value());
}

}  // namespace
}  // namespace qiv::test
