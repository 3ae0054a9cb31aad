#pragma once

#include "presentation/features/clinical_notes/clinical_notes_cubit.h"
#include "presentation/features/timeline/timeline_events.h"

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace qiv {

class PatientRepository;

class PatientTitle;

class Access;
class DetailHeader;
class EmptyState;
class RecordListView;
class AuditFilterChip;
template <typename Record>
class RecordListModel;

struct TimelineDeps {
  TimelineSources sources;
  // The member's screens; rows of screens they may not open are left out,
  // and the rows follow its changes. None: every screen.
  Access* access = nullptr;
  // Notes open in their view; none: note rows open the notes page.
  std::optional<ClinicalNotesDeps> notes;
  // The appointment and completed-form screens, where this build has them.
  std::function<void(QWidget* from, const QString& appointmentId)> openAppointment;
  std::function<void(QWidget* from, const QString& submissionId)> openForm;
  // Whose record the page is: its title names them; none names no one.
  PatientRepository* patients = nullptr;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  std::chrono::milliseconds limit = TimelineCubit::kDefaultLimit;
};

// One line of the timeline list.
struct TimelineListItem {
  enum class Kind { heading, event, showAll };
  Kind kind = Kind::event;
  QString key;
  QString text;  // heading or button text
  std::optional<TimelineEvent> event;
  bool isFirst = false;
  bool isLast = false;
  friend bool operator==(const TimelineListItem&, const TimelineListItem&) = default;
};

// A patient's timeline (at "/patients/:id/timeline"): what lies ahead, then
// everything recorded, newest first, filtered by category. It follows the
// records while open, and the member's access: rows of screens they may no
// longer open leave. Sources this device lacks and sources that failed are
// said so above the rows.
class PatientTimelinePage : public QWidget {
  Q_OBJECT
 public:
  PatientTimelinePage(QString patientId, TimelineDeps deps, QWidget* parent = nullptr);
  ~PatientTimelinePage() override;

  TimelineCubit& cubit() const { return *cubit_; }
  QStackedWidget* area() const { return area_; }
  EmptyState* empty() const { return empty_; }
  QWidget* loadingView() const { return loading_; }
  RecordListView* list() const { return list_; }
  const QList<TimelineListItem>& items() const;
  QWidget* filterBar() const { return chipsHost_; }
  // The chip of a category, nullptr for All.
  AuditFilterChip* chip(std::optional<TimelineCategory> category) const;
  QLabel* sourcesNote() const { return sourcesNote_; }
  // How many times the rows were built from a state (the memo's misses).
  int eventBuilds() const { return builds_; }

  void setFilter(std::optional<TimelineCategory> category);
  void toggleShowAll();
  // Opens what a row's tap names.
  void activate(const QString& key);

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  const QList<TimelineEvent>& events();
  void render();
  void relabel();
  bool fa() const;

  QString patientId_;
  TimelineDeps deps_;
  std::unique_ptr<TimelineCubit> cubit_;
  std::optional<TimelineCategory> filter_;
  bool showAllUpcoming_ = false;
  int accessTick_ = 0;
  // The memo of the rows: the state, language and access they were built for.
  QList<TimelineEvent> memo_;
  quint64 memoSerial_ = 0;
  int memoTick_ = -1;
  std::optional<bool> memoFa_;
  int builds_ = 0;

  DetailHeader* header_;
  PatientTitle* patientTitle_ = nullptr;
  QStackedWidget* area_;
  QWidget* loading_;
  EmptyState* empty_;
  QWidget* listHost_;
  QWidget* chipsHost_;
  QList<AuditFilterChip*> chips_;
  QLabel* sourcesNote_;
  RecordListView* list_;
  RecordListModel<TimelineListItem>* model_;
};

}  // namespace qiv
