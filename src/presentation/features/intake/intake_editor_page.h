#pragma once

#include "domain/entities/form_template.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace qiv {

class DetailHeader;
class FreshValues;
class IntakeFormRepository;
class OrvaneButton;
class RadiographStorage;
class SignatureController;
class SignaturePad;

struct IntakeEditorDeps {
  IntakeFormRepository* intakes = nullptr;
  RadiographStorage* files = nullptr;  // where the signature picture is written
  std::function<DateTime()> now;       // the sync clock unless a test sets it
};

// Filling a patient's medical intake: the complaint, the conditions as
// chips (kept in the order ticked; a list carried over unread says so until
// a chip is ticked), medications, allergies, smoking,
// pregnancy, notes and the signer; saved as a draft (never with a
// signature) or completed with a signature drawn afresh each time. A form
// completed meanwhile, here or elsewhere, is never written over; a completion
// signs the answers the editor shows, and where another device changed them
// since it opened, nothing is signed and the answers as they stand are shown
// first. A save leaves with true; a stopped or failed one keeps every answer.
class IntakeEditorPage : public QWidget {
  Q_OBJECT
 public:
  IntakeEditorPage(QString patientId, std::optional<IntakeForm> form, IntakeEditorDeps deps, QWidget* parent = nullptr);
  ~IntakeEditorPage() override;

  QPlainTextEdit* chiefComplaint() const { return complaint_; }
  QPlainTextEdit* medications() const { return medications_; }
  QPlainTextEdit* allergies() const { return allergies_; }
  QPlainTextEdit* notes() const { return notes_; }
  QLineEdit* signer() const { return signer_; }
  QCheckBox* smoker() const { return smoker_; }
  QCheckBox* pregnant() const { return pregnant_; }
  OrvaneButton* conditionChip(const QString& code) const { return chips_.value(code); }
  const QList<QString>& conditions() const { return conditions_; }
  // The conditions carried over could not be read; ticking any chip answers afresh.
  bool conditionsUnreadable() const { return conditionsUnreadable_; }
  QWidget* unreadableNotice() const { return unreadableNotice_; }
  SignatureController* signature() const { return signature_; }
  OrvaneButton* draftButton() const { return draft_; }
  OrvaneButton* completeButton() const { return complete_; }
  bool saving() const { return saving_; }

  QCoro::Task<> save(bool complete);

 private:
  bool fa() const;
  void toggle(const QString& code);
  // The chips as `conditions_` ticks them.
  void showConditions();
  // A completion refused because another device changed the answers since
  // the editor opened (IntakeChangedRefused): the answers as they stand are
  // shown first, nothing was signed, and the patient signs again over them.
  QCoro::Task<> showStoredAnswers();
  // Completed on another device: the member is told and taken to it.
  void leaveCompletedElsewhere();
  void setSaving(bool saving);
  void discardPicture(const std::optional<QString>& path) const;

  QString patientId_;
  std::optional<IntakeForm> form_;
  IntakeEditorDeps deps_;
  QList<QString> conditions_;
  bool conditionsUnreadable_ = false;
  QWidget* unreadableNotice_ = nullptr;
  bool saving_ = false;
  DetailHeader* header_;
  QPlainTextEdit* complaint_;
  QPlainTextEdit* medications_;
  QPlainTextEdit* allergies_;
  QPlainTextEdit* notes_;
  QLineEdit* signer_;
  QCheckBox* smoker_;
  QCheckBox* pregnant_;
  bool smokerAnswered_ = false;
  bool pregnantAnswered_ = false;
  FreshValues* fresh_ = nullptr;
  QHash<QString, OrvaneButton*> chips_;
  SignatureController* signature_;
  SignaturePad* pad_;
  OrvaneButton* draft_;
  OrvaneButton* complete_;
};

}  // namespace qiv
