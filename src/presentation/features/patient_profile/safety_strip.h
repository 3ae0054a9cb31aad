#pragma once

// Everything a clinician must not miss about a patient's health, as one
// live list: the allergies and the medical alerts staff entered, with the
// editor of the alerts.

#include "core/utils/date_time.h"
#include "data/prescriptions/patient_safety_watch.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/alerts/safety_facts.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qiv {

class IconButton;
class OrvaneButton;
class SafetyLineButton;

enum class SafetyLineKind { allergy, condition, alert };

struct SafetyStripLine {
  SafetyLineKind kind = SafetyLineKind::alert;
  QString text;
  std::optional<DateTime> saidAt;  // told by the patient in an interview
  QString severity;                // alert lines only
  friend bool operator==(const SafetyStripLine&, const SafetyStripLine&) = default;
};

namespace safety {

// The condition lines of the intake form's ticked codes (conditionLabels).
QList<SafetyStripLine> conditionLines(const QStringList& boxes, const QList<PatientAlert>& alerts, bool fa);
// The allergy line first, then one line per allergy the patient told beyond
// the file (`told`), then the conditions ticked on the intake form
// (`boxes`), then the safety conditions the patient told that the form does
// not tick, then one line per alert, highest severity first. Told lines carry
// the time they were said.
QList<SafetyStripLine> lines(const QList<PatientAlert>& alerts, const QStringList& allergySources, bool fa,
                             const QStringList& boxes = {}, const std::vector<ToldSafety>& told = {});
// The lines of a live picture; what the patient told only for a member who
// may open interview reports.
QList<SafetyStripLine> pictureLines(const PatientSafetyPicture& picture, bool fa, bool canSeeInterviews);
// A told condition in words: the condition's label, with the patient's own
// words after it when they say more; a fact of no known condition, its words.
QString toldConditionText(const ToldSafety& told, bool fa);
// The non-blank texts joined with "؛ " in Persian and " · " otherwise.
QString summary(const QStringList& texts, bool fa);
QString lineText(const SafetyStripLine& line, bool fa);
QString severityLabel(const QString& severity, bool fa);
// Whether a window is too small for the full card: under 600 wide or 480 high.
bool compactWindow(const QSize& window);

}  // namespace safety

// The sheet in which staff add and remove a patient's medical alerts. Each
// add and each remove is written at once; the list is this sheet's own copy.
class PatientAlertEditor : public QDialog {
  Q_OBJECT
 public:
  // Answers whether an alert may be removed (`critical` says it is one).
  using Confirm = std::function<QCoro::Task<bool>(QWidget* parent, QString label, bool critical)>;
  PatientAlertEditor(PatientAlertRepository& alerts, QString patientId, QList<PatientAlert> current,
                     QWidget* parent = nullptr);

  const QList<PatientAlert>& alerts() const { return alerts_; }
  QLineEdit* labelField() const { return label_; }
  QComboBox* severityBox() const { return severity_; }
  OrvaneButton* addButton() const { return add_; }
  QString errorText() const;
  bool busy() const { return busy_; }
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
  void add();
  void remove(const QString& id);

 private:
  QCoro::Task<> addNow(PatientAlert alert);
  QCoro::Task<> confirmRemove(PatientAlert alert);
  QCoro::Task<> removeNow(PatientAlert alert);
  QCoro::Task<> restore(PatientAlert alert);
  void rebuildList();
  void setBusy(bool busy);

  PatientAlertRepository& repo_;
  QString patientId_;
  QList<PatientAlert> alerts_;
  Confirm confirm_;
  bool busy_ = false;
  QVBoxLayout* list_;
  QLineEdit* label_;
  QLabel* error_;
  QComboBox* severity_;
  OrvaneButton* add_;
};

// The live strip: it follows the patient's safety picture (the record, the
// intake forms, the alerts and what the patient told in interviews) and shows the full card with its lines, a
// warning when a source could not be read (never "no alerts"), or "Add
// alert". Where the one-line form is allowed (the working screens, not the
// profile), a small window shows the lines folded into one line until the
// user opens them.
class PatientSafetyStrip : public QWidget {
  Q_OBJECT
 public:
  // Without `pictures` only the alerts are followed, and the strip says the
  // intake answers are not on this device.
  PatientSafetyStrip(PatientAlertRepository& alerts, QString patientId, bool offerAdd,
                     const PatientSafetyStreams* pictures = nullptr, QWidget* parent = nullptr);
  ~PatientSafetyStrip() override;

  bool loaded() const { return loaded_; }
  const QList<SafetyStripLine>& shownLines() const { return lines_; }
  // The warning shown when the alerts could not be read; empty otherwise.
  QString failureText() const;
  OrvaneButton* addButton() const { return addButton_; }
  IconButton* manageButton() const { return manageButton_; }
  void manage();
  // Lets a small window show the one-line form; off by default.
  void setAllowCompact(bool allow);
  // The one-line form when shown, else null.
  SafetyLineButton* compactLine() const { return line_; }
  // "Show less" under the opened card on a small window, else null.
  OrvaneButton* showLessButton() const { return showLess_; }

 Q_SIGNALS:
  void editorOpened(qiv::PatientAlertEditor* editor);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render();
  bool compactNow() const;
  // Follows the picture in the strip's language; what is shown stays until
  // the new stream's first picture replaces it.
  void watch();
  void showPicture(const PatientSafetyPicture& picture);
  QString sourcesNote(bool fa) const;
  // Whether the member may read what the patient told (the interview reports' right).
  bool canSeeInterviews() const;

  PatientAlertRepository& repo_;
  QString patientId_;
  bool offerAdd_;
  const PatientSafetyStreams* pictures_;
  std::unique_ptr<PatientSafetyStream> stream_;
  bool streamFa_ = false;
  std::optional<PatientSafetyPicture> picture_;
  bool unread_ = false;  // a source of the picture could not be read
  bool loaded_ = false;
  QList<SafetyStripLine> lines_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QLabel* failure_ = nullptr;
  OrvaneButton* addButton_ = nullptr;
  IconButton* manageButton_ = nullptr;
  bool allowCompact_ = false;
  bool expanded_ = false;
  bool shownCompact_ = false;
  QWidget* watchedWindow_ = nullptr;
  SafetyLineButton* line_ = nullptr;
  OrvaneButton* showLess_ = nullptr;
};

}  // namespace qiv
