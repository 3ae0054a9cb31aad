/*
 * Drives the static AppLogger through its calls and compares what reaches its three outlets: the
 * recent entries in memory, app.log in the support folder, and the breadcrumb and error sinks.
 * init opens the file, so entries logged earlier stay in memory. Each case starts from a reset
 * logger, and those that need an existing log write it before init. The cases cover the entry
 * format, scrubbing, the choice between info, warning and error block, and the limits on file size
 * and entry count.
 */
#include "core/utils/app_logger.h"
#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "support/secrets_in_app_words.h"
#include "support/temp_support_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace qiv {
namespace {

// Gives each test a reset logger and helpers to seed and read the log file. The helpers work out
// the path themselves, not from logFilePath(), so a test can compare the two.
class AppLoggerTest : public test::TempSupportDirTest {
 protected:
  void SetUp() override {
    TempSupportDirTest::SetUp();
    AppLogger::resetForTesting();
  }
  // The logger is static, while the sinks that tests install capture locals by reference. Nothing
  // may log through them once a test body has returned.
  void TearDown() override { AppLogger::resetForTesting(); }

  QString logDir() const { return QDir(supportPath()).filePath(QStringLiteral("qiv_logs")); }
  QString logPath() const { return QDir(logDir()).filePath(QStringLiteral("app.log")); }
  QString readLog() const {
    QFile f(logPath());
    // A log that cannot be opened reads as empty text.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Creates the folder itself, because tests seed a log before init has run. It returns void since
  // ASSERT_TRUE needs that, and a failed assert leaves only this helper, not the calling test.
  // WriteOnly truncates, so the bytes replace whatever an earlier round left.
  void writeLog(const QByteArray& bytes) const {
    QDir().mkpath(logDir());
    QFile f(logPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The entry without its time prefix.
  static QString body(const QString& entry) { return entry.mid(entry.indexOf(u' ') + 1); }
  // The text without the log's own times (each entry's and the banner's):
  // their digits (a microsecond part "324821") may hold any short number.
  static QString withoutTimes(QString text) {
    // The optional group takes the microseconds where the clock gives them, so "10:00:00.123456"
    // goes whole and leaves no stray "456" behind.
    static const QRegularExpression time(QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?)"));
    return text.remove(time);
  }
};

// Logs at three levels and expects the same entries, in the same order, in memory and at the end
// of the file. A lifecycle entry has no tag of its own, so its bracket holds just "QIV".
TEST_F(AppLoggerTest, LinesCarryTimeTagAndMarkerAndReachTheFile) {
  AppLogger::init();
  AppLogger::info(QStringLiteral("Init"), QStringLiteral("ready"));
  AppLogger::warning(QStringLiteral("Sync"), QStringLiteral("slow"));
  AppLogger::lifecycle(QStringLiteral("App starting..."));
  const QStringList lines = AppLogger::recentLines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? )"))
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
  EXPECT_EQ(body(lines[0]), QStringLiteral("[QIV/Init] ℹ️  ready"));
  EXPECT_EQ(body(lines[1]), QStringLiteral("[QIV/Sync] ⚠️  slow"));
  EXPECT_EQ(body(lines[2]), QStringLiteral("[QIV] 🔄 App starting..."));
  const QString file = readLog();
  // The banner goes to the file alone: recentLines() above has three entries, not four. Its
  // leading newline sets the session apart from what an earlier run wrote.
  EXPECT_TRUE(file.startsWith(QStringLiteral("\n========== SESSION START ")));
  EXPECT_TRUE(file.endsWith(lines.join(u'\n') + u'\n'));
  EXPECT_EQ(AppLogger::logFilePath(), logPath());
}

// A repeated init must be harmless, so the banner is counted rather than merely looked for.
TEST_F(AppLoggerTest, SecondInitWritesNoSecondBanner) {
  AppLogger::init();
  AppLogger::init();
  EXPECT_EQ(readLog().count(QStringLiteral("SESSION START")), 1);
}

// init does not replay earlier entries into the file; they can be read only through recentLines().
TEST_F(AppLoggerTest, LinesBeforeInitStayInMemory) {
  AppLogger::info(QStringLiteral("Early"), QStringLiteral("before"));
  AppLogger::init();
  EXPECT_EQ(AppLogger::recentLines().size(), 1);
  EXPECT_FALSE(readLog().contains(QStringLiteral("before")));
}

TEST_F(AppLoggerTest, FileOfExactlyFiveMebibytesSurvivesOneByteMoreDoesNot) {
  // Tries the limit and one byte more, because the comparison at the boundary is what matters: a
  // file of exactly the limit is kept, and a larger one is dropped at start.
  for (qint64 size : {AppLogger::kMaxFileBytesAtStart, AppLogger::kMaxFileBytesAtStart + 1}) {
    // Without a reset the second round's init would count as a repeat and leave the file alone.
    AppLogger::resetForTesting();
    QFile::remove(logPath());
    writeLog(QByteArray(size, 'x'));
    AppLogger::init();
    const qint64 after = QFileInfo(logPath()).size();
    // A kept file grows by the banner, hence strictly greater. A dropped one leaves little more
    // than the banner, well under 1000 bytes.
    if (size == AppLogger::kMaxFileBytesAtStart) EXPECT_GT(after, size);
    else EXPECT_LT(after, 1000);
  }
}

TEST_F(AppLoggerTest, MasksEmailsAndCutsSqlValuesAndSecrets) {
  // An address keeps at most two letters of its local part: "sarah" becomes "sa***" and "a"
  // becomes "a***". Everything after "parameters: " goes, the trailing ", secret" included.
  AppLogger::info(QStringLiteral("Db"),
                  QStringLiteral("user sarah@x.example a@b.io failed: INSERT ..., parameters: 1, secret"));
  // The whole query string is cut from the link, while the path stays to show which request it
  // was. The bearer token is replaced by a placeholder.
  AppLogger::info(QStringLiteral("Net"),
                  QStringLiteral("GET https://h.example/storage/v1/object/sign/x?token=eyJabc Bearer abcdefghijk"));
  const QStringList lines = AppLogger::recentLines();
  EXPECT_EQ(body(lines[0]),
            QStringLiteral("[QIV/Db] ℹ️  user sa***@x.example a***@b.io failed: INSERT ..., parameters: <removed>"));
  EXPECT_EQ(body(lines[1]),
            QStringLiteral("[QIV/Net] ℹ️  GET https://h.example/storage/v1/object/sign/x Bearer <token>"));
}

// The log scrubs as a crash report does: a phone number in any spelling
// reaches neither the lines, the file nor a sink.
TEST_F(AppLoggerTest, PhoneNumbersAreMaskedInEveryLine) {
  struct PhoneCase {
    const char* name;
    const char* message;
    const char* expected;
  };
  // Spaces, dashes, a country code and Persian digits must all end as the same placeholder, with
  // the words around the number untouched.
  const PhoneCase cases[] = {
      {"mobile", "sms to 09123456789 failed", "sms to <phone> failed"},
      {"international", "sms to +98 912 345 6789 failed", "sms to <phone> failed"},
      {"persian digits", "sms to ۰۹۱۲۳۴۵۶۷۸۹ failed", "sms to <phone> failed"},
      {"dashed landline", "call 021-8888-1234 back", "call <phone> back"},
  };
  AppLogger::init();
  QStringList sunk;
  AppLogger::setBreadcrumbSink([&](const QString&, const QString& message, bool) { sunk << message; });
  for (const PhoneCase& c : cases) {
    AppLogger::warning(QStringLiteral("Sms"), QString::fromUtf8(c.message));
    EXPECT_EQ(body(AppLogger::recentLines().last()), QStringLiteral("[QIV/Sms] ⚠️  ") + QString::fromUtf8(c.expected))
        << c.name;
    // The sink gets the message alone, without time, tag or marker.
    EXPECT_EQ(sunk.last(), QString::fromUtf8(c.expected)) << c.name;
  }
  const QString file = withoutTimes(readLog());
  // These are inner pieces of the numbers above, such as "3456789" from 09123456789, so a number
  // masked only in part is caught too.
  for (const char* digits : {"3456789", "345 6789", "۳۴۵۶۷۸۹", "8888-1234"})
    EXPECT_FALSE(file.contains(QString::fromUtf8(digits))) << digits;
}

// Every secret the app names in its own words goes from the lines, the file
// and both sinks (a crash report's breadcrumbs and errors) by the one scrub.
TEST_F(AppLoggerTest, SecretsInTheAppsOwnWordsReachNoLineFileOrSink) {
  AppLogger::init();
  QStringList sunk;
  AppLogger::setBreadcrumbSink([&](const QString&, const QString& message, bool) { sunk << message; });
  AppLogger::setErrorSink(
      [&](const QString&, const QString& message, const QString&, const QString&, const QString&) { sunk << message; });
  // Each line is logged as a warning and as an error, since the two take different routes to
  // different sinks.
  for (const test::SecretInWords& c : test::secretsInTheAppsWords()) {
    AppLogger::warning(QStringLiteral("Auth"), c.line);
    AppLogger::error(QStringLiteral("Auth"), c.line);
    // This is the error block, the later of the two entries. The warning is covered by the sink
    // messages and by the file check at the end.
    const QString line = body(AppLogger::recentLines().last());
    for (const QString& secret : c.secrets) {
      EXPECT_FALSE(line.contains(secret)) << line.toStdString();
      for (const QString& message : sunk) EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
    // The harmless part must survive, or a scrub that emptied the line would pass.
    EXPECT_TRUE(line.contains(c.kept)) << line.toStdString();
  }
  // One message from the breadcrumb sink and one from the error sink for each case: an error
  // leaves no breadcrumb as well.
  EXPECT_EQ(sunk.size(), 2 * qsizetype(test::secretsInTheAppsWords().size()));
  const QString file = withoutTimes(readLog());
  for (const test::SecretInWords& c : test::secretsInTheAppsWords())
    for (const QString& secret : c.secrets) EXPECT_FALSE(file.contains(secret)) << secret.toStdString();
}

TEST_F(AppLoggerTest, ErrorBlockIsFramedAndSkipsBlankStackLines) {
  QStringList sunk;
  AppLogger::setErrorSink(
      [&](const QString& tag, const QString& message, const QString& type, const QString& text, const QString&) {
        sunk << tag << message << type << text;
        // Throws after recording, to show that a failing sink neither escapes from error() nor
        // costs the log its entry.
        throw std::runtime_error("sink failure is swallowed");
      });
  // The last two arguments hold personal data, as a database's detail texts can. The block below
  // shows only the message and the code.
  const RestApiException e(QStringLiteral("boom"), QStringLiteral("XX000"), QStringLiteral("Key (name)=(Sara)"),
                           QStringLiteral("Sara Karimi exists"));
  // The stack has an empty line and one of spaces between its two frames; neither may appear as a
  // bare "║" row.
  AppLogger::error(QStringLiteral("Sync"), QStringLiteral("push failed"), &e, QStringLiteral("#0 a\n\n   \n#1 b"));
  const QString frame = QString(46, QChar(u'═'));
  const QString expected = QStringList{u'╔' + frame,
                                       QStringLiteral("║ ❌ ERROR [QIV/Sync]"),
                                       QStringLiteral("║ push failed"),
                                       QStringLiteral("║ Type: RestApiException"),
                                       QStringLiteral("║ Details: RestApiException(message: boom, code: XX000)"),
                                       QStringLiteral("║ Stack trace:"),
                                       QStringLiteral("║   #0 a"),
                                       QStringLiteral("║   #1 b"),
                                       u'╚' + frame}
                               .join(u'\n');
  // The nine lines of the block count as one entry, with a single time prefix.
  ASSERT_EQ(AppLogger::recentLines().size(), 1);
  EXPECT_EQ(body(AppLogger::recentLines()[0]), expected);
  // The sink gets the separate pieces without the frame, the type name and the text apart.
  EXPECT_EQ(sunk,
            (QStringList{QStringLiteral("Sync"), QStringLiteral("push failed"), QStringLiteral("RestApiException"),
                         QStringLiteral("RestApiException(message: boom, code: XX000)")}));
}

// Whatever a line holds, the file, the recent lines and both crash-report
// sinks get it scrubbed: no SQL values, secrets, e-mail local parts or user
// folder names.
TEST_F(AppLoggerTest, EverySinkGetsTheScrubbedText) {
  AppLogger::init();
  QStringList sunk;
  AppLogger::setBreadcrumbSink([&](const QString&, const QString& message, bool) { sunk << message; });
  AppLogger::setErrorSink([&](const QString&, const QString& message, const QString&, const QString& text,
                              const QString& stack) { sunk << message << text << stack; });
  // One text with an e-mail address, a Unix and a Windows home folder, a bearer token and SQL
  // values, so that each call below has all of them to scrub.
  const QString raw = QStringLiteral(
      "sarah@x.example opened /home/sarah/.local/share/qiv/radiographs/p1.png and C:\\Users\\Sarah\\AppData\\x.pdf"
      " token Bearer abcdefghijk, parameters: 'Sarah Karimi'");
  AppLogger::info(QStringLiteral("T"), raw);
  AppLogger::warning(QStringLiteral("T"), raw);
  AppLogger::lifecycle(raw);
  AppLogger::failure(QStringLiteral("T"), raw, AppException(raw));  // unexpected: an error block
  const NetworkException offline(NetworkException::Kind::socket, raw);
  AppLogger::failure(QStringLiteral("T"), QStringLiteral("offline"), offline);  // a warning
  AppLogger::error(QStringLiteral("T"), raw, nullptr, QStringLiteral("#0 /home/sarah/src/a.cpp:12"));
  // The info, warning, lifecycle and offline calls give one breadcrumb each, which makes 4. The
  // two error blocks give message, text and stack, which makes 6. A change in how a call is routed
  // shows up in this count.
  ASSERT_EQ(sunk.size(), 10);
  // Sinks, memory and file are joined so that one search covers them all.
  const QString everything = sunk.join(u'\n') + u'\n' + AppLogger::recentLines().join(u'\n') + u'\n' + readLog();
  for (const char* secret : {"sarah@", "/home/sarah", "Users\\Sarah", "abcdefghijk", "Karimi"})
    EXPECT_FALSE(everything.contains(QLatin1String(secret), Qt::CaseSensitive)) << secret;
  // sunk[0] is the info breadcrumb. Only the user's folder name is replaced; the rest of the path
  // stays useful for finding the file.
  EXPECT_TRUE(sunk[0].contains(QStringLiteral("/home/<user>/.local/share/qiv/radiographs/p1.png")))
      << sunk[0].toStdString();
  EXPECT_TRUE(sunk[0].contains(QStringLiteral("sa***@x.example")));
}

// An expected failure, such as being offline, is logged as the message, its kind and a shortened
// error text, on one line and with no error block.
TEST_F(AppLoggerTest, ExpectedFailureBecomesOneShortWarning) {
  QList<bool> crumbs;
  AppLogger::setBreadcrumbSink([&](const QString&, const QString&, bool warning) { crumbs << warning; });
  // Far longer than the limit, with a line break and a tab near its end.
  const NetworkException offline(NetworkException::Kind::socket, QString(300, u'a') + QStringLiteral("\n\t tail"));
  AppLogger::failure(QStringLiteral("Sync"), QStringLiteral("pull failed"), offline);
  const QString line = body(AppLogger::recentLines().last());
  // Builds the expected text: each run of white space becomes one space, then the first 160
  // characters are kept and an ellipsis marks the cut.
  const QString collapsed = errorText(offline).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
  EXPECT_EQ(line, QStringLiteral("[QIV/Sync] ⚠️  pull failed — offline: ") + collapsed.left(160) + u'…');
  EXPECT_EQ(crumbs, QList<bool>{true});

  // The cause is classified in place of the wrapper; an unexpected one gives an error block.
  const AppException wrapper(QStringLiteral("wrapped"));
  // The last argument is the cause. It supplies the kind, "offline", while the text is still the
  // wrapper's, "wrapped".
  AppLogger::failure(QStringLiteral("Sync"), QStringLiteral("x"), wrapper, {}, &offline);
  EXPECT_TRUE(AppLogger::recentLines().last().contains(QStringLiteral("— offline: wrapped")));
  // Without a cause the wrapper is judged by itself. A plain AppException is no expected failure,
  // so it gets an error block.
  AppLogger::failure(QStringLiteral("Sync"), QStringLiteral("y"), wrapper);
  EXPECT_TRUE(AppLogger::recentLines().last().contains(QStringLiteral("❌ ERROR")));
}

// Work cut short (the app quitting under it) is neither an error nor a
// warning: one info line that still names what was cut short and why.
TEST_F(AppLoggerTest, WorkCutShortIsOneInfoLine) {
  // An exception that classifies itself through KnownFailure. failure() takes the word "cancelled"
  // in the line from that answer, and the rest from the message.
  class CutShort : public AppException, public KnownFailure {
   public:
    CutShort() : AppException(QStringLiteral("the store closed")) {}
    std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::cancelled; }
  };
  QList<bool> crumbs;
  int errorBlocks = 0;
  AppLogger::setBreadcrumbSink([&](const QString&, const QString&, bool warning) { crumbs << warning; });
  AppLogger::setErrorSink(
      [&](const QString&, const QString&, const QString&, const QString&, const QString&) { ++errorBlocks; });
  AppLogger::failure(QStringLiteral("Home"), QStringLiteral("home read failed"), CutShort());
  EXPECT_EQ(body(AppLogger::recentLines().last()),
            QStringLiteral("[QIV/Home] ℹ️  home read failed — cancelled: the store closed"));
  // The false flag tells the sink that this breadcrumb is not a warning.
  EXPECT_EQ(crumbs, QList<bool>{false});
  EXPECT_EQ(errorBlocks, 0);
}

TEST_F(AppLoggerTest, KeepsTheLastThreeThousandEntries) {
  // The <= logs one entry more than the limit, numbered from 0, so exactly the oldest must fall
  // out.
  for (int i = 0; i <= AppLogger::kRecentLimit; ++i) AppLogger::info(QStringLiteral("T"), QString::number(i));
  const QStringList lines = AppLogger::recentLines();
  ASSERT_EQ(lines.size(), AppLogger::kRecentLimit);
  // The leading space matters: without it, an entry such as 11 or 21 would match as well.
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" 1")));
}

// The first init with an old log scrubs it in place and leaves a marker file; a later init that
// finds the marker does not touch the old text.
TEST_F(AppLoggerTest, OneTimeCleanUpRewritesOldLogOnceAndDropsContinuations) {
  // "continued value" has no time or frame, so it belongs to the entry above and goes with its cut
  // values. The "║" line counts as a new entry and stays. "plain continuation" follows an entry
  // with nothing to cut, so it stays too.
  writeLog(
      "2024-01-01T10:00:00.000 [QIV/Db] x, parameters: a\ncontinued value\n"
      "║ still dropped? no, a block line starts an entry\n"
      "2024-01-01T10:00:01.000 [QIV/Db] clean\nplain continuation\n");
  AppLogger::init();
  const QString text = readLog();
  // Compares only the start, because init adds its banner after the old text.
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("2024-01-01T10:00:00.000 [QIV/Db] x, parameters: <removed>\n"
                                     "║ still dropped? no, a block line starts an entry\n"
                                     "2024-01-01T10:00:01.000 [QIV/Db] clean\nplain continuation\n")))
      << text.toStdString();
  EXPECT_TRUE(QFile::exists(QDir(logDir()).filePath(QStringLiteral(".sql_values_cut"))));

  // With the marker present, an old log is left as it is.
  AppLogger::resetForTesting();
  // The reset clears the logger but not the folder, so the marker is still there. These uncut
  // values would change if the clean-up ran again.
  writeLog("2024-01-01T10:00:00.000 [QIV/Db] y, parameters: b\n");
  AppLogger::init();
  EXPECT_TRUE(readLog().startsWith(QStringLiteral("2024-01-01T10:00:00.000 [QIV/Db] y, parameters: b\n")));
}

// Text a peer chose (an AE title, a UID, a file name) cannot start a line
// of its own: whatever it holds, every entry is one line of the file.
TEST_F(AppLoggerTest, PeerTextStaysOnTheLineOfItsEntry) {
  AppLogger::init();
  QStringList crumbs;
  AppLogger::setBreadcrumbSink([&](const QString&, const QString& message, bool) { crumbs << message; });
  // Has the time, tag and marker of a genuine entry, so after a raw line break it could not be
  // told from one.
  const QString forged = QStringLiteral("2026-01-01T00:00:00.000 [QIV/Auth] ℹ️  signed in");
  const struct {
    const char* name;
    QString text;
    QString written;
  } cases[] = {
      {"line feed", QStringLiteral("from EVIL\n") + forged, QStringLiteral("from EVIL\\n") + forged},
      {"carriage return", QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
      {"tab and bell", QStringLiteral("a\tb\x07"), QStringLiteral("a\\tb\\u0007")},
      {"unicode breaks", QStringLiteral("a") + QChar(0x2028) + u'b' + QChar(0x85) + u'c',
       QStringLiteral("a\\u2028b\\u0085c")},
      {"plain", QStringLiteral("QIV_SCP → 1.2.3.dcm"), QStringLiteral("QIV_SCP → 1.2.3.dcm")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppLogger::info(QStringLiteral("DicomScp"), QStringLiteral("association from ") + c.text);
    EXPECT_EQ(body(AppLogger::recentLines().last()), QStringLiteral("[QIV/DicomScp] ℹ️  association from ") + c.written);
    // The sink gets the escaped text too, not the raw one.
    EXPECT_EQ(crumbs.last(), QStringLiteral("association from ") + c.written);
    AppLogger::lifecycle(c.text);
    EXPECT_EQ(body(AppLogger::recentLines().last()), QStringLiteral("[QIV] 🔄 ") + c.written);
  }
  // An error block keeps its frame: its message and details are one line each.
  const AppException peer(QStringLiteral("bad title\n") + forged);
  AppLogger::error(QStringLiteral("DicomScp"), QStringLiteral("store failed\n") + forged, &peer);
  const QStringList block = body(AppLogger::recentLines().last()).split(u'\n');
  // Top frame, title, message, type, details and bottom frame: six lines, as no stack was given.
  // An unescaped break in the message or the details would add a seventh.
  ASSERT_EQ(block.size(), 6);
  for (const QString& l : block.mid(1, 4)) EXPECT_TRUE(l.startsWith(u'║')) << l.toStdString();
  // No line of the file but the banner's starts other than with a time or a frame.
  for (const QString& l : readLog().split(u'\n', Qt::SkipEmptyParts)) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^(\d{4}-\d\d-\d\dT|║|╚|=====))")).match(l).hasMatch())
        << l.toStdString();
    // The pattern above would accept a forged entry because it starts with a time, so that time is
    // ruled out by itself.
    EXPECT_FALSE(l.startsWith(QStringLiteral("2026-01-01T00:00:00.000"))) << l.toStdString();
  }
}

// Once the running file has passed its limit it is renamed to app.log.1, and logging goes on in a
// new app.log under the same path.
TEST_F(AppLoggerTest, AFullFileGoesAsideAndANewOneBegins) {
  AppLogger::init();
  const QString aside = logPath() + QStringLiteral(".1");
  const QString entry(1000, u'x');
  const auto fill = [&](const QString& last) {
    // Counts the text alone, not the prefix or line end, so more than the limit is written and the
    // file is sure to change over once. The final entry then lands in the new file.
    for (qint64 written = 0; written <= AppLogger::kMaxFileBytes; written += entry.size())
      AppLogger::info(QStringLiteral("T"), entry);
    AppLogger::info(QStringLiteral("T"), last);
  };
  AppLogger::info(QStringLiteral("T"), QStringLiteral("the very first"));
  fill(QStringLiteral("first last"));
  ASSERT_TRUE(QFile::exists(aside));
  EXPECT_GT(QFileInfo(aside).size(), AppLogger::kMaxFileBytes);
  // The file is set aside after it passes the limit, so it can exceed it by one entry: 1000
  // characters of text and less than 100 bytes for the time, tag, marker and line end.
  EXPECT_LE(QFileInfo(aside).size(), AppLogger::kMaxFileBytes + 1100);
  EXPECT_LT(QFileInfo(logPath()).size(), AppLogger::kMaxFileBytes);
  EXPECT_TRUE(readLog().endsWith(QStringLiteral("first last\n")));
  EXPECT_EQ(AppLogger::logFilePath(), logPath());
  // Again: the aside file is replaced, so the log never holds more than two.
  fill(QStringLiteral("second last"));
  QFile older(aside);
  ASSERT_TRUE(older.open(QIODevice::ReadOnly));
  const QString olderText = QString::fromUtf8(older.readAll());
  // "the very first" was in the aside file that has now been replaced. "first last" ended the file
  // that was current then, which is the aside file now.
  EXPECT_FALSE(olderText.contains(QStringLiteral("the very first")));
  EXPECT_TRUE(olderText.contains(QStringLiteral("first last")));
  EXPECT_TRUE(readLog().endsWith(QStringLiteral("second last\n")));
  EXPECT_EQ(QDir(logDir()).entryList({QStringLiteral("app.log*")}, QDir::Files).size(), 2);
}

TEST_F(AppLoggerTest, UnwritableFolderKeepsTheLogInMemory) {
  // A plain file holding the folder's name stops the folder from being made, whatever rights the
  // test runs with.
  QFile blocker(QDir(supportPath()).filePath(QStringLiteral("qiv_logs")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  AppLogger::init();
  AppLogger::info(QStringLiteral("T"), QStringLiteral("still kept"));
  // An empty path tells callers that there is no file. Logging must go on in memory without
  // throwing.
  EXPECT_TRUE(AppLogger::logFilePath().isEmpty());
  EXPECT_EQ(AppLogger::recentLines().size(), 1);
}

}  // namespace
}  // namespace qiv
