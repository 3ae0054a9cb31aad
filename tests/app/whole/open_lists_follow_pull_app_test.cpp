// Lists a member keeps open while working, through the app's own wiring:
// another desk changes a record the list shows, a pull brings it in, and the
// open list shows it as it now stands without being opened again.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/status_codes.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "domain/procedures/procedure_catalog.h"
#include "local_backend/backend_standin.h"
#include "presentation/features/birthdays/birthdays_page.h"
#include "presentation/features/communication/communication_log_page.h"
#include "presentation/features/confirmations/confirmations_page.h"
#include "presentation/features/insurance/insurance_contracts_page.h"
#include "presentation/features/insurance/insurance_receivables_page.h"
#include "presentation/features/insurance/patient_insurance_page.h"
#include "presentation/features/reactivation/reactivation_page.h"
#include "presentation/features/recalls/outreach_list.h"
#include "presentation/features/reporting/insight_drilldown_page.h"
#include "presentation/features/settings/services_fees_page.h"
#include "presentation/features/treatment_plan/plan_insurance_estimate.h"
#include "presentation/features/treatment_plan/plan_retired_lines_card.h"
#include "presentation/features/treatment_plan/plan_unaddressed_card.h"
#include "presentation/features/triage/triage_page.h"
#include "presentation/features/visit_wrapup/pages/wrapups_due_page.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/wrapup_visit_seed.h"

#include <gtest/gtest.h>
#include <QUuid>
#include <chrono>
#include <functional>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Looks for the widget in two places: the page itself, or a descendant of it, so the same call
// finds a whole page such as BirthdaysPage and a card such as RetiredLinesCard that sits inside
// the treatment plan page. It returns null while no page is up or the type is not there. The shows
// functions read that null as "not yet" and get polled again.
template <typename Page>
Page* shownPage(AppHarness& app) {
  QWidget* page = app.page();
  if (!page) return nullptr;
  if (auto* p = qobject_cast<Page*>(page)) return p;
  return page->findChild<Page*>();
}

// A row as another desk left it: stamped after what this desk holds.
Json changedOnAnotherDesk(Json row) {
  // Overwrites any stamp already on the row with a time five seconds past the sync clock, so the
  // change is newer than the copy this desk stored moments ago. With an equal or older stamp the
  // pull could keep the local copy, and the list would have nothing to follow. The row is taken by
  // value, so the caller's own Json stays as it was.
  row["updated_at"] = SyncDate::toIso(SyncClock::now().add(5s));
  return row;
}

// One of these lives for the length of a test and is handed by reference to seed, shows and change
// in turn. The case lambdas capture no test state, so whatever one step learns and a later one
// needs has to travel through id or seen.
struct OpenList {
  AppHarness& app;
  QString clinic;
  // What a case keeps between its steps.
  QString id;
  // The text the list showed before the change. Cases that cannot predict the exact figure store
  // it here during the first wait and later look for any different text.
  QString seen;
};

// The test calls these in a fixed order: seed, a sync, the route, shows with false until it holds,
// change, another sync, shows with true until it holds. Because shows is polled, it must answer
// false while the page is missing or loading in both modes. A half-loaded page would otherwise
// pass as "not listed".
struct FollowCase {
  // Becomes the last part of the test's name, so it has to be unique among the cases and made only
  // of letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // The role that signs in. It matters beyond access to the route: wrapupsDue needs a dentist,
  // because its visit is given the signed-in session's provider id.
  const char* role;
  // Puts the case's record in the store before the list opens.
  std::function<void(OpenList&)> seed;
  QString route;
  // Whether the open list shows the record as first stored, or as changed.
  std::function<bool(OpenList&, bool changed)> shows;
  // The other desk's change, put on the backend.
  std::function<void(OpenList&)> change;
};

// The birthdays list: a patient's birthday in ten days, moved two months on.
FollowCase birthdays() {
  const auto listed = [](OpenList& l) {
    auto* page = shownPage<BirthdaysPage>(l.app);
    return page && !page->loading() && page->list()->shownIds().contains(u"lf-birthday");
  };
  return {
      "Birthdays",
      "receptionist",
      [](OpenList& l) {
        // The birth date is thirty years back plus ten days: on 1 June 2025 that is 11 June 1995,
        // so the next birthday falls on 11 June. When 29 February lies between the dates in only
        // one of the two years, the distance shifts by a day.
        l.app.backend().putRow("patients", backendPatientRow("lf-birthday", l.clinic, "Tara", "Follow", std::nullopt,
                                                             QDate::currentDate().addYears(-30).addDays(10)));
      },
      QStringLiteral("/birthdays"),
      [listed](OpenList& l, bool changed) {
        // The changed side cannot simply be the negation of listed, which is also false when the
        // page is missing or still loading. The readiness checks are repeated here so that only a
        // loaded list without the patient counts.
        auto* page = shownPage<BirthdaysPage>(l.app);
        return changed ? page && !page->loading() && !page->list()->shownIds().contains(u"lf-birthday") : listed(l);
      },
      [](OpenList& l) {
        // The same id and names are put again with only the birth date differing, now sixty days
        // ahead instead of ten. The patient still exists, so the row has to leave the list because
        // of its date and not because of a deletion.
        l.app.backend().putRow(
            "patients", changedOnAnotherDesk(backendPatientRow("lf-birthday", l.clinic, "Tara", "Follow", std::nullopt,
                                                               QDate::currentDate().addYears(-30).addDays(60))));
      }};
}

// The win-back list: a patient late for a recall, then booked on another desk.
FollowCase reactivation() {
  // Answers in three ways: empty while the page is not ready, true when the patient is among the
  // candidates, false when a loaded list lacks them. Comparing with optional(!changed) then does
  // the waiting as well, since an empty result equals neither true nor false.
  const auto listed = [](OpenList& l) {
    auto* page = shownPage<ReactivationPage>(l.app);
    if (!page || page->loading()) return std::optional<bool>();
    for (const ReactivationCandidate& c : page->candidates())
      if (c.patientId == u"lf-winback") return std::optional(true);
    return std::optional(false);
  };
  return {"Reactivation",
          "receptionist",
          [](OpenList& l) {
            l.app.backend().putRow("patients", backendPatientRow("lf-winback", l.clinic, "Arash", "Follow",
                                                                 QStringLiteral("09121110031")));
            // The only visit is a completed one 230 days ago with nothing booked after it, which
            // is what puts the patient on the list.
            l.app.backend().putRow("appointments", backendVisitRow("lf-winback-v1", l.clinic, "lf-winback",
                                                                   DateTime::now().subtract(24h * 230), "completed"));
          },
          QStringLiteral("/reactivation"),
          [listed](OpenList& l, bool changed) { return listed(l) == std::optional(!changed); },
          [](OpenList& l) {
            // A new visit with its own id, twenty days ahead. The patient row and the old visit
            // stay untouched, so the open list has to respond to a change in appointments although
            // it lists patients.
            l.app.backend().putRow("appointments",
                                   changedOnAnotherDesk(backendVisitRow("lf-winback-v2", l.clinic, "lf-winback",
                                                                        DateTime::now().add(24h * 20), "scheduled")));
          }};
}

// The price list: a fee set on another desk.
FollowCase servicesFees() {
  // These are static so that the lambdas can use them without capturing and they are still there
  // when the case runs, long after this function has returned.
  static const QString code = QStringLiteral("D0120");
  static const Money fee = Money::fromReal(123457);
  // The outer optional says whether the page can be judged yet, the inner one whether the
  // procedure has a fee. "No fee set" is therefore a real answer that can satisfy the first wait,
  // while "not ready" never can.
  const auto shownFee = [](OpenList& l) -> std::optional<std::optional<Money>> {
    auto* page = shownPage<ServicesFeesPage>(l.app);
    if (!page || page->loading()) return std::nullopt;
    const auto procedure = page->catalog().byCode(code);
    // A code the catalog does not know gives no category and so no block. The block may also lack
    // a row for the code, and the index is checked before it is used on rows below.
    ServiceFeeBlock* block = procedure ? page->block(procedure->category) : nullptr;
    if (!block || block->indexOf(code) < 0) return std::nullopt;
    // The block draws what the catalog holds.
    const bool drawn = block->rows()[block->indexOf(code)].fee.has_value();
    const std::optional<Money> held = page->catalog().feeFor(code);
    // While the drawn row and the catalog disagree on whether there is a fee, the page is treated
    // as not ready. Only the presence of a fee is compared here; the amount is judged from the
    // catalog by the caller.
    if (drawn != held.has_value()) return std::nullopt;
    return held;
  };
  return {"ServicesFees",
          "owner",
          [](OpenList&) {},
          QStringLiteral("/admin/services"),
          [shownFee](OpenList& l, bool changed) {
            const auto shown = shownFee(l);
            // Before the change any state but a fee of 123457 passes, including no fee at all:
            // false == false. Afterwards only that exact amount does: true == true.
            return shown && (*shown == std::optional(fee)) == changed;
          },
          [](OpenList& l) {
            for (Json row : l.app.backend().rows(QStringLiteral("clinic_settings"))) {
              // The clinic's settings row is keyed by the clinic.
              if (QString::fromStdString(row.value("id", std::string())) != l.clinic) continue;
              // The column may hold the catalog as JSON text or as an object, and both are brought
              // to text for withFee. If it is absent or of another kind, the text is empty and the
              // fee is added to that.
              const auto stored = row.find("procedure_catalog");
              const bool asText = stored != row.end() && stored->is_string();
              const QString text = asText                                       ? stored->get<QString>()
                                   : stored != row.end() && stored->is_object() ? QString::fromStdString(stored->dump())
                                                                                : QString();
              const QString next = ProcedureCatalog::withFee(text, code, fee);
              // Written back in the form it was found in, so the row keeps the shape the backend
              // gave it. If the new text does not parse, an empty object is stored.
              if (asText) row["procedure_catalog"] = next;
              else row["procedure_catalog"] = tryParseJson(next).value_or(Json::object());
              l.app.backend().putRow(QStringLiteral("clinic_settings"), changedOnAnotherDesk(row));
            }
          }};
}

// What insurers owe: a submitted claim whose insurer's share another desk corrects.
FollowCase receivables() {
  return {"InsuranceReceivables",
          "owner",
          [](OpenList& l) {
            QList<Patient> patients;
            // The claim needs a patient this desk already holds, and the first sync may still be
            // running after sign-in, so the query is repeated until it returns someone. A failed
            // assertion here leaves only this lambda; the test body stops on it through its own
            // check after seed.
            ASSERT_TRUE(AppHarness::waitUntil([&] {
              patients = runTask(l.app.registry().get<PatientRepository>().getAllPatients());
              return !patients.isEmpty();
            }));
            InsuranceClaim c;
            c.id = QStringLiteral("lf-claim-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
            c.patientId = patients.first().id;
            c.claimDate = DateTime::now().truncatedToSeconds().subtract(24h * 10);
            c.dateOfService = c.claimDate;
            c.status = QStringLiteral("draft");
            c.totalAmount = 1000;
            c.proceduresList = QStringLiteral("[]");
            c.payerId = QStringLiteral("dana");
            c.insurerShare = 400;
            ClaimRepository& claims = l.app.registry().get<ClaimRepository>();
            // The claim is saved as a draft and then moved to submitted through the repository's
            // own status step, whose result is asserted. The id is random on each run, so it is
            // kept in l.id for the change step to find the row.
            runTask(claims.saveClaim(c));
            ASSERT_TRUE(runTask(claims.updateClaimStatus(c.id, QStringLiteral("submitted"))));
            l.id = c.id;
          },
          QStringLiteral("/reporting/insurance"),
          [](OpenList& l, bool changed) {
            auto* page = shownPage<InsuranceReceivablesPage>(l.app);
            if (!page || !page->receivables() || page->summaryTexts().isEmpty()) return false;
            const QString outstanding = page->summaryTexts().first();
            // The figure may include claims other than this one, so no amount is expected. The
            // first loaded text is taken as the baseline, and after the change any other text
            // passes. The insurer's share goes from 400 to 900 on a total of 1000.
            if (!changed) {
              l.seen = outstanding;
              return true;
            }
            return outstanding != l.seen;
          },
          [](OpenList& l) {
            BackendStandIn& backend = l.app.backend();
            // The claim was made on this desk, so the backend has it only after a push. Syncing is
            // repeated until the row appears, and only then is it read back. Starting from the
            // pushed row keeps its other columns intact when the share is altered.
            ASSERT_TRUE(AppHarness::waitUntil([&] {
              runTask(l.app.registry().get<SyncEngine>().syncNow());
              return backend.row(QStringLiteral("insurance_claims"), l.id).has_value();
            }));
            Json row = *backend.row(QStringLiteral("insurance_claims"), l.id);
            row["insurer_share"] = 900;
            backend.putRow(QStringLiteral("insurance_claims"), changedOnAnotherDesk(row));
          }};
}

// The wrap-ups to sign: a finished visit of the dentist's own, found no show on another desk.
FollowCase wrapupsDue() {
  const auto key = QStringLiteral("wrapupDue:lf-visit");
  return {"WrapupsDue",
          "dentist",
          [](OpenList& l) {
            const QString clinic = l.clinic;
            // The seed's earlier signed visit is when wrap-ups came into use here.
            runTask(l.app.registry().get<AppDatabase>().run(
                [clinic](Connection& c) { WrapupVisitSeed::write(c, clinic); }));
            const DateTime now = DateTime::now();
            Appointment visit;
            visit.id = QStringLiteral("lf-visit");
            visit.patientId = WrapupVisitSeed::patient;
            // Keeps the visit within the clinic's current day. At 14:00 it runs from 13:20 to
            // 13:50; at 00:10 it starts at 00:00 instead of 23:30 the day before.
            visit.startTime = std::max(ClinicClock::dayStart(ClinicClock::today(now)), now.subtract(40min));
            visit.endTime = visit.startTime.add(30min);
            visit.operatoryId = QStringLiteral("Op 1");
            visit.status = QStringLiteral("Completed");
            visit.visitStatus = VisitStatus::completed;
            visit.arrivedAt = visit.startTime;
            visit.createdAt = visit.startTime;
            // Taken from the live session, so the visit belongs to whichever dentist signed in and
            // counts as their own to sign.
            visit.providerId = l.app.registry().get<ClinicSession>().providerId;
            visit.typeCode = QStringLiteral("exam");
            runTask(l.app.registry().get<AppointmentRepository>().saveAppointment(visit));
          },
          QStringLiteral("/wrapups-due"),
          [key](OpenList& l, bool changed) {
            auto* page = shownPage<WrapupsDuePage>(l.app);
            // The comparison binds before the ands, so this reads: page ready, due list loaded,
            // and the key's presence opposite to changed. The key is the prefix wrapupDue:
            // followed by the visit's id.
            return page && page->due() && page->shownKeys().contains(key) != changed;
          },
          [](OpenList& l) {
            BackendStandIn& backend = l.app.backend();
            ASSERT_TRUE(AppHarness::waitUntil([&] {
              runTask(l.app.registry().get<SyncEngine>().syncNow());
              return backend.row(QStringLiteral("appointments"), QStringLiteral("lf-visit")).has_value();
            }));
            Json row = *backend.row(QStringLiteral("appointments"), QStringLiteral("lf-visit"));
            // The visit's state is held in two columns, each with its own spelling, just as the
            // seed set both status and visitStatus. They are changed together so that the row does
            // not contradict itself.
            row["status"] = "NoShow";
            row["visit_status"] = VisitStatus::noShow.toStdString();
            backend.putRow(QStringLiteral("appointments"), changedOnAnotherDesk(row));
          }};
}

// GoogleTest finds this by the argument's namespace and uses it when it prints a case. Without it
// a failure would show the raw bytes of the struct.
void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

// A plan's insurance estimate: the insurer's contract changes its patient share on another desk.
FollowCase planEstimate() {
  return {"PlanInsuranceEstimate",
          "owner",
          [](OpenList& l) {
            ServiceRegistry& registry = l.app.registry();
            l.app.backend().putRow("patients",
                                   backendPatientRow("lf-insured", l.clinic, "Nika", "Follow", std::nullopt));
            // The patient was put on the backend, so it is pulled in before the coverage and the
            // plan are saved against its id.
            runTask(registry.get<SyncEngine>().syncNow(), std::chrono::seconds(30));
            PayerContract contract;
            contract.id = QStringLiteral("lf-contract");
            contract.payerId = QStringLiteral("lf-payer");
            contract.payerNameEn = QStringLiteral("Follow Insurance");
            contract.patientSharePercent = 30;
            runTask(registry.get<PayerContractRepository>().upsert(contract));
            PatientCoverage cover;
            cover.id = QStringLiteral("lf-cover");
            cover.patientId = QStringLiteral("lf-insured");
            // The coverage and the contract share only this payer id, and it is what links the
            // patient to the contract's terms. The change step touches the contract alone, so the
            // estimate has to follow a record that is neither the plan nor the patient's.
            cover.payerId = contract.payerId;
            cover.payerNameEn = contract.payerNameEn;
            runTask(registry.get<PatientCoverageRepository>().upsert(cover));
            TreatmentPlan plan;
            plan.id = QStringLiteral("lf-plan");
            plan.patientId = cover.patientId;
            plan.planDate = DateTime::now().truncatedToSeconds();
            plan.createdAt = plan.planDate;
            TreatmentPlanItem line;
            line.id = QStringLiteral("lf-line");
            line.planId = plan.id;
            line.toothNumber = 36;
            line.procedureCode = QStringLiteral("D2391");
            line.description = QStringLiteral("Filling");
            line.fee = Money::fromReal(1000000);
            runTask(registry.get<TreatmentPlanRepository>().savePlanWithItems(plan, {line}));
          },
          QStringLiteral("/patients/lf-insured/treatment-plans"),
          [](OpenList& l, bool changed) {
            auto* estimate = shownPage<PlanInsuranceEstimate>(l.app);
            // An estimate that is loaded but shows nothing is refused too. Otherwise an empty text
            // would become the baseline, and the first ordinary fill would look like the other
            // desk's change.
            if (!estimate || !estimate->loaded() || estimate->shown().isEmpty()) return false;
            const QString texts = estimate->shownTexts().join(u'|');
            if (!changed) {
              l.seen = texts;
              return true;
            }
            return texts != l.seen;
          },
          [](OpenList& l) {
            BackendStandIn& backend = l.app.backend();
            ASSERT_TRUE(AppHarness::waitUntil([&] {
              runTask(l.app.registry().get<SyncEngine>().syncNow());
              return backend.row(QStringLiteral("payer_contracts"), QStringLiteral("lf-contract")).has_value();
            }));
            Json row = *backend.row(QStringLiteral("payer_contracts"), QStringLiteral("lf-contract"));
            row["patient_share_percent"] = 10;
            backend.putRow(QStringLiteral("payer_contracts"), changedOnAnotherDesk(row));
          }};
}

// The visits to confirm: tomorrow's unconfirmed visit, confirmed on another desk.
FollowCase confirmations() {
  return {
      "Confirmations",
      "owner",
      [](OpenList& l) {
        // The day is taken from the clinic's calendar and the time fixed at 11:00 before it is
        // turned into an instant. However late the test runs, the visit stays well inside tomorrow
        // and does not slip over midnight.
        const DateTime tomorrow = ClinicClock::today().add(24h);
        const DateTime at =
            ClinicClock::instant(DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 11, 0));
        l.app.backend().putRow("patients", backendPatientRow("lf-answer", l.clinic, "Omid", "Follow", std::nullopt));
        l.app.backend().putRow("appointments", backendVisitRow("lf-confirm", l.clinic, "lf-answer", at, "scheduled"));
      },
      QStringLiteral("/confirmations"),
      [](OpenList& l, bool changed) {
        auto* page = shownPage<ConfirmationsPage>(l.app);
        // Both "list" and "empty" are settled states. Confirming the only waiting visit may leave
        // nothing to list, so waiting for "list" alone could run out of time on a correct page.
        if (!page || (page->shown() != u"list" && page->shown() != u"empty") || page->reloading()) return false;
        bool listed = false;
        for (const UnconfirmedAppointment& v : page->items()) listed = listed || v.appointmentId == u"lf-confirm";
        return listed != changed;
      },
      [](OpenList& l) {
        // The seed put this row straight on the backend, so it is there to read at once, unlike
        // records saved on this desk, which have to be pushed first.
        Json row = *l.app.backend().row(QStringLiteral("appointments"), QStringLiteral("lf-confirm"));
        row["confirmation_status"] = "confirmed";
        l.app.backend().putRow(QStringLiteral("appointments"), changedOnAnotherDesk(row));
      }};
}

// The worklist: an online request waiting, cancelled on another desk.
FollowCase triage() {
  return {"Triage",
          "owner",
          [](OpenList& l) {
            BackendStandIn::PublicRequest online;
            online.contactName = QStringLiteral("Waiting Follow");
            online.contactInfo = QStringLiteral("waiting@example.com");
            // The backend assigns the request's id, so it is kept for two uses: the row key shows
            // looks for, gapFill: plus the id, and the row change cancels.
            l.id = l.app.backend().addPublicRequest(l.clinic, online);
          },
          QStringLiteral("/triage"),
          [](OpenList& l, bool changed) {
            auto* page = shownPage<TriagePage>(l.app);
            if (!page || !page->lists() || page->shown() == u"loading") return false;
            return page->shownRows().contains(QStringLiteral("gapFill:") + l.id) != changed;
          },
          [](OpenList& l) {
            Json row = *l.app.backend().row(QStringLiteral("appointment_requests"), l.id);
            row["status"] = "cancelled";
            l.app.backend().putRow(QStringLiteral("appointment_requests"), changedOnAnotherDesk(row));
          }};
}

// A patient's insurance: the member number of a coverage corrected on another desk.
FollowCase patientInsurance() {
  return {"PatientInsurance",
          "owner",
          [](OpenList& l) {
            l.app.backend().putRow("patients",
                                   backendPatientRow("lf-covered", l.clinic, "Sara", "Follow", std::nullopt));
            runTask(l.app.registry().get<SyncEngine>().syncNow(), std::chrono::seconds(30));
            PatientCoverage cover;
            cover.id = QStringLiteral("lf-member-cover");
            cover.patientId = QStringLiteral("lf-covered");
            cover.payerId = QStringLiteral("lf-payer");
            cover.payerNameEn = QStringLiteral("Follow Insurance");
            cover.memberId = QStringLiteral("M-100");
            runTask(l.app.registry().get<PatientCoverageRepository>().upsert(cover));
          },
          QStringLiteral("/patients/lf-covered/insurance"),
          [](OpenList& l, bool changed) {
            auto* page = shownPage<PatientInsurancePage>(l.app);
            if (!page || page->loading()) return false;
            // The coverage has to be present in both modes; only its member number moves, from
            // M-100 to M-200. A list that lost the row would fail, not pass as changed.
            for (const PatientCoverage& c : page->coverages())
              if (c.id == u"lf-member-cover") return c.memberId == (changed ? u"M-200" : u"M-100");
            return false;
          },
          [](OpenList& l) {
            BackendStandIn& backend = l.app.backend();
            ASSERT_TRUE(AppHarness::waitUntil([&] {
              runTask(l.app.registry().get<SyncEngine>().syncNow());
              return backend.row(QStringLiteral("patient_coverages"), QStringLiteral("lf-member-cover")).has_value();
            }));
            Json row = *backend.row(QStringLiteral("patient_coverages"), QStringLiteral("lf-member-cover"));
            row["member_id"] = "M-200";
            backend.putRow(QStringLiteral("patient_coverages"), changedOnAnotherDesk(row));
          }};
}

// The clinic's contracts: a contract's patient share set on another desk.
FollowCase insuranceContracts() {
  return {"InsuranceContracts",
          "owner",
          [](OpenList& l) {
            PayerContract contract;
            contract.id = QStringLiteral("lf-terms");
            contract.payerId = QStringLiteral("lf-payer");
            contract.payerNameEn = QStringLiteral("Follow Insurance");
            contract.patientSharePercent = 30;
            runTask(l.app.registry().get<PayerContractRepository>().upsert(contract));
          },
          QStringLiteral("/admin/insurance"),
          [](OpenList& l, bool changed) {
            auto* page = shownPage<InsuranceContractsPage>(l.app);
            // Two things are required: the id among those shown and the share in the contracts the
            // page holds, 30 before and 10 after. A contract held but not shown does not pass.
            if (!page || page->loading() || !page->shownIds().contains(u"lf-terms")) return false;
            for (const PayerContract& c : page->contracts())
              if (c.id == u"lf-terms") return c.patientSharePercent == (changed ? 10 : 30);
            return false;
          },
          [](OpenList& l) {
            BackendStandIn& backend = l.app.backend();
            ASSERT_TRUE(AppHarness::waitUntil([&] {
              runTask(l.app.registry().get<SyncEngine>().syncNow());
              return backend.row(QStringLiteral("payer_contracts"), QStringLiteral("lf-terms")).has_value();
            }));
            Json row = *backend.row(QStringLiteral("payer_contracts"), QStringLiteral("lf-terms"));
            row["patient_share_percent"] = 10;
            backend.putRow(QStringLiteral("payer_contracts"), changedOnAnotherDesk(row));
          }};
}

// The clinic's communication log: a message another desk sent.
FollowCase communicationLog() {
  return {"CommunicationLog",
          "owner",
          [](OpenList& l) {
            // Only the patient is seeded. The message does not exist until the change step, so
            // this case waits for a row to appear, where most of the list cases wait for one to
            // go.
            l.app.backend().putRow("patients", backendPatientRow("lf-messaged", l.clinic, "Mina", "Follow",
                                                                 QStringLiteral("09121110041")));
          },
          QStringLiteral("/communications"),
          [](OpenList& l, bool changed) {
            auto* page = shownPage<CommunicationLogPage>(l.app);
            // An unloaded log lacks the message too, so without this check the first wait would
            // pass before the page had read anything.
            if (!page || !page->cubit().state().entries || page->cubit().state().loading) return false;
            bool listed = false;
            for (const CommunicationEntry& e : page->shownEntries()) listed = listed || e.id == u"lf-message";
            return listed == changed;
          },
          [](OpenList& l) {
            l.app.backend().putRow(QStringLiteral("communication_log"),
                                   changedOnAnotherDesk(Json{{"id", "lf-message"},
                                                             {"patient_id", "lf-messaged"},
                                                             {"channel", "sms"},
                                                             {"subject", "Recall"},
                                                             {"body", "Sent from the front desk"},
                                                             {"status", "sent"},
                                                             {"sent_at", SyncDate::toIso(SyncClock::now())},
                                                             {"clinic_id", l.clinic},
                                                             {"deleted", false}}));
          }};
}

// A finding on tooth 36, as charted on another desk: its record.
ClinicalRecord chartedOn36(const char* id, const char* condition, const char* status, int day) {
  // The dates are fixed in May 2024 and only the day varies, which gives the findings a stable
  // order: the caries on the 1st, the amalgam on the 3rd, the caries on 46 on the 4th.
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("lf-charted");
  r.toothNumber = 36;
  r.surfaceId = QStringLiteral("O");
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  r.dateRecorded = DateTime::local(2024, 5, day, 10, 0);
  return r;
}

// A plan of a filling on 36 for a patient whose chart the case writes.
void seedChartedPlan(OpenList& l, bool withCaries) {
  l.app.backend().putRow("patients", backendPatientRow("lf-charted", l.clinic, "Reza", "Follow", std::nullopt));
  runTask(l.app.registry().get<SyncEngine>().syncNow(), std::chrono::seconds(30));
  TreatmentPlan plan;
  plan.id = QStringLiteral("lf-chart-plan");
  plan.patientId = QStringLiteral("lf-charted");
  plan.planDate = DateTime::now().truncatedToSeconds();
  plan.createdAt = plan.planDate;
  TreatmentPlanItem line;
  line.id = QStringLiteral("lf-filling");
  line.planId = plan.id;
  line.toothNumber = 36;
  line.procedureCode = QStringLiteral("D2391");
  line.description = QStringLiteral("Filling");
  line.fee = Money::fromReal(1200);
  runTask(l.app.registry().get<TreatmentPlanRepository>().savePlanWithItems(plan, {line}));
  // The caries sits on the same tooth as the filling, 36, so the plan starts with a finding behind
  // its line. This is what lets retiredLines take that finding away later.
  if (withCaries)
    runTask(
        l.app.registry().get<ClinicalRecordRepository>().saveRecord(chartedOn36("lf-caries", "CARIES", "PLANNED", 1)));
}

// A plan's card of charted problems no plan addresses: a caries charted on 46 in another window.
FollowCase unaddressedFindings() {
  return {"PlanUnaddressedFindings",
          "owner",
          [](OpenList& l) { seedChartedPlan(l, true); },
          QStringLiteral("/patients/lf-charted/treatment-plans"),
          [](OpenList& l, bool changed) {
            auto* card = shownPage<UnaddressedFindingsCard>(l.app);
            if (!card || !card->loaded()) return false;
            return card->rowTexts().contains(QStringLiteral("Tooth 46 · Caries")) == changed;
          },
          [](OpenList& l) {
            // Saved through this app's own repository and not put on the backend, so the card has
            // to follow a local write; the sync that comes next is not what brings it in. The
            // tooth is moved to 46 because the plan already has a line on 36.
            ClinicalRecord caries = chartedOn36("lf-caries-46", "CARIES", "EXISTING", 4);
            caries.toothNumber = 46;
            runTask(l.app.registry().get<ClinicalRecordRepository>().saveRecord(caries));
          }};
}

// A plan's card of lines whose finding left the chart: the caries under the
// filling struck by an amalgam done in another window.
FollowCase retiredLines() {
  return {"PlanRetiredLines",
          "owner",
          [](OpenList& l) { seedChartedPlan(l, true); },
          QStringLiteral("/patients/lf-charted/treatment-plans"),
          [](OpenList& l, bool changed) {
            auto* card = shownPage<RetiredLinesCard>(l.app);
            if (!card || !card->loaded()) return false;
            // Before the change the whole condition must be false, so a hidden card or one without
            // a decline button passes. Afterwards the card must be visible with exactly one
            // button, for the single line of the plan.
            return (card->declineButtons().size() == 1 && !card->isHidden()) == changed;
          },
          [](OpenList& l) {
            ClinicalRecordRepository& chart = l.app.registry().get<ClinicalRecordRepository>();
            // The caries is retired at 10:00 on 3 May, the very moment the amalgam is recorded by
            // the next call, so the chart passes from one to the other without a gap or an
            // overlap.
            runTask(chart.retireRecords({QStringLiteral("lf-caries")}, DateTime::local(2024, 5, 3, 10, 0)));
            runTask(chart.saveRecord(chartedOn36("lf-amalgam", "AMALGAM", "COMPLETED", 3)));
          }};
}

// The patients behind the dashboard's recalls-due figure: one late for a recall, then booked on another desk.
FollowCase recallsDueInsight() {
  return {"RecallsDueInsight",
          "owner",
          [](OpenList& l) {
            l.app.backend().putRow(
                "patients", backendPatientRow("lf-recall", l.clinic, "Arya", "Follow", QStringLiteral("09121110051")));
            l.app.backend().putRow("appointments", backendVisitRow("lf-recall-v1", l.clinic, "lf-recall",
                                                                   DateTime::now().subtract(24h * 230), "completed"));
          },
          QStringLiteral("/insights/recalls-due"),
          [](OpenList& l, bool changed) {
            auto* page = shownPage<InsightDrilldownPage>(l.app);
            if (!page || page->loading()) return false;
            bool listed = false;
            for (const InsightRow& r : page->rows()) listed = listed || r.patientId == u"lf-recall";
            return listed != changed;
          },
          [](OpenList& l) {
            // As in the win-back case, the patient leaves because a future visit is added; neither
            // the patient row nor the old completed visit is altered.
            l.app.backend().putRow("appointments",
                                   changedOnAnotherDesk(backendVisitRow("lf-recall-v2", l.clinic, "lf-recall",
                                                                        DateTime::now().add(24h * 20), "scheduled")));
          }};
}

class OpenListFollowsPull : public ::testing::TestWithParam<FollowCase> {};

// Each case starts an app of its own, so records and sign-in do not carry over between cases.
// Sign-in and the session come before the clinic id is read and before seeding, since several
// seeds save through the signed-in registry.
TEST_P(OpenListFollowsPull, ShowsTheChangedRecordWithoutReopening) {
  const FollowCase& c = GetParam();
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QString::fromLatin1(c.role)));
  ASSERT_TRUE(app.waitForSession());
  app.setLook(false, false);
  OpenList list{app, app.demoClinicId(), {}, {}};
  c.seed(list);
  // A failed assertion inside a case lambda returns from that lambda only. This check ends the
  // test there, before a later step dereferences a row that never arrived.
  if (::testing::Test::HasFatalFailure()) return;
  SyncEngine& sync = app.registry().get<SyncEngine>();
  // Run before the page opens, so records put on the backend are pulled in and the list's first
  // load can already contain them.
  runTask(sync.syncNow(), std::chrono::seconds(30));

  ASSERT_TRUE(app.go(c.route)) << app.location().toStdString();
  // The unchanged state must be seen first. Without it, a list that never showed the record would
  // satisfy the second wait in the cases where the record has to disappear.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return c.shows(list, false); })) << "as first stored";
  // Kept only to be compared at the end, never dereferenced. Going to the route again could build
  // a new page that reads fresh data and would prove nothing about the open one.
  QWidget* opened = app.page();

  c.change(list);
  if (::testing::Test::HasFatalFailure()) return;
  runTask(sync.syncNow(), std::chrono::seconds(30));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return c.shows(list, true); })) << "as the pull left it";
  EXPECT_EQ(app.page(), opened) << "the same list, not opened again";
}

// Each factory runs once and its case is copied into the suite. The lambda at the end swaps the
// default number for the case's name, giving for instance
// Lists/OpenListFollowsPull.ShowsTheChangedRecordWithoutReopening/Birthdays. A new case has to be
// added to this list to run.
INSTANTIATE_TEST_SUITE_P(Lists, OpenListFollowsPull,
                         ::testing::Values(birthdays(), reactivation(), servicesFees(), receivables(), wrapupsDue(),
                                           planEstimate(), confirmations(), triage(), patientInsurance(),
                                           insuranceContracts(), communicationLog(), unaddressedFindings(),
                                           retiredLines(), recallsDueInsight()),
                         [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
