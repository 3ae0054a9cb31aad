#pragma once

#include "domain/entities/patient.h"
#include "presentation/features/prescription/prescription_bloc.h"
#include "presentation/features/prescription/prescription_editor_page.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class AppCard;
class DetailHeader;
class EmptyState;
class OrvaneButton;
class PatientAlertRepository;
class PatientSafetyStreams;
class PatientRepository;
class Permissions;
class ReadOnlyNotice;
class ThemedLabel;

// What the prescriptions page takes from the composition root.
struct PrescriptionPageDeps {
  PrescriptionRepository* prescriptions = nullptr;
  PatientRepository* patients = nullptr;
  PatientAlertRepository* alerts = nullptr;  // the safety strip; none: no strip
  // The live safety picture the strip follows; none: the alerts alone.
  const PatientSafetyStreams* safetyPictures = nullptr;
  // Raises `revisionChanged` whenever the member's rights or scope change.
  Permissions* permissions = nullptr;
  RxRules rules;
  // Builds the script's PDF and hands it to the user; throws on failure.
  std::function<QCoro::Task<>(Prescription prescription, bool fa)> print;
  // What the editor needs besides the page's state holder.
  RxEditorDeps editor;
};

// One patient's prescriptions, newest first, as cards: drafts with Edit,
// Delete and Sign for members who may, signed scripts with the warnings
// acknowledged at signing, and printing for everyone. A member whose dentist
// scope leaves the patient out reads the page only.
class PrescriptionPage : public QWidget {
  Q_OBJECT
 public:
  PrescriptionPage(QString patientId, PrescriptionPageDeps deps, QWidget* parent = nullptr);
  ~PrescriptionPage() override;

  PrescriptionBloc* bloc() const { return bloc_; }
  const QString& patientId() const { return patientId_; }
  QString patientName() const;
  // The title block's two lines, empty without a patient name.
  QString titleLine() const;
  QString captionLine() const;
  bool viewOnly() const { return viewOnly_; }
  bool pregnant() const { return pregnant_; }
  OrvaneButton* newButton() const { return add_; }
  EmptyState* emptyState() const { return empty_; }
  ReadOnlyNotice* readOnlyNotice() const { return notice_; }
  QString errorText() const;
  bool showsProgress() const;
  // The card of a prescription, or null.
  QWidget* cardOf(const QString& id) const { return cards_.value(id).card; }
  // A card's action button by its name ("print", "edit", "delete", "sign"), or null.
  OrvaneButton* cardAction(const QString& id, const QString& action) const;

  QCoro::Task<> openEditor(std::optional<Prescription> initial);
  QCoro::Task<> signDraft(Prescription draft);
  QCoro::Task<> deleteDraft(Prescription draft);
  QCoro::Task<> exportPdf(Prescription prescription);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Card {
    Prescription prescription;
    bool mayWrite = false;
    bool maySign = false;
    bool fa = false;
    QWidget* card = nullptr;
  };
  QCoro::Task<> loadPatient();
  QCoro::Task<> checkScope();
  QCoro::Task<> readSafety();
  void render();
  void renderTitle();
  void renderCards(const QList<Prescription>& list, bool mayWrite, bool maySign);
  QWidget* makeCard(const Prescription& p, bool mayWrite, bool maySign);
  bool fa() const;

  QString patientId_;
  PrescriptionPageDeps deps_;
  PrescriptionBloc* bloc_;
  std::optional<Patient> patient_;
  bool viewOnly_ = false;
  int scopeChecks_ = 0;
  bool pregnant_ = false;
  bool safetyRead_ = false;
  QSet<QString> signing_;
  QSet<QString> printing_;
  DetailHeader* header_;
  ThemedLabel* caption_;
  ReadOnlyNotice* notice_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ThemedLabel* error_;
  QWidget* emptyPane_;
  EmptyState* empty_;
  QWidget* listHost_;
  QVBoxLayout* list_;
  OrvaneButton* add_;
  QHash<QString, Card> cards_;
};

}  // namespace qiv
