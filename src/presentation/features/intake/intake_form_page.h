#pragma once

#include "domain/entities/form_template.h"
#include "domain/forms/intake_link.h"
#include "presentation/shared/records/signatures_shown.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace qiv {

class PatientTitle;

class AppCard;
class DetailHeader;
class EmptyState;
class FamilyRepository;
class IconButton;
class IntakeFormRepository;
class ListRow;
class OrvaneButton;
class PatientRepository;
class PendingIntakeRepository;
class Permissions;
template <typename T>
class ValueWatch;

struct IntakePageDeps {
  IntakeFormRepository* intakes = nullptr;
  PendingIntakeRepository* pending = nullptr;
  Permissions* permissions = nullptr;  // its revision redraws the delete buttons
  // The intake editor (a form to go on with, none for a new one) and the
  // read-only view; none: not available yet, and a tap says so.
  std::function<void(QWidget* page, const QString& patientId, const std::optional<IntakeForm>& form)> openEditor;
  std::function<void(QWidget* page, const IntakeForm& form)> openView;
  // The intake link, offered only while the clinic's patient channel is
  // e-mail and the member may contact patients: the patient and their
  // household (optional) for the recipient, and the backend's call.
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
  PatientChannel channel = activePatientChannel(buildPatientChannels());
  std::function<bool()> mayContactPatients;
  std::function<QCoro::Task<IntakeLinkSent>(QString patientId, QString email, QString lang)> sendLink;
};

// A patient's medical intake forms, newest first: their day, status, signer
// and author, opened with a tap (a completed one read-only), viewed with a
// long press or the row's context menu, deleted with undo as the member's
// rights allow. It follows the patient's forms and pending intakes.
class IntakeFormPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;

  IntakeFormPage(QString patientId, IntakePageDeps deps, QWidget* parent = nullptr);
  ~IntakeFormPage() override;

  bool loading() const;
  bool showsEmpty() const;
  QList<QString> shownIds() const { return order_; }
  ListRow* rowOf(const QString& id) const;
  OrvaneButton* deleteButtonOf(const QString& id) const;
  OrvaneButton* newButton() const { return new_; }
  EmptyState* empty() const { return empty_; }
  const std::optional<QList<PendingIntake>>& pending() const { return pendingList_; }
  // The timer of a press being held on a row, while one is.
  QTimer* holdTimer() const { return hold_; }
  // The banner of the intakes the patient sent, and its Attach buttons by id.
  QWidget* banner() const { return banner_; }
  OrvaneButton* attachButtonOf(const QString& pendingId) const { return attachButtons_.value(pendingId); }
  const QSet<QString>& attaching() const { return attaching_; }
  // Banners drawn so far: a pulled page of submissions redraws it once.
  int bannerRenders() const { return bannerRenders_; }
  QCoro::Task<> attachPending(PendingIntake pending);
  // The top bar's "Send pre-visit intake"; hidden while it is not offered.
  IconButton* sendButton() const { return send_; }
  bool linkOffered() const;
  // Set from the recipient found to the backend's answer.
  bool sending() const { return sending_; }
  QCoro::Task<> sendIntakeLink();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    AppCard* card = nullptr;
    ListRow* row = nullptr;
    QLabel* badge = nullptr;
    OrvaneButton* remove = nullptr;
  };
  bool fa() const;
  void relabel();
  void relabelEmpty();
  void render();
  void tellSignaturesNotKept(const QList<IntakeForm>& forms);
  void fill(Row& row, const IntakeForm& form);
  std::optional<IntakeForm> formOf(const QString& id) const;
  void open(const IntakeForm& form);
  void view(const IntakeForm& form);
  void startNew();
  void notAvailable();
  QCoro::Task<> remove(IntakeForm form);
  void renderBanner();

  QString patientId_;
  IntakePageDeps deps_;
  std::unique_ptr<ValueWatch<QList<IntakeForm>>> forms_;
  SignaturesShown signedShown_;
  std::unique_ptr<ValueWatch<QList<PendingIntake>>> pendingWatch_;
  std::optional<QList<PendingIntake>> pendingList_;
  DetailHeader* header_;
  PatientTitle* patientTitle_ = nullptr;
  IconButton* send_;
  bool sending_ = false;
  // A send under way, from the tap on: a second tap does nothing.
  bool linkRunning_ = false;
  OrvaneButton* new_;
  QStackedWidget* area_;
  EmptyState* empty_;
  QWidget* list_;
  QHash<QString, Row> rows_;
  QList<QString> order_;
  QTimer* hold_;
  QWidget* banner_;
  QVBoxLayout* bannerRows_;
  QHash<QString, OrvaneButton*> attachButtons_;
  QSet<QString> attaching_;
  int bannerRenders_ = 0;
  QPointer<ListRow> held_;
  bool heldLong_ = false;
};

}  // namespace qiv
