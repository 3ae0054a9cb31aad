#pragma once

#include "presentation/features/patients/patient_list_state.h"
#include "presentation/features/patients/patient_row_delegate.h"
#include "uikit/lists/record_list_model.h"

#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QStackedLayout;

namespace qiv {

class Access;
class AppTextField;
class EmptyState;
class OrvaneButton;
class RecordListView;
class RowEntranceDelegate;
class Spinner;
class TextEditingController;

// The list's location searched for `query`: "/patients?q=..." (form encoded).
QString patientListLocation(const QString& query);

// One row of the patients list: the patient with what its row shows beside.
struct PatientListRow {
  // The roster the row was drawn from, shared, and the patient's place in
  // it: tens of thousands of rows copy no patient.
  QList<Patient> roster;
  qsizetype place = 0;
  PatientDisplayStatus status = PatientDisplayStatus::active;
  QList<PatientTag> tags;

  const Patient& patient() const { return roster.at(place); }
  // By what the row shows, not by the roster it came from.
  friend bool operator==(const PatientListRow& a, const PatientListRow& b) {
    return a.status == b.status && a.tags == b.tags && a.patient() == b.patient();
  }
};

// The clinic's patients: a search field, segment chips with counts, tag
// chips, and the list (a model and view, so tens of thousands of rows cost
// nothing per row) or the empty panel that fits the search and filters.
// Opening a patient, adding one and importing are left to the owner through
// signals (by default pushed on the app's router). Given a way to build a
// patient's profile, a page at least 840 wide shows the list (360 wide)
// beside the chosen patient's profile.
class PatientListPage : public QWidget {
  Q_OBJECT
 public:
  // Takes the state holder and starts it. `access` decides whether the
  // import is offered; none offers it to nobody.
  explicit PatientListPage(PatientListBloc* bloc, Access* access = nullptr, QWidget* parent = nullptr);

  PatientListBloc* bloc() const { return bloc_; }
  // The router shows the page again with a query: a new one is searched.
  void showQuery(const std::optional<QString>& q);
  // After the owner's pushed page (profile, new patient) came back.
  void refresh();

  // Builds the profile shown beside the list (embedded); nullptr when it
  // cannot. Each selection builds a fresh one, named "detail-" + id.
  using DetailBuilder = std::function<QWidget*(const QString& patientId)>;
  void setDetailBuilder(DetailBuilder builder);
  static constexpr int kListPaneWidth = 360;
  // The list pane beside a detail: 360 at least, then three tenths of the
  // page up to 520, so that a wide window shows phones and segments whole.
  static int listPaneWidth(int pageWidth);
  QWidget* listPane() const { return listPane_; }
  bool showsTwoPanes() const { return twoPanes_; }
  // The patient shown beside the list; empty for none.
  QString selectedId() const { return selectedId_; }
  QWidget* detail() const { return detail_; }
  EmptyState* detailEmpty() const { return detailEmpty_; }
  // The pills of a row as it paints them: status, demo mark, tags.
  QList<PatientRowChip> chipsOf(int row) const;

  // The import action, shown only while the member may import.
  OrvaneButton* importButton() const { return import_; }
  RowEntranceDelegate* entrance() const { return entrance_; }
  RowEntranceDelegate* leadEntrance() const { return leadEntrance_; }
  AppTextField* searchField() const { return search_; }
  RecordListView* list() const { return list_; }
  EmptyState* empty() const { return empty_; }
  QAbstractButton* segmentChip(PatientSegment s) const { return segmentChips_[int(s)]; }
  QList<QAbstractButton*> tagChips() const { return tagChips_; }
  const RecordListModel<PatientListRow>& model() const { return model_; }
  const RecordListModel<PatientLead>& leadModel() const { return leadModel_; }

 Q_SIGNALS:
  void openPatient(const QString& id);
  void addPatient();
  void importPatients();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showState(const PatientListState& state);
  void retranslate();
  void rebuildTagChips(const PatientListState& state);
  void pushAndRefresh(const QString& location);
  void open(const QString& id);
  void layOutPanes();
  void showDetail();
  void showPane(QWidget* pane);
  bool mayImport() const;

  PatientListBloc* bloc_;
  Access* access_;
  bool isFa_ = false;
  std::optional<QString> lastQuery_;
  QLabel* title_;
  OrvaneButton* add_;
  OrvaneButton* import_;
  TextEditingController* searchText_;
  AppTextField* search_;
  std::array<QAbstractButton*, kPatientSegmentCount> segmentChips_{};
  QWidget* tagRow_;
  QHBoxLayout* tagLayout_;
  QList<QAbstractButton*> tagChips_;
  QStringList shownTagLabels_;
  RecordListModel<PatientListRow> model_;
  RecordListModel<PatientLead> leadModel_;
  RecordListView* list_;
  RecordListView* leadList_;
  RowEntranceDelegate* entrance_;
  RowEntranceDelegate* leadEntrance_;
  EmptyState* empty_;
  Spinner* spinner_;
  QStackedLayout* stack_;
  QWidget* listPane_;
  QWidget* divider_;
  QWidget* detailPane_;
  QStackedLayout* detailStack_;
  EmptyState* detailEmpty_;
  QWidget* detail_ = nullptr;
  DetailBuilder detailBuilder_;
  QString selectedId_;
  bool twoPanes_ = false;
};

}  // namespace qiv
