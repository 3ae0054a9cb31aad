#pragma once

#include "data/analytics/operations_rows.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QMenu;
class QProgressBar;
class QScrollArea;
class QStackedLayout;

namespace qiv {

class AppointmentRepository;
class Database;
class EmptyState;
class ErrorView;
class LiveTables;
class OperationsService;
class ResponsiveGridLayout;

struct ConfirmationsPageDeps {
  OperationsService* operations = nullptr;
  AppointmentRepository* appointments = nullptr;
  // Whether the member may change the schedule, asked when it matters.
  std::function<bool()> canSchedule;
  // The current instant (the system's when absent).
  std::function<DateTime()> clock;
  // A change of the visits as stored (a pull, another window) reads the list
  // again; none: it is read on opening and after this page's writes only.
  Database* db = nullptr;
};

// The visits of the rest of today and the next three days whose answer is
// still open, one card each, earliest first; the front desk records the
// patient's answer from a card's menu and can undo it from the notice. The
// list is read when the page opens, after every change it made and when the
// visits change in the store, so an answer recorded on another desk shows
// once pulled.
class ConfirmationsPage : public QWidget {
  Q_OBJECT
 public:
  explicit ConfirmationsPage(ConfirmationsPageDeps deps, QWidget* parent = nullptr);
  ~ConfirmationsPage() override;

  // "loading", "error", "empty" or "list".
  QString shown() const;
  bool reloading() const { return loading_ && list_.has_value(); }
  const QList<UnconfirmedAppointment>& items() const { return shownItems_; }
  QWidget* cardFor(const QString& appointmentId) const { return cards_.value(appointmentId); }
  // The card's menu button; null when the member may not change the schedule.
  QWidget* menuButtonFor(const QString& appointmentId) const;
  EmptyState* emptyState() const { return empty_; }
  // Loads finished since the page opened.
  int loadsDone() const { return loadsDone_; }

  void reload();
  // Records an answer for a listed visit, as its menu does.
  QCoro::Task<> setStatus(QString appointmentId, QString status);
  // Opens the card's answer menu at its button.
  QMenu* openMenu(const QString& appointmentId);

  static QString statusLabel(const QString& status, bool fa);
  static QColor statusColor(const QString& status, const QWidget* context);

 Q_SIGNALS:
  void loaded();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load(quint64 generation);
  void render();
  QWidget* buildCard(const UnconfirmedAppointment& visit, const DateTime& now);
  QCoro::Task<bool> write(QString appointmentId, QString status);
  QCoro::Task<> openPatient(QString patientId);
  bool fa() const;

  ConfirmationsPageDeps deps_;
  LiveTables* live_;
  std::optional<QList<UnconfirmedAppointment>> list_;
  QList<UnconfirmedAppointment> shownItems_;
  std::exception_ptr error_ptr_;
  quint64 generation_ = 0;
  bool loading_ = false;
  int loadsDone_ = 0;
  QProgressBar* bar_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  EmptyState* empty_;
  QScrollArea* scroll_;
  QWidget* gridHost_;
  ResponsiveGridLayout* grid_;
  QHash<QString, QWidget*> cards_;
  QHash<QString, QPointer<QWidget>> menuButtons_;
};

}  // namespace qiv
