// Why a film's picture cannot be shown, and a film's teeth as the clinic
// numbers them.

#include "domain/imaging/film_labels.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(FilmGaps, TheReasonFollowsWhatTheDeviceHoldsInOrder) {
  struct Case {
    const char* name;
    std::optional<QString> localPath;
    std::optional<QString> remoteUrl;
    bool fileExists;
    FilmGap gap;
  };
  // The rows fix the order of the checks. A non-empty path whose file exists gives unreadable,
  // even beside an uploaded copy; next a remote reference that is not blank gives downloadFailed;
  // then a path alone gives missing; with neither it is waitingForUpload. In the last row
  // fileExists is true, yet the empty path keeps it from counting.
  const Case cases[] = {
      {"a file here that does not decode", QStringLiteral("/films/a.png"), QStringLiteral("films/a.png"), true,
       FilmGap::unreadable},
      {"an uploaded copy and no usable file here", QStringLiteral("/films/a.png"), QStringLiteral("films/a.png"), false,
       FilmGap::downloadFailed},
      {"an uploaded copy only", std::nullopt, QStringLiteral("films/a.png"), false, FilmGap::downloadFailed},
      {"a path whose file is gone", QStringLiteral("/films/a.png"), std::nullopt, false, FilmGap::missing},
      {"a blank reference counts for nothing", QStringLiteral("/films/a.png"), QStringLiteral("  "), false,
       FilmGap::missing},
      {"neither", std::nullopt, std::nullopt, false, FilmGap::waitingForUpload},
      {"an empty path is no path", QString(), std::nullopt, true, FilmGap::waitingForUpload},
  };
  // Whether the file exists is passed as a flag, so the paths in the rows need not be on the disk.
  for (const Case& c : cases) {
    Radiograph film;
    film.localPath = c.localPath;
    film.remoteUrl = c.remoteUrl;
    EXPECT_EQ(filmGapFor(film, c.fileExists), c.gap) << c.name;
  }
}

TEST(FilmTeethText, ToothNumbersTakeTheClinicsNumberingAndOtherTextStays) {
  struct Case {
    std::optional<QString> stored;
    bool fa;
    ToothNumberingSystem numbering;
    QString shown;
  };
  const auto universal = ToothNumberingSystem::universal;
  const auto fdi = ToothNumberingSystem::fdi;
  // Stored numbers are read as FDI: 11 becomes 8, 55 becomes A and the range 18-16 becomes 1-3 in
  // universal numbering. 99 is no tooth and stays, though Persian still shows its digits as ۹۹.
  // Persian also joins the entries with و, while English keeps the stored separators. A film
  // without teeth gives an empty string.
  const Case cases[] = {
      {QStringLiteral("11, 12"), false, universal, QStringLiteral("8, 7")},
      {QStringLiteral("11, 12"), true, universal, QStringLiteral("۸ و ۷")},
      {QStringLiteral(" 11,12 "), false, fdi, QStringLiteral("11,12")},
      {QStringLiteral("99, 16"), false, fdi, QStringLiteral("99, 16")},
      {QStringLiteral("99, 16"), true, fdi, QStringLiteral("۹۹ و ۱۶")},
      {QStringLiteral("۱۱، 55"), false, universal, QStringLiteral("8، A")},
      {QStringLiteral("۱۱، 55"), true, universal, QStringLiteral("۸ و A")},
      {QStringLiteral("18-16 upper"), false, universal, QStringLiteral("1-3 upper")},
      {std::nullopt, true, fdi, QString()},
  };
  // The same stored text appears under both languages, so the message adds the language to tell
  // the rows apart.
  for (const Case& c : cases)
    EXPECT_EQ(radiographTeethText(c.stored, c.fa, c.numbering), c.shown)
        << c.stored.value_or(QStringLiteral("(none)")).toStdString() << (c.fa ? " fa" : " en");
}

}  // namespace
}  // namespace qiv::test
