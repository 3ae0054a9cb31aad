// Who a film's file named, as the film keeps it: the text kept on the film
// reads back the same person, whatever day of the year they were born on,
// and the mark a person reads names that day.

#include "domain/imaging/film_named_person.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

QString withoutIsolates(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }

TEST(FilmNamedPerson, TheKeptTextReadsBackTheSamePersonOnEveryDayOfTheYear) {
  struct Case {
    const char* name;
    DateTime born;
    const char* kept;
    const char* markEn;
    const char* markFa;
  };
  const Case cases[] = {
      {"the year's first day", DateTime::local(1970, 1, 1), "1970-01-01", "born Jan 1, 1970", "متولد ۱۱ دی ۱۳۴۸"},
      {"December's first day", DateTime::local(1985, 12, 1), "1985-12-01", "born Dec 1, 1985", "متولد ۱۰ آذر ۱۳۶۴"},
      {"the year's last day", DateTime::local(1970, 12, 31), "1970-12-31", "born Dec 31, 1970", "متولد ۱۰ دی ۱۳۴۹"},
      {"a leap day", DateTime::local(2000, 2, 29), "2000-02-29", "born Feb 29, 2000", "متولد ۱۰ اسفند ۱۳۷۸"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FilmNamedPerson person{QStringLiteral("Dave Stranger"), QStringLiteral("X-88002"), c.born};
    const QString text = person.encode();
    EXPECT_TRUE(text.contains(QString::fromLatin1(c.kept))) << text.toStdString();
    const std::optional<FilmNamedPerson> read = FilmNamedPerson::decode(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, person);
    EXPECT_EQ(withoutIsolates(read->markText(false)), QStringLiteral("Its file named Dave Stranger (ID X-88002, ") +
                                                          QString::fromUtf8(c.markEn) + QStringLiteral(")."));
    EXPECT_TRUE(withoutIsolates(read->markText(true)).contains(QString::fromUtf8(c.markFa)))
        << read->markText(true).toStdString();
  }
}

TEST(FilmNamedPerson, AStoredDayOutsideTheCalendarIsLeftOutAndNothingAtAllIsNoMark) {
  // As another desk's copy of the film holds it.
  const auto born = [](const char* day) {
    return FilmNamedPerson::decode(
        QStringLiteral("{\"name\":\"Dave Stranger\",\"born\":\"%1\"}").arg(QLatin1String(day)));
  };
  ASSERT_TRUE(born("1970-12-31"));
  EXPECT_EQ(born("1970-12-31")->birthDate, DateTime::local(1970, 12, 31));
  for (const char* wrong : {"1970-13-01", "1970-00-10", "1970-12-32", "1970-12", "late"}) {
    SCOPED_TRACE(wrong);
    ASSERT_TRUE(born(wrong));
    EXPECT_EQ(born(wrong)->name, QStringLiteral("Dave Stranger"));
    EXPECT_FALSE(born(wrong)->birthDate);
  }
  EXPECT_FALSE(FilmNamedPerson::decode(QStringLiteral("{}")));
  EXPECT_FALSE(FilmNamedPerson::decode(QStringLiteral("not json")));
  EXPECT_FALSE(FilmNamedPerson::decode(std::nullopt));
}

}  // namespace
}  // namespace qiv::test
