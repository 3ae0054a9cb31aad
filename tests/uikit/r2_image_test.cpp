/*
 * Checks how R2Image gets from a stored reference to a shown picture. A signer turns the reference
 * into a signed address, and the image then fetches that address. FakeSigner plays the first step
 * and ImageServer the second; both record what they were asked, so a test can tell which step ran
 * and how often. The signer and the deadline are set through static calls, so the fixture clears
 * them after each test.
 */
#include "uikit/remote/r2_image.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace qiv {
namespace {

// Serves one small PNG at /img.png and 404 for anything else, on 127.0.0.1.
class ImageServer : public QObject {
 public:
  ImageServer() {
    // No port is given, so the system picks a free one and url() reads it back from the server.
    server_.listen(QHostAddress::LocalHost);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer b(&png_);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* s = server_.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [this, s] {
        const QByteArray request = s->readAll();
        // A request starts like "GET /img.png HTTP/1.1", so the second word is the path.
        const QByteArray path = request.split(' ').value(1);
        hits.append(QString::fromLatin1(path));
        if (path == "/img.png") {
          s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                   QByteArray::number(png_.size()) + "\r\n\r\n" + png_);
        } else {
          s->write("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        }
        s->disconnectFromHost();
      });
    });
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  QStringList hits;

 private:
  QTcpServer server_;
  QByteArray png_;
};

class FakeSigner : public SignedUrlSource {
 public:
  std::optional<QString> answer;
  int delayMs = 0;
  QStringList asked;
  int answered = 0;
  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString reference) override {
    asked << reference;
    // Copied before the wait, so changing answer in the meantime does not alter a request already
    // made. asked grows at the call and answered only at the end, which lets a test see a request
    // that is still under way.
    const auto result = answer;
    if (delayMs > 0) {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(delayMs);
      co_await timer;
    }
    ++answered;
    co_return result;
  }
};

class R2ImageTest : public testing::Test {
 protected:
  void SetUp() override {
    signer = std::make_shared<FakeSigner>();
    R2Image::setSignedUrlSource(signer);
  }
  void TearDown() override {
    R2Image::setSignedUrlSource(nullptr);
    R2Image::setDeadlineForTesting(std::nullopt);
  }
  std::shared_ptr<FakeSigner> signer;
  ImageServer server;
};

TEST_F(R2ImageTest, BlankReferenceFailsWithoutAskingAnyone) {
  R2Image image(QString("   "), R2Image::Fit::cover, 80, 80);
  image.setLocale(QLocale(QLocale::English));
  EXPECT_EQ(image.phase(), R2Image::Phase::failed);
  EXPECT_TRUE(signer->asked.isEmpty());
}

TEST_F(R2ImageTest, LoadsTheSignedAddressAndRetriesFetchAgain) {
  signer->answer = server.url("/img.png");
  R2Image image(QString("r2://bucket/logo.png"), R2Image::Fit::contain, 80, 80);
  QSignalSpy phases(&image, &R2Image::phaseChanged);
  QTRY_COMPARE(image.phase(), R2Image::Phase::shown);
  EXPECT_EQ(server.hits, QStringList({"/img.png"}));
  // The number after # is the attempt, so a retry of the same address gets a new key.
  EXPECT_EQ(image.imageKey(), server.url("/img.png") + "#0");
  image.retry();
  QTRY_COMPARE(image.phase(), R2Image::Phase::shown);
  EXPECT_EQ(server.hits.size(), 2);  // same address, fetched anew
  EXPECT_EQ(image.imageKey(), server.url("/img.png") + "#1");
}

TEST_F(R2ImageTest, NoSignedAddressNeverFetchesTheStoredReference) {
  signer->answer = std::nullopt;
  const QString stored = server.url("/img.png");
  R2Image image(stored);
  QTRY_COMPARE(image.phase(), R2Image::Phase::failed);
  // The failed phase alone does not show that nothing was fetched; the wait gives a stray request
  // time to arrive.
  QTest::qWait(50);
  EXPECT_TRUE(server.hits.isEmpty());
}

// A signed address travels with its permission: it is fetched over https,
// and over plain http only from this device's own loopback.
TEST_F(R2ImageTest, SignedAddressesAreFetchedOverHttpsOrFromLoopbackOnly) {
  // The second address only begins like the loopback one; its host is a name under example.test.
  // Port 1 needs no server behind it, since the test asks whether the address became the key, not
  // whether a picture was loaded.
  const struct {
    QString address;
    bool fetched;
  } cases[] = {
      {QStringLiteral("http://images.example.test/x.png?token=abc"), false},
      {QStringLiteral("http://127.0.0.1.example.test/x.png"), false},
      {QStringLiteral("ftp://127.0.0.1/x.png"), false},
      {QStringLiteral("https://images.example.test/x.png?token=abc"), true},
      {QStringLiteral("http://localhost:1/x.png"), true},
      {QStringLiteral("http://[::1]:1/x.png"), true},
  };
  for (const auto& c : cases) {
    signer->answer = c.address;
    R2Image image(QString("r2://bucket/x.png"));
    QTRY_VERIFY(image.phase() != R2Image::Phase::resolving);
    // Only an address that is fetched becomes the image's key.
    EXPECT_EQ(!image.imageKey().isEmpty(), c.fetched) << c.address.toStdString();
    if (!c.fetched) EXPECT_EQ(image.phase(), R2Image::Phase::failed) << c.address.toStdString();
  }
}

TEST_F(R2ImageTest, DeadlineFailsAndATapStartsANewAttempt) {
  R2Image::setDeadlineForTesting(60);
  signer->answer = server.url("/img.png");
  signer->delayMs = 400;
  R2Image image(QString("r2://bucket/x.png"), R2Image::Fit::cover, 80, 80);
  // Fixes the language of the tool tip that is compared below.
  image.setLocale(QLocale(QLocale::English));
  // The signer takes 400 ms, so a failure within 300 ms has to come from the 60 ms deadline.
  QTRY_COMPARE_WITH_TIMEOUT(image.phase(), R2Image::Phase::failed, 300);
  EXPECT_EQ(image.toolTip(), "Couldn't load the image. Click to try again.");
  QTRY_COMPARE(signer->answered, 1);  // the late answer changes nothing
  EXPECT_EQ(image.phase(), R2Image::Phase::failed);
  signer->delayMs = 0;
  image.show();
  QTest::mouseClick(&image, Qt::LeftButton);
  EXPECT_EQ(image.attempt(), 1);
  QTRY_COMPARE(image.phase(), R2Image::Phase::shown);
  EXPECT_EQ(signer->asked.size(), 2);
}

TEST_F(R2ImageTest, OnlyANewReferenceAsksAgainAndRemovalLeavesNoTimer) {
  signer->answer = server.url("/img.png");
  R2Image image(QString("a"));
  QTRY_COMPARE(image.phase(), R2Image::Phase::shown);
  image.setFit(R2Image::Fit::contain);
  image.setImageSize(50, 50);
  image.setReference(QString("a"));
  // A new fit, a new size and an equal reference leave the first request as the only one.
  EXPECT_EQ(signer->asked.size(), 1);
  image.setReference(QString("b"));
  // Compared without waiting, so the signer has to be asked within setReference itself.
  EXPECT_EQ(signer->asked.size(), 2);

  signer->delayMs = 200;
  auto* pending = new R2Image(QString("c"));
  EXPECT_TRUE(pending->deadlineRunning());
  // Deleted while its request still waits. The signer's task goes on, and its answer, the third
  // after those for a and b, has to arrive without touching the deleted view.
  delete pending;
  QTRY_COMPARE(signer->answered, 3);  // the answer arrives after the view is gone
}

}  // namespace
}  // namespace qiv
