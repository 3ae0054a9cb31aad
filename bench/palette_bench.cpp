// One keystroke in the command palette over 50,000 patients, from the typed
// text to the ranked rows (the member's commands ranked, the roster searched,
// the patient rows picked and counted), against the roster's search alone on
// the same patients in the same run. The goal: the palette adds under 20%.
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"
#include "domain/patients/patient_search.h"
#include "presentation/features/navigation/command_palette_model.h"

#include <benchmark/benchmark.h>
#include <QCoro/QCoroTask>

namespace qiv::bench {
namespace {

constexpr int kRoster = 50000;
const QString kQueries[] = {QStringLiteral("کریم"), QStringLiteral("sara")};

Patient patientAt(int i) {
  static const QStringList firstFa{QStringLiteral("علی"),  QStringLiteral("محمد\u200cرضا"), QStringLiteral("فاطمه"),
                                   QStringLiteral("زهرا"), QStringLiteral("كريم"),          QStringLiteral("مریم")};
  static const QStringList lastFa{QStringLiteral("کریمی"), QStringLiteral("حسینی"), QStringLiteral("رضایی"),
                                  QStringLiteral("موسوی"), QStringLiteral("احمدی\u200cنژاد")};
  static const QStringList firstEn{QStringLiteral("Sara"), QStringLiteral("John"), QStringLiteral("Reza")};
  static const QStringList lastEn{QStringLiteral("Miller"), QStringLiteral("Karimi"), QStringLiteral("Nguyen")};
  Patient p;
  p.id = QStringLiteral("p") + QString::number(i);
  const bool fa = i % 3 != 2;
  p.firstName = fa ? firstFa[i % firstFa.size()] : firstEn[i % firstEn.size()];
  p.lastName = (fa ? lastFa[(i / 7) % lastFa.size()] : lastEn[(i / 5) % lastEn.size()]) + u' ' + QString::number(i);
  p.phoneNumber = QStringLiteral("0912%1").arg(i, 7, 10, QLatin1Char('0'));
  p.fileNumber = QString::number(i + 1);
  p.status = i % 11 == 0 ? QStringLiteral("archived") : QStringLiteral("active");
  return p;
}

const PatientRoster& roster() {
  static const PatientRoster r = [] {
    QList<Patient> all;
    all.reserve(kRoster);
    for (int i = 0; i < kRoster; ++i) all.append(patientAt(i));
    return PatientRoster(std::move(all));
  }();
  return r;
}

void BM_RosterSearchAlone(benchmark::State& state) {
  const PatientRoster& r = roster();
  qsizetype rows = 0;
  int k = 0;
  for (auto _ : state) {
    const QList<Patient> found = r.search(kQueries[k++ % 2]);
    rows += found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches/keystroke"] = double(rows) / double(state.iterations());
}

void BM_PaletteKeystroke(benchmark::State& state) {
  const PatientRoster& r = roster();
  ClinicSession session;
  session.clinicId = QStringLiteral("c1");
  session.status = MemberStatus::active;
  session.scopeKnown = true;
  session.role = UserRole::owner;
  Permissions permissions(session);
  Access access(permissions);
  CommandPaletteServices services;
  services.access = &access;
  services.isAdmin = [] { return true; };
  services.searchPatients = [&r](QString query) -> QCoro::Task<QList<Patient>> { co_return r.search(query); };
  CommandPaletteModel palette(services, false);
  int k = 0;
  for (auto _ : state) {
    palette.setQuery(kQueries[k++ % 2]);
    // Enter runs the waiting search at once; the roster answers without suspending.
    QCoro::waitFor(palette.enter());
    benchmark::DoNotOptimize(palette.state().patients);
    palette.unfocus();
  }
}

BENCHMARK(BM_RosterSearchAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaletteKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qiv::bench
