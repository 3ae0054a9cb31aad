#pragma once

#include "presentation/features/reminders/add_reminder_dialog.h"
#include "presentation/features/reminders/reminders_cubit.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

namespace qiv {

class PatientContactPrefsRepository;

class PatientTitle;

class CommsSender;
class CommunicationLogRepository;
class Database;
class EmptyState;
class ErrorView;
class FamilyRepository;
class IconButton;
class LiveTables;
class OrvaneButton;
class RecordListView;
class Spinner;
template <typename Record>
class RecordListModel;

// What one reminder's tile shows.
struct ReminderTileView {
  Reminder reminder;
  int tone = 1;  // overdue 0, open 1, history 2
  QString title;
  QString subtitle;
  bool busy = false;
  QList<ReminderRowAction> actions;
  bool opensPatient = false;
  friend bool operator==(const ReminderTileView&, const ReminderTileView&) = default;
};

struct RemindersPageDeps {
  RemindersDeps cubit;
  FamilyRepository* families = nullptr;
  CommsSender* sender = nullptr;
  CommunicationLogRepository* log = nullptr;
  Database* db = nullptr;
  // The clinic's patient channel, the one the registered sender sends on.
  PatientChannel channel = PatientComms::active();
  // Whether the member may message patients (the dentist scope ignored).
  std::function<bool()> canContact;
  // The clinic's settings as they stand when asked.
  std::function<int()> recallMonths;
  std::function<int()> dayStartHour;
  std::function<QList<int>()> workingDays;
  std::function<QString()> clinicLocale;
  // The patients' message choices: a message goes in the patient's own language.
  PatientContactPrefsRepository* contactPrefs = nullptr;
};

// The reminders of the clinic ("/reminders": every pending, unsent one) or
// of one patient ("/patients/:id/reminders": all but those on hold, with
// their history), in sections by due time, each with its actions.
class RemindersPage : public QWidget {
  Q_OBJECT
 public:
  RemindersPage(RemindersPageDeps deps, std::optional<QString> patientId, QWidget* parent = nullptr);
  ~RemindersPage() override;

  RemindersCubit& cubit() const { return *cubit_; }
  bool patientPage() const { return patientId_.has_value(); }
  bool openForAdditions() const;
  bool busy(const QString& reminderId) const { return busy_.contains(reminderId); }
  QStackedWidget* area() const { return area_; }
  EmptyState* empty() const { return empty_; }
  QWidget* alertsBanner() const { return banner_; }
  OrvaneButton* addButton() const { return add_; }
  IconButton* recallButton() const { return recall_; }
  // The section titles shown, top to bottom.
  QStringList sectionTitles() const;
  // What the tile of a reminder shows; none when it is not listed.
  std::optional<ReminderTileView> tileOf(const QString& reminderId) const;
  // The list a reminder's tile stands in, and the tile's box and its menu
  // button's box in that list's viewport (an empty box where none is shown).
  QWidget* tileHost(const QString& reminderId) const;
  QRect tileRect(const QString& reminderId) const;
  QRect menuRect(const QString& reminderId) const;
  // The labels of the menu of a reminder's tile, in order.
  QStringList actionLabels(const QString& reminderId) const;

  // The page's flows, as its buttons and menus start them.
  QCoro::Task<> act(Reminder reminder, ReminderRowAction action);
  QCoro::Task<> addReminder();
  QCoro::Task<> scheduleRecall();

  QString actionLabel(ReminderRowAction action) const;
  static QString titleOf(bool fa, const Reminder& reminder);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  class TileDelegate;
  void render();
  void relabel();
  bool fa() const;
  using TileModel = RecordListModel<ReminderTileView>;
  struct SectionView {
    QWidget* box = nullptr;
    QLabel* head = nullptr;
    TileModel* model = nullptr;
    RecordListView* list = nullptr;
  };
  ReminderTileView tileView(const Reminder& reminder, int tone, bool history, bool fa) const;
  // The section that lists a reminder, if any.
  const SectionView* sectionOf(const QString& reminderId) const;
  void openMenu(const ReminderTileView& tile, const QPoint& at);
  // Closes the open tile menu once its reminder is no longer listed (done,
  // deleted, or moved away on another device): its choices were for a row
  // the member no longer sees.
  void closeMenuOfGoneRow();
  void openTile(const ReminderTileView& tile);
  void begin(const QString& id);
  void progress(const QString& id, const QString& text);
  void end(const QString& id);
  void say(const QPointer<QWidget>& host, const QString& text, std::function<void()> undo = {});
  static void notify(QWidget* where, bool fa, const QString& text, std::function<void()> undo = {});
  QCoro::Task<> setAside(Reminder reminder, ReminderRowAction action);
  QCoro::Task<> remove(Reminder reminder);
  QCoro::Task<> send(Reminder reminder, bool again);
  QCoro::Task<> openPatient(Reminder reminder);
  QString dateTime(const DateTime& instant) const;
  QString dateTime(const DateTime& instant, bool fa) const;
  AddReminderDeps addDeps() const;

  RemindersPageDeps deps_;
  std::optional<QString> patientId_;
  // Shared with the page's flows and undo notices, which may outlive it: a
  // write under way or an undo pressed after the page closed still ends.
  std::shared_ptr<RemindersCubit> cubit_;
  QHash<QString, std::optional<QString>> busy_;
  // The texts of days and times of day the tiles showed, by language.
  mutable QHash<qint64, QString> dayTexts_;
  mutable QHash<int, QString> timeTexts_;
  bool adding_ = false;
  bool recalling_ = false;
  LiveTables* live_ = nullptr;
  QLabel* title_;
  PatientTitle* patientTitle_ = nullptr;
  IconButton* recall_;
  Spinner* recallSpinner_;
  OrvaneButton* add_;
  QProgressBar* progressBar_;
  QStackedWidget* area_;
  QWidget* loading_;
  QWidget* errorHost_;
  ErrorView* error_ = nullptr;
  QWidget* missingHost_;
  EmptyState* missing_;
  QWidget* content_;
  QWidget* banner_;
  QLabel* bannerText_;
  QLabel* bannerHint_;
  OrvaneButton* bannerButton_;
  QStackedWidget* listArea_;
  QScrollArea* scroll_;
  QWidget* sections_ = nullptr;
  SectionView sectionViews_[4];  // overdue, today, upcoming, history
  EmptyState* empty_;
  // Turns the spinners of busy tiles.
  QVariantAnimation* turn_;
  // The open tile menu and the reminder it is for.
  QPointer<QMenu> menu_;
  QString menuFor_;
};

}  // namespace qiv
