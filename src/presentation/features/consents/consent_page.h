#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/consent.h"
#include "presentation/features/consents/consent_pdf.h"
#include "presentation/shared/records/signatures_shown.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace qiv {

class AsyncIconButton;
class ConsentRepository;
class DetailHeader;
class EmptyState;
class ListRow;
class ObjectFileStore;
class OrvaneButton;
class PatientRepository;
class PatientTitle;
class PdfExport;
class SignatureController;
class SignaturePad;
class Spinner;
class ThemedLabel;
class UploadInFlight;

// What the consent screens work with; the composition root fills it.
struct ConsentDeps {
  ConsentRepository* repository = nullptr;
  PatientRepository* patients = nullptr;
  ObjectFileStore* files = nullptr;     // none: signatures wait for the pending-upload retrier
  std::shared_ptr<PdfExport> exporter;  // none: a new one per export
  ConsentPdfSources pdf;
  // The signing stamp (the sync clock).
  std::function<DateTime()> now;
};

struct ConsentsState {
  std::optional<QList<Consent>> consents;  // none until first read; newest first
  bool operator==(const ConsentsState&) const = default;
};

// One patient's live consents.
class ConsentsCubit : public QObject {
  Q_OBJECT
 public:
  ConsentsCubit(QString patientId, ConsentRepository& repository, QObject* parent = nullptr);
  const ConsentsState& state() const { return state_; }

 Q_SIGNALS:
  void stateChanged(const qiv::ConsentsState& state);

 private:
  void take();
  std::unique_ptr<ValueWatch<QList<Consent>>> watch_;
  ConsentsState state_;
};

// Uploads a new signature (kept on this device at `path`) and records its
// reference on the consent's signing. Failures are logged only: the
// pending-upload retrier tries again later. `mark`, the signature's mark as
// uploading, is held until then.
QCoro::Task<> uploadConsentSignature(QString consentId, QString path, QByteArray png, ObjectFileStore* files,
                                     ConsentRepository* repository,
                                     std::shared_ptr<const UploadInFlight> mark = nullptr);

// Signing one consent: the type's text (its wording adjustable until someone
// signs), the signer's name and a drawn signature; Sign & save writes it.
class ConsentSignView : public QWidget {
  Q_OBJECT
 public:
  ConsentSignView(QString patientId, ConsentType type, const ConsentDeps& deps, QWidget* parent = nullptr);
  // Over a stored draft (one a visit's wrap-up wrote): its text, title and id are what is signed.
  ConsentSignView(const Consent& draft, const ConsentDeps& deps, QWidget* parent = nullptr);
  ~ConsentSignView() override;

  // The draft as it stands now, from another device's change: its text is
  // shown in place of the one read before (a rewording of the member's own
  // stays where the stored text did not change), a signature already drawn
  // over the old one is cleared, to be given again over the new one, and the
  // next signature is made over this draft.
  void showFresh(const Consent& draft);
  std::optional<QString> draftId() const { return draft_ ? std::optional(draft_->id) : std::nullopt; }
  QCoro::Task<> save();
  bool saving() const { return saving_; }
  bool docFa() const { return docFa_; }
  bool editing() const { return editing_; }
  SignatureController* signature() const { return controller_; }
  SignaturePad* pad() const { return pad_; }
  QLineEdit* signerField() const { return signer_; }
  QPlainTextEdit* textEditor() const { return editor_; }
  QLabel* textView() const { return text_; }
  OrvaneButton* editButton() const { return edit_; }
  OrvaneButton* clearButton() const { return clear_; }
  OrvaneButton* saveButton() const { return save_; }
  QLabel* nameWarning() const { return nameWarning_; }
  QLabel* inkHint() const { return inkHint_; }
  DetailHeader* header() const { return header_; }

 Q_SIGNALS:
  void saved(const QString& consentId);
  void closed();
  // The draft signed here was signed on another device first.
  void signedElsewhere(const QString& consentId);
  // The draft signed here was removed on another device: nothing was signed.
  void removedElsewhere(const QString& consentId);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> prefillSigner();
  QCoro::Task<> takeFreshDraft();
  void onInk();
  // keepRoom: closed by a stroke, the text keeps the editor's height.
  void setEditing(bool editing, bool keepRoom = false);
  void relabel();
  QString currentText() const;

  QString patientId_;
  ConsentType type_;
  ConsentDeps deps_;
  // The stored draft signed here, if any.
  std::optional<Consent> draft_;
  bool docFa_;
  bool editing_ = false;
  bool signerTyped_ = false;
  bool saving_ = false;
  QString body_;
  DetailHeader* header_;
  PatientTitle* patientTitle_ = nullptr;
  ThemedLabel* textHeading_;
  OrvaneButton* edit_;
  QPlainTextEdit* editor_;
  QLabel* text_;
  QLabel* inkHint_;
  QLabel* signerLabel_;
  QLineEdit* signer_;
  QLabel* nameWarning_;
  ThemedLabel* signHere_;
  OrvaneButton* clear_;
  SignatureController* controller_;
  SignaturePad* pad_;
  OrvaneButton* save_;
};

// One consent, read-only, with Export PDF.
class ConsentView : public QWidget {
  Q_OBJECT
 public:
  ConsentView(Consent consent, const ConsentDeps& deps, QWidget* parent = nullptr);
  QLabel* bodyLabel() const { return body_; }
  QLabel* signedLine() const { return signed_; }
  QLabel* authorLine() const { return author_; }
  QWidget* signatureWidget() const { return signature_; }
  AsyncIconButton* exportButton() const { return export_; }
  QCoro::Task<> exportPdf();

 Q_SIGNALS:
  void closed();

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relabel();
  Consent consent_;
  ConsentDeps deps_;
  DetailHeader* header_;
  PatientTitle* patientTitle_ = nullptr;
  QLabel* noSignature_ = nullptr;
  QLabel* body_;
  QLabel* signed_;
  QLabel* author_;
  QWidget* signature_;
  AsyncIconButton* export_;
};

// The type picker: one row per consent type.
class ConsentTypePicker : public QDialog {
  Q_OBJECT
 public:
  // Titled with whose consent it starts (`patientName`, empty for none).
  ConsentTypePicker(bool fa, const QString& patientName, QWidget* parent = nullptr);
  std::optional<ConsentType> chosen() const { return chosen_; }
  ListRow* rowOf(ConsentType type) const { return rows_.value(int(type)); }

 private:
  std::optional<ConsentType> chosen_;
  QHash<int, ListRow*> rows_;
};

// The page of one patient's consents: the list (newest first) with delete
// and undo, a read-only view of each, and collecting a new signed consent.
class ConsentPage : public QWidget {
  Q_OBJECT
 public:
  ConsentPage(QString patientId, ConsentDeps deps, QWidget* parent = nullptr);
  ~ConsentPage() override;

  ConsentsCubit& cubit() const { return *cubit_; }
  OrvaneButton* newButton() const { return new_; }
  EmptyState* emptyState() const { return empty_; }
  ListRow* rowOf(const QString& id) const;
  OrvaneButton* deleteButtonOf(const QString& id) const;
  QStringList shownIds() const { return order_; }
  bool showsList() const;
  bool showsEmpty() const;
  ConsentTypePicker* picker() const { return picker_; }
  ConsentSignView* signView() const { return sign_; }
  ConsentView* consentView() const { return view_; }

  QCoro::Task<> newConsent();
  void startSigning(ConsentType type);
  // A signed consent opens for reading; a draft opens to be signed.
  void openConsent(const Consent& consent);
  QCoro::Task<> remove(Consent consent);

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Row {
    QWidget* card = nullptr;
    ListRow* row = nullptr;
    OrvaneButton* remove = nullptr;
    QLabel* badge = nullptr;
  };
  void render(const ConsentsState& state);
  void relabel();
  void fillRow(Row& row, const Consent& consent);
  void backToList();
  // The draft open for signing was signed on another device: its signed
  // consent is shown in place of the pad, and the member is told.
  void showSignedElsewhere(const Consent& consent);
  QCoro::Task<> openSignedElsewhere(QString consentId);
  // The draft open for signing was removed on another device: the pad
  // closes, and the member is told.
  void showRemovedElsewhere(const QString& consentId);
  bool fa() const;

  QString patientId_;
  ConsentDeps deps_;
  std::unique_ptr<ConsentsCubit> cubit_;
  QStackedWidget* views_;
  QWidget* listView_;
  DetailHeader* header_;
  PatientTitle* patientTitle_ = nullptr;
  OrvaneButton* new_;
  QStackedWidget* area_;
  EmptyState* empty_;
  QWidget* list_;
  QHash<QString, Row> rows_;
  QStringList order_;
  // The consents shown signed, with what each signature covers.
  SignaturesShown signedShown_;
  QPointer<ConsentTypePicker> picker_;
  QPointer<ConsentSignView> sign_;
  QPointer<ConsentView> view_;
};

}  // namespace qiv
