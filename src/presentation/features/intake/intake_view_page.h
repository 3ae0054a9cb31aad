#pragma once

#include "domain/entities/form_template.h"

#include <QCoro/QCoroTask>

#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace qiv {

class DetailHeader;
class IntakeFormRepository;
class IntakeViewFollower;
class OrvaneButton;

struct IntakeViewDeps {
  IntakeFormRepository* intakes = nullptr;
  // Whether the member may write a patient's records (for some patients).
  std::function<bool()> mayWrite;
  std::function<DateTime()> now;  // the sync clock unless a test sets it
  // Replaces the view by the editor for a fresh draft of the same answers.
  std::function<void(QWidget* view, const IntakeForm& draft)> openEditor;
  // Prints the form in the language asked for; none: no export yet.
  std::function<QCoro::Task<>(IntakeForm form, bool fa)> exportPdf;
};

// One intake form read-only, kept to its newest stored version: each answer
// under its label ("None reported" when empty), who recorded it and, for a
// completed one, when it was signed, by whom, and its signature from the
// first source that fits. A completed form can be carried into a new draft.
class IntakeViewPage : public QWidget {
  Q_OBJECT
 public:
  enum class SignatureShown { none, localFile, uploaded, noSignature, notLoaded };

  IntakeViewPage(IntakeForm form, IntakeViewDeps deps, QWidget* parent = nullptr);
  ~IntakeViewPage() override;

  const IntakeForm& form() const;
  OrvaneButton* updateButton() const { return update_; }
  OrvaneButton* exportButton() const { return export_; }
  QCoro::Task<> exportPdf();
  SignatureShown signatureShown() const { return signature_; }
  // The label and value lines shown, in order ("label: value").
  QStringList lines() const { return lines_; }
  void startUpdate();

 private:
  bool fa() const;
  void draw();

  IntakeViewDeps deps_;
  IntakeViewFollower* follower_;
  DetailHeader* header_;
  OrvaneButton* update_;
  OrvaneButton* export_;
  QWidget* body_;
  QStringList lines_;
  SignatureShown signature_ = SignatureShown::none;
};

}  // namespace qiv
