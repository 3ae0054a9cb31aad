// The files of documents and consent signatures on this device: where they
// are written, what a removal notice from the server takes away with the
// row, and how the pending-upload retrier links their uploads through the
// repositories.

#include "support/chart_store_fixture.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_support_dir.h"
#include "data/consents/offline_consent_repository.h"
#include "data/documents/document_storage.h"
#include "data/documents/offline_patient_document_repository.h"
#include "data/local/tables/consents_table.h"
#include "data/local/tables/patient_documents_table.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/upload_targets.h"
#include "support/store_unit.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Both repositories work on the store, engine and permissions of the chart fixture, while
// DocumentStorage writes real files to the documents folder. The cases save rows that point at
// such files, then apply server rows through the sync handler or run the upload retrier, and check
// the row and the disk together.
class DocumentFilesTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    // The base has to run first, because the repositories are built from db_, engine_ and
    // permissions_.
    ChartStoreFixture::SetUp();
    docs_ = std::make_unique<OfflinePatientDocumentRepository>(*db_, *engine_, session_, *permissions_);
    consents_ = std::make_unique<OfflineConsentRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    // The repositories go before the base fixture takes down the store they work on. The folder is
    // emptied as well, so that files of one case do not reach the next.
    consents_.reset();
    docs_.reset();
    QDir(DocumentStorage::folder()).removeRecursively();
    ChartStoreFixture::TearDown();
  }
  PatientDocument document(const QString& id, const std::optional<QString>& path) const {
    return PatientDocument{.id = id,
                           .patientId = QStringLiteral("patient-1"),
                           .title = QStringLiteral("Referral"),
                           .category = DocumentCategory::referral,
                           .fileName = QStringLiteral("letter.pdf"),
                           .localPath = path,
                           .createdAt = DateTime::local(2024, 4, 2, 11, 15)};
  }
  // Looks the row up by id alone, so a soft-deleted document is still found; an empty result means
  // the row itself is gone.
  std::optional<PatientDocumentRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<PatientDocumentsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // Applies a server row through the handler the engine keeps for this table, inside one
  // transaction and without any network.
  void pull(const Json& row) {
    runTask(db_->transaction(
        [this, row](Connection& c) { engine_->handlerFor(QStringLiteral("patient_documents"))->applyRow(c, row); }));
  }
  // Puts a file where a fetched copy of the document would lie and returns its folder, since a
  // removal takes the whole folder. The id must be a safe folder name: for others the path is
  // empty and may not be dereferenced.
  QString sharedCopy(const QString& id) {
    const QString dir = *DocumentStorage::sharedCopyDirPath(id);
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/letter.pdf"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("copy");
    return dir;
  }

  std::unique_ptr<OfflinePatientDocumentRepository> docs_;
  std::unique_ptr<OfflineConsentRepository> consents_;
};

TEST_F(DocumentFilesTest, FilesAreWrittenInsideTheAppsFoldersUnderSafeNames) {
  const QString path = DocumentStorage::saveBytes("%PDF", QStringLiteral(".PDF"));
  EXPECT_TRUE(path.startsWith(QDir(AppSupportDir::get()).filePath(QStringLiteral("documents/"))));
  // The extension was given as ".PDF": its dot is not doubled and its letters are lowered.
  EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "%PDF");
  EXPECT_NE(DocumentStorage::saveBytes("x", QStringLiteral("pdf")), path);  // every file a name of its own

  // A leading dot is dropped and letters are lowered. What remains must be one to eight ASCII
  // letters or digits, or it becomes "bin": "jpeg2000" has eight and passes, "backup123" has nine
  // and does not. A slash or a dot inside can therefore not reach the file name.
  const std::vector<std::pair<QString, QString>> extensions{
      {"pdf", "pdf"}, {".JPG", "jpg"},  {"", "bin"}, {"jpeg2000", "jpeg2000"}, {"backup123", "bin"}, {"p/df", "bin"},
      {"..", "bin"},  {"تصویر", "bin"}, {".", "bin"}};
  for (const auto& [given, safe] : extensions)
    EXPECT_EQ(DocumentStorage::safeExtension(given), safe) << given.toStdString();
  // Letters, digits, underscore and hyphen pass, from 1 to 64 characters. A dot is refused
  // anywhere, which also rules out "..", and the lengths 64 and 65 mark the border.
  for (const auto& [id, safe] : std::vector<std::pair<QString, bool>>{{"a1_B-2", true},
                                                                      {"", false},
                                                                      {"../x", false},
                                                                      {"a.b", false},
                                                                      {QString(65, u'a'), false},
                                                                      {QString(64, u'a'), true}})
    EXPECT_EQ(DocumentStorage::isSafeFolderName(id), safe) << id.toStdString();
  // An unsafe id gives no path at all, so a caller has to check the result before using it.
  EXPECT_FALSE(DocumentStorage::sharedCopyDirPath(QStringLiteral("../up")));
}

// A picked file is copied piece by piece within the size limit: one of the
// limit is taken whole, one byte more is refused before the copy, and a
// source that keeps growing while it is read (here an endless one) is cut
// off at the limit; a refused copy leaves no file behind.
TEST_F(DocumentFilesTest, APickedFileIsCopiedByStreamingWithinTheLimit) {
  constexpr qint64 kLimit = 300 * 1024;  // more than one piece of the copy
  QTemporaryDir picked;
  // The size is part of the name, so the files of the three sizes do not overwrite one another.
  const auto fileOf = [&picked](qint64 size) {
    const QString path = picked.filePath(QStringLiteral("picked-%1.pdf").arg(size));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'd'));
    return path;
  };
  struct CopyCase {
    const char* name;
    QString source;
    bool copied;
  };
  // On Linux /dev/zero reports a size of 0 but can be read without end. A check of the size
  // beforehand lets it through, so the copy has to count the bytes as it reads them.
  const CopyCase cases[] = {
      {"empty", fileOf(0), true},
      {"exactly the limit", fileOf(kLimit), true},
      {"one byte over", fileOf(kLimit + 1), false},
      {"growing without end", QStringLiteral("/dev/zero"), false},
  };
  for (const CopyCase& c : cases) {
    // Emptied before each case, so that the files counted below come from this copy alone.
    QDir(DocumentStorage::folder()).removeRecursively();
    std::optional<QString> copy;
    try {
      copy = DocumentStorage::copyFile(c.source, QStringLiteral("pdf"), kLimit);
    } catch (const AppException& e) {
      // Reaching the handler is itself a failure for a case that should copy. For the others the
      // text must name the size, so that a different error does not pass as the limit.
      EXPECT_FALSE(c.copied) << c.name << ": " << e.text().toStdString();
      EXPECT_TRUE(e.text().contains(QStringLiteral("larger than"))) << c.name;
    }
    EXPECT_EQ(copy.has_value(), c.copied) << c.name;
    // Hidden files are listed too, so a half-written file with a leading dot would also be
    // noticed.
    const QStringList left = QDir(DocumentStorage::folder()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.size(), c.copied ? 1 : 0) << c.name << " " << left.join(u' ').toStdString();
    // Refused cases end here. Besides having no copy to compare, /dev/zero must not reach the
    // readAll() below, which would not return.
    if (!copy) continue;
    QFile in(c.source);
    QFile out(*copy);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), in.readAll()) << c.name;
    EXPECT_TRUE(copy->startsWith(DocumentStorage::folder())) << c.name;
  }
  // A source that cannot be opened is an AppException too, but not one about size, so it stands
  // outside the table.
  EXPECT_THROW(DocumentStorage::copyFile(picked.filePath(QStringLiteral("missing.pdf")), QStringLiteral("pdf")),
               AppException);
}

TEST_F(DocumentFilesTest, AServerRemovalTakesTheDeviceFileAndTheFetchedCopyWithTheRow) {
  const QString file = DocumentStorage::saveBytes("%PDF", QStringLiteral("pdf"));
  runTask(docs_->saveDocument(document(QStringLiteral("d1"), file)));
  const QString copy = sharedCopy(QStringLiteral("d1"));
  // A path that names something outside the app's folders is never removed.
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath(QStringLiteral("keep.pdf"));
  QFile(outside).open(QIODevice::WriteOnly);
  runTask(docs_->saveDocument(document(QStringLiteral("d2"), outside)));
  const QString otherCopy = sharedCopy(QStringLiteral("d3"));  // a copy of a document this device never stored

  // "__deleted" is the notice that the row is gone on the server. For d3 there is no local row,
  // yet its fetched copy must still go, so the clean-up cannot depend on finding one.
  for (const char* id : {"d1", "d2", "d3"}) pull(Json{{"id", id}, {"__deleted", true}});

  EXPECT_FALSE(stored(QStringLiteral("d1")));
  EXPECT_FALSE(stored(QStringLiteral("d2")));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(QDir(copy).exists());
  EXPECT_FALSE(QDir(otherCopy).exists());
  EXPECT_TRUE(QFile::exists(outside));

  // A remote soft delete keeps the row and its file for the purge.
  const QString kept = DocumentStorage::saveBytes("%PDF", QStringLiteral("pdf"));
  runTask(docs_->saveDocument(document(QStringLiteral("d4"), kept)));
  // Here the flag is "deleted", an ordinary column, and not the "__deleted" notice used above. The
  // row is updated and remains, and its file with it.
  pull(Json{{"id", "d4"},
            {"patient_id", "patient-1"},
            {"updated_at", "2030-01-01T00:00:00.000Z"},
            {"clinic_id", "clinic-1"},
            {"deleted", true}});
  EXPECT_TRUE(stored(QStringLiteral("d4"))->deleted);
  EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(DocumentFilesTest, TheRetrierLinksDocumentAndSignatureUploadsThroughTheirRepositories) {
  const QString file = DocumentStorage::saveBytes("%PDF-document", QStringLiteral("pdf"));
  runTask(docs_->saveDocument(document(QStringLiteral("d1"), file)));
  // The signature lies under radiographs and not documents, which is why the retrier below is
  // given both folders as roots.
  const QString signature = saveAppFile(QStringLiteral("radiographs"), "PNG-signature", QStringLiteral("png"));
  runTask(consents_->saveConsent(Consent{.id = QStringLiteral("c1"),
                                         .patientId = QStringLiteral("patient-1"),
                                         .type = ConsentType::treatment,
                                         .title = QStringLiteral("Treatment consent"),
                                         .body = QStringLiteral("I consent."),
                                         .status = QStringLiteral("signed"),
                                         .signedAt = DateTime::now(),
                                         .signaturePath = signature,
                                         .createdAt = DateTime::now()},
                                 std::nullopt));
  // The signing has reached the server: its picture's link may follow it.
  onStore(*db_, [](Connection& c) {
    // Just the entries of the consent are removed. The document's own entry stays queued and does
    // not hold its upload back.
    c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE remote_table = 'consents'"));
  });
  // Counted after the entries above were removed, so that a higher number later comes from the
  // links.
  const int queuedBefore = outboxCount();

  QStringList sent;
  PendingUploadRetrier::Hooks hooks;
  hooks.clinicId = [this] { return std::optional<QString>(session_.clinicId); };
  hooks.fileRoots = {QDir(AppSupportDir::get()).filePath(QStringLiteral("documents")),
                     QDir(AppSupportDir::get()).filePath(QStringLiteral("radiographs"))};
  // The upload function stands in for the server: it notes the content with the extension, which
  // arrives with its dot, and returns an address numbered by the order of the calls.
  PendingUploadRetrier retrier(
      *db_, *engine_, {UploadTargets::patientDocuments(*docs_), UploadTargets::consents(*consents_)},
      [&sent](std::shared_ptr<QIODevice> f, QString extension, int) -> QCoro::Task<QString> {
        sent << QString::fromLatin1(f->readAll()) + extension;
        co_return QStringLiteral("https://files.test/%1").arg(sent.size());
      },
      hooks);
  const PendingUploadPass pass = runTask(retrier.runOnce());
  EXPECT_EQ(pass.uploaded, 2) << pass.toString().toStdString();
  // Sorted because the order in which the two targets are served is not part of what is checked.
  sent.sort();
  EXPECT_EQ(sent, QStringList({"%PDF-document.pdf", "PNG-signature.png"}));
  EXPECT_TRUE(stored(QStringLiteral("d1"))->remoteUrl.has_value());
  EXPECT_EQ(stored(QStringLiteral("d1"))->localPath, file);  // the device copy stays for this device
  const auto consent =
      onStore(*db_, [](Connection& c) { return c.selectOne<ConsentsTable>(QStringLiteral("WHERE id = 'c1'"), {}); });
  ASSERT_TRUE(consent);
  // The signature's address is stored on the consent row through the consent repository, as the
  // document's is through its own.
  EXPECT_TRUE(consent->signatureUrl.has_value());
  EXPECT_GT(outboxCount(), queuedBefore);  // each link goes out with its row

  // Nothing waits any more: a second pass uploads nothing.
  EXPECT_EQ(runTask(retrier.runOnce()).uploaded, 0);
}

}  // namespace
}  // namespace qiv::test
