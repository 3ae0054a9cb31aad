// The app program as a clinic's machine starts it (the same entry, the same
// libraries, the release build), with a user at the keyboard for the
// signed-in cold start:
//   --sign-in <email> <password>  on the first page, signs in as the login
//       page does; once the first full sync is over (the patients pulled into
//       the store), the app quits as its window closing does.
//   --seed-patients <file>  with --sign-in: once the first sync is over,
//       applies the patient rows of the file (a JSON array, as the backend
//       sends them) to the store as pulled pages, through the repository's
//       own applier, before quitting: a clinic's register on this device
//       without the hour a first pull of it takes.
//   --open-patients  once the first page is drawn, presses the rail's
//       Patients entry, and logs "Patient list drawn" once the list paints
//       its rows; then the app quits.
// Everything it says goes to the app's own log, which the benchmark reads.
#include "app/startup/app_launch.h"
#include "app/startup/app_main.h"
#include "core/di/service_registry.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/shell/app_root.h"
#include "uikit/lists/record_list_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <cstring>

namespace {

using namespace qiv;

const QString kTag = QStringLiteral("ColdStartUser");

PatientListPage* listPageOf(QWidget* painted) {
  for (QWidget* w = painted; w; w = w->parentWidget())
    if (auto* page = qobject_cast<PatientListPage*>(w)) return page;
  return nullptr;
}

// Watches paints from the press on: the list is drawn once its rows paint
// over a loaded roster.
class ListDrawnWatch : public QObject {
 public:
  explicit ListDrawnWatch(QObject* parent) : QObject(parent) {
    sincePress_.start();
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* painted = static_cast<QWidget*>(watched);
    PatientListPage* page = listPageOf(painted);
    if (!page || !page->list()) return false;
    QWidget* rows = page->list()->viewport();
    if (painted != rows && !rows->isAncestorOf(painted)) return false;
    const PatientListState& state = page->bloc()->state();
    if (state.kind != PatientListState::Kind::loaded || page->model().rowCount() == 0) return false;
    done_ = true;
    AppLogger::lifecycle(QStringLiteral("Patient list drawn: %1 patients, %2 rows, %3 ms after the press")
                             .arg(state.patients.size())
                             .arg(page->model().rowCount())
                             .arg(sincePress_.elapsed()));
    // The frame goes out once this paint is over.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
  }

 private:
  QElapsedTimer sincePress_;
  bool done_ = false;
};

void pressPatients(AppLaunch& launch) {
  auto* entry = launch.app() ? launch.app()->findChild<QAbstractButton*>(QStringLiteral("rail:/patients")) : nullptr;
  if (!entry || !entry->isVisible()) {
    AppLogger::error(kTag, QStringLiteral("No Patients entry on the rail"));
    QCoreApplication::exit(2);
    return;
  }
  new ListDrawnWatch(&launch);
  const QPointF at = QRectF(entry->rect()).center();
  const QPointF global = entry->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(entry, &press);
  QApplication::sendEvent(entry, &release);
}

// The seed's rows applied a page at a time, as the pull applies its pages.
QCoro::Task<> seedPatients(QString file) {
  QFile in(file);
  Json rows = in.open(QIODevice::ReadOnly) ? Json::parse(in.readAll().toStdString(), nullptr, false) : Json();
  if (!rows.is_array()) {
    AppLogger::error(kTag, QStringLiteral("No patient rows in ") + file);
    QCoreApplication::exit(2);
    co_return;
  }
  constexpr std::size_t kPage = 1000;
  std::vector<Json> page;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    page.push_back(std::move(rows[i]));
    if (page.size() == kPage || i + 1 == rows.size())
      co_await sl().get<SyncEngine>().applyPulledPage(QStringLiteral("patients"), std::exchange(page, {}));
  }
  AppLogger::lifecycle(QStringLiteral("Store seeded: %1 patients").arg(rows.size()));
  QCoreApplication::quit();
}

void signInThenSync(const QString& email, const QString& password, const QString& seed) {
  // Counted from the sign-in on: a full cycle ended with nothing left to pull.
  auto once = std::make_shared<bool>(false);
  QObject::connect(&SyncEngine::globalStatus(), &SyncStatus::changed, qApp, [seed, once](const SyncSnapshot& s) {
    if (!s.lastSyncedAt || s.phase != SyncPhase::idle || *once) return;
    *once = true;
    AppLogger::lifecycle(QStringLiteral("First sync done: %1 patients received").arg(s.rowsReceived.value("patients")));
    if (seed.isEmpty()) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    else QTimer::singleShot(0, qApp, [seed] { startDetached(seedPatients(seed), kTag, QStringLiteral("seed")); });
  });
  sl().get<AuthBloc>().login(email, password);
}

}  // namespace

int main(int argc, char** argv) {
  QString email, password, seed;
  bool openPatients = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--sign-in") && i + 2 < argc) {
      email = QString::fromUtf8(argv[++i]);
      password = QString::fromUtf8(argv[++i]);
    } else if (!std::strcmp(argv[i], "--seed-patients") && i + 1 < argc) {
      seed = QString::fromUtf8(argv[++i]);
    } else if (!std::strcmp(argv[i], "--open-patients")) {
      openPatients = true;
    }
  }
  return runAppMain(argc, argv, [&](AppLaunch& launch) {
    QObject::connect(&launch, &AppLaunch::firstPageDrawn, &launch,
                     [&launch, email, password, seed, openPatients](const QString& location) {
                       if (!email.isEmpty()) signInThenSync(email, password, seed);
                       else if (openPatients && location == u"/home") pressPatients(launch);
                       else if (openPatients) {
                         AppLogger::error(kTag, QStringLiteral("Signed-in start landed on ") + location);
                         QCoreApplication::exit(2);
                       }
                     });
  });
}
