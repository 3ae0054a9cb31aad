/*
 * Checks which reference stands for a patient's photo: the stored URL, else the stored key, else
 * an uploaded avatar document. One test covers the choice between the two stored texts, the other
 * the full lookup over a fake repository whose list and failure are set directly. The lookup
 * answers with no value, not an error, when nothing fits.
 */
#include "data/patients/patient_photo.h"

#include "backend/backend_client.h"
#include "data/imaging/r2_storage_datasource.h"
#include "domain/documents/patient_document_repository.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace qiv {
namespace {

// The patient's documents as the repository hands them out, newest first,
// or a failure of reading them.
class ListedDocuments : public PatientDocumentRepository {
 public:
  QList<PatientDocument> documents;
  bool fails = false;
  QCoro::Task<QList<PatientDocument>> getDocumentsForPatient(QString) override {
    // The co_return makes this a coroutine, so the exception is kept in the task and appears when
    // it is awaited, not at the call.
    if (fails) throw std::runtime_error("the store is locked");
    co_return documents;
  }
  std::unique_ptr<ValueWatch<QList<PatientDocument>>> watchDocumentsForPatient(QString) override { return nullptr; }
  QCoro::Task<> saveDocument(PatientDocument) override { co_return; }
  QCoro::Task<> saveRemoteUrl(QString, std::optional<QString>) override { co_return; }
  QCoro::Task<> deleteDocument(QString) override { co_return; }
  QCoro::Task<> restoreDocument(QString) override { co_return; }
  QCoro::Task<QSet<QString>> liveDocumentIds(QList<QString>) override { co_return {}; }
  QCoro::Task<std::vector<DeletedDocumentFile>> deletedLocalFiles(DateTime) override { co_return {}; }
  QCoro::Task<> forgetLocalPath(QString) override { co_return; }
};

// A url of nullopt leaves the document without a remote URL, while QString() gives one that is
// present but empty.
PatientDocument document(const char* title, std::optional<QString> url) {
  PatientDocument d;
  d.title = QString::fromLatin1(title);
  d.remoteUrl = std::move(url);
  return d;
}

// The photo URL first, else the key; empty texts count as none.
TEST(PatientPhotoRefTest, TheUrlThenTheKey) {
  using O = std::optional<QString>;
  struct Case {
    O key, url, shown;
  };
  // Here {} is an absent text and QString() a present, empty one. In the second case the empty URL
  // must not hide "k1".
  for (const Case& c : {Case{{}, QString(), {}}, Case{QStringLiteral("k1"), QString(), QStringLiteral("k1")},
                        Case{QStringLiteral("k1"), QStringLiteral("u1"), QStringLiteral("u1")},
                        Case{QString(), QStringLiteral("u1"), QStringLiteral("u1")}, Case{{}, {}, {}}})
    EXPECT_EQ(PatientPhoto::storedRef(c.key, c.url), c.shown);
}

// Without either, the newest "__avatar__" document that went up.
TEST(PatientPhotoRefTest, ElseTheNewestUploadedAvatarDocument) {
  BackendClient client(BackendConfig{}, nullptr);
  R2StorageDatasource storage(client);
  ListedDocuments documents;
  PatientPhoto photo(storage, &documents);
  // The first avatar has an empty URL and the referral has the wrong title, so both are passed
  // over. "u-new" wins because it stands before "u-old".
  documents.documents = {document("__avatar__", QString()), document("x-ray referral", QStringLiteral("u-letter")),
                         document("__avatar__", QStringLiteral("u-new")),
                         document("__avatar__", QStringLiteral("u-old"))};
  EXPECT_EQ(test::runTask(photo.resolveStored(QStringLiteral("p1"), std::nullopt, QString())), QStringLiteral("u-new"));
  // The stored key settles it, although the list still offers "u-new".
  EXPECT_EQ(test::runTask(photo.resolveStored(QStringLiteral("p1"), QStringLiteral("k1"), std::nullopt)),
            QStringLiteral("k1"));
  documents.documents = {document("x-ray referral", QStringLiteral("u-letter"))};
  EXPECT_EQ(test::runTask(photo.avatarUrl(QStringLiteral("p1"))), std::nullopt);
  // A failed read must end as no photo and not reach the caller as an exception.
  documents.fails = true;
  EXPECT_EQ(test::runTask(photo.avatarUrl(QStringLiteral("p1"))), std::nullopt);
  // Built without a document repository, the lookup has no list to search.
  EXPECT_EQ(test::runTask(PatientPhoto(storage).avatarUrl(QStringLiteral("p1"))), std::nullopt);
}

}  // namespace
}  // namespace qiv
