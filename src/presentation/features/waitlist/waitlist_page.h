#pragma once

#include "domain/appointments/waitlist.h"
#include "presentation/features/waitlist/request_editor.h"
#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QStackedLayout;

namespace qiv {

class AppointmentRequestRepository;
class Database;
class EmptyActionScope;
class EmptyState;
class ErrorView;
class LiveTables;
class OrvaneButton;
class ResponsiveGridLayout;
class WaitlistCard;

struct WaitlistPageDeps {
  AppointmentRequestRepository* requests = nullptr;
  // The store whose request and patient tables the page follows; none: it does not follow them.
  Database* db = nullptr;
  // Whether the member may change the schedule, asked when it matters.
  std::function<bool()> canSchedule;
  RequestEditorDeps editor;
  // The current instant (the system's when absent).
  std::function<DateTime()> clock;
};

// The front desk's list of appointment requests, staff-entered and online:
// booked through the booking form, cancelled, put back, edited and deleted,
// with an undo that never overwrites a change made meanwhile. With a slot
// ("/waitlist?slot=…") it ranks the waiting requests for that freed slot and
// books the chosen one there. It follows the request and patient tables and
// reads once, 150 ms after the last change of a burst.
class WaitlistPage : public QWidget, public RoutedPage {
  Q_OBJECT
 public:
  WaitlistPage(WaitlistPageDeps deps, std::optional<DateTime> slot, QWidget* parent = nullptr);
  ~WaitlistPage() override;

  // The slot of "?slot=": an ISO-8601 date and time, or none.
  static std::optional<DateTime> slotFrom(const std::optional<QString>& text);

  void routeStateChanged(const RouteState& state) override;

  // "loading", "error", "empty" or "list".
  QString shown() const;
  const std::optional<DateTime>& slot() const { return slot_; }
  bool waitingOnly() const { return waitingOnly_; }
  bool scheduling() const { return scheduling_; }
  // The cards in the order shown, by request id.
  QStringList shownIds() const { return order_; }
  WaitlistCard* cardFor(const QString& id) const { return cards_.value(id); }
  const std::optional<QList<AppointmentRequest>>& requests() const { return list_; }
  QCheckBox* waitingOnlyToggle() const { return waitingToggle_; }
  QWidget* fillBanner() const { return banner_; }
  QString fillBannerText() const;
  QWidget* newRequestButton() const { return fabHost_; }
  EmptyState* emptyState() const { return empty_; }
  int loadsDone() const { return loadsDone_; }
  // The space left under the last card.
  int listBottomSpace() const;

  void reload();
  void setWaitingOnly(bool on);
  QCoro::Task<> schedule(AppointmentRequest request);
  QCoro::Task<> changeStatus(AppointmentRequest request, QString status);
  QCoro::Task<> deleteRequest(AppointmentRequest request);
  QCoro::Task<> addOrEdit(std::optional<AppointmentRequest> request);
  QCoro::Task<> openBookingLink();

 Q_SIGNALS:
  void loaded();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load(quint64 generation);
  void render();
  // `force`: every card is set again (the language changed), not only those whose request changed.
  void renderCards(bool force = false);
  void placeFab();
  bool refused();
  bool fa() const;
  QCoro::Task<> markBooked(AppointmentRequest request, std::optional<Appointment> booked, bool filled);
  void onMenu(const QString& choice, const AppointmentRequest& request);

  WaitlistPageDeps deps_;
  std::optional<DateTime> slot_;
  bool waitingOnly_ = true;
  bool scheduling_ = false;
  std::optional<QList<AppointmentRequest>> list_;
  QList<WaitlistMatch> matches_;
  std::exception_ptr error_ptr_;
  quint64 generation_ = 0;
  bool loading_ = false;
  int loadsDone_ = 0;
  LiveTables* live_ = nullptr;
  EmptyActionScope* scope_;
  QWidget* strip_;
  QCheckBox* waitingToggle_;
  QWidget* banner_;
  QLabel* bannerText_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  EmptyState* empty_;
  QScrollArea* scroll_;
  QWidget* gridHost_;
  QWidget* listBottom_;
  ResponsiveGridLayout* grid_;
  OrvaneButton* fab_;
  QWidget* fabHost_;
  QHash<QString, WaitlistCard*> cards_;
  QStringList order_;
};

// One request of the waitlist; the page sets what it shows again in place.
class WaitlistCard : public QWidget {
  Q_OBJECT
 public:
  struct View {
    AppointmentRequest request;
    std::optional<WaitlistMatch> match;
    bool menu = false;  // the member may change the schedule
  };
  WaitlistCard(std::function<void(const QString& id)> onTap,
               std::function<void(const QString& choice, const QString& id, QWidget* anchor)> onMenu,
               QWidget* parent = nullptr);
  void setView(const View& view);
  const View& view() const { return view_; }
  QString titleText() const;
  QString subtitleText() const;
  bool showsNoContact() const;
  QStringList chips() const;
  QWidget* menuButton() const;
  // The tappable card itself.
  QWidget* surface() const;
  // The menu's choices for the request, in order: "schedule", "edit", "cancel", "waiting", "delete".
  QStringList menuChoices() const;
  QString menuLabel(const QString& choice) const;

 private:
  View view_;
  std::function<void(const QString&)> onTap_;
  std::function<void(const QString&, const QString&, QWidget*)> onMenu_;
  class IconDisc* avatar_;
  QLabel* title_;
  QLabel* subtitle_;
  QLabel* noContact_;
  QWidget* chipRow_;
  QStringList chipLabels_;
  class IconButton* menu_;
  class AppCard* card_;
};

}  // namespace qiv
