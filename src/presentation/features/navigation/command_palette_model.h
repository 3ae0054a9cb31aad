#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/appointment.h"
#include "domain/entities/patient.h"
#include "domain/patients/patient_search.h"
#include "presentation/features/navigation/surface_chrome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class Access;
class Preferences;

// The rules of the palette's lists, as plain functions.
struct PaletteRules {
  static constexpr int kPatientRows = 8;
  // Active and inactive patients first, then the rest (each in the order
  // read), that list ranked for picking (PatientSearch::rankForPick: exact
  // file number, exact name, name prefix, the rest); the first eight.
  static QList<Patient> patients(const QList<Patient>& results, const QString& query);
  // How many results are not archived, when more than `shown`.
  static std::optional<int> showAllCount(const QList<Patient>& results, int shown);
  static std::optional<int> showAllCount(qsizetype notArchived, int shown);
  // The current index clamped into the rows, moved by delta, wrapping around.
  static int moveHighlight(int current, int delta, int count);
  // "Archived" / "Non-patient" for those statuses, else nothing.
  static std::optional<QString> statusLabel(bool persian, const Patient& patient);
  // Today's earliest visit that has begun and is not finished, missed,
  // cancelled, arrived or in the chair.
  static std::optional<Appointment> noShowTarget(const QList<Appointment>& visits, const DateTime& now);
};

// One help article found for the palette's text.
struct PaletteHelpArticle {
  QString id;
  QString title;  // in the interface language
};
// Searches the loaded help library: the best `limit` articles for a text.
using PaletteHelpSearch = std::function<QList<PaletteHelpArticle>(const QString& text, bool persian, int limit)>;

// What the palette reads and writes; given by the composition root.
struct CommandPaletteServices {
  const Access* access = nullptr;
  std::function<bool()> isAdmin;
  // The first `limit` patients a query finds (name, phone or file number) as
  // a picker ranks them, with the count of all it finds (PatientPick).
  std::function<QCoro::Task<PatientPick>(QString query, qsizetype limit)> pickPatients;
  // None: no "Mark no-show".
  std::function<QCoro::Task<QList<Appointment>>(QString patientId)> appointmentsOf;
  Preferences* prefs = nullptr;
  std::function<DateTime()> now = [] { return DateTime::now(); };
  int debounceMs = 250;
  // Loads the help library once per opening (the help subsystem gives it);
  // none, or a failed load: no help rows.
  std::function<QCoro::Task<PaletteHelpSearch>()> loadHelp;
  // The settings pages and entries a text finds ("settings:" ids, the routes
  // that open them), so "hours" finds where the hours are set; none: no rows.
  std::function<QList<PaletteCommandData>(const QString& text, bool persian)> findSettings;
};

// The command palette's state holder: one text searches the patients and the
// member's commands; choosing a patient focuses it for its quick actions.
class CommandPaletteModel : public QObject {
  Q_OBJECT

 public:
  enum class RowKind { patient, showAll, command, help };
  static constexpr int kHelpRows = 3;
  static constexpr int kSettingsRows = 3;
  struct Row {
    RowKind kind;
    int index;  // into patients or commands
  };
  struct State {
    QString query;
    QList<Patient> patients;
    bool searching = false;
    std::optional<int> showAllCount;
    QString lastQuery;
    QStringList recent;
    int highlight = 0;
    // The member's commands ranked for the query.
    QList<PaletteCommandData> commands;
    // Help articles for the text ("help:" ids, "/help/guides/<id>" routes).
    QList<PaletteCommandData> help;
    std::optional<Patient> focused;
    std::optional<Appointment> noShowTarget;
    bool loadingActions = false;

    int rowCount() const {
      return int(patients.size()) + (showAllCount ? 1 : 0) + int(commands.size()) + int(help.size());
    }
    Row rowAt(int i) const;
    int shownHighlight() const { return rowCount() == 0 ? 0 : std::clamp(highlight, 0, rowCount() - 1); }
  };

  CommandPaletteModel(CommandPaletteServices services, bool persian, QObject* parent = nullptr);
  ~CommandPaletteModel() override;

  const State& state() const { return state_; }

  void setQuery(const QString& text);
  void moveHighlight(int delta);
  // Runs the highlighted row; a pending search runs first and is awaited.
  QCoro::Task<> enter();
  void choose(int row);
  void focusPatient(const Patient& patient);
  void unfocus();

  // The ranked commands of a query, recent ones lifted.
  QList<PaletteCommandData> rankCommands(const QString& query) const;

 Q_SIGNALS:
  void stateChanged(const CommandPaletteModel::State& state);
  // Go to the route, replacing the navigation stack or pushing onto it.
  void navigate(const QString& route, bool replace);
  void searchSettled();

 private:
  QCoro::Task<> search(QString query, int generation);
  QCoro::Task<> loadVisits(Patient patient);
  QCoro::Task<> loadHelp();
  QList<PaletteCommandData> helpRows(const QString& text) const;
  void record(const QString& id);
  void emitState() { Q_EMIT stateChanged(state_); }

  CommandPaletteServices services_;
  bool persian_;
  QList<PaletteCommandData> catalogue_;
  State state_;
  int generation_ = 0;
  QTimer debounce_;
  PaletteHelpSearch helpSearch_;
  int inFlight_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qiv
