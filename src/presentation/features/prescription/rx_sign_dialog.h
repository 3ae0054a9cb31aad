#pragma once

#include "domain/entities/prescription.h"
#include "domain/prescriptions/rx_acknowledgements.h"
#include "domain/prescriptions/rx_safety_report.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <optional>
#include <utility>

class QCheckBox;
class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class RxAlertBox;
class RxAutoDirectionField;
class RxSafetyReportCards;
class TextEditingController;
class ThemedLabel;

// The signer's answer: who prescribes, and why the warnings were accepted
// (empty when nothing needed acknowledging).
struct RxSignDecision {
  QString prescriber;
  QString reason;
  friend bool operator==(const RxSignDecision&, const RxSignDecision&) = default;
};

struct RxSignInput {
  QList<Medication> medications;  // named lines only
  QString patientName;
  RxSafetyReport report;
  bool recordsRead = true;
  QString prescriber;
  bool prescriberEditable = false;
  // What the lines acknowledge already, with its reasons (the visit's
  // wrap-up that wrote the draft): shown, not asked again.
  QList<RxAcknowledgement> acknowledged;
};

// Confirms a signature: the lines, the patient, the prescriber and, when the
// check found warnings or could not read every record, the warnings with a
// box to tick and an optional reason.
class RxSignDialog : public QDialog {
  Q_OBJECT
 public:
  RxSignDialog(RxSignInput input, QWidget* parent = nullptr);

  bool needsAcknowledgement() const { return needsAck_; }
  bool canSign() const;
  std::optional<RxSignDecision> decision() const { return decision_; }
  QCheckBox* acknowledgeBox() const { return ack_; }
  OrvaneButton* confirmButton() const { return confirm_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  RxAutoDirectionField* prescriberField() const { return prescriberField_; }
  TextEditingController* prescriberText() const { return prescriber_; }
  TextEditingController* reasonText() const { return reason_; }
  RxSafetyReportCards* cards() const { return cards_; }
  // The warnings acknowledged before this signing; null when none.
  RxAlertBox* acknowledgedBox() const { return acknowledgedBox_; }
  QString titleText() const { return windowTitle(); }
  // Each medicine's name and detail line, in the order of the prescription.
  const QList<std::pair<ThemedLabel*, ThemedLabel*>>& medicineLines() const { return lines_; }

  void sign();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void refresh();

  RxSignInput input_;
  bool needsAck_;
  std::optional<RxSignDecision> decision_;
  TextEditingController* prescriber_;
  TextEditingController* reason_;
  RxAutoDirectionField* prescriberField_ = nullptr;
  QCheckBox* ack_ = nullptr;
  RxSafetyReportCards* cards_ = nullptr;
  QVBoxLayout* acknowledgedHost_ = nullptr;
  RxAlertBox* acknowledgedBox_ = nullptr;
  RxAutoDirectionField* reasonField_ = nullptr;
  ThemedLabel* heading_ = nullptr;
  ThemedLabel* patient_ = nullptr;
  ThemedLabel* doctor_ = nullptr;
  ThemedLabel* valid_ = nullptr;
  // Each line's name and detail.
  QList<std::pair<ThemedLabel*, ThemedLabel*>> lines_;
  OrvaneButton* confirm_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
};

// Opens the dialog and waits: the decision, or none when it was cancelled.
QCoro::Task<std::optional<RxSignDecision>> showRxSignDialog(QWidget* parent, RxSignInput input);

// The warnings a signed prescription was signed despite, as on its card;
// null for none.
RxAlertBox* makeRxAcknowledgementNote(const QList<RxAcknowledgement>& acknowledgements, bool fa);

}  // namespace qiv
