/*
 * Fills an empty local backend with a ready-made dental clinic and keeps its sign-ins in a JSON
 * file. `seed` draws the passwords, has the backend create the clinic with its owner, then adds
 * settings, providers, staff, patients and visits as JSON rows, and finally writes the users file
 * that `load` reads back. The order of steps matters because later rows carry ids made earlier:
 * the doctor link needs the staff accounts, and the visits need both patient and provider ids.
 * Ids, passwords and visit dates differ from one seeding to the next, while names and fees stay
 * the same.
 */
#include "local_backend/demo_clinic.h"

#include "core/utils/json.h"
#include "local_backend/backend_standin.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimeZone>
#include <QUuid>
#include <array>

namespace qiv::local_backend {
namespace {

// Ids are random, so rows can refer to one another only through ids that were kept when the rows
// were made.
QString demoId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Twelve letters and digits without the ones people misread (l, 1, o, 0).
QString randomPassword() {
  // 24 small letters, 24 capitals and 8 digits: 56 characters to draw from.
  static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString password;
  // The bound is exclusive and the array's size counts the closing zero byte, so one is taken off:
  // indexes run from 0 to 55 and the zero byte is not drawn. The system generator is the operating
  // system's own source, which needs no seeding here.
  for (int i = 0; i < 12; ++i)
    password.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
  return password;
}

// The demo clinic is in Tehran: its day, its opening hours and its visits
// are reckoned in that zone whatever the machine's own, on its own two chairs.
const QByteArray kClinicZone = QByteArrayLiteral("Asia/Tehran");
// A chair's name also serves as its id in the visits, and the names are joined with commas for the
// settings, so a name must not contain a comma. The position counts too: seedVisits pairs the
// first chair with the first provider.
const QStringList kChairs = {QStringLiteral("Chair 1"), QStringLiteral("Chair 2")};

// Converts to UTC before writing the Z, so a Tehran time of 09:00 at UTC+3:30 becomes
// 05:30:00.000Z. The fixed width makes these strings sort in time order.
QString isoAt(const QDateTime& at) { return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z'; }
QString isoNow() { return isoAt(QDateTime::currentDateTimeUtc()); }

// A week of visits around the first start (two days back, five ahead, Friday
// off), on the clinic's two chairs from 09:00 its time, so that the schedule, the day's
// visits and the patients' histories have something to show. Past visits
// are done, today's and later ones are still to come.
void seedVisits(BackendStandIn& backend, const QString& clinicId, const QString& createdBy,
                const QStringList& patientIds, const QStringList& providerIds) {
  // The day is taken in the clinic's zone, not in UTC: at 21:00 UTC it is already half past
  // midnight of the next day in Tehran, and the whole week would otherwise sit one day early.
  const QTimeZone zone(kClinicZone);
  const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
  const QString now = isoNow();
  // Runs on across days, chairs and slots, so patients are taken in turn and one gets a second
  // visit only after the whole list has been used.
  int next = 0;
  // Both ends count, which makes eight days. They hold one Friday, or two when the first of them
  // is a Friday, so 56 or 48 visits are written. When today is a Friday it has no visits.
  for (int offset = -2; offset <= 5; ++offset) {
    const QDate day = today.addDays(offset);
    if (day.dayOfWeek() == Qt::Friday) continue;
    for (int chair = 0; chair < kChairs.size(); ++chair) {
      for (int slot = 0; slot < 4; ++slot) {
        // Slots start 5400 seconds apart and last 3600: 09:00, 10:30, 12:00 and 13:30, with half
        // an hour free between them and the last ending at 14:30.
        const QDateTime start(day, QTime(9, 0).addSecs(slot * 5400), zone);
        // Decided by the day alone, so a visit of today counts as still to come even when its hour
        // has gone by.
        const bool past = offset < 0;
        // Both id lists must hold at least one entry, since their sizes are used as divisors. With
        // two chairs and two providers each provider keeps to one chair.
        backend.putRow(QStringLiteral("appointments"),
                       Json{{"id", demoId()},
                            {"clinic_id", clinicId},
                            {"patient_id", patientIds[next++ % patientIds.size()]},
                            {"provider_id", providerIds[chair % providerIds.size()]},
                            {"operatory_id", kChairs[chair]},
                            {"start_time", isoAt(start)},
                            {"end_time", isoAt(start.addSecs(3600))},
                            {"status", past ? "Completed" : "Scheduled"},
                            {"visit_status", past ? "completed" : "scheduled"},
                            {"confirmation_status", past || offset == 0 ? "confirmed" : "unconfirmed"},
                            {"created_by", createdBy},
                            {"created_at", now},
                            {"updated_at", now},
                            {"deleted", false}});
      }
    }
  }
}

// The names are UTF-16 literals, so the tables can be constexpr and are turned into QString only
// when a row is built.
struct Name {
  const char16_t* first;
  const char16_t* last;
  bool female;
};

// Half of the patients are written in Persian script, half in Latin script,
// so that both sorting and right-to-left display have something to show.
constexpr std::array<Name, 25> kPersianNames{{
    {u"مریم", u"احمدی", true},     {u"علی", u"رضایی", false},    {u"زهرا", u"محمدی", true},
    {u"حسین", u"کریمی", false},    {u"فاطمه", u"حسینی", true},   {u"محمد", u"موسوی", false},
    {u"سارا", u"جعفری", true},     {u"رضا", u"قاسمی", false},    {u"نرگس", u"صادقی", true},
    {u"امیر", u"رحیمی", false},    {u"لیلا", u"نوری", true},     {u"مهدی", u"کاظمی", false},
    {u"پریسا", u"عباسی", true},    {u"حمید", u"طاهری", false},   {u"الهام", u"شریفی", true},
    {u"سعید", u"اکبری", false},    {u"نازنین", u"بهرامی", true}, {u"کامران", u"یزدانی", false},
    {u"شیرین", u"فرهادی", true},   {u"بهرام", u"سلطانی", false}, {u"مینا", u"زمانی", true},
    {u"داوود", u"نجفی", false},    {u"آزاده", u"میرزایی", true}, {u"یوسف", u"خسروی", false},
    {u"هانیه", u"پورمحمدی", true},
}};
// This table and the Persian one are read with the same index, half the patient's number, so each
// needs at least half of kPatientCount entries: 25 for 50 patients.
constexpr std::array<Name, 25> kLatinNames{{
    {u"Sara", u"Ahmadi", true},      {u"Arash", u"Tehrani", false},  {u"Nadia", u"Karimi", true},
    {u"Daniel", u"Rostami", false},  {u"Shirin", u"Bagheri", true},  {u"Kian", u"Farahani", false},
    {u"Laleh", u"Sadeghi", true},    {u"Omid", u"Jalali", false},    {u"Elena", u"Novak", true},
    {u"Thomas", u"Berger", false},   {u"Maria", u"Rossi", true},     {u"James", u"Walker", false},
    {u"Anna", u"Schmidt", true},     {u"Lucas", u"Martin", false},   {u"Yasmin", u"Haddad", true},
    {u"Peter", u"Lindqvist", false}, {u"Sofia", u"Costa", true},     {u"Navid", u"Ebrahimi", false},
    {u"Hannah", u"Klein", true},     {u"Cyrus", u"Mansouri", false}, {u"Emma", u"Dubois", true},
    {u"Ali", u"Hosseini", false},    {u"Mona", u"Shams", true},      {u"David", u"Cohen", false},
    {u"Roya", u"Kamali", true},
}};

// Everything but the id and the timestamps follows from the name and the index, so the same
// patient gets the same birth date, phone and file number on each seeding. Index 1 gives 523 days
// after 1950-01-01; index 49 gives 25627, which wraps at 25500 to 127 days, 1950-05-08.
Json patientRow(const Name& name, int index, const QString& clinicId, const QString& createdBy, bool latin) {
  const QString first = QString::fromUtf16(name.first);
  const QString last = QString::fromUtf16(name.last);
  // Birth days spread over seventy years, from children to the elderly.
  const QDate birth = QDate(1950, 1, 1).addDays(qint64(index) * 523 % 25500);
  // In the phone number the remainder is taken before the sum, so the last part stays between
  // 1000000 and 9999999 and has seven digits: index 1 gives 1007919, hence +989121007919. File
  // numbers count up from 1001.
  Json row{{"id", demoId()},
           {"clinic_id", clinicId},
           {"first_name", first},
           {"last_name", last},
           {"date_of_birth", birth.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z")},
           {"sex", name.female ? "female" : "male"},
           {"phone_number", QStringLiteral("+98912%1").arg(1000000 + index * 7919 % 9000000, 7, 10, QLatin1Char('0'))},
           {"status", "active"},
           {"file_number", QString::number(1001 + index)},
           {"created_by", createdBy},
           {"no_ai_assistant", false},
           {"created_at", isoNow()},
           {"updated_at", isoNow()},
           {"deleted", false}};
  if (latin) row["email"] = QStringLiteral("%1.%2@example.com").arg(first.toLower(), last.toLower());
  return row;
}

// The keys must match the ones `seed` writes. Anything but an array gives an empty list, which
// `load` treats as no users.
QList<DemoUser> readUsers(const Json& json) {
  QList<DemoUser> users;
  if (!json.is_array()) return users;
  for (const Json& u : json)
    users.append(
        {jsonString(u, "role"), jsonString(u, "username"), jsonString(u, "password"), jsonString(u, "display_name")});
  return users;
}

// What the demo clinic charges for the built-in services, in Toman: about
// what a private clinic in Tehran asks, so that a completed procedure is
// charged as a clinic's would be.
struct DemoFee {
  const char* code;
  qint64 toman;
};
// Each code becomes a key of the fees object in the settings, so a code entered twice would keep
// the later amount.
constexpr DemoFee kDemoFees[] = {
    {"D0150", 500000},   {"D0120", 300000},   {"D0140", 400000},   {"D9310", 600000},   {"D0220", 250000},
    {"D0274", 400000},   {"D0330", 600000},   {"D0367", 2500000},  {"D1110", 1500000},  {"D1206", 500000},
    {"D1351", 600000},   {"D2391", 2500000},  {"D2392", 3500000},  {"D2393", 4500000},  {"D2140", 1500000},
    {"D2150", 2000000},  {"D2940", 700000},   {"D2950", 2500000},  {"D2954", 4000000},  {"D3110", 800000},
    {"D3220", 2000000},  {"D3310", 6000000},  {"D3320", 8000000},  {"D3330", 10000000}, {"D3346", 12000000},
    {"D3410", 9000000},  {"D4341", 2500000},  {"D4210", 4000000},  {"D4249", 6000000},  {"D4910", 1800000},
    {"D7140", 1500000},  {"D7210", 3500000},  {"D7240", 7000000},  {"D7510", 1500000},  {"D7960", 4000000},
    {"D7285", 5000000},  {"D7286", 3500000},  {"D2740", 18000000}, {"D2750", 12000000}, {"D2962", 20000000},
    {"D2960", 5000000},  {"D6240", 12000000}, {"D2920", 800000},   {"D5110", 25000000}, {"D5120", 25000000},
    {"D5213", 20000000}, {"D5211", 10000000}, {"D5410", 500000},   {"D5750", 4000000},  {"D6010", 35000000},
    {"D6058", 20000000}, {"D6104", 10000000}, {"D7951", 25000000}, {"D8080", 60000000}, {"D8090", 120000000},
    {"D8210", 12000000}, {"D8680", 4000000},  {"D2930", 2500000},  {"D1510", 4000000},  {"D9972", 10000000},
    {"D9975", 6000000},  {"D9110", 800000},   {"D9944", 5000000},  {"D9430", 300000},
};

}  // namespace

// Expects a backend without this clinic: nothing here looks for an earlier seeding, and a second
// call would draw new ids and passwords.
QList<DemoUser> DemoClinic::seed(BackendStandIn& backend, const QString& dataDir) {
  const QString domain = backend.syntheticDomain();
  // The positions are used below: entry 0 becomes the clinic's owner, entry 1 the dentist and
  // entry 2 the assistant. New people belong at the end.
  QList<DemoUser> users{
      {QStringLiteral("owner"), QStringLiteral("owner"), randomPassword(), QStringLiteral("Dr. Laleh Ahmadi")},
      {QStringLiteral("dentist"), QStringLiteral("dentist"), randomPassword(), QStringLiteral("Dr. Reza Moradi")},
      {QStringLiteral("assistant"), QStringLiteral("assistant"), randomPassword(), QStringLiteral("Mina Rahimi")},
      {QStringLiteral("receptionist"), QStringLiteral("reception"), randomPassword(), QStringLiteral("Neda Hosseini")},
  };

  const DemoUser& o = users[0];
  // Accounts are created with the backend's domain after the username, while the users file keeps
  // the bare username.
  const auto owner = backend.seedClinic(QStringLiteral("Qiv Demo Dental Clinic"), o.username + domain, o.password,
                                        o.displayName, o.username);
  const QString now = isoNow();

  // The demo clinic has been set up: its wizard is done and its details filled in.
  Json settings = backend.row(QStringLiteral("clinic_settings"), owner.clinicId).value_or(Json::object());
  // The row is read, changed and put back whole, so settings that were there before and are not
  // named here survive.
  settings["clinic_phone"] = "+98 21 8888 1234";
  settings["clinic_mobile"] = "+98 912 345 6789";
  settings["clinic_country"] = "IR";
  settings["clinic_city"] = "Tehran";
  settings["clinic_address"] = "12 Vali-e Asr Street, Tehran";
  // What the setup wizard gives a clinic in Iran; without it amounts would
  // read in dollars.
  settings["currency_symbol"] = "تومان";
  settings["default_timezone"] = QString::fromLatin1(kClinicZone);
  // Gives "Chair 1,Chair 2", the same names the visits carry as operatory_id.
  settings["operatories_csv"] = kChairs.join(u',');
  settings["onboarding_json"] = R"({"done":["clinicContact","clinicCreated","hoursChairs"],"wizard":true})";
  Json fees = Json::object();
  for (const DemoFee& fee : kDemoFees) fees[fee.code] = fee.toman;
  // Stored as the app writes it: the catalog's JSON as text.
  settings["procedure_catalog"] = Json{{"fees", fees}}.dump();
  settings["updated_at"] = now;
  backend.putRow(QStringLiteral("clinic_settings"), settings);

  // Providers: the owner treats patients too; the dentist is the provider
  // whose patients the assistant works with.
  auto addProvider = [&](const QString& name) {
    // The id is made first because the caller needs it to tie the provider to a member.
    const QString id = demoId();
    backend.putRow(QStringLiteral("providers"), Json{{"id", id},
                                                     {"clinic_id", owner.clinicId},
                                                     {"name", name},
                                                     {"title", "DDS"},
                                                     {"active", true},
                                                     {"updated_at", now},
                                                     {"deleted", false}});
    return id;
  };
  auto setProvider = [&](const QString& memberId, const QString& providerId) {
    // Starts from the stored member row so that its other fields are kept when it is put back.
    Json member = backend.row(QStringLiteral("clinic_members"), memberId).value_or(Json::object());
    member["provider_id"] = providerId;
    member["is_provider"] = true;
    member["updated_at"] = now;
    backend.putRow(QStringLiteral("clinic_members"), member);
  };
  // The owner is the clinic's dentist too, as a founder who answers that she
  // treats patients becomes one.
  backend.treatPatients(owner.memberId);
  // Read only after treatPatients, and from the stored row, because that call is what the owner's
  // provider id is expected from.
  const QString ownerProvider =
      jsonString(backend.row(QStringLiteral("clinic_members"), owner.memberId).value_or(Json::object()), "provider_id");

  QList<BackendStandIn::Account> staff;
  // Starts at 1 because seedClinic has already created the owner. staff[i - 1] therefore belongs
  // to users[i].
  for (int i = 1; i < users.size(); ++i)
    staff.append(backend.addMember(owner.clinicId, users[i].username + domain, users[i].password, users[i].role,
                                   users[i].displayName, users[i].username));
  // These are references into the list, so nothing may be appended to `staff` after this point.
  const auto& dentist = staff[0];
  const auto& assistant = staff[1];
  const QString dentistProvider = addProvider(users[1].displayName);
  setProvider(dentist.memberId, dentistProvider);
  // Joins the two people by their membership ids, not by the dentist's provider id.
  backend.putRow(QStringLiteral("member_doctor_links"), Json{{"id", demoId()},
                                                             {"clinic_id", owner.clinicId},
                                                             {"member_id", assistant.memberId},
                                                             {"doctor_member_id", dentist.memberId},
                                                             {"updated_at", now},
                                                             {"deleted", false}});

  QStringList patientIds;
  for (int i = 0; i < kPatientCount; ++i) {
    // Even numbers are Persian and odd ones Latin, so patients 0 and 1 both take entry 0 of their
    // own table, and 48 and 49 take entry 24.
    const bool latin = i % 2 == 1;
    const Name& name = latin ? kLatinNames[size_t(i / 2)] : kPersianNames[size_t(i / 2)];
    const Json row = patientRow(name, i, owner.clinicId, owner.userId, latin);
    patientIds.append(jsonString(row, "id"));
    backend.putRow(QStringLiteral("patients"), row);
  }
  // The provider order puts the owner on the first chair and the dentist on the second.
  seedVisits(backend, owner.clinicId, owner.userId, patientIds, {ownerProvider, dentistProvider});

  Json list = Json::array();
  for (const DemoUser& u : users)
    list.push_back(
        Json{{"role", u.role}, {"username", u.username}, {"password", u.password}, {"display_name", u.displayName}});
  QDir().mkpath(dataDir);
  // QSaveFile writes to a temporary file and replaces the real one on commit, so an interrupted
  // write does not leave half a list.
  QSaveFile file(QDir(dataDir).filePath(kUsersFile));
  if (file.open(QIODevice::WriteOnly)) {
    // Narrowed before the first byte is written, as the content holds the passwords in plain text.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(list.dump(2)));
    file.commit();
  }
  return users;
}

std::optional<QList<DemoUser>> DemoClinic::load(const QString& dataDir) {
  QFile file(QDir(dataDir).filePath(kUsersFile));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QList<DemoUser> users = readUsers(jsonArrayOrEmpty(QString::fromUtf8(file.readAll())));
  // A file that holds no user counts as no earlier seeding, the same as a missing one.
  if (users.isEmpty()) return std::nullopt;
  return users;
}

}  // namespace qiv::local_backend
