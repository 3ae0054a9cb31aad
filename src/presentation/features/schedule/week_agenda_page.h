#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/calendar/appointment_form_page.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class AppointmentRepository;
class EmptyState;

struct WeekAgendaServices {
  AppointmentRepository* appointments = nullptr;
  std::function<QCoro::Task<QList<Provider>>()> providers;
  std::function<std::optional<QString>()> defaultProviderId;
  std::function<QWidget*(AppointmentFormInputs)> form;
  // An instant (the system's when absent).
  std::function<DateTime()> clock;
};

// One week of visits day by day (Saturday to Friday in Persian, Sunday to
// Saturday in English), with a provider filter, paging by week and booking.
// The week is watched: a change of its visits shows without a reload.
class WeekAgendaPage : public QWidget {
  Q_OBJECT
 public:
  WeekAgendaPage(WeekAgendaServices services, QDate initialDay, QWidget* parent = nullptr);
  ~WeekAgendaPage() override;

  const QDate& weekStart() const { return weekStart_; }
  // Seven lists, one a day from the week's start; none while loading.
  const std::optional<QList<QList<Appointment>>>& days() const { return days_; }
  const std::optional<QString>& providerFilter() const { return providerFilter_; }
  QString rangeText() const;
  // "loading", "empty" or "week".
  QString shown() const;
  // The header texts of a day's section: the date and the count.
  QStringList sectionHeader(int index) const;
  QAction* previousAction() const { return previous_; }
  QAction* nextAction() const { return next_; }
  EmptyState* emptyView() const { return empty_; }

  void shift(int weeks);
  void setProviderFilter(std::optional<QString> providerId);
  void bookInWeek();
  QList<Appointment> applyFilter(const QList<Appointment>& list) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void load();
  void relabel();
  void refreshBody();
  void refreshProviders();
  QCoro::Task<> loadProviders();
  QCoro::Task<> openForm(AppointmentFormInputs inputs, bool reloadOnSave);
  QWidget* section(int index);

  WeekAgendaServices services_;
  QDate initialDay_;
  QDate weekStart_;
  std::optional<bool> isFa_;
  std::unique_ptr<ValueWatch<QList<Appointment>>> watch_;
  std::optional<QList<QList<Appointment>>> days_;
  QList<Provider> providers_;
  QHash<QString, Provider> providersById_;
  std::optional<QString> providerFilter_;

  QAction* previous_;
  QAction* next_;
  QLabel* range_;
  QWidget* chipsBox_;
  QHBoxLayout* chips_;
  QStackedWidget* stack_;
  EmptyState* empty_;
  QWidget* week_;
  QList<QWidget*> sections_;
};

}  // namespace qiv
