#pragma once

// "/insights/<slug>": the patients behind one of the dashboards' figures,
// each card opening the patient and offering one action: take a payment
// for the two balance insights, book a visit for the others.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "presentation/features/reporting/dashboard_insight.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QAction;

namespace qiv {

class Database;
class LiveTables;
class OperationsService;
class OutreachListView;
class WorklistCard;

// One patient of an insight.
struct InsightRow {
  QString patientId;
  QString name{};
  std::optional<Money> amount{};
  std::optional<Money> accepted{};
  std::optional<qint64> overdueDays{};
  std::optional<DateTime> missedAt{};
  bool pastDue = false;

  friend bool operator==(const InsightRow&, const InsightRow&) = default;
};

// The line under a row's name, in the interface's language.
QString insightRowSubtitle(const InsightRow& row, bool persian);
// The past-due list's second heading line for `days`.
QString pastDueHeading(int days, bool persian);

struct InsightDrilldownDeps {
  OperationsService* operations = nullptr;
  // The clinic's overdue age of a balance, in days.
  std::function<int()> overdueBalanceDays;
  std::function<DateTime()> now;
  // Opens the payment dialog for the patient; true when a payment was recorded.
  std::function<QCoro::Task<bool>(QWidget* context, QString patientId)> takePayment;
  // Opens the booking form for the patient (the quick action by default).
  std::function<QCoro::Task<bool>(QWidget* context, QString patientId)> book;
  // Opens a location and completes when its page closes (the router's push by default).
  std::function<QCoro::Task<>(QWidget* context, QString location)> push;
  // A change of what the figure is worked out from (a pull, another window)
  // reads the list again; none: only Refresh and its own actions do.
  Database* db = nullptr;
};

class InsightDrilldownPage : public QWidget {
  Q_OBJECT
 public:
  InsightDrilldownPage(DashboardInsight insight, InsightDrilldownDeps deps, QWidget* parent = nullptr);
  ~InsightDrilldownPage() override;

  DashboardInsight insight() const { return insight_; }
  OutreachListView* list() const { return list_; }
  const QList<InsightRow>& rows() const { return rows_; }
  bool loading() const { return loading_; }
  QAction* refreshAction() const { return refresh_; }

  void reload();
  // A card's action and its tap, as the user presses them.
  QCoro::Task<> act(QString patientId);
  QCoro::Task<> openPatient(QString patientId);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  QCoro::Task<QList<InsightRow>> read() const;
  void render();
  WorklistCard* makeCard(const QString& patientId);
  void updateCard(WorklistCard* card, const InsightRow& row);
  bool isPayment() const;
  bool fa() const;

  DashboardInsight insight_;
  InsightDrilldownDeps deps_;
  LiveTables* live_;
  OutreachListView* list_ = nullptr;
  QAction* refresh_ = nullptr;
  QList<InsightRow> rows_;
  bool loading_ = false;
  bool hasLoaded_ = false;
  std::exception_ptr error_;
  int loads_ = 0;
};

}  // namespace qiv
