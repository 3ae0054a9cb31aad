/*
 * Checks how environment text becomes keys and values, which file is read when two places are
 * possible, and which backend addresses are accepted. `parse` skips lines it can't use, whereas
 * `load` throws for a file that was named but is missing, or is present but blank. The address
 * check is a separate function that reports a refusal by throwing `AppException`.
 */
#include "app/startup/env_file.h"
#include "core/errors/app_exception.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

TEST(EnvFileTest, ReadsKeyValueLines) {
  // The value starts after the first equals sign and loses its surrounding quotes: `export
  // SUPABASE_ANON_KEY_IR = "key=with=equals"` gives the name without `export` or spaces, and the
  // value key=with=equals. The carriage return of a Windows line ending must not stay in the URL.
  const EnvFile env =
      EnvFile::parse(QStringLiteral("# the hosted backend\n"
                                    "SUPABASE_URL_IR=https://a.example\r\n"
                                    "\n"
                                    "export SUPABASE_ANON_KEY_IR = \"key=with=equals\"\n"
                                    "QUOTED='single'\n"
                                    "no equals sign\n"
                                    "=no key\n"));
  EXPECT_EQ(env.value(QStringLiteral("SUPABASE_URL_IR")), QStringLiteral("https://a.example"));
  EXPECT_EQ(env.value(QStringLiteral("SUPABASE_ANON_KEY_IR")), QStringLiteral("key=with=equals"));
  EXPECT_EQ(env.value(QStringLiteral("QUOTED")), QStringLiteral("single"));
  // A null QString compares equal to an empty one, so these two checks don't tell a missing key
  // from a key with an empty value.
  EXPECT_EQ(env.value(QStringLiteral("no equals sign")), QString());
  EXPECT_EQ(env.value(QStringLiteral("ABSENT")), QString());
}

TEST(EnvFileTest, NamedFileWinsOverTheEmbeddedOneAndMissingPlacesDiffer) {
  QTemporaryDir dir;
  const QString named = dir.filePath(QStringLiteral("hosted.env"));
  const QString embedded = dir.filePath(QStringLiteral("embedded.env"));
  const QString empty = dir.filePath(QStringLiteral("empty.env"));
  for (const auto& [path, text] :
       {std::pair{named, "SUPABASE_URL_IR=https://named.example\n"},
        std::pair{embedded, "SUPABASE_URL_IR=https://embedded.example\n"}, std::pair{empty, "  \n"}}) {
    // The file object is destroyed at the end of each pass, which flushes and closes it before
    // `load` reads the path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  EXPECT_EQ(EnvFile::load(named, embedded).value(QStringLiteral("SUPABASE_URL_IR")),
            QStringLiteral("https://named.example"));
  EXPECT_EQ(EnvFile::load(std::nullopt, embedded).value(QStringLiteral("SUPABASE_URL_IR")),
            QStringLiteral("https://embedded.example"));
  // No embedded file: no keys, which the start-up road then refuses.
  EXPECT_TRUE(EnvFile::load(std::nullopt, dir.filePath(QStringLiteral("none.env"))).isEmpty());
  // A file named on purpose must exist, and a present file must not be empty.
  EXPECT_THROW(EnvFile::load(dir.filePath(QStringLiteral("typo.env")), embedded), AppException);
  // A blank named file is an error even though the embedded one has a usable URL: there is no
  // silent fall back.
  EXPECT_THROW(EnvFile::load(empty, embedded), AppException);
  EXPECT_THROW(EnvFile::load(std::nullopt, empty), AppException);
}

TEST(EnvFileTest, BackendMustBeHttpsUnlessOnTheLoopbackAddress) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://project.example", true},
      {"HTTPS://project.example:8443", true},
      {"http://127.0.0.1:54321", true},
      {"http://127.0.0.2:54321", true},
      {"http://localhost:54321", true},
      {"http://[::1]:54321", true},
      {"http://project.example", false},
      {"http://10.0.0.5:54321", false},
      {"http://127.0.0.1.example.com", false},
      {"ftp://127.0.0.1", false},
      {"ws://127.0.0.1", false},
      {"not a url", false},
  };
  // The loopback exception looks at the whole host, so 127.0.0.1.example.com is refused although
  // it begins like a loopback address. It also extends to http alone: ftp and ws fail even on
  // 127.0.0.1.
  for (const auto& c : cases) {
    const QUrl url(QString::fromLatin1(c.url));
    if (c.allowed) {
      EXPECT_NO_THROW(requireSecureBackendUrl(url)) << c.url;
    } else {
      EXPECT_THROW(requireSecureBackendUrl(url), AppException) << c.url;
    }
  }
}

}  // namespace
}  // namespace qiv::test
