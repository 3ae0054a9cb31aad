#pragma once

#include "domain/entities/patient.h"
#include "presentation/features/prescription/prescription_bloc.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/shared/records/signatures_shown.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class QStackedLayout;
class QVariantAnimation;

namespace qiv {

class PatientTitle;

class AppCard;
class CardListView;
class RecordListView;
class DetailHeader;
class EmptyState;
class OrvaneButton;
class PatientAlertRepository;
class PatientSafetyStreams;
class PatientRepository;
class Permissions;
class ReadOnlyNotice;
class RxCardDelegate;
struct RxTile;
template <typename Record>
class RecordListModel;
class ThemedLabel;
enum class RxCardAction;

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

// One patient's prescriptions, newest first, as painted cards: drafts with Edit,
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
  RecordListView* list() const;
  QStringList shownIds() const;
  const RxTile* tileFor(const QString& id) const;
  // A card and the button of one of its actions ("print", "edit", "delete",
  // "sign") in the list's viewport; empty when not listed or not offered.
  QRect cardRect(const QString& id) const;
  QRect actionRect(const QString& id, const QString& action) const;
  // The widget of a card's photos and acknowledged warnings, or null.
  QWidget* extrasOf(const QString& id) const;
  // Its PDF is being made.
  bool printing(const QString& id) const { return printing_.contains(id); }

  QCoro::Task<> openEditor(std::optional<Prescription> initial);
  QCoro::Task<> signDraft(Prescription draft);
  QCoro::Task<> deleteDraft(Prescription draft);
  QCoro::Task<> exportPdf(Prescription prescription);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> loadPatient();
  QCoro::Task<> checkScope();
  QCoro::Task<> readSafety();
  void render();
  void renderTitle();
  void renderCards(const QList<Prescription>& list, bool mayWrite, bool maySign);
  // The photos and acknowledged warnings of a prescription, or null when it has neither.
  QWidget* makeExtras(const Prescription& p);
  void runAction(const Prescription& p, RxCardAction action);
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
  // The scripts shown signed, by id.
  SignaturesShown signedShown_;
  QSet<QString> printing_;
  DetailHeader* header_;
  PatientTitle* patientTitle_ = nullptr;
  ThemedLabel* caption_;
  ReadOnlyNotice* notice_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ThemedLabel* error_;
  QWidget* emptyPane_;
  EmptyState* empty_;
  QWidget* listPane_;
  RecordListModel<RxTile>* tiles_;
  CardListView* cards_;
  RxCardDelegate* delegate_;
  // Turns the spinner of a script being printed.
  QVariantAnimation* turn_;
  // What each card's widget of photos and warnings was made from.
  QHash<QString, QString> extrasShown_;
  OrvaneButton* add_;
};

}  // namespace qiv
