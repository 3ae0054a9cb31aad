#pragma once

// The clinic's newest pathology or etiology consults: a state holder that
// reads the 50 newest live cases with their patients' names, and the page
// that lists them as cards, each opening its result page. The page reloads
// quietly when the consult table or the patients change.

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedLayout;

namespace qiv {

class Database;
class EmptyState;
class ErrorView;
class EtiologyRepository;
class LiveTables;
class PathologyRepository;
class PatientRepository;
class ResponsiveGridLayout;

enum class ConsultKind { pathology, etiology };

// "/pathology" or "/etiology".
QString consultBaseRoute(ConsultKind kind);
// The clinic day's date and the clinic's time of day, in the screen's
// language, joined by its separator.
QString consultWhen(const QObject* screen, const DateTime& instant);

// One case as the list shows it.
struct ConsultHistoryEntry {
  QString id;
  QString patientId;
  QString headline;  // empty: nothing to show
  DateTime createdAt;
  friend bool operator==(const ConsultHistoryEntry&, const ConsultHistoryEntry&) = default;
};

struct ConsultHistoryState {
  enum class Phase { loading, loaded, error };
  Phase phase = Phase::loading;
  QList<ConsultHistoryEntry> cases;  // newest first
  QMap<QString, QString> names;      // patient id -> name, known and not blank only
  friend bool operator==(const ConsultHistoryState&, const ConsultHistoryState&) = default;
};

class ConsultHistoryCubit : public QObject {
  Q_OBJECT
 public:
  using Reader = std::function<QCoro::Task<QList<ConsultHistoryEntry>>()>;
  ConsultHistoryCubit(ConsultKind kind, Reader recent, PatientRepository& patients, QObject* parent = nullptr);
  static std::unique_ptr<ConsultHistoryCubit> pathology(PathologyRepository& cases, PatientRepository& patients);
  static std::unique_ptr<ConsultHistoryCubit> etiology(EtiologyRepository& cases, PatientRepository& patients);

  ConsultKind kind() const { return kind_; }
  const ConsultHistoryState& state() const { return state_; }
  // A quiet load keeps a loaded list on screen until the new one is read.
  QCoro::Task<> load(bool quiet = false);

 Q_SIGNALS:
  void stateChanged(const qiv::ConsultHistoryState& state);

 private:
  void emitState(ConsultHistoryState state);

  ConsultKind kind_;
  Reader recent_;
  PatientRepository& patients_;
  ConsultHistoryState state_;
  quint64 generation_ = 0;
};

class ConsultHistoryPage : public QWidget {
  Q_OBJECT
 public:
  // `db`: the store whose table changes reload the page; none keeps it as read.
  ConsultHistoryPage(std::unique_ptr<ConsultHistoryCubit> cubit, Database* db, QWidget* parent = nullptr);
  ~ConsultHistoryPage() override;
  ConsultHistoryCubit& cubit() const { return *cubit_; }
  // The card of a listed case; null when not listed.
  QWidget* cardOf(const QString& caseId) const;
  EmptyState* emptyState() const { return empty_; }
  ErrorView* errorView() const { return error_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void open(const QString& route);

  std::unique_ptr<ConsultHistoryCubit> cubit_;
  LiveTables* live_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  ErrorView* error_ = nullptr;
  QString errorText_;
  EmptyState* empty_ = nullptr;
  QWidget* list_ = nullptr;
  ResponsiveGridLayout* grid_ = nullptr;
};

}  // namespace qiv
