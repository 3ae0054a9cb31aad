// Two desks of a clinic in Tehran over the local backend, both clocks ten
// minutes fast: the server's clock reads 6:46 PM where the desks read 6:56
// PM. One desk changes a record another desk signed or completed first; the
// clinic's record does not keep the change, and its notice on the sync sheet
// names which of the patient's records it was (the plan's line, the script),
// what the member typed, and when, by the clinic's clock as the server keeps
// it, in the screen's language. A script printed from a signing the record
// has not yet accepted says so on its paper, and its take-back says a paper
// was printed.

#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "data/consents/offline_consent_repository.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/sync/sync_clock.h"
#include "data/sync/take_backs.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/sync_status/sync_status_cubit.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "support/clock_at_wall_time.h"
#include "support/patient_fixture.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "sync_status_fixture.h"
#include "uikit/files/file_handover.h"
#include "uikit/pdf/pdf_export.h"

#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

const QString kNoticePatient = QStringLiteral("p-1");
constexpr qint64 kNoticeDeskFastBy = 600;

class NoticeDevice : public PatientDevice {
 public:
  NoticeDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    for (const char* right : {"clinicalChartWrite", "rxSign", "visitSign"})
      session.capabilities.insert(QString::fromLatin1(right), true);
    session.bumpRevision();
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    plans = std::make_unique<OfflineTreatmentPlanRepository>(*db, *engine, session, *permissions);
  }
  ~NoticeDevice() override {
    stop();
    plans.reset();
    consents.reset();
    prescriptions.reset();
  }

  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans;
};

// The local backend's clock ten minutes behind the desks' (ClockAtWallTime's keepsBackend).
struct BehindTheDesks {
  BackendStandIn& backend;
  qint64 offset = 0;
  void setClockOffsetSeconds(qint64 seconds) {
    offset = seconds - kNoticeDeskFastBy;
    backend.setClockOffsetSeconds(offset);
  }
};

QString noticeRxLines(const QList<std::pair<QString, QString>>& drugs) {
  QList<Medication> meds;
  for (const auto& [name, dose] : drugs) {
    Medication m;
    m.name = name;
    m.dose = dose;
    meds << m;
  }
  return encodeMedications(meds);
}

QCoro::Task<> noticeRxEdit(NoticeDevice& d, QString id, std::function<void(Prescription&)> edit) {
  const std::optional<Prescription> opened = co_await d.prescriptions->getPrescriptionById(id);
  if (!opened) throw std::runtime_error("no prescription");
  Prescription edited = *opened;
  edit(edited);
  co_await d.prescriptions->savePrescriptionEdit(edited, *opened);
}

QCoro::Task<> noticeMakeScript(NoticeDevice& d, QString id, QString drug) {
  Prescription p;
  p.id = id;
  p.patientId = kNoticePatient;
  p.date = DateTime::utc(2025, 3, 4, 9, 0);
  p.medicationsJson = noticeRxLines({{drug, QStringLiteral("1 capsule")}});
  p.doctorName = QStringLiteral("Dr Owner");
  p.status = QStringLiteral("draft");
  co_await d.prescriptions->savePrescription(p);
}

QCoro::Task<> noticeSignScript(NoticeDevice& d, QString id) {
  return noticeRxEdit(d, id, [](Prescription& p) {
    p.status = QStringLiteral("signed");
    p.signedAt = DateTime::utc(2025, 3, 4, 10, 30);
    p.doctorName = QStringLiteral("Dr Sara Karimi");
  });
}

QCoro::Task<> noticeSetDose(NoticeDevice& d, QString id, QString dose) {
  return noticeRxEdit(d, id, [dose](Prescription& p) {
    QList<Medication> meds = decodeMedications(p.medicationsJson);
    meds.front().dose = dose;
    p.medicationsJson = encodeMedications(meds);
  });
}

QCoro::Task<> noticeCompleteLine(NoticeDevice& d, QString id) {
  PlanLineCompletion c;
  c.lineId = id;
  c.shownFee = Money::fromReal(1200000);
  c.charge = [](const TreatmentPlanItem& fresh, const QString& patient, const DateTime& at) {
    return completionCharge(at, ProcedureCatalog::builtIn(), fresh, patient, QStringLiteral("dr-1"));
  };
  co_await d.plans->completeItem(c);
}

QCoro::Task<Consent> noticeConsentOn(NoticeDevice& d, QString id) {
  for (const Consent& c : co_await d.consents->getConsentsForPatient(kNoticePatient))
    if (c.id == id) co_return c;
  throw std::runtime_error("no consent");
}

// One road to a change not kept: what the front desk makes, what the other
// desk does first, what the front desk then changes, and what its notice says
// of which record it was and of what she typed, in English and in Persian.
struct NoticeRoad {
  const char* name;
  const char* table;
  QString id;
  std::function<QCoro::Task<>(NoticeDevice&)> make;
  std::function<QCoro::Task<>(NoticeDevice&)> first;
  std::function<QCoro::Task<>(NoticeDevice&)> change;
  const char* cause;
  // Words the notice's title and line hold, in each language.
  QStringList recordEn, recordFa;
  QStringList typedEn, typedFa;
};

std::vector<NoticeRoad> noticeRoads() {
  return {
      {"PlanLineFee",
       "treatment_plan_items",
       QStringLiteral("line-crown"),
       [](NoticeDevice& d) -> QCoro::Task<> {
         TreatmentPlan plan;
         plan.id = QStringLiteral("plan-1");
         plan.patientId = kNoticePatient;
         plan.planDate = plan.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
         const struct {
           const char* id;
           int tooth;
           const char* code;
           const char* description;
         } lines[] = {{"line-crown", 16, "D2740", "Full-ceramic / zirconia crown"},
                      {"line-pfm", 26, "D2750", "Metal-ceramic (PFM) crown"},
                      {"line-filling", 36, "D2391", "Composite filling — one surface"},
                      {"line-veneer", 11, "D2962", "Ceramic laminate veneer"}};
         std::vector<TreatmentPlanItem> items;
         int order = 0;
         for (const auto& l : lines) {
           TreatmentPlanItem item;
           item.id = QString::fromLatin1(l.id);
           item.planId = plan.id;
           item.toothNumber = l.tooth;
           item.procedureCode = QString::fromLatin1(l.code);
           item.description = QString::fromUtf8(l.description);
           item.fee = Money::fromReal(1200000);
           item.status = PlanCodes::planned;
           item.sequenceOrder = order++;
           items.push_back(item);
         }
         co_await d.plans->savePlanWithItems(plan, items, {});
       },
       [](NoticeDevice& d) { return noticeCompleteLine(d, QStringLiteral("line-crown")); },
       [](NoticeDevice& d) { return d.plans->updateItemFee(QStringLiteral("line-crown"), Money::fromReal(900000)); },
       "completed_elsewhere",
       {QStringLiteral("Full-ceramic / zirconia crown"), QStringLiteral("tooth 16")},
       {QStringLiteral(u"روکش تمام‌سرامیک (زیرکونیا)"), QStringLiteral(u"دندان ۱۶")},
       {QStringLiteral("What you typed: Fee"), QStringLiteral("900,000")},
       {QStringLiteral(u"آنچه وارد کردید: هزینه"), QStringLiteral(u"۹۰۰")}},
      {"ScriptDose",
       "prescriptions",
       QStringLiteral("rx-amoxicillin"),
       [](NoticeDevice& d) -> QCoro::Task<> {
         co_await noticeMakeScript(d, QStringLiteral("rx-amoxicillin"), QStringLiteral("Amoxicillin 500 mg"));
         co_await noticeMakeScript(d, QStringLiteral("rx-ibuprofen"), QStringLiteral("Ibuprofen 400 mg"));
       },
       [](NoticeDevice& d) { return noticeSignScript(d, QStringLiteral("rx-amoxicillin")); },
       [](NoticeDevice& d) { return noticeSetDose(d, QStringLiteral("rx-amoxicillin"), QStringLiteral("2 capsules")); },
       "signed_elsewhere",
       {QStringLiteral("Amoxicillin 500 mg")},
       {QStringLiteral("Amoxicillin 500 mg")},
       {QStringLiteral("What you typed: Amoxicillin 500 mg, amount per dose “2 capsules”")},
       {QStringLiteral(u"آنچه وارد کردید: Amoxicillin 500 mg، مقدار هر نوبت «۲ capsules»")}},
      {"ConsentText",
       "consents",
       QStringLiteral("consent-1"),
       [](NoticeDevice& d) -> QCoro::Task<> {
         co_await d.consents->saveConsent(Consent{.id = QStringLiteral("consent-1"),
                                                  .patientId = kNoticePatient,
                                                  .type = ConsentType::treatment,
                                                  .title = QStringLiteral("Extraction consent"),
                                                  .body = QStringLiteral("Removal of tooth 38."),
                                                  .status = QStringLiteral("draft"),
                                                  .createdAt = DateTime::utc(2025, 3, 4, 9, 0)},
                                          std::nullopt);
       },
       [](NoticeDevice& d) -> QCoro::Task<> {
         const Consent shown = co_await noticeConsentOn(d, QStringLiteral("consent-1"));
         Consent consent = shown;
         consent.status = QStringLiteral("signed");
         consent.signedAt = DateTime::utc(2025, 3, 4, 10, 30);
         consent.signerName = QStringLiteral("Sara Zand");
         co_await d.consents->saveConsent(consent, shown);
       },
       [](NoticeDevice& d) -> QCoro::Task<> {
         const Consent shown = co_await noticeConsentOn(d, QStringLiteral("consent-1"));
         Consent consent = shown;
         consent.body = QStringLiteral("Removal of teeth 38 and 48.");
         co_await d.consents->saveConsent(consent, shown);
       },
       "signed_elsewhere",
       {},
       {},
       {QStringLiteral("What you typed: Text “Removal of teeth 38 and 48.”")},
       {QStringLiteral(u"آنچه وارد کردید: متن «Removal of teeth ۳۸ and ۴۸.»")}},
  };
}

// Opens nothing: the test reads what was saved.
class NoticeNoOpener : public FileOpener {
 public:
  bool open(const QString&) override { return true; }
};

class TakeBackNoticesFixture : public SyncedDeviceFixture<NoticeDevice> {
 protected:
  void SetUp() override {
    // The clinic's zone, and the desks' clock at 6:56 PM there, before the
    // first member signs in: the server's clock runs ten minutes behind theirs.
    zone_ = std::make_unique<DeviceZone>("Asia/Tehran");
    // Half a minute in, so that the minute a test reads stays the one it starts in.
    clock_ = std::make_unique<ClockAtWallTime>(QTime(18, 56, 30));
    ASSERT_TRUE(dir_.isValid());
    resetSyncedDeviceClocks();
    standIn_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
    ASSERT_TRUE(standIn_->start());
    BehindTheDesks behind{*standIn_};
    clock_->keepsBackend(behind);
    serverOffset_ = behind.offset;
    owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                  QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
    device_ = newDevice(QStringLiteral("owner"), owner_);
    signer_ = newDevice(QStringLiteral("surgery"),
                        standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                            QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                        UserRole::dentist);
    Patient sara;
    sara.id = kNoticePatient;
    sara.firstName = QStringLiteral("Sara");
    sara.lastName = QStringLiteral("Zand");
    sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
    runTask(device_->patients->savePatient(sara, false));
    device_->sync();
    signer_->sync();
  }
  void TearDown() override {
    signer_.reset();
    SyncedDeviceFixture<NoticeDevice>::TearDown();
    clock_.reset();
    zone_.reset();
    useLanguage(QStringLiteral("en"));
  }

  // The server's clock now, as the local backend keeps it.
  DateTime serverNow() const {
    return DateTime::fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + serverOffset_ * 1000, true);
  }

  // The take-backs the front desk's sync sheet lists, in one language: its
  // rows' title, line and note.
  struct Shown {
    QString title, line, note;
  };
  std::vector<Shown> sheetRows(NoticeDevice& desk, const QString& language) {
    useLanguage(language);
    SyncStatusSheet sheet(SyncSheetServices::of(desk.engine.get()));
    sheet.resize(520, 1000);
    sheet.show();
    std::vector<Shown> out;
    if (!waitUntil([&] { return !sheet.takenBackRows().isEmpty(); })) return out;
    // Read as a person reads them: without the marks that set runs apart.
    for (SyncSheetRow* row : sheet.takenBackRows())
      out.push_back({plainPdfText(row->title()), plainPdfText(row->value()), plainPdfText(row->note())});
    return out;
  }

  static QString timeText(const DateTime& at, bool fa) {
    return QLocale(fa ? QLocale::Persian : QLocale::English).toString(ClinicClock::timeOf(at), QLocale::ShortFormat);
  }

  std::unique_ptr<DeviceZone> zone_;
  std::unique_ptr<ClockAtWallTime> clock_;
  qint64 serverOffset_ = 0;
  std::unique_ptr<NoticeDevice> signer_;
};

class TakeBackNoticesTest : public TakeBackNoticesFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(TakeBackNoticesTest, NameTheRecordWhatWasTypedAndTheClinicsTimeInTheScreensLanguage) {
  const NoticeRoad road = noticeRoads().at(GetParam());
  NoticeDevice& front = *device_;
  ASSERT_TRUE(SyncClock::offset());
  EXPECT_NEAR(double(std::chrono::duration_cast<std::chrono::seconds>(*SyncClock::offset()).count()),
              double(kNoticeDeskFastBy), 5.0)
      << "the desk knows how far its clock runs ahead of the server's";

  runTask(road.make(front));
  front.sync();
  signer_->sync();
  runTask(road.first(*signer_));
  signer_->sync();
  const DateTime before = serverNow();
  runTask(road.change(front));
  const DateTime after = serverNow();
  front.sync();

  const std::vector<take_backs::TakenBack> told = runTask(front.engine->takenBackChanges());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rowId, road.id);
  EXPECT_EQ(told[0].act, QStringLiteral("changed"));
  EXPECT_EQ(told[0].cause, QString::fromLatin1(road.cause));
  // Changed when the server's clock read it, not the desk's.
  EXPECT_GE(told[0].madeAt.toUtc().microsecondsSinceEpoch(), before.microsecondsSinceEpoch() - 3'000'000);
  EXPECT_LE(told[0].madeAt.toUtc().microsecondsSinceEpoch(), after.microsecondsSinceEpoch() + 3'000'000);

  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    const std::vector<Shown> rows = sheetRows(front, fa ? QStringLiteral("fa") : QStringLiteral("en"));
    ASSERT_EQ(rows.size(), 1u);
    const Shown& row = rows.front();
    EXPECT_TRUE(row.title.contains(QStringLiteral("Sara Zand"))) << row.title.toStdString();
    for (const QString& words : fa ? road.recordFa : road.recordEn)
      EXPECT_TRUE(row.title.contains(plainPdfText(words)))
          << row.title.toStdString() << "\n  lacks: " << words.toStdString();
    for (const QString& words : fa ? road.typedFa : road.typedEn)
      EXPECT_TRUE(row.line.contains(plainPdfText(words)))
          << row.line.toStdString() << "\n  lacks: " << words.toStdString();
    EXPECT_FALSE(row.line.contains(QStringLiteral("printed"))) << row.line.toStdString();
    // The clinic's time by the server's clock (6:46 PM), never the desk's own (6:56 PM).
    // (Its moment is the queued change's whole second, corrected by a skew
    // read from whole seconds: within three seconds of the server's.)
    const QString atServer = plainPdfText(timeText(before.subtract(std::chrono::seconds(3)), fa));
    const QString orAtServer = plainPdfText(timeText(after.add(std::chrono::seconds(3)), fa));
    const QString atDesk = plainPdfText(timeText(before.add(std::chrono::seconds(kNoticeDeskFastBy)), fa));
    EXPECT_TRUE(row.note.contains(atServer) || row.note.contains(orAtServer))
        << row.note.toStdString() << "\n  lacks: " << atServer.toStdString();
    EXPECT_FALSE(row.note.contains(atDesk)) << row.note.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TakeBackNoticesTest, ::testing::Range<size_t>(0, noticeRoads().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(noticeRoads().at(info.param).name);
                         });

// The signing desk signs a script and prints it; another desk changes the
// dose and signs the same script before the signing reaches the server. The
// paper says it was printed before the clinic's record held the signing, its
// file is named by the clinic's time by the server's clock, and the signing's
// take-back says a paper was printed from it.
TEST_F(TakeBackNoticesFixture, AScriptPrintedFromASigningNotYetKeptSaysSoAndItsTakeBackTellsOfThePaper) {
  // The other desk is a colleague's, who may sign scripts too.
  const auto other = newDevice(QStringLiteral("surgery-2"),
                               standIn_->addMember(owner_.clinicId, QStringLiteral("colleague@clinic.test"),
                                                   QStringLiteral("colleague-pass-1"), QStringLiteral("dentist")),
                               UserRole::dentist);
  NoticeDevice& front = *other;
  const QString id = QStringLiteral("rx-amoxicillin");
  runTask(noticeMakeScript(*device_, id, QStringLiteral("Amoxicillin 500 mg")));
  device_->sync();
  front.sync();
  signer_->sync();

  QTemporaryDir downloads;
  ASSERT_TRUE(downloads.isValid());
  const auto print = [&](NoticeDevice& desk, bool fa) {
    const std::optional<Prescription> script = runTask(desk.prescriptions->getPrescriptionById(id));
    if (!script) throw std::runtime_error("no prescription");
    PdfExport exporter;
    exporter.setFolders([&] { return downloads.path(); }, [&] { return downloads.path(); });
    exporter.setFileOpener(std::make_shared<NoticeNoOpener>());
    exporter.setNoticeHost([] { return nullptr; });
    RxPdfSources sources;
    // As the app's print does.
    AppDatabase* store = desk.db.get();
    sources.printedBeforeKept = [store, id](QString) -> QCoro::Task<bool> {
      co_return co_await store->run([id](Connection& c) {
        return take_backs::notePrintedBeforeKept(c, QStringLiteral("prescriptions"), id, SyncClock::now());
      });
    };
    return runTask(ClinicalPdf::prescription(exporter, sources, QStringLiteral("Lotus Dental"), fa,
                                             QStringLiteral("Sara Zand"), *script));
  };
  const QString notYetEn = QStringLiteral("not yet in the clinic's record");
  const QString notYetFa = plainPdfText(QStringLiteral(u"هنوز در سابقهٔ مطب ثبت نشده بود"));

  runTask(noticeSignScript(*signer_, id));
  const DateTime before = serverNow();
  const QString english = print(*signer_, false);
  const DateTime after = serverNow();
  const QString persian = print(*signer_, true);
  EXPECT_TRUE(pdfTextOfFile(english).contains(notYetEn)) << pdfTextOfFile(english).toStdString();
  EXPECT_TRUE(pdfTextOfFile(persian).contains(notYetFa)) << pdfTextOfFile(persian).toStdString();
  // Named by the clinic's time by the server's clock, not the desk's ten minutes on.
  const QString stamp = QFileInfo(english).completeBaseName().section(u'-', 1, 2);
  const auto named = [](const DateTime& at) {
    const auto [day, time] = ClinicClock::dateAndTimeOf(at);
    return day.toString(QStringLiteral("yyyyMMdd")) + u'-' + time.toString(QStringLiteral("HHmmss"));
  };
  EXPECT_GE(stamp, named(before.subtract(std::chrono::seconds(3)))) << english.toStdString();
  EXPECT_LE(stamp, named(after.add(std::chrono::seconds(3)))) << english.toStdString();

  runTask(noticeSetDose(front, id, QStringLiteral("2 capsules")));
  runTask(noticeSignScript(front, id));
  front.sync();
  signer_->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("prescriptions"), id);
  ASSERT_TRUE(server);
  EXPECT_NE(server->value("medications_json", std::string()).find("2 capsules"), std::string::npos) << server->dump();
  const std::vector<take_backs::TakenBack> told = runTask(signer_->engine->takenBackChanges());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].act, QStringLiteral("signed"));
  EXPECT_TRUE(told[0].printed);
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    const std::vector<Shown> rows = sheetRows(*signer_, fa ? QStringLiteral("fa") : QStringLiteral("en"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].title.contains(QStringLiteral("Amoxicillin 500 mg"))) << rows[0].title.toStdString();
    EXPECT_TRUE(rows[0].line.contains(
        plainPdfText(fa ? QStringLiteral(u"برگه‌ای از آن در این دستگاه چاپ شد")
                        : QStringLiteral("A paper was printed from it on this device"))))
        << rows[0].line.toStdString();
  }

  // A script whose signing the record holds prints no such line, and its
  // print is no paper to tell of.
  ASSERT_EQ(front.outboxCount(), 0);
  const QString kept = print(front, false);
  EXPECT_FALSE(pdfTextOfFile(kept).contains(notYetEn)) << pdfTextOfFile(kept).toStdString();
  EXPECT_EQ(front.count(QStringLiteral("SELECT count(*) FROM take_backs")), 0);
}

}  // namespace
}  // namespace qiv::test
