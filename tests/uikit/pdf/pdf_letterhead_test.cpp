/*
 * Checks the clinic letterhead from its logo download to the finished page. The fixture gives
 * PdfLetterhead a signer that turns a logo reference into an address on a local LogoServer, and
 * gives PdfClinicFacts a provider that reads the fixture's own facts. Tests change those facts or
 * the server's answers, then ask for the logo bytes or the block. Signer, time limits and provider
 * are static state, so they are set before each fixture test and reset after it. The last test
 * reads a whole page back through poppler.
 */
#include "uikit/pdf/pdf_letterhead.h"
#include "pdf_readback.h"
#include "support/backend/run_task.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_clinic_facts.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QImage>
#include <QPdfWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace qiv;

namespace {

// An object store on 127.0.0.1: each path answers with a status and a body,
// or never answers at all.
class LogoServer {
 public:
  // The defaults let a test name just what differs: {200, a} answers at once, and a third value of
  // true keeps the connection open without a reply.
  struct Answer {
    int status = 200;
    QByteArray body;
    bool silent = false;
  };

  LogoServer() {
    // Port 0 lets the system pick a free port, which urlOf() reads back, so test runs side by side
    // do not collide.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several waiting connections, so the loop takes them
      // until none is left.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
      }
    });
  }

  QString urlOf(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path);
  }
  // The slash is added here because the request line carries it: "logo-a" is stored as "/logo-a"
  // and found again from "GET /logo-a HTTP/1.1".
  void answer(const QString& path, Answer a) { answers_[QLatin1Char('/') + path] = std::move(a); }
  int hits() const { return hits_; }

 private:
  // Runs on each readyRead and may see just part of a request. The pieces are gathered per socket
  // until the blank line that ends the headers, and only then is the request counted and answered.
  void serve(QTcpSocket* socket) {
    auto& buffer = pending_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QString path = QString::fromLatin1(buffer.split(' ').value(1));
    pending_.remove(socket);
    // Counted before the answer is looked up, so unknown paths and silent answers are hits too.
    ++hits_;
    const Answer a = answers_.value(path, Answer{404, {}, false});
    // The socket stays open with nothing written, so the client has to give up by its own time
    // limit.
    if (a.silent) return;
    socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                  QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
    // Qt closes the socket after the written bytes have gone out, so the body is not cut off.
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QString, Answer> answers_;
  QHash<QTcpSocket*, QByteArray> pending_;
  int hits_ = 0;
};

// Different colours give different bytes, which lets a test tell which logo it received.
QByteArray pngLogo(QColor colour) {
  QImage image(64, 32, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class PdfLetterheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfLetterhead::resetForTesting();
    // Both limits are 150 ms: short enough for quick failure tests, and below the 250 ms the slow
    // signer takes.
    PdfLetterhead::setTimeLimitsForTesting(std::chrono::milliseconds(150), std::chrono::milliseconds(150));
    // The reference selects the outcome: "unsigned" gives no address, "slow-sign" gives a good one
    // after 250 ms, and anything else is signed at once. The calls are counted so a test can see
    // whether signing was repeated.
    PdfLetterhead::setUrlSigner([this](QString reference) -> QCoro::Task<std::optional<QString>> {
      ++signs_;
      if (reference == QLatin1String("unsigned")) co_return std::nullopt;
      if (reference == QLatin1String("slow-sign")) {
        QTimer timer;
        timer.start(std::chrono::milliseconds(250));
        co_await timer;
      }
      co_return server_.urlOf(reference);
    });
    useFacts([](PdfClinicFacts&) {});
  }
  // The signer and the provider capture this fixture, so the resets must run while it still
  // exists.
  void TearDown() override {
    PdfLetterhead::resetForTesting();
    PdfClinicFacts::resetProvider();
  }

  // The provider copies facts_ on each call and edits the copy. A test can therefore change facts_
  // after SetUp and the next read sees it, while the edit itself leaves facts_ alone.
  void useFacts(std::function<void(PdfClinicFacts&)> edit) {
    PdfClinicFacts::setProvider([this, edit] {
      PdfClinicFacts facts = facts_;
      edit(facts);
      return facts;
    });
  }
  void setLogoReferences(QString document, QString brand) {
    facts_.documentLogoUrl = std::move(document);
    facts_.logoUrl = std::move(brand);
  }

  LogoServer server_;
  PdfClinicFacts facts_;
  int signs_ = 0;
};

// Waits for the server side of abandoned requests to settle.
void settle(std::chrono::milliseconds time) {
  QTimer timer;
  timer.start(time);
  // The timer is passed as a parameter because parameters are copied into the coroutine's frame,
  // whereas a capture would live in the lambda object.
  test::runTask([](QTimer* t) -> QCoro::Task<bool> {
    co_await qCoro(t).waitForTimeout();
    co_return true;
  }(&timer));
}

}  // namespace

TEST_F(PdfLetterheadTest, LogoIsFetchedOnceAndReused) {
  const QByteArray a = pngLogo(Qt::red), b = pngLogo(Qt::blue);
  server_.answer(QStringLiteral("logo-a"), {200, a});
  server_.answer(QStringLiteral("logo-b"), {200, b});
  // The brand logo stands in while the document logo is blank.
  setLogoReferences(QStringLiteral("   "), QStringLiteral("logo-a"));
  EXPECT_EQ(test::runTask(PdfLetterhead::documentLogoBytes()), a);
  EXPECT_EQ(test::runTask(PdfLetterhead::documentLogoBytes()), a);
  EXPECT_EQ(server_.hits(), 1);
  // One signing for two calls shows that the reuse is decided by the reference, before an address
  // is asked for.
  EXPECT_EQ(signs_, 1);
  // A document logo wins, and a new reference is fetched.
  setLogoReferences(QStringLiteral("logo-b"), QStringLiteral("logo-a"));
  EXPECT_EQ(test::runTask(PdfLetterhead::documentLogoBytes()), b);
  EXPECT_EQ(server_.hits(), 2);
}

TEST_F(PdfLetterheadTest, FailedFetchesGiveNoLogo) {
  server_.answer(QStringLiteral("gone"), {404, "missing"});
  server_.answer(QStringLiteral("empty"), {200, {}});
  server_.answer(QStringLiteral("slow"), {200, "late", true});
  server_.answer(QStringLiteral("slow-sign"), {200, pngLogo(Qt::green)});
  // Each reference fails at a different step: an error status, an empty body, no reply, no
  // address, an address that comes too late, and no reference at all.
  for (const QString& reference : {QStringLiteral("gone"), QStringLiteral("empty"), QStringLiteral("slow"),
                                   QStringLiteral("unsigned"), QStringLiteral("slow-sign"), QString()}) {
    SCOPED_TRACE(reference.toStdString());
    setLogoReferences(reference, QString());
    // The silent server never answers and the slow signer's address would
    // give a logo: no logo is the letterhead's own limits at work.
    EXPECT_EQ(test::runTask(PdfLetterhead::documentLogoBytes()), std::nullopt);
  }
  // Nothing failed is cached: the next document asks again.
  const int hits = server_.hits();
  // "gone" serves here because it reaches the server and is answered at once, so a repeated
  // request shows up as exactly one more hit.
  setLogoReferences(QStringLiteral("gone"), QString());
  test::runTask(PdfLetterhead::documentLogoBytes());
  EXPECT_EQ(server_.hits(), hits + 1);
  // The abandoned slow signer finishes before the fixture goes away.
  settle(std::chrono::milliseconds(300));
}

TEST(PdfLetterheadTextTest, ContactLine) {
  PdfClinicFacts::resetProvider();
  const QString lre = QString(QChar(kLre)), pdf = QString(QChar(kPdf));
  struct Case {
    QString address;
    bool fa;
    QString phone;
    QString line;
  };
  // The separator follows the address: "، " after Persian text, " · " after Latin, even when fa is
  // true. Line breaks in the address become the same separator and blanks around each part go. The
  // marks wrap the phone after a Persian address, or when it stands alone with fa true. Grouping
  // differs by number: 02188776655 is split 3-4-4 and 09121234567 is split 4-3-4.
  const QList<Case> cases = {
      {QStringLiteral("تهران، خیابان ولیعصر  \n  پلاک ۱۲"), true, QStringLiteral(" 02188776655 "),
       QStringLiteral("تهران، خیابان ولیعصر، پلاک ۱۲، ") + lre + QStringLiteral("۰۲۱ ۸۸۷۷ ۶۶۵۵") + pdf},
      // The phone in the paper's digits, the address as typed.
      {QStringLiteral("12 Baker Street\r\nLondon"), true, QStringLiteral("+44 20 7946 0958"),
       QStringLiteral("12 Baker Street · London · +۴۴ ۲۰ ۷۹۴۶ ۰۹۵۸")},
      {QStringLiteral("12 Baker Street"), false, QStringLiteral("+44 20 7946 0958"),
       QStringLiteral("12 Baker Street · +44 20 7946 0958")},
      {QStringLiteral("  "), true, QStringLiteral("09121234567"), lre + QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷") + pdf},
      {QStringLiteral("  "), false, QStringLiteral("09121234567"), QStringLiteral("0912 123 4567")},
      {QStringLiteral("Main St."), false, QString(), QStringLiteral("Main St.")},
      {QString(), false, QString(), QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PdfLetterhead::contactLine(c.address, c.fa, c.phone), c.line) << c.address.toStdString();
}

TEST(PdfLetterheadTextTest, DirectionsAndColours) {
  // Digits have no strong direction, so "12" is passed over and the first letter decides.
  EXPECT_EQ(firstStrongIsRtl(QStringLiteral("12 تهران")), true);
  EXPECT_EQ(firstStrongIsRtl(QStringLiteral("Dr. رضایی")), false);
  EXPECT_EQ(firstStrongIsRtl(QStringLiteral("12-34")), std::nullopt);
  // The second argument counts only when the text has no strong letter; "Clinic" below stays left
  // to right although it is true.
  EXPECT_EQ(pdfFirstStrongDirection(QStringLiteral("12-34"), true), Qt::RightToLeft);
  EXPECT_EQ(pdfFirstStrongDirection(QStringLiteral("12-34"), false), Qt::LeftToRight);
  EXPECT_EQ(pdfFirstStrongDirection(QStringLiteral("Clinic"), true), Qt::LeftToRight);

  // With eight digits the first two are alpha and are dropped: 80 goes and FF0000 gives an opaque
  // red. The next line shows that the # may be missing.
  EXPECT_EQ(pdfColorFromHex(QStringLiteral("#80FF0000")), QColor(255, 0, 0));
  EXPECT_EQ(pdfColorFromHex(QStringLiteral("1e88e5")), QColor(0x1e, 0x88, 0xe5));
  EXPECT_EQ(pdfColorFromHex(QStringLiteral("#12345")), std::nullopt);
  EXPECT_EQ(pdfColorFromHex(QString()), std::nullopt);
}

TEST_F(PdfLetterheadTest, BlockShowsWhatTheClinicHas) {
  // Nothing at all: no letterhead.
  const PdfElementPtr nothing = PdfLetterhead::block(std::nullopt);
  QPdfWriter device(QStringLiteral("/dev/null"));
  // At 72 dots per inch one device unit is one point, so layout sizes read as points.
  device.setResolution(72);
  const PdfContext context(PdfFonts::theme(), &device, Qt::LeftToRight);
  EXPECT_EQ(nothing->layout(context, 400).height(), 0);

  // Only a name: the name row without a logo box, then the rule.
  facts_.documentClinicName = QStringLiteral("Smile Dental");
  facts_.brandColorHex = QStringLiteral("#80FF0000");
  auto column = std::dynamic_pointer_cast<PdfColumn>(PdfLetterhead::block(std::nullopt));
  // Fatal, like the other null checks here, because the pointer is used right after; a changed
  // element type then fails the test instead of crashing it.
  ASSERT_NE(column, nullptr);
  ASSERT_EQ(column->children().size(), 3);
  auto row = std::dynamic_pointer_cast<PdfRow>(column->children()[0]);
  ASSERT_NE(row, nullptr);
  // A single child means no space is kept for a missing logo.
  ASSERT_EQ(row->children().size(), 1);
  auto name = std::dynamic_pointer_cast<PdfText>(row->children()[0].element);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("Smile Dental"));
  EXPECT_EQ(name->style().color, QColor(255, 0, 0));
  EXPECT_EQ(name->style().fontSize, 14);
  auto rule = std::dynamic_pointer_cast<PdfRule>(column->children().last());
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->color(), QColor(255, 0, 0));
  EXPECT_EQ(rule->height(), 2);

  // A logo, a given name, an address; a brand colour that does not read is grey.
  facts_.brandColorHex = QStringLiteral("reddish");
  facts_.address = QStringLiteral("Tehran");
  column = std::dynamic_pointer_cast<PdfColumn>(
      PdfLetterhead::block(pngLogo(Qt::red), QStringLiteral("  Branch North "), false));
  ASSERT_NE(column, nullptr);
  row = std::dynamic_pointer_cast<PdfRow>(column->children()[0]);
  // With a logo the name moves from index 0 to index 2, behind the image and one element between
  // them.
  ASSERT_EQ(row->children().size(), 3);
  EXPECT_NE(std::dynamic_pointer_cast<PdfImage>(row->children()[0].element), nullptr);
  name = std::dynamic_pointer_cast<PdfText>(row->children()[2].element);
  // The given name is trimmed and takes the place of "Smile Dental", which is still in the facts.
  EXPECT_EQ(name->text(), QStringLiteral("Branch North"));
  EXPECT_EQ(name->style().color, QColor(97, 97, 97));
  const auto contact = std::dynamic_pointer_cast<PdfText>(column->children()[2]);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->text(), QStringLiteral("Tehran"));
}

TEST_F(PdfLetterheadTest, PersianLetterheadOnAPage) {
  facts_.documentClinicName = QStringLiteral("کلینیک دندان‌پزشکی لبخند");
  facts_.address = QStringLiteral("تهران، خیابان ولیعصر\nپلاک ۱۲");
  facts_.phone = QStringLiteral("02188776655");
  facts_.brandColorHex = QStringLiteral("#1E88E5");
  PdfDocument document(PdfFonts::theme(), Qt::RightToLeft);
  document.add(PdfLetterhead::block(pngLogo(QColor(0x1e, 0x88, 0xe5)), std::nullopt, true));
  document.add(pdfStoredText(QStringLiteral("نسخه"), true));
  const test::PdfReadback back(document.toBytes());
  back.renderFirstPage(QStringLiteral("letterhead_fa"));
  // The two address lines are joined into one, and the phone follows them in the paper's digits.
  const QString read = test::readable(back.text());
  // The searched words span the line break in the address, so they are found only if the break
  // became "، ". They pass through readable() as well, because it removes white space from the
  // page's text.
  const qsizetype address = read.indexOf(test::readable(QStringLiteral("خیابان ولیعصر، پلاک")));
  EXPECT_GE(address, 0) << read.toStdString();
  // A phone that is absent gives -1, which fails here too once the address has been found.
  EXPECT_GT(read.indexOf(QStringLiteral("۰۲۱۸۸۷۷۶۶۵۵")), address) << read.toStdString();
  EXPECT_EQ(read.indexOf(QStringLiteral("021")), -1) << "no Latin digits on a Persian paper";
  // The logo box stands at the right edge; the name begins 10 points left of it.
  const auto words = back.words();
  // The phone is printed in groups, so its first group is a word of its own. Its top edge marks
  // where the contact line starts.
  const auto phone =
      std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == QStringLiteral("۰۲۱"); });
  ASSERT_NE(phone, words.end());
  const double rightEdge = QPageSize(QPageSize::A4).size(QPageSize::Point).width() - PdfDocument::kDefaultMargin;
  int nameGlyphs = 0;
  for (const auto& w : words) {
    // In poppler's boxes y grows downwards. With the phone's top at 80, a word counts as part of
    // the name only if it ends at 78 or higher up the page; the contact line and the body are
    // skipped.
    if (w.yMax > phone->yMin - 2) continue;
    ++nameGlyphs;
    // 36 is the width of the logo box, 10 the gap beside it and 0.5 a tolerance for rounding, so
    // no name word may reach further right than 45.5 points from the margin.
    EXPECT_LE(w.xMax, rightEdge - 36 - 10 + 0.5);
  }
  // Without this the loop would pass unnoticed if no word stood above the phone.
  EXPECT_GT(nameGlyphs, 5);
}
