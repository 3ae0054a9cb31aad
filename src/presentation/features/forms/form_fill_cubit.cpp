/*
 * Keeps the state of a form while it is filled and takes it to the store. Setters copy the state,
 * change the copy and hand it to edited(), which counts the edit; emitState() publishes it if it
 * differs. persist() does the saving for drafts and completions alike: picture to disk, then the
 * row, then a detached upload. Stored rows come in through the watch, or through readStored()
 * after a refused save, and takeStored() decides what they mean for the open form. shown_ is the
 * base of both the save and the merge, so it moves on after either.
 */
#include "presentation/features/forms/form_fill_cubit.h"

#include "core/errors/app_error_kind.h"
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/radiograph_storage.h"
#include "data/sync/sync_clock.h"
#include "domain/forms/form_filling.h"
#include "domain/forms/form_submission_repository.h"

#include <QPointer>

namespace qiv {

namespace {
const QString kFormFillTag = QStringLiteral("FormFill");
}  // namespace

double FormFillState::progress() const { return completionRatio(submission.fields, submission.answers); }

QList<FormFieldDef> FormFillState::missing() const { return missingRequired(submission.fields, submission.answers); }

namespace {

// What a form says, as its page shows it and as its signer signs it.
bool saysTheSame(const FormSubmission& a, const FormSubmission& b) {
  // Signer and signature fields are left out, so a stored row that differs only by a newly
  // recorded signatureUrl does not count as a change.
  return a.answers == b.answers && a.notes == b.notes && a.fields == b.fields && a.titleEn == b.titleEn &&
         a.titleFa == b.titleFa && a.templateId == b.templateId && a.status == b.status;
}

}  // namespace

FormFillCubit::FormFillCubit(FormSubmission submission, std::optional<FormSubmission> shown, FormFillDeps deps,
                             QObject* parent)
    : QObject(parent), deps_(std::move(deps)), shown_(std::move(shown)) {
  state_.submission = std::move(submission);
  if (!deps_.now) deps_.now = [] { return SyncClock::now(); };
  // Its window is the whole filling: the stored row is followed all along.
  if (deps_.submissions) {
    watch_ = deps_.submissions->watchSubmissionsForPatient(state_.submission.patientId);
    connect(watch_.get(), &ValueWatchBase::updated, this, [this] {
      // An update without a value is passed over: taken as an empty list, it would read as the
      // form having been removed.
      if (watch_->value()) takeStored(*watch_->value());
    });
  }
}

FormFillCubit::~FormFillCubit() = default;

void FormFillCubit::emitState(FormFillState next) {
  // An equal state sends nothing. state_ is replaced before the signal, so a slot that calls
  // state() sees the new one.
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

void FormFillCubit::edited(FormFillState next) {
  // Counts even an edit that puts the old value back; persist() compares the count, not the
  // contents.
  ++edits_;
  next.dirty = true;
  emitState(std::move(next));
}

void FormFillCubit::setAnswer(const QString& key, const Json& value) {
  FormFillState next = state_;
  // Answers that are not an object are replaced by an empty one, since adding and erasing by key
  // need an object.
  Json answers = next.submission.answers.is_object() ? next.submission.answers : Json::object();
  // false and 0 do not count as empty and are stored as answers.
  const bool empty =
      value.is_null() || (value.is_string() && value.get<QString>().isEmpty()) || (value.is_array() && value.empty());
  if (empty) answers.erase(key.toStdString());
  else answers[key.toStdString()] = value;
  next.submission.answers = std::move(answers);
  next.blocked.reset();
  edited(std::move(next));
}

void FormFillCubit::setNotes(const QString& notes) {
  FormFillState next = state_;
  next.submission.notes = notes;
  edited(std::move(next));
}

void FormFillCubit::setSignerName(const QString& name) {
  FormFillState next = state_;
  next.submission.signerName = name;
  edited(std::move(next));
}

void FormFillCubit::setSignerRelation(FormSignerRelation relation) {
  FormFillState next = state_;
  next.submission.signerRelation = relation;
  edited(std::move(next));
}

void FormFillCubit::signatureChanged() {
  // Counted before the early return: a stroke on an already dirty form must still tell a running
  // save that something came after it started.
  ++edits_;
  if (state_.dirty) return;
  FormFillState next = state_;
  next.dirty = true;
  emitState(std::move(next));
}

QCoro::Task<bool> FormFillCubit::saveDraft() {
  co_return co_await persist(std::nullopt, std::nullopt, QStringLiteral("draft"));
}

QCoro::Task<bool> FormFillCubit::complete(QString languageCode, std::optional<QByteArray> png) {
  if (state_.saving) co_return false;
  const FormSubmission& s = state_.submission;
  const auto refuse = [this](FormCompletionBlock block) {
    FormFillState next = state_;
    next.showErrors = true;
    next.blocked = block;
    emitState(std::move(next));
    return false;
  };
  if (!missingRequired(s.fields, s.answers).isEmpty()) co_return refuse(FormCompletionBlock::missingAnswers);
  // A link from an earlier signing serves too, so an empty pad passes when signatureUrl is set.
  const bool signature = (png && !png->isEmpty()) || (s.signatureUrl && !s.signatureUrl->isEmpty());
  if (s.requiresSignature && !signature) co_return refuse(FormCompletionBlock::missingSignature);
  if (s.requiresSignature && !hasSigner(s)) co_return refuse(FormCompletionBlock::missingSigner);
  co_return co_await persist(languageCode, std::move(png), QStringLiteral("completed"));
}

bool FormFillCubit::rebaseOnto(const std::optional<FormTemplate>& tpl) {
  // A draft can be rebased without its questions changing: the new submission is then taken over,
  // but the result is false, and completeNow() goes on to sign.
  const DraftRefresh refresh = refreshDraft(state_.submission, tpl);
  if (!refresh.rebased) return false;
  FormFillState next = state_;
  next.submission = refresh.submission;
  next.templateUpdated = next.templateUpdated || refresh.fieldsChanged;
  next.blocked.reset();
  edited(std::move(next));
  return refresh.fieldsChanged;
}

void FormFillCubit::takeStored(const QList<FormSubmission>& stored) {
  // A new form is followed from its first save on; a save under way decides for itself.
  if (!shown_ || ended_ || state_.saving) return;
  for (const FormSubmission& row : stored) {
    if (row.id != shown_->id) continue;
    if (row.status != shown_->status && row.status == u"completed") {
      ended_ = true;
      Q_EMIT completedElsewhere();
    } else if (!saysTheSame(row, *shown_)) {
      takeFresh(row);
    }
    return;
  }
  // No row carries the form's id any more. ended_ is set before the signal, so later updates stop
  // at the first check.
  ended_ = true;
  Q_EMIT removedElsewhere();
}

void FormFillCubit::takeFresh(const FormSubmission& fresh) {
  const FormSubmission was = *shown_;
  const FormSubmission& mine = state_.submission;
  FormSubmission next = fresh;
  // What the member changed herself stays hers, laid over the row as it
  // stands now; an answer the other device changed shows as it left it.
  QStringList changed;
  next.answers = answersOver(was.answers, mine.answers, fresh.answers, &changed);
  // With notes "A" as shown and "B" typed here, a stored "A" keeps "B"; a stored "C" wins and is
  // reported.
  if (fresh.notes != was.notes) changed << QStringLiteral("notes");
  else next.notes = mine.notes;
  // The member's move onto a newer template, her signer and her signature stay hers.
  if (mine.templateId != was.templateId || mine.fields != was.fields) {
    next.templateId = mine.templateId;
    next.fields = mine.fields;
    next.titleEn = mine.titleEn;
    next.titleFa = mine.titleFa;
  }
  next.signerName = mine.signerName;
  next.signerRelation = mine.signerRelation;
  next.signaturePath = mine.signaturePath;
  // From here the next save is made over this row, and the same row arriving again compares equal
  // and is not told twice. Neither dirty nor edits_ changes, as a merge is not an edit. The state
  // goes out before changedElsewhere, whose listeners read it.
  shown_ = fresh;
  FormFillState state = state_;
  state.submission = std::move(next);
  emitState(std::move(state));
  Q_EMIT changedElsewhere(changed);
}

QCoro::Task<> FormFillCubit::readStored() {
  QPointer<FormFillCubit> self(this);
  const QString patientId = state_.submission.patientId;
  const QList<FormSubmission> stored = co_await deps_.submissions->getSubmissionsForPatient(patientId);
  if (self) takeStored(stored);
}

void FormFillCubit::discard(const std::optional<QString>& path) const {
  if (!path || !deps_.files) return;
  // Runs while a failed save is being handled, so a failing delete is logged and does not take the
  // place of the first error.
  try {
    deps_.files->deleteFile(*path);
  } catch (const std::exception& e) {
    AppLogger::info(kFormFillTag, QStringLiteral("orphan signature not removed: ") + errorLogText(e));
  }
}

QCoro::Task<bool> FormFillCubit::persist(std::optional<QString> languageCode, std::optional<QByteArray> png,
                                         QString status) {
  if (state_.saving) co_return false;
  QPointer<FormFillCubit> self(this);
  // The save belongs to the local data's generation it started in; the
  // upload after it checks that the data has not changed owners meanwhile.
  const GenerationStamp stamp = LocalDataGeneration::instance().run([](GenerationStamp s) { return s; });
  {
    FormFillState next = state_;
    next.saving = true;
    next.error = nullptr;
    next.blocked.reset();
    emitState(std::move(next));
  }
  const quint64 editsAtStart = edits_;
  FormSubmissionRepository* submissions = deps_.submissions;
  std::optional<QString> path;
  std::shared_ptr<const UploadInFlight> uploading;
  bool changedHere = false;
  try {
    // Ahead of the picture, so a refusal here leaves no file behind.
    submissions->assertCanWrite();
    // A copy: edits made while the save waits change state_, not the row being written.
    FormSubmission s = state_.submission;
    if (png && !png->isEmpty()) {
      if (!deps_.files) throw AppException(QStringLiteral("no folder for the signature picture"));
      // path is set as soon as the file exists, which lets the handlers below remove it when the
      // row is not saved.
      path = deps_.files->saveBytes(*png, QStringLiteral("png"));
      s = s.withSignature(*path);
      // Marked before the form can be seen waiting for its picture: the
      // pending-upload retrier leaves it to the upload after the save.
      if (deps_.uploads) uploading = std::make_shared<const UploadInFlight>(*path);
    }
    s.status = status;
    if (status == u"completed") {
      s.signedAt = deps_.now().truncatedToSeconds();
      if (languageCode) s.signedLocale = FormSubmission::signedLocaleFor(*languageCode);
    }
    co_await submissions->saveSubmission(s, shown_);
    if (path && png)
      startDetached(uploadSignature(submissions, deps_.uploads, stamp, s.id, *path, *png, std::move(uploading)),
                    kFormFillTag, QStringLiteral("signature upload"));
    // The row is stored by now, so the answer is true even with the cubit gone.
    if (!self) co_return true;
    // Moves on even when newer edits stay unsaved, so the next save is made over the row just
    // written.
    shown_ = s;
    FormFillState next = state_;
    next.saving = false;
    // An edit made while the save ran stays, unsaved.
    if (edits_ == editsAtStart) {
      next.submission = s;
      next.dirty = false;
    }
    emitState(std::move(next));
    co_return true;
  } catch (const FormAlreadyCompletedException&) {
    discard(path);
    if (self) {
      FormFillState next = state_;
      next.saving = false;
      next.error = std::current_exception();
      next.blocked = FormCompletionBlock::alreadyCompleted;
      emitState(std::move(next));
    }
  } catch (const FormChangedRefused&) {
    discard(path);
    // Only noted here, because C++ does not allow co_await inside a handler; the form is read
    // again below.
    changedHere = true;
  } catch (const ChangedElsewhereRefused& refused) {
    discard(path);
    if (self) {
      FormFillState next = state_;
      next.saving = false;
      next.error = std::current_exception();
      emitState(std::move(next));
      // The watch may have told of the removal already; ended_ keeps it to one signal.
      if (refused.clashOf(QStringLiteral("deleted")) && !ended_) {
        ended_ = true;
        Q_EMIT removedElsewhere();
      }
    }
  } catch (...) {
    discard(path);
    if (self) {
      FormFillState next = state_;
      next.saving = false;
      next.error = std::current_exception();
      emitState(std::move(next));
    }
  }
  // Changed on another device since the page showed it: the page shows it as
  // it stands now, and asks again.
  if (changedHere && self) {
    FormFillState next = state_;
    // Must be off before readStored(): takeStored() ignores rows while a save is marked as
    // running.
    next.saving = false;
    emitState(std::move(next));
    co_await readStored();
    if (!self) co_return false;
    next = state_;
    next.blocked = FormCompletionBlock::changedElsewhere;
    emitState(std::move(next));
  }
  co_return false;
}

QCoro::Task<> FormFillCubit::uploadSignature(FormSubmissionRepository* submissions, ObjectFileStore* uploads,
                                             GenerationStamp stamp, QString submissionId, QString path, QByteArray png,
                                             [[maybe_unused]] std::shared_ptr<const UploadInFlight> mark) {
  LocalDataGeneration& generation = LocalDataGeneration::instance();
  if (!uploads || generation.jobIsStale(stamp)) co_return;
  try {
    const QString url = co_await uploads->uploadBytes(png, QStringLiteral(".png"));
    // Checked a second time, as the data may have changed owners during the upload; the link is
    // then not recorded.
    if (co_await generation.staleOnceSettled(stamp)) co_return;
    co_await submissions->saveSignatureUrl(submissionId, path, url);
  } catch (const std::exception& e) {
    // The error's kind only: a storage failure's text may name the signed upload address.
    AppLogger::info(kFormFillTag, QStringLiteral("signature upload deferred: ") + errorTypeName(e));
  }
}

}  // namespace qiv
