// Where a document's file can be had, how it opens, the name a copy is
// handed out under, and the hand-over itself with a stand-in object storage
// served over a real socket.

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include "data/documents/document_storage.h"
#include "presentation/features/documents/document_files.h"
#include "presentation/features/documents/stored_files.h"
#include "uikit/pdf/pdf_export.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

namespace qiv::test {
namespace {

// Stands in for the desktop: reports success for each path and keeps the paths in call order, so a
// test can check both which file was opened last and that a refused hand-over opened nothing.
class RecordingOpener : public FileOpener {
 public:
  bool open(const QString& path) override {
    opened << path;
    return true;
  }
  QStringList opened;
};

// Signs every reference as an address on a local HTTP server that answers
// with `body` (a 404 when it is empty).
class LocalStore : public ObjectFileStore {
 public:
  // listen() is given no port, so the system picks a free one and tests read it back through
  // serverPort(). The server runs on the test's own thread, so it can only answer while an event
  // loop is turning.
  LocalStore() {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      QTcpSocket* s = server.nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        // The request is read and dropped: whatever path is asked for, the answer depends on
        // `body` alone. The count goes up before the answer is chosen, so a 404 counts as a
        // download too.
        s->readAll();
        ++downloads;
        const QByteArray head = body.isEmpty() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n";
        s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
      });
    });
  }
  // The reference is recorded before the choice to sign, so `signedFor` also lists references that
  // were then refused. An empty `signedFor` therefore proves that the store was never asked.
  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString reference) override {
    signedFor << reference;
    if (!signs) co_return std::nullopt;
    if (address) co_return *address;
    co_return QStringLiteral("http://127.0.0.1:%1/signed").arg(server.serverPort());
  }
  // Nothing here uploads, so a call that strays into this path ends in an exception instead of
  // passing quietly.
  QCoro::Task<QString> uploadBytes(QByteArray, QString) override { throw std::runtime_error("not here"); }

  QTcpServer server;
  QByteArray body = "%PDF-remote";
  bool signs = true;
  std::optional<QString> address;  // signs this address instead of the server's
  int downloads = 0;
  QStringList signedFor;
};

// The id is always "doc-1"; the hand-over test relies on it when it looks for the copy folder by
// that id. Left alone, `path` and `url` describe a document with no file here and none stored.
PatientDocument doc(const QString& fileName, std::optional<QString> path = std::nullopt,
                    std::optional<QString> url = std::nullopt) {
  return PatientDocument{.id = QStringLiteral("doc-1"),
                         .patientId = QStringLiteral("p1"),
                         .fileName = fileName,
                         .localPath = std::move(path),
                         .remoteUrl = std::move(url)};
}

TEST(DocumentFiles, ShareNamesKeepLettersAndDigitsAndASafeExtension) {
  // Only the last dot splits off the extension: "a.b.c" becomes "a_b" plus "c". A name with no
  // letter or digit left falls back to "document". The extension is lowercased and kept at eight
  // characters ("jpeg2000") but replaced by "bin" at nine ("backup123"), and a base of 100 letters
  // is cut to 80.
  const std::vector<std::pair<QString, QString>> cases{
      {"Scan 2024.PDF", "Scan_2024.pdf"},
      {"scan", "scan.bin"},
      {".pdf", "document.pdf"},
      {"***.png", "document.png"},
      {"کارت بیمه.jpg", "کارت_بیمه.jpg"},
      {"a.b.c", "a_b.c"},
      {"x.jpeg2000", "x.jpeg2000"},
      {"x.backup123", "x.bin"},
      {QString(100, u'a') + ".txt", QString(80, u'a') + ".txt"},
  };
  for (const auto& [name, shared] : cases) EXPECT_EQ(documentShareName(doc(name)), shared) << name.toStdString();
}

TEST(DocumentFiles, AvailabilityAndRouteFollowTheLocalFileAndTheStoredReference) {
  QTemporaryDir dir;
  const QString here = dir.filePath(QStringLiteral("here.pdf"));
  // Opening for writing creates an empty file, and the temporary QFile closes it at the end of the
  // statement. "gone.pdf" is only a path: a document can name a local file that is no longer on
  // disk.
  QFile(here).open(QIODevice::WriteOnly);
  const QString gone = dir.filePath(QStringLiteral("gone.pdf"));
  struct Case {
    PatientDocument document;
    DocumentAvailability availability;
    DocumentOpenRoute route;
  };
  // The rows pair each mix of local file and reference with its result. A reference of blanks
  // counts as none, so with the local file gone the document is on another device. The kind is
  // read without regard to case ("a.JPG" goes to the viewer), and "run.exe" and "page.html" are
  // only saved as copies even though the file is here.
  const std::vector<Case> cases{
      {doc("a.pdf", here, "documents/a.pdf"), DocumentAvailability::everywhere, DocumentOpenRoute::osDefaultApp},
      {doc("a.pdf", here), DocumentAvailability::waitingToUpload, DocumentOpenRoute::osDefaultApp},
      {doc("a.pdf", gone, "documents/a.pdf"), DocumentAvailability::cloudOnly, DocumentOpenRoute::osDefaultApp},
      {doc("a.pdf", gone, "   "), DocumentAvailability::otherDevice, DocumentOpenRoute::notOnThisDevice},
      {doc("a.JPG", std::nullopt, "documents/a.jpg"), DocumentAvailability::cloudOnly, DocumentOpenRoute::imageViewer},
      {doc("run.exe", here), DocumentAvailability::waitingToUpload, DocumentOpenRoute::saveCopy},
      {doc("page.html", here), DocumentAvailability::waitingToUpload, DocumentOpenRoute::saveCopy},
      {doc("notes.docx", here), DocumentAvailability::waitingToUpload, DocumentOpenRoute::osDefaultApp},
  };
  for (const Case& c : cases) {
    // The disk is asked once and the same answer goes to both functions, so availability and route
    // cannot disagree about whether the file is present.
    const bool local = documentHasLocalFile(c.document);
    EXPECT_EQ(documentAvailability(c.document, local), c.availability) << c.document.fileName.toStdString();
    EXPECT_EQ(documentOpenRoute(c.document, local), c.route) << c.document.fileName.toStdString();
  }
}

TEST(DocumentFiles, HandOverOpensTheDeviceFileOrAFetchedCopyAndNeverAnUnsafeKind) {
  auto opener = std::make_shared<RecordingOpener>();
  LocalStore store;
  std::optional<QString> saveAnswer;
  // The save target captures `saveAnswer` by reference, so assigning it later in the test changes
  // what the next save is told. While it is empty, it acts as a cancelled save dialog.
  DocumentFiles files(&store, opener, [&saveAnswer](const QString&) { return saveAnswer; });

  const QString local = DocumentStorage::saveBytes("%PDF-local", QStringLiteral("pdf"));
  EXPECT_TRUE(runTask(files.handOver(doc("a.pdf", local), DocumentOpenRoute::osDefaultApp)));
  EXPECT_EQ(opener->opened, QStringList{local});
  EXPECT_TRUE(store.signedFor.isEmpty());  // a file on this device never waits for the network

  // Not here: fetched into the document's own copy folder in the app's folders, under its share name.
  PatientDocument remote = doc("Scan 1.pdf", std::nullopt, "documents/doc-1.pdf");
  EXPECT_TRUE(runTask(files.handOver(remote, DocumentOpenRoute::osDefaultApp)));
  const QString copy = *DocumentStorage::sharedCopyDirPath(QStringLiteral("doc-1")) + QStringLiteral("/Scan_1.pdf");
  EXPECT_EQ(opener->opened.last(), copy);
  QFile fetched(copy);
  ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
  EXPECT_EQ(fetched.readAll(), "%PDF-remote");
  // Only the fetched document has a copy folder. The local one was opened from its own path, so
  // handing it over left no copy behind.
  EXPECT_EQ(DocumentStorage::sharedCopyIds(), QStringList{QStringLiteral("doc-1")});

  // No longer wanted once fetched: nothing opens, and that is no failure.
  EXPECT_TRUE(runTask(files.handOver(remote, DocumentOpenRoute::osDefaultApp, [] { return false; })));
  EXPECT_EQ(opener->opened.size(), 2);

  // A failed fetch (not found, or no signed address) and no file anywhere answer false.
  store.body.clear();
  // An empty body makes the server answer 404. The same document was fetched successfully before,
  // yet that does not turn this failure into a success.
  EXPECT_FALSE(runTask(files.handOver(remote, DocumentOpenRoute::osDefaultApp)));
  store.signs = false;
  // Taken after the 404, which was itself counted, so the comparison below covers only the
  // unsigned attempt.
  const int downloads = store.downloads;
  EXPECT_FALSE(runTask(files.handOver(remote, DocumentOpenRoute::osDefaultApp)));
  EXPECT_EQ(store.downloads, downloads);  // nothing signed, nothing downloaded
  EXPECT_FALSE(runTask(files.handOver(doc("a.pdf"), DocumentOpenRoute::osDefaultApp)));

  // A kind the desktop must not start is only ever saved as a copy.
  const QString script = DocumentStorage::saveBytes("echo", QStringLiteral("bat"));
  // The caller asks for the default program, but the file's kind overrules the route: the answer
  // is false and the opener's count stays at two, one local file and one fetched copy.
  EXPECT_FALSE(runTask(files.handOver(doc("run.bat", script), DocumentOpenRoute::osDefaultApp)));
  EXPECT_EQ(opener->opened.size(), 2);
  QTemporaryDir out;
  saveAnswer = out.filePath(QStringLiteral("run.bat"));
  EXPECT_TRUE(runTask(files.handOver(doc("run.bat", script), DocumentOpenRoute::saveCopy)));
  EXPECT_TRUE(QFile::exists(*saveAnswer));
  saveAnswer.reset();  // cancelled: handed over, nothing written
  EXPECT_TRUE(runTask(files.handOver(doc("run.bat", script), DocumentOpenRoute::saveCopy)));
  // saveBytes writes into the app's own folder, not into a temporary one, so the test has to empty
  // it itself.
  QDir(DocumentStorage::folder()).removeRecursively();
}

TEST(DocumentFiles, SignatureBytesPreferTheDeviceFileAndReadNothingOutsideTheAppsFolders) {
  LocalStore store;
  // saveAppFile puts the bytes inside the app's folders, which is what makes this path readable.
  // The store has no reference to go by here, so the bytes can only come from the disk.
  const QString inside = saveAppFile(QStringLiteral("radiographs"), "PNG-local", QStringLiteral("png"));
  EXPECT_EQ(runTask(signatureBytes(&store, std::nullopt, std::chrono::seconds(2), inside)), QByteArray("PNG-local"));
  QTemporaryDir dir;
  const QString outside = dir.filePath(QStringLiteral("secret.png"));
  QFile f(outside);
  f.open(QIODevice::WriteOnly);
  f.write("secret");
  f.close();
  // The file exists and has been written and closed, so the empty answer comes from where it lies
  // and not from a failed read.
  EXPECT_EQ(runTask(signatureBytes(&store, std::nullopt, std::chrono::seconds(2), outside)), std::nullopt);
  store.body = "PNG-remote";
  // A refused local path does not end the search: with a reference present, the stored bytes are
  // fetched instead.
  EXPECT_EQ(runTask(signatureBytes(&store, QStringLiteral("sig.png"), std::chrono::seconds(2), outside)),
            QByteArray("PNG-remote"));
  // A blank reference and a null store both give an empty answer, not an error.
  EXPECT_EQ(runTask(signatureBytes(&store, QStringLiteral("  "), std::chrono::seconds(2))), std::nullopt);
  EXPECT_EQ(runTask(signatureBytes(nullptr, QStringLiteral("sig.png"), std::chrono::seconds(2))), std::nullopt);
  QFile::remove(inside);
}

// A signed address is fetched over https, or plain http from this device's
// loopback, and never past its budget; any other scheme or host is refused
// before anything is read.
TEST(DocumentFiles, SignedDownloadsOnlyOverHttpsOrLoopbackAndWithinTheirBudget) {
  LocalStore store;
  QTemporaryDir dir;
  // A real file with content, so that refusing its address cannot be mistaken for a missing file.
  const QString onDisk = dir.filePath(QStringLiteral("private.txt"));
  QFile f(onDisk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("private bytes");
  f.close();
  const QString local = QStringLiteral("http://127.0.0.1:%1/signed").arg(store.server.serverPort());
  struct AddressCase {
    const char* name;
    QString address;
    QByteArray body;
    qint64 budget;
    std::optional<QByteArray> expected;
  };
  // The budget is counted in bytes and includes its last one: 1024 bytes pass a budget of 1024 and
  // 1025 do not. A body over budget yields nothing at all, not its first 1024 bytes.
  const AddressCase cases[] = {
      {"a file on this device", QUrl::fromLocalFile(onDisk).toString(), "x", 1024, std::nullopt},
      {"a data address", QStringLiteral("data:text/plain;base64,cHJpdmF0ZQ=="), "x", 1024, std::nullopt},
      {"plain http to another host", QStringLiteral("http://198.51.100.7:%1/signed").arg(store.server.serverPort()),
       "x", 1024, std::nullopt},
      {"an ftp address", QStringLiteral("ftp://127.0.0.1/signed"), "x", 1024, std::nullopt},
      {"loopback within the budget", local, QByteArray(1024, 'p'), 1024, QByteArray(1024, 'p')},
      {"loopback one byte over the budget", local, QByteArray(1025, 'p'), 1024, std::nullopt},
      {"loopback far over the budget", local, QByteArray(512 * 1024, 'p'), 1024, std::nullopt},
  };
  for (const AddressCase& c : cases) {
    // Setting `address` makes the store sign exactly this address, so the check under test is the
    // one made on a signed address before it is fetched.
    store.address = c.address;
    store.body = c.body;
    // No device path is passed, which leaves the signed address as the only source of bytes.
    EXPECT_EQ(
        runTask(signatureBytes(&store, QStringLiteral("sig.png"), std::chrono::seconds(5), std::nullopt, c.budget)),
        c.expected)
        << c.name;
  }
  // The three loopback rows each reach the server, the two over budget included, since the size
  // only shows once the answer arrives. The four refused addresses add nothing.
  EXPECT_EQ(store.downloads, 3) << "only the loopback addresses reached the network";
}

}  // namespace
}  // namespace qiv::test
