#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "data/local/local_data_generation.h"
#include "domain/entities/form_template.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class FormSubmissionRepository;
class ObjectFileStore;
class RadiographStorage;
class UploadInFlight;

// Why the last completion or save was refused.
// changedElsewhere: the form changed on another device since the page showed
// it; the page shows it as it stands now, to be read and signed again.
enum class FormCompletionBlock { missingAnswers, missingSignature, missingSigner, alreadyCompleted, changedElsewhere };

struct FormFillState {
  FormSubmission submission;
  bool saving = false;
  // Set by the first refused completion, never cleared: the screen marks what is missing.
  bool showErrors = false;
  bool dirty = false;
  // The draft was moved onto a template whose questions changed while it was open.
  bool templateUpdated = false;
  std::optional<FormCompletionBlock> blocked;
  std::exception_ptr error;  // of the last failed save

  double progress() const;
  QList<FormFieldDef> missing() const;

  friend bool operator==(const FormFillState&, const FormFillState&) = default;
};

struct FormFillDeps {
  FormSubmissionRepository* submissions = nullptr;
  RadiographStorage* files = nullptr;  // where the signature picture is written
  ObjectFileStore* uploads = nullptr;  // none: the pending-upload retrier sends the picture
  std::function<DateTime()> now;       // the sync clock unless a test sets it
};

// One form being filled: answers, note, signer, a drawn signature noticed,
// saved as a draft or completed and signed, and moved onto a template that
// changed while it was open. Saves run one at a time; an edit that arrives
// while one runs is kept (the saved row then does not replace the state).
// A stored form follows the store while it is filled: every save is made
// over the row as the page last showed it (`shown`), and a change another
// device made of it since is taken in, the member's own answers laid over
// it, and told (changedElsewhere), so that nothing is signed unread.
class FormFillCubit : public QObject {
  Q_OBJECT

 public:
  // `shown`: the stored form as the page opens it (none: a new form).
  FormFillCubit(FormSubmission submission, std::optional<FormSubmission> shown, FormFillDeps deps,
                QObject* parent = nullptr);
  ~FormFillCubit() override;

  const FormFillState& state() const { return state_; }

  // An empty text, an empty list or null removes the answer.
  void setAnswer(const QString& key, const Json& value);
  void setNotes(const QString& notes);
  void setSignerName(const QString& name);
  void setSignerRelation(FormSignerRelation relation);
  // The pad holds strokes.
  void signatureChanged();

  QCoro::Task<bool> saveDraft();
  // `png`: the drawn signature, none when the pad is empty. The checks come
  // first (answers, then signature, then signer); a refusal saves nothing.
  QCoro::Task<bool> complete(QString languageCode, std::optional<QByteArray> png);
  // The draft on the template as it is now; true when its questions changed.
  bool rebaseOnto(const std::optional<FormTemplate>& tpl);

  // Sends the picture of a saved form (kept on this device at `path`) and
  // records its link on the form's signing, unless the local data changed
  // owners since `stamp`; a failure is left to the pending-upload retrier.
  // `mark`, the picture's mark as uploading, is held until then.
  static QCoro::Task<> uploadSignature(FormSubmissionRepository* submissions, ObjectFileStore* uploads,
                                       GenerationStamp stamp, QString submissionId, QString path, QByteArray png,
                                       std::shared_ptr<const UploadInFlight> mark = nullptr);

 Q_SIGNALS:
  void stateChanged(const qiv::FormFillState& state);
  // Another device changed the stored form: `keys`, the questions whose
  // answers changed there ("notes" for the notes), now shown as it left them.
  void changedElsewhere(const QStringList& keys);
  // Another device removed the stored form: nothing of it is saved here.
  void removedElsewhere();
  // Another device completed the stored form first: it stands as signed there.
  void completedElsewhere();

 private:
  void emitState(FormFillState next);
  // The stored rows of the form's patient, as the store holds them now.
  void takeStored(const QList<FormSubmission>& stored);
  // `fresh`, the stored row that differs from the one shown, becomes the one
  // shown, with the member's own changes over it.
  void takeFresh(const FormSubmission& fresh);
  QCoro::Task<> readStored();
  void edited(FormFillState next);
  QCoro::Task<bool> persist(std::optional<QString> languageCode, std::optional<QByteArray> png, QString status);
  void discard(const std::optional<QString>& path) const;

  FormFillDeps deps_;
  FormFillState state_;
  // The stored row as the page shows it: every save's bases.
  std::optional<FormSubmission> shown_;
  std::unique_ptr<ValueWatch<QList<FormSubmission>>> watch_;
  // Removed or completed on another device: the form is followed no more.
  bool ended_ = false;
  quint64 edits_ = 0;
};

}  // namespace qiv
