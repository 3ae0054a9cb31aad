// The form fill state holder over the real submission store: edits, the
// order of the completion checks, what a save leaves (the stored row, the
// signature file kept or removed), an edit made while a save runs, saves one
// at a time, the draft moved onto a changed template, and the signature
// upload skipped for a stale job.

#include "support/chart_store_fixture.h"

#include "core/utils/app_logger.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/local_data_generation.h"
#include "data/local/tables/form_submissions_table.h"
#include "domain/access/access_refused.h"
#include "presentation/features/forms/form_fill_cubit.h"
#include "support/store_unit.h"

#include <QFile>
#include <QSignalSpy>

namespace qiv::test {
namespace {

// Stands in for the server's file store: it counts the uploads, can refuse them, and can let other
// work run while one is under way.
class CountingUploads : public ObjectFileStore {
 public:
  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString) override { co_return std::nullopt; }
  // The count goes up before the refusal, so a refused upload still counts as one attempt. The
  // returned link carries the count: the first call gives signatures/s1 plus the extension.
  QCoro::Task<QString> uploadBytes(QByteArray, QString extension) override {
    ++calls;
    // The message holds a signed link so that the last test can look for its query part in the
    // log.
    if (refuse) throw std::runtime_error("refused at https://storage.example/put?sig=secret");
    if (meanwhile) co_await meanwhile();
    co_return QStringLiteral("signatures/s") + QString::number(calls) + extension;
  }
  int calls = 0;
  bool refuse = false;
  // Runs while an upload goes: what else reaches the server in that time.
  std::function<QCoro::Task<>()> meanwhile;
};

FormFieldDef fillQuestion(const QString& key, FormFieldType type, bool required) {
  FormFieldDef f;
  f.key = key;
  f.type = type;
  f.labelEn = key;
  f.required = required;
  return f;
}

// Runs the cubit over a real local store with a fake upload. Each draft() has the id s1, which is
// the row stored() reads back.
class FormFill : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // The store is built from the database, engine and permissions of the base fixture, so the
    // base SetUp has to run first.
    store_ = std::make_unique<OfflineFormSubmissionRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    // The cubit goes first because it holds plain pointers to store_, files_ and uploads_.
    cubit_.reset();
    for (const QString& path : written_) QFile::remove(path);
    closeStore();
    store_.reset();
    ChartStoreFixture::TearDown();
  }
  // Of the three fields only smoker can block a completion: intro is marked required but is a
  // statement, and note is optional.
  FormSubmission draft(bool requiresSignature = true) {
    FormTemplate t;
    t.id = QStringLiteral("builtin:medical");
    t.code = QStringLiteral("medical");
    t.titleEn = QStringLiteral("Medical history");
    t.requiresSignature = requiresSignature;
    t.fields = {fillQuestion("intro", FormFieldType::statement, true),
                fillQuestion("smoker", FormFieldType::yesNo, true),
                fillQuestion("note", FormFieldType::shortText, false)};
    return FormSubmission::fromTemplate(t, QStringLiteral("s1"), QStringLiteral("patient-1"), Json::object(),
                                        DateTime::local(2024, 5, 1, 9, 0));
  }
  // shown is the stored row that the draft was opened from, or none for a draft that was never
  // saved. A second call replaces the cubit, so a reference from an earlier call is no longer
  // valid.
  FormFillCubit& open(FormSubmission s, std::optional<FormSubmission> shown = std::nullopt) {
    cubit_ = std::make_unique<FormFillCubit>(
        std::move(s), std::move(shown),
        FormFillDeps{store_.get(), &files_, &uploads_, [] { return DateTime::local(2024, 5, 2, 10, 0); }});
    return *cubit_;
  }
  std::optional<FormSubmissionRow> stored() {
    return onStore(*db_,
                   [](Connection& c) { return c.selectOne<FormSubmissionsTable>(QStringLiteral("WHERE id = 's1'")); });
  }
  // Lists every PNG in the storage folder, not only this test's, so tests compare the list before
  // and after instead of expecting it empty.
  QStringList signatureFiles() {
    return QDir(RadiographStorage::folder()).entryList({QStringLiteral("*.png")}, QDir::Files);
  }
  // The length is given explicitly and counts the bytes: \x89 is one, "PNG picture" is eleven.
  // They are not a picture that can be decoded, and the save does not need one.
  static QByteArray png() { return QByteArray("\x89PNG picture", 12); }

  std::unique_ptr<OfflineFormSubmissionRepository> store_;
  RadiographStorage files_;
  CountingUploads uploads_;
  std::unique_ptr<FormFillCubit> cubit_;
  QStringList written_;
};

// Emptiness is judged twice. An empty string or list removes the key from the answers, while a
// single space is stored but does not count as answered. False is a real answer and stays.
TEST_F(FormFill, EditsAndTheEmptyAnswers) {
  FormFillCubit& cubit = open(draft());
  cubit.setAnswer(QStringLiteral("note"), Json(" "));
  EXPECT_EQ(cubit.state().submission.answers["note"], " ");  // stored, still unanswered
  EXPECT_TRUE(cubit.state().dirty);
  cubit.setAnswer(QStringLiteral("note"), Json(""));
  EXPECT_FALSE(cubit.state().submission.answers.contains("note"));
  cubit.setAnswer(QStringLiteral("smoker"), Json(false));
  EXPECT_EQ(cubit.state().submission.answers["smoker"], false);
  cubit.setAnswer(QStringLiteral("smoker"), Json::array());
  EXPECT_FALSE(cubit.state().submission.answers.contains("smoker"));
  EXPECT_DOUBLE_EQ(cubit.state().progress(), 0.0);
  // Only smoker is missing: the required statement is not counted, nor is the optional note.
  EXPECT_EQ(cubit.state().missing().size(), 1);
}

// Each row sets up one mix of answers, signature and signer and names the single block expected.
// The first row lacks all three and must report only the answers.
TEST_F(FormFill, CompletionChecksAnswersThenSignatureThenSigner) {
  struct Case {
    bool answered;
    bool requiresSignature;
    bool drawn;
    bool storedUrl;
    bool named;
    bool related;
    std::optional<FormCompletionBlock> blocked;
    bool emptyDrawing = false;  // the pad's picture holds nothing
  };
  using B = FormCompletionBlock;
  // A signer needs both a name and a relation: rows three and four each leave one out and are
  // blocked alike. When no signature is asked for, the missing signer does not matter either.
  const Case cases[] = {
      {false, true, false, false, false, false, B::missingAnswers},
      {true, true, false, false, true, true, B::missingSignature},
      {true, true, true, false, true, false, B::missingSigner},
      {true, true, true, false, false, true, B::missingSigner},
      {true, true, false, true, false, true, B::missingSigner},  // a stored link counts as a signature
      {true, false, false, false, false, false, std::nullopt},   // no signature asked: saved at once
      {true, true, false, true, true, true, std::nullopt},
      {true, true, true, false, true, true, B::missingSignature, true},  // an empty drawing is no signature
  };
  for (const Case& c : cases) {
    // Rows that save leave s1 completed. Without this delete a later row would meet that stored
    // form, and stored() could not tell whether the current case saved anything.
    onStore(*db_, [](Connection& con) { return con.execute(QStringLiteral("DELETE FROM form_submissions")); });
    FormSubmission s = draft(c.requiresSignature);
    if (c.storedUrl) s.signatureUrl = QStringLiteral("signatures/old.png");
    FormFillCubit& cubit = open(s);
    if (c.answered) cubit.setAnswer(QStringLiteral("smoker"), Json(true));
    if (c.named) cubit.setSignerName(QStringLiteral("Sara"));
    if (c.related) cubit.setSignerRelation(FormSignerRelation::self);
    const QStringList before = signatureFiles();
    // Two kinds of absence are told apart here: no drawing handed over at all, and a drawing whose
    // bytes are empty.
    const bool saved = runTask(cubit.complete(
        QStringLiteral("en"), c.drawn ? std::optional(c.emptyDrawing ? QByteArray() : png()) : std::nullopt));
    EXPECT_EQ(saved, !c.blocked.has_value());
    EXPECT_EQ(cubit.state().blocked, c.blocked);
    // A block also turns the error display on, so the user sees what is missing; a completion that
    // goes through leaves it off.
    EXPECT_EQ(cubit.state().showErrors, c.blocked.has_value());
    EXPECT_EQ(stored().has_value(), saved);
    if (c.blocked) EXPECT_EQ(signatureFiles(), before);  // no file for a refused completion
  }
}

TEST_F(FormFill, ASavedCompletionKeepsItsSignatureFileAndStampsTheSigning) {
  // The signing reaches the server while its picture goes up.
  uploads_.meanwhile = [this]() -> QCoro::Task<> {
    // Dropping the queued entry imitates the server having taken the signing, so the link has to
    // be recorded with no waiting entry left for this form.
    co_await db_->run([](Connection& c) {
      c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE remote_table = 'form_submissions'"));
    });
  };
  FormFillCubit& cubit = open(draft());
  cubit.setAnswer(QStringLiteral("smoker"), Json(true));
  cubit.setSignerName(QStringLiteral("Sara"));
  cubit.setSignerRelation(FormSignerRelation::parent);
  ASSERT_TRUE(runTask(cubit.complete(QStringLiteral("fa"), png())));
  const FormFillState& s = cubit.state();
  EXPECT_FALSE(s.dirty);
  EXPECT_FALSE(s.saving);
  EXPECT_EQ(s.submission.status, "completed");
  // The signing time comes from the injected clock and the locale from the argument of complete(),
  // not from the draft.
  EXPECT_EQ(s.submission.signedAt, DateTime::local(2024, 5, 2, 10, 0));
  EXPECT_EQ(s.submission.signedLocale, "fa");
  ASSERT_TRUE(s.submission.signaturePath);
  // A successful save keeps the file on disk, so it is listed here for TearDown to remove.
  written_ << *s.submission.signaturePath;
  EXPECT_TRUE(QFile::exists(*s.submission.signaturePath));
  EXPECT_EQ(stored()->signaturePath, s.submission.signaturePath);
  // The upload ran after the save and recorded its link, on the signing the
  // server took while the picture went up.
  ASSERT_TRUE(waitUntil([&] { return stored()->signatureUrl.has_value(); }));
  // The link was recorded from one upload, without a second attempt.
  EXPECT_EQ(uploads_.calls, 1);
}

TEST_F(FormFill, ARefusedSaveRemovesItsSignatureFileAndKeepsTheEdits) {
  // Completed on another device meanwhile: nothing saved, no file left.
  FormSubmission elsewhere = draft();
  elsewhere.status = QStringLiteral("completed");
  // The completed form is stored under the same id, s1, that the draft below uses, so the two
  // collide on saving.
  runTask(store_->saveSubmission(elsewhere, std::nullopt));
  FormFillCubit& cubit = open(draft());
  // Answer, signer and relation are filled in so that the cubit's own checks pass and the refusal
  // comes from the store during the save.
  cubit.setAnswer(QStringLiteral("smoker"), Json(true));
  cubit.setSignerName(QStringLiteral("Sara"));
  cubit.setSignerRelation(FormSignerRelation::self);
  QStringList before = signatureFiles();
  EXPECT_FALSE(runTask(cubit.complete(QStringLiteral("en"), png())));
  // This refusal sets both a block and an error. The missing-right failure below sets only the
  // error, which is how the two can be told apart.
  EXPECT_EQ(cubit.state().blocked, FormCompletionBlock::alreadyCompleted);
  EXPECT_TRUE(cubit.state().error);
  EXPECT_EQ(signatureFiles(), before);
  EXPECT_EQ(stored()->status, "completed");

  // Any other failure (no right to write): the error, the edits kept for a retry.
  onStore(*db_, [](Connection& c) { return c.execute(QStringLiteral("DELETE FROM form_submissions")); });
  // With no role the store refuses the write. The completed row had to be deleted first, or the
  // attempt could end as already completed again.
  signInAs(UserRole::none);
  FormFillCubit& again = open(draft());
  again.setAnswer(QStringLiteral("smoker"), Json(true));
  again.setSignerName(QStringLiteral("Sara"));
  again.setSignerRelation(FormSignerRelation::self);
  before = signatureFiles();
  EXPECT_FALSE(runTask(again.complete(QStringLiteral("en"), png())));
  EXPECT_FALSE(again.state().blocked);
  ASSERT_TRUE(again.state().error);
  // The state keeps the original exception, so rethrowing it shows its type and not just that
  // something failed.
  EXPECT_THROW(std::rethrow_exception(again.state().error), AccessRefused);
  EXPECT_TRUE(again.state().dirty);
  EXPECT_EQ(again.state().submission.answers["smoker"], true);
  // The file list is unchanged, so a signature written for the failed save was taken away again.
  EXPECT_EQ(signatureFiles(), before);
  EXPECT_FALSE(stored());
}

TEST_F(FormFill, SavesRunOneAtATimeAndAnEditDuringOneIsKept) {
  FormFillCubit& cubit = open(draft());
  cubit.setAnswer(QStringLiteral("note"), Json("first"));
  // The task starts at once and is kept without being awaited, so the save is already under way
  // when the next lines run.
  auto running = cubit.saveDraft();
  ASSERT_TRUE(cubit.state().saving);
  // A save or completion asked for during a running one returns false straight away; it is neither
  // queued nor joined to the first.
  EXPECT_FALSE(runTask(cubit.saveDraft()));
  EXPECT_FALSE(runTask(cubit.complete(QStringLiteral("en"), std::nullopt)));
  cubit.setAnswer(QStringLiteral("note"), Json("typed while saving"));
  EXPECT_TRUE(runTask(std::move(running)));
  EXPECT_FALSE(cubit.state().saving);
  EXPECT_TRUE(cubit.state().dirty);  // the later edit is not saved yet
  EXPECT_EQ(cubit.state().submission.answers["note"], "typed while saving");
  // The running save writes the answers as they were when it began, so the store holds "first"
  // while the state already holds the later text.
  EXPECT_EQ(stored()->answersJson, "{\"note\":\"first\"}");
  EXPECT_TRUE(runTask(cubit.saveDraft()));
  EXPECT_FALSE(cubit.state().dirty);
}

// Another device's change of the stored draft, pulled while it is filled:
// what it changed shows as it left it (a question both changed included, to
// be read again), the member's own other answers stay hers, and the next
// save is made over the row it now shows. A draft removed there stops here.
TEST_F(FormFill, AStoredDraftFollowsTheStoreWhileItIsFilled) {
  FormSubmission first = draft(false);
  // These stored answers are the common starting point that both sides change below.
  first.answers = Json{{"smoker", false}, {"note", "since 8 am"}};
  runTask(store_->saveSubmission(first, std::nullopt));
  // The row is read back so that the cubit starts from the form as the store returns it, not from
  // the local object.
  const FormSubmission shown = runTask(store_->getSubmissionsForPatient(QStringLiteral("patient-1"))).first();
  FormFillCubit& cubit = open(shown, shown);
  // The spy is set up before the other save, or the signal could be missed.
  QSignalSpy changed(&cubit, &FormFillCubit::changedElsewhere);
  cubit.setAnswer(QStringLiteral("smoker"), Json(true));
  cubit.setAnswer(QStringLiteral("note"), Json("since 9 am"));
  cubit.setNotes(QStringLiteral("asked at the chair"));

  // The copy changes note alone. From smoker false and "since 8 am", this side has true and "since
  // 9 am", the other has false and "ate at 11 am". The result takes smoker from here and note from
  // there, and only note is announced.
  FormSubmission elsewhere = shown;
  elsewhere.answers["note"] = "ate at 11 am";
  runTask(store_->saveSubmission(elsewhere, shown));
  ASSERT_TRUE(waitUntil([&] { return changed.size() == 1; }));
  EXPECT_EQ(changed.first().first().toStringList(), QStringList{QStringLiteral("note")});
  EXPECT_EQ(cubit.state().submission.answers, (Json{{"smoker", true}, {"note", "ate at 11 am"}}));
  EXPECT_EQ(cubit.state().submission.notes, "asked at the chair");
  // Saving over the changed row succeeds because the cubit now builds on that row and no longer on
  // the one it was opened with.
  ASSERT_TRUE(runTask(cubit.complete(QStringLiteral("en"), std::nullopt)));
  EXPECT_EQ(decodeFormAnswers(stored()->answersJson), (Json{{"smoker", true}, {"note", "ate at 11 am"}}));
  EXPECT_EQ(stored()->status, "completed");

  // Removed there, or completed there first: the draft is followed no more,
  // and nothing of it is saved here.
  enum class Ends { removed, completed };
  // The counter is raised before use, so the two passes use s2 and s3 and stay clear of s1, which
  // is completed by now.
  int n = 1;
  for (const Ends end : {Ends::removed, Ends::completed}) {
    SCOPED_TRACE(end == Ends::removed ? "removed" : "completed");
    FormSubmission next = draft(false);
    next.id = QStringLiteral("s%1").arg(++n);
    runTask(store_->saveSubmission(next, std::nullopt));
    FormSubmission shownNext;
    for (const FormSubmission& s : runTask(store_->getSubmissionsForPatient(QStringLiteral("patient-1"))))
      if (s.id == next.id) shownNext = s;
    // This replaces the cubit of the first part, so the reference named cubit must not be used
    // from here on.
    FormFillCubit& again = open(shownNext, shownNext);
    QSignalSpy gone(&again,
                    end == Ends::removed ? &FormFillCubit::removedElsewhere : &FormFillCubit::completedElsewhere);
    // A local edit gives the refused save something to write; the last check of the loop shows
    // that it did not get through.
    again.setAnswer(QStringLiteral("smoker"), Json(true));
    if (end == Ends::removed) {
      runTask(store_->deleteSubmission(next.id));
    } else {
      FormSubmission done = shownNext;
      done.status = QStringLiteral("completed");
      runTask(store_->saveSubmission(done, shownNext));
    }
    ASSERT_TRUE(waitUntil([&] { return gone.size() == 1; }));
    EXPECT_FALSE(runTask(again.saveDraft())) << "a save never brings the draft back";
    // stored() reads only s1, so this pass's row is fetched by its own id.
    const auto row = onStore(*db_, [id = next.id](Connection& c) {
      return c.selectOne<FormSubmissionsTable>(QStringLiteral("WHERE id = ?"), {id});
    });
    ASSERT_TRUE(row);
    // Deleting marks the row and leaves it in the table with its draft status, which is why it can
    // still be read here.
    EXPECT_EQ(row->deleted, end == Ends::removed);
    EXPECT_EQ(row->status, end == Ends::removed ? "draft" : "completed");
    EXPECT_EQ(decodeFormAnswers(row->answersJson), Json::object()) << "nothing of this desk's answers";
  }
}

// The return value tells whether the questions changed, not whether anything did. The same
// template changes nothing, a new title alone marks the draft dirty but returns false, and an
// added question returns true and sets templateUpdated.
TEST_F(FormFill, ADraftMovesOntoAChangedTemplate) {
  FormFillCubit& cubit = open(draft());
  FormTemplate same;
  same.id = QStringLiteral("builtin:medical");
  same.code = QStringLiteral("medical");
  same.titleEn = QStringLiteral("Medical history");
  same.fields = draft().fields;
  EXPECT_FALSE(cubit.rebaseOnto(same));
  EXPECT_FALSE(cubit.state().dirty);
  FormTemplate retitled = same;
  retitled.titleEn = QStringLiteral("Medical history (2024)");
  EXPECT_FALSE(cubit.rebaseOnto(retitled));
  EXPECT_TRUE(cubit.state().dirty);
  EXPECT_FALSE(cubit.state().templateUpdated);
  EXPECT_EQ(cubit.state().submission.titleEn, "Medical history (2024)");
  FormTemplate asked = retitled;
  asked.fields.append(fillQuestion("allergies", FormFieldType::longText, true));
  EXPECT_TRUE(cubit.rebaseOnto(asked));
  EXPECT_TRUE(cubit.state().templateUpdated);
  // Having no template to move onto is allowed and returns false.
  EXPECT_FALSE(cubit.rebaseOnto(std::nullopt));
}

// An upload job carries the stamp of the data generation it was started in and does its work only
// while that stamp is current.
TEST_F(FormFill, TheUploadOfAStaleJobIsSkippedAndAFailureLeftToTheRetrier) {
  FormSubmission s = draft();
  s.status = QStringLiteral("completed");
  // The form is stored completed first, so that the row exists and its signatureUrl can be checked
  // after the failed upload.
  runTask(store_->saveSubmission(s, std::nullopt));
  LocalDataGeneration& generation = LocalDataGeneration::instance();
  // The stamp is taken before the bump, so it belongs to the generation that the next line ends.
  const GenerationStamp stale = generation.currentStamp();
  generation.settle(generation.bump());
  runTask(FormFillCubit::uploadSignature(store_.get(), &uploads_, stale, s.id, QStringLiteral("/sig.png"), png()));
  EXPECT_EQ(uploads_.calls, 0);
  uploads_.refuse = true;
  // The store throws, yet the task ends normally: the failure is logged and no link is recorded,
  // so the form still shows that its upload is due.
  runTask(FormFillCubit::uploadSignature(store_.get(), &uploads_, generation.currentStamp(), s.id,
                                         QStringLiteral("/sig.png"), png()));
  EXPECT_EQ(uploads_.calls, 1);
  EXPECT_FALSE(stored()->signatureUrl);
  const QString log = AppLogger::recentLines().join(u'\n');
  EXPECT_TRUE(log.contains(QStringLiteral("signature upload deferred")));
  EXPECT_FALSE(log.contains(QStringLiteral("sig=secret")));
}

}  // namespace
}  // namespace qiv::test
