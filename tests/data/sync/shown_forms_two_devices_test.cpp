// Two desks of a clinic over the local backend, each with a page open on one
// consent or clinic form. The other desk corrects what it says, or removes
// it, and syncs; the acting desk's page, still showing the row it read, signs
// or saves it, having pulled that change since its page read the row or not
// yet. A write is made over what its page showed: the correction is never
// signed unseen nor written over, and a removed record never comes back.

#include "core/errors/app_error_kind.h"
#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/sync/take_backs.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class ShownFormsDevice : public PatientDevice {
 public:
  ShownFormsDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                   UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
  }
  ~ShownFormsDevice() override {
    stop();
    forms.reset();
    consents.reset();
  }

  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
};

const QString kShownPatient = QStringLiteral("p-1");
const QString kShownOldText = QStringLiteral("Removal of tooth 38.");
const QString kShownNewText = QStringLiteral("Removal of teeth 38 and 48, with sedation.");
const Json kShownOldAnswers = Json{{"fasting", "since 8 am"}, {"escort", "her husband"}};
const Json kShownNewAnswers = Json{{"fasting", "ate at 11 am"}, {"escort", "her husband"}};

template <typename Record>
Record recordShownOf(const QList<Record>& records, const QString& id) {
  for (const Record& r : records)
    if (r.id == id) return r;
  throw std::runtime_error("no such record on this desk");
}

std::optional<Json> shownFormsRowOf(ShownFormsDevice& device, const QString& table, const QString& id) {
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

// What the acting desk's page does, later, over the row it showed.
using ShownAct = std::function<QCoro::Task<>()>;

// One road: how the other desk makes the record, corrects it over the row its
// own page shows and removes it, and how the acting desk's page reads the
// row and, later, signs or saves over that read.
struct ShownRoad {
  const char* name;
  const char* table;
  std::function<QCoro::Task<>(ShownFormsDevice&, QString id)> make;
  std::function<QCoro::Task<>(ShownFormsDevice&, QString id)> correct;
  std::function<QCoro::Task<>(ShownFormsDevice&, QString id)> remove;
  std::function<QCoro::Task<ShownAct>(ShownFormsDevice&, QString id)> open;
  // The column the correction changes, as the server stores it after it.
  const char* column;
  Json corrected;
  const char* statusColumn;
  Json unsignedStatus;
  Json signedStatus;
  // The local refusal of an act over a correction already pulled.
  std::function<bool(std::exception_ptr)> refusedAsChanged;
  // What its member typed with a completion the server refused over the
  // correction, kept as a draft over it: a column and its value.
  const char* keptColumn = nullptr;
  Json keptValue{};
};

template <typename Refusal>
bool refusedAs(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Refusal&) {
    return true;
  } catch (...) {
  }
  return false;
}

bool refusedAsRemovedHere(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ChangedElsewhereRefused& refused) {
    return refused.clashOf(QStringLiteral("deleted")) != nullptr;
  } catch (...) {
  }
  return false;
}

QCoro::Task<> makeShownConsent(ShownFormsDevice& d, QString id) {
  co_await d.consents->saveConsent(Consent{.id = id,
                                           .patientId = kShownPatient,
                                           .type = ConsentType::treatment,
                                           .title = QStringLiteral("Extraction consent"),
                                           .body = kShownOldText,
                                           .status = QStringLiteral("draft"),
                                           .createdAt = DateTime::utc(2025, 3, 4, 9, 0)},
                                   std::nullopt);
}

QCoro::Task<> makeShownForm(ShownFormsDevice& d, QString id) {
  FormSubmission s;
  s.id = id;
  s.patientId = kShownPatient;
  s.templateId = QStringLiteral("tpl-sedation");
  s.templateCode = QStringLiteral("sedation");
  s.titleEn = QStringLiteral("Sedation questions");
  s.answers = kShownOldAnswers;
  s.requiresSignature = false;
  s.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
  co_await d.forms->saveSubmission(s, std::nullopt);
}

std::vector<ShownRoad> shownRoads() {
  const DateTime signedAt = DateTime::utc(2025, 3, 4, 10, 30);
  const auto formOpen = [signedAt](bool completes) {
    return [signedAt, completes](ShownFormsDevice& d, QString id) -> QCoro::Task<ShownAct> {
      const FormSubmission shown = recordShownOf(co_await d.forms->getSubmissionsForPatient(kShownPatient), id);
      co_return [&d, shown, signedAt, completes]() -> QCoro::Task<> {
        FormSubmission filled = shown;
        filled.notes = QStringLiteral("Checked at the chair.");
        // A draft's member types her own answer to the question corrected elsewhere.
        if (!completes) filled.answers["fasting"] = "since 7 am";
        if (completes) {
          filled.status = QStringLiteral("completed");
          filled.signedAt = signedAt;
          filled.signerName = QStringLiteral("Sara Zand");
        }
        co_await d.forms->saveSubmission(filled, shown);
      };
    };
  };
  const auto correctForm = [](ShownFormsDevice& d, QString id) -> QCoro::Task<> {
    const FormSubmission shown = recordShownOf(co_await d.forms->getSubmissionsForPatient(kShownPatient), id);
    FormSubmission edited = shown;
    edited.answers = kShownNewAnswers;
    co_await d.forms->saveSubmission(edited, shown);
  };
  const auto removeForm = [](ShownFormsDevice& d, QString id) -> QCoro::Task<> {
    co_await d.forms->deleteSubmission(id);
  };
  const Json newAnswers = Json(toJsonText(kShownNewAnswers).toStdString());
  return {
      {"a consent signed at its pad", "consents", makeShownConsent,
       [](ShownFormsDevice& d, QString id) -> QCoro::Task<> {
         const Consent shown = recordShownOf(co_await d.consents->getConsentsForPatient(kShownPatient), id);
         Consent edited = shown;
         edited.body = kShownNewText;
         co_await d.consents->saveConsent(edited, shown);
       },
       [](ShownFormsDevice& d, QString id) -> QCoro::Task<> { co_await d.consents->deleteConsent(id); },
       [signedAt](ShownFormsDevice& d, QString id) -> QCoro::Task<ShownAct> {
         const Consent shown = recordShownOf(co_await d.consents->getConsentsForPatient(kShownPatient), id);
         co_return [&d, shown, signedAt]() -> QCoro::Task<> {
           Consent signedOne = shown;
           signedOne.status = QStringLiteral("signed");
           signedOne.signedAt = signedAt;
           signedOne.signerName = QStringLiteral("Sara Zand");
           co_await d.consents->saveConsent(signedOne, shown);
         };
       },
       "body", Json(kShownNewText.toStdString()), "status", Json("draft"), Json("signed"),
       &refusedAs<ConsentChangedRefused>},
      {"a consent reworded by its member and signed", "consents", makeShownConsent,
       [](ShownFormsDevice& d, QString id) -> QCoro::Task<> {
         const Consent shown = recordShownOf(co_await d.consents->getConsentsForPatient(kShownPatient), id);
         Consent edited = shown;
         edited.title = QStringLiteral("Extraction and sedation consent");
         co_await d.consents->saveConsent(edited, shown);
       },
       [](ShownFormsDevice& d, QString id) -> QCoro::Task<> { co_await d.consents->deleteConsent(id); },
       [signedAt](ShownFormsDevice& d, QString id) -> QCoro::Task<ShownAct> {
         const Consent shown = recordShownOf(co_await d.consents->getConsentsForPatient(kShownPatient), id);
         co_return [&d, shown, signedAt]() -> QCoro::Task<> {
           Consent signedOne = shown;
           signedOne.body = shown.body + QStringLiteral(" The patient asked to keep the tooth.");
           signedOne.status = QStringLiteral("signed");
           signedOne.signedAt = signedAt;
           signedOne.signerName = QStringLiteral("Sara Zand");
           co_await d.consents->saveConsent(signedOne, shown);
         };
       },
       "title", Json("Extraction and sedation consent"), "status", Json("draft"), Json("signed"),
       &refusedAs<ConsentChangedRefused>},
      {"a clinic form completed", "form_submissions", makeShownForm, correctForm, removeForm, formOpen(true),
       "answers_json", newAnswers, "status", Json("draft"), Json("completed"), &refusedAs<FormChangedRefused>, "notes",
       Json("Checked at the chair.")},
      {"a clinic form's draft saved", "form_submissions", makeShownForm, correctForm, removeForm, formOpen(false),
       "answers_json", newAnswers, "status", Json("draft"), Json("draft"), &refusedAs<FormChangedRefused>},
  };
}

enum class Other { corrects, removes };
// Whether the acting desk pulled the other's change after its page read the row.
enum class Acting { pulledAfterItsRead, notYetPulled };

using ShownCase = std::tuple<size_t, Other, Acting>;

class ShownFormsTwoDevicesTest : public SyncedDeviceFixture<ShownFormsDevice>,
                                 public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShownFormsTwoDevicesTest, AWriteIsMadeOverTheRowItsPageShowed) {
  const ShownRoad road = shownRoads().at(std::get<0>(GetParam()));
  const Other other = std::get<1>(GetParam());
  const Acting acting = std::get<2>(GetParam());
  auto desk = newDevice(QStringLiteral("surgery"),
                        standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                            QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                        UserRole::dentist);
  ShownFormsDevice& front = *device_;
  Patient sara;
  sara.id = kShownPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(front.patients->savePatient(sara, false));
  const QString table = QString::fromLatin1(road.table);
  const QString id = table + QStringLiteral("-1");
  runTask(road.make(front, id));
  front.sync();
  desk->sync();

  const ShownAct act = runTask(road.open(*desk, id));
  runTask(other == Other::corrects ? road.correct(front, id) : road.remove(front, id));
  front.sync();
  const Json serverBefore = standIn_->row(table, id).value_or(Json());
  if (acting == Acting::pulledAfterItsRead) desk->sync();

  const std::exception_ptr error = failureOf(act());
  if (acting == Acting::pulledAfterItsRead) {
    // Refused on the desk, before anything goes: the page shows the change first.
    EXPECT_TRUE(other == Other::corrects ? road.refusedAsChanged(error) : refusedAsRemovedHere(error));
    EXPECT_EQ(desk->queued(table).size(), 0u);
  } else {
    EXPECT_FALSE(error) << "the desk holds nothing newer than what its page showed";
  }
  desk->sync();
  front.sync();

  // The server keeps the other desk's change, and so does every desk.
  const std::optional<Json> server = standIn_->row(table, id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value(road.statusColumn, Json()), road.unsignedStatus) << server->dump();
  if (other == Other::corrects) {
    EXPECT_EQ(server->value(road.column, Json()), road.corrected) << server->dump();
    EXPECT_EQ(server->value("deleted", Json()), Json(false)) << server->dump();
  } else {
    EXPECT_EQ(server->value("deleted", Json()), Json(true)) << server->dump();
  }
  if (road.keptColumn && other == Other::corrects && acting == Acting::notYetPulled)
    // Not signed, and what she typed with it goes on as a draft over the correction.
    EXPECT_EQ(server->value(road.keptColumn, Json()), road.keptValue) << server->dump();
  else
    EXPECT_EQ(server->value("updated_at", Json()), serverBefore.value("updated_at", Json()))
        << "nothing of the acting desk's write landed: " << server->dump();
  for (ShownFormsDevice* d : {desk.get(), &front}) {
    const std::optional<Json> here = shownFormsRowOf(*d, table, id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->value(road.statusColumn, Json()), road.unsignedStatus) << here->dump();
    if (other == Other::corrects) EXPECT_EQ(here->value(road.column, Json()), road.corrected) << here->dump();
    EXPECT_EQ(here->value("deleted", Json()), Json(other == Other::removes ? "1" : "0")) << here->dump();
    EXPECT_EQ(d->queued(table).size(), 0u);
  }
  if (acting == Acting::notYetPulled) {
    // Refused by the server, and told on the desk whose write did not stand:
    // a signature as a take-back, a draft's answers as the member's choice.
    const qint64 waitingChoice = desk->count(QStringLiteral("SELECT count(*) FROM both_changed_values"));
    const int takenBack = desk->engine->snapshot().takenBack;
    EXPECT_EQ(takenBack + waitingChoice > 0, true) << "the refused write is told";
    if (road.signedStatus != road.unsignedStatus) {
      EXPECT_EQ(takenBack, 1);
      const std::vector<take_backs::TakenBack> told = runTask(desk->engine->takenBackChanges());
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].rowId, id);
      EXPECT_EQ(told[0].cause,
                other == Other::corrects ? QStringLiteral("changed_elsewhere") : QStringLiteral("removed_elsewhere"));
    }
  }

  // Made again over what the page shows now, a signature over the correction stands.
  if (other == Other::corrects && road.signedStatus != road.unsignedStatus) {
    runTask(desk->engine->markTakenBackSeen());
    const ShownAct again = runTask(road.open(*desk, id));
    runTask(again());
    desk->sync();
    const std::optional<Json> signedRow = standIn_->row(table, id);
    ASSERT_TRUE(signedRow);
    EXPECT_EQ(signedRow->value(road.statusColumn, Json()), road.signedStatus) << signedRow->dump();
    EXPECT_EQ(signedRow->value(road.column, Json()), road.corrected) << signedRow->dump();
  }
}

std::string shownCaseName(const ::testing::TestParamInfo<ShownCase>& info) {
  static const char* const kRoads[] = {"ConsentSigned", "ConsentRewordedAndSigned", "ClinicFormCompleted",
                                       "ClinicFormDraftSaved"};
  return std::string(kRoads[std::get<0>(info.param)]) +
         (std::get<1>(info.param) == Other::corrects ? "OverACorrection" : "OverARemoval") +
         (std::get<2>(info.param) == Acting::pulledAfterItsRead ? "PulledAfterItsRead" : "NotYetPulled");
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, ShownFormsTwoDevicesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, shownRoads().size()),
                                            ::testing::Values(Other::corrects, Other::removes),
                                            ::testing::Values(Acting::pulledAfterItsRead, Acting::notYetPulled)),
                         &shownCaseName);

}  // namespace
}  // namespace qiv::test
