/*
 * Checks how JSON texts, one index of topics and one text per guide, become a HelpLibrary, and how
 * that library is searched and shown. Small builders make valid index and guide texts, so that a
 * case can spoil a single detail, and refusalOf turns a refused parse into a message to compare.
 * The tests on the shipped texts and the one on failed readings go through HelpLibraryLoader,
 * which hands out the same library again once a load has succeeded. The others pass their texts
 * straight to parse or fromJson.
 */
#include "domain/help/help_library.h"
#include "data/help/help_library_loader.h"
#include "support/backend/run_task.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

namespace qiv::test {
namespace {

// A guide file's text with the given title and keywords, one paragraph.
QString guideText(const QString& slug, const QString& titleEn, const QString& titleFa = QStringLiteral("راهنما"),
                  const QString& keywordsEn = QStringLiteral("[]"), const QString& body = QString()) {
  // The keywords and the body go in as raw JSON: keywordsEn must be a complete array, while body
  // is what stands between the brackets, so "7" gives "body": [7]. Only a null body gets the
  // default paragraph. The title is repeated in the summary, so a word of the title is found there
  // too. The one arg call with all five values replaces them in a single pass, so a percent sign
  // inside a value is left alone.
  return QStringLiteral(R"({"id": "%1", "title": {"en": "%2", "fa": "%3"},)"
                        R"( "summary": {"en": "About %2.", "fa": "دربارهٔ %3."},)"
                        R"( "keywords": {"en": %4, "fa": []}, "body": [%5]})")
      .arg(slug, titleEn, titleFa, keywordsEn,
           body.isNull() ? QStringLiteral(R"({"kind": "p", "en": "Text.", "fa": "متن."})") : body);
}

// The template holds the outer quotes and the separator the inner ones: a and b become ["a", "b"].
// An empty list would still give one guide with an empty name.
QString indexOf(const QStringList& slugs) {
  return QStringLiteral(R"({"topics": [{"id": "all", "title": {"en": "All", "fa": "همه"}, "guides": ["%1"]}]})")
      .arg(slugs.join(QStringLiteral("\", \"")));
}

// Only HelpFormatError counts as a refusal; any other exception leaves this function and fails the
// test. An accepted library gives a text that equals none of the expected messages, so a defect
// that slips through shows up as a mismatch.
QString refusalOf(const QString& index, const QList<QPair<HelpGuideId, QString>>& guides) {
  try {
    HelpLibrary::parse(index, guides);
  } catch (const HelpFormatError& e) {
    return e.text();
  }
  return QStringLiteral("(accepted)");
}

// A piece of a topic object, not valid JSON by itself. Put into two topics of one index, it lists
// the same guide twice.
const QString kGuidesList = QStringLiteral(R"("guides": ["charting"])");

TEST(HelpLibraryTest, TheShippedLibraryReadsWholeInBothLanguagesWithItsHalfSpaces) {
  HelpLibraryLoader loader;
  const std::shared_ptr<const HelpLibrary> library = runTask(loader.load());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->ordered().size(), allHelpGuideIds().size());
  // The same library again, without a second reading.
  EXPECT_EQ(runTask(loader.load()).get(), library.get());

  // Persian words whose parts stand apart by a blank instead of a
  // zero-width non-joiner ("می کند", "داده ها").
  const QRegularExpression brokenHalfSpace(
      QStringLiteral("(^|\\s)(ن?می) |\\s(ها|های|هایی|ای|ام|ات|اش|تر|ترین)($|[\\s.،:؛!؟)])"));
  // The pattern wants the prefix as a whole word with a blank after it, or a blank and then a
  // suffix that ends at a blank, a punctuation mark or the end of the text. Longer words that
  // merely begin with a suffix pass, and so does a zero-width non-joiner, which \s does not match.
  for (const HelpGuide* guide : library->ordered()) {
    QStringList persian{guide->title.fa, guide->summary.fa};
    for (const HelpBlock& block : guide->body) {
      persian += block.fa;
      // Lines of the two languages belong together by position, so a block needs as many of one as
      // of the other.
      EXPECT_EQ(block.fa.size(), block.en.size()) << helpGuideSlug(guide->id).toStdString();
    }
    persian += guide->keywordsFa;
    for (const QString& text : persian)
      EXPECT_FALSE(brokenHalfSpace.match(text).hasMatch())
          << helpGuideSlug(guide->id).toStdString() << ": " << text.toStdString();
    // bodyFor(true) leaves out blocks marked for the other edition; a guide made only of those
    // would open empty.
    EXPECT_FALSE(guide->bodyFor(true).isEmpty()) << helpGuideSlug(guide->id).toStdString();
  }
}

// The guides of the follow-ups, the reports and the imaging intake are found
// by their words in either language.
TEST(HelpLibraryTest, TheFollowUpReportAndImagingGuidesAreFoundInBothLanguages) {
  HelpLibraryLoader loader;
  const std::shared_ptr<const HelpLibrary> library = runTask(loader.load());
  ASSERT_TRUE(library);
  struct Query {
    const char16_t* words;
    bool persian;
    // Only the top hit is fixed; further guides may follow it in the result.
    HelpGuideId first;
  };
  const Query queries[] = {
      {u"follow-up", false, HelpGuideId::followUps},
      {u"پیگیری", true, HelpGuideId::followUps},
      {u"reports", false, HelpGuideId::reports},
      {u"گزارش", true, HelpGuideId::reports},
      {u"DICOM", false, HelpGuideId::dicom},
      {u"DICOM", true, HelpGuideId::dicom},
      {u"watched folder", false, HelpGuideId::hotFolder},
  };
  for (const Query& q : queries) {
    const QList<const HelpGuide*> found = library->search(QString::fromUtf16(q.words), q.persian);
    // Stops the test here on an empty result, since first() below needs at least one element.
    ASSERT_FALSE(found.isEmpty()) << QString::fromUtf16(q.words).toStdString();
    EXPECT_EQ(found.first()->id, q.first) << QString::fromUtf16(q.words).toStdString();
  }
}

TEST(HelpLibraryTest, EveryDefectIsRefusedWithAMessageNamingTheFileAndPlace) {
  // Wraps a body in a guide that is otherwise valid, so the refusal can only come from the body.
  const auto charting = [](const QString& body) {
    return QList<QPair<HelpGuideId, QString>>{
        {HelpGuideId::charting, guideText(QStringLiteral("charting"), QStringLiteral("Charting"),
                                          QStringLiteral("چارت"), QStringLiteral("[]"), body)}};
  };
  const QString chartingIndex = indexOf({QStringLiteral("charting")});
  // Stands before the block with the unknown product, so that the defect sits at body[1] and the
  // message has to count blocks.
  const QString okBody = QStringLiteral(R"({"kind": "p", "en": "Text.", "fa": "متن."})");
  struct Case {
    QString index;
    QList<QPair<HelpGuideId, QString>> guides;
    QString message;
  };
  // The index is judged before the guides: most index cases pass no guides at all, yet expect the
  // index's own message and not "charting.json is missing". A topic is named by position until its
  // id is known, so an empty id gives index.topics[0] and a blank title in topic t gives
  // index.t.title.en. Index and guides must also match both ways: a guide in no topic is refused,
  // and so is a listed guide without a text.
  const QList<Case> cases{
      {QStringLiteral("[]"), {}, QStringLiteral("index: not an object")},
      {QStringLiteral(R"({"topics": {}})"), {}, QStringLiteral("index.topics: not a list")},
      {QStringLiteral(R"({"topics": [3]})"), {}, QStringLiteral("index.topics[0]: not an object")},
      {QStringLiteral(R"({"topics": [{"id": "", "title": {"en": "A", "fa": "ب"}, %1}]})").arg(kGuidesList),
       {},
       QStringLiteral("index.topics[0]: no id")},
      {QStringLiteral(R"({"topics": [{"id": "t", "title": {"en": " ", "fa": "ب"}, %1}]})").arg(kGuidesList),
       {},
       QStringLiteral("index.t.title.en: missing")},
      {QStringLiteral(R"({"topics": [{"id": "t", "title": {"en": "A", "fa": "ب"}, "guides": ["charting", ""]}]})"),
       {},
       QStringLiteral("index.t.guides: an empty or non-text item")},
      {indexOf({QStringLiteral("x-ray")}), {}, QStringLiteral("index.all: unknown guide \"x-ray\"")},
      {QStringLiteral(R"({"topics": [{"id": "a", "title": {"en": "A", "fa": "ب"}, %1},)"
                      R"( {"id": "b", "title": {"en": "B", "fa": "ب"}, %1}]})")
           .arg(kGuidesList),
       {},
       QStringLiteral("index: \"charting\" listed twice")},
      {indexOf({QStringLiteral("charting"), QStringLiteral("charting")}),
       {},
       QStringLiteral("index: \"charting\" listed twice")},
      {chartingIndex, {{HelpGuideId::charting, QStringLiteral("[1]")}}, QStringLiteral("charting: not an object")},
      {chartingIndex,
       {{HelpGuideId::charting, guideText(QStringLiteral("reminders"), QStringLiteral("Reminders"))}},
       QStringLiteral("charting.json says it is \"reminders\"")},
      {indexOf({QStringLiteral("charting")}),
       {{HelpGuideId::charting, guideText(QStringLiteral("charting"), QStringLiteral("Charting"))},
        {HelpGuideId::reminders, guideText(QStringLiteral("reminders"), QStringLiteral("Reminders"))}},
       QStringLiteral("reminders is in no topic")},
      {indexOf({QStringLiteral("charting"), QStringLiteral("reminders")}),
       {{HelpGuideId::charting, guideText(QStringLiteral("charting"), QStringLiteral("Charting"))}},
       QStringLiteral("reminders.json is missing")},
      {chartingIndex,
       {{HelpGuideId::charting, QStringLiteral(R"({"id": "teeth"})")}},
       QStringLiteral("unknown guide id \"teeth\"")},
      {chartingIndex,
       {{HelpGuideId::charting,
         QStringLiteral(R"({"id": "charting", "title": {"en": "C", "fa": "چ"}, "summary": {"en": "S", "fa": "خ"},)"
                        R"( "keywords": [], "body": []})")}},
       QStringLiteral("charting: keywords: not an object")},
      {chartingIndex,
       {{HelpGuideId::charting,
         QStringLiteral(R"({"id": "charting", "title": {"en": "C", "fa": "چ"}, "summary": {"en": "S"},)"
                        R"( "keywords": {"en": [], "fa": []}, "body": []})")}},
       QStringLiteral("charting: summary.fa: missing")},
      {chartingIndex,
       {{HelpGuideId::charting,
         QStringLiteral(R"({"id": "charting", "title": {"en": "C", "fa": "چ"}, "summary": {"en": "S", "fa": "خ"},)"
                        R"( "keywords": {"en": [], "fa": []}, "body": {}})")}},
       QStringLiteral("charting: body: not a list")},
      {chartingIndex,
       {{HelpGuideId::charting,
         QStringLiteral(R"({"id": "charting", "title": {"en": "C", "fa": "چ"}, "summary": {"en": "S", "fa": "خ"},)"
                        R"( "keywords": {"en": [], "fa": []}, "body": [], "related": ["x"]})")}},
       QStringLiteral("charting: unknown related guide \"x\"")},
      {chartingIndex, charting(QStringLiteral("7")), QStringLiteral("charting: body[0]: not an object")},
      {chartingIndex, charting(QStringLiteral(R"({"kind": "quote", "en": "a", "fa": "ب"})")),
       QStringLiteral("charting: body[0]: unknown kind \"quote\"")},
      {chartingIndex, charting(okBody + QStringLiteral(R"(, {"kind": "p", "product": "mars", "en": "a", "fa": "ب"})")),
       QStringLiteral("charting: body[1]: unknown product \"mars\"")},
      {chartingIndex, charting(QStringLiteral(R"({"kind": "steps", "en": ["a", "b", "c"], "fa": ["ا", "ب"]})")),
       QStringLiteral("charting: body[0]: 3 English lines, 2 Persian")},
      {chartingIndex, charting(QStringLiteral(R"({"kind": "list", "en": [], "fa": []})")),
       QStringLiteral("charting: body[0]: 0 English lines, 0 Persian")},
      {chartingIndex, charting(QStringLiteral(R"({"kind": "p", "en": ["a"], "fa": "ب"})")),
       QStringLiteral("charting: body[0].en: missing")},
      {chartingIndex, charting(QStringLiteral(R"({"kind": "list", "en": "a", "fa": ["ب"]})")),
       QStringLiteral("charting: body[0].en: not a list")},
  };
  for (const Case& c : cases) EXPECT_EQ(refusalOf(c.index, c.guides), c.message) << c.message.toStdString();
  // The same guide, valid, reads.
  EXPECT_EQ(refusalOf(chartingIndex, charting(okBody)), QStringLiteral("(accepted)"));
}

TEST(HelpLibraryTest, SearchRanksTitleMatchesFirstAndLooksAtBothTitlesSummaryAndKeywords) {
  // The order of the guides here matters below, because equally good matches are expected in this
  // order.
  const QString index = QStringLiteral(
      R"({"topics": [{"id": "a", "title": {"en": "A", "fa": "الف"}, "guides": ["reminders", "charting"]},)"
      R"( {"id": "b", "title": {"en": "B", "fa": "ب"}, "guides": ["booking-link", "get-help"]}]})");
  // Each guide has its own part: reminders has "booking" only as a keyword, charting has bold
  // markers in its title, booking-link has the word in its title, and get-help is written with the
  // Arabic kaf.
  const HelpLibrary library = HelpLibrary::parse(
      index, {{HelpGuideId::reminders,
               guideText(QStringLiteral("reminders"), QStringLiteral("Visit reminders"),
                         QStringLiteral("یادآوری نوبت‌ها"), QStringLiteral(R"(["booking"])"))},
              {HelpGuideId::charting, guideText(QStringLiteral("charting"), QStringLiteral("The **tooth** chart"),
                                                QStringLiteral("چارت دندان"))},
              {HelpGuideId::bookingLink, guideText(QStringLiteral("booking-link"), QStringLiteral("Booking link"),
                                                   QStringLiteral("پیوند نوبت‌دهی"))},
              {HelpGuideId::getHelp,
               guideText(QStringLiteral("get-help"), QStringLiteral("Get help"), QStringLiteral("كمك گرفتن"))}});
  const auto slugs = [](const QList<const HelpGuide*>& guides) {
    QStringList out;
    for (const HelpGuide* g : guides) out.append(helpGuideSlug(g->id));
    return out;
  };
  // Each word begins a title word: before a guide that says "booking" only in its keywords.
  EXPECT_EQ(slugs(library.search(QStringLiteral("boo li"), false)), (QStringList{"booking-link"}));
  // reminders comes first in the index, but its match is only a keyword, so the title match
  // overtakes it.
  EXPECT_EQ(slugs(library.search(QStringLiteral("Booking"), false)), (QStringList{"booking-link", "reminders"}));
  // The limit applies after ranking: cutting the list to one beforehand would have left reminders.
  EXPECT_EQ(slugs(library.search(QStringLiteral("Booking"), false, 1)), (QStringList{"booking-link"}));
  // A Persian query while the interface is English: found by the Persian title.
  EXPECT_EQ(slugs(library.search(QStringLiteral("نوبت"), false)), (QStringList{"reminders", "booking-link"}));
  // Folded alike: Arabic letter forms, the half-space, markers.
  EXPECT_EQ(slugs(library.search(QStringLiteral("كمك"), true)), (QStringList{"get-help"}));
  // The title has the Arabic kaf and this query the Persian one, so title and query must both be
  // folded before they are compared.
  EXPECT_EQ(slugs(library.search(QStringLiteral("کمک"), true)), (QStringList{"get-help"}));
  // The part after the half-space counts too: both titles contain the first part, but only
  // booking-link goes on with the second.
  EXPECT_EQ(slugs(library.search(QStringLiteral("نوبت‌ده"), true)), (QStringList{"booking-link"}));
  // In the stored title the word follows two asterisks; it is found because the markers do not
  // count as part of the word.
  EXPECT_EQ(slugs(library.search(QStringLiteral("tooth"), false)), (QStringList{"charting"}));
  // Only separators: nothing is searched.
  EXPECT_TRUE(library.search(QStringLiteral(" - ,, «» "), false).isEmpty());
  // Body texts are not searched.
  EXPECT_TRUE(library.search(QStringLiteral("Text"), false).isEmpty());
}

TEST(HelpLibraryTest, BoldRunsAndEditionsOfBlocks) {
  using Runs = QList<QPair<bool, QString>>;
  // Each run is a pair of bold flag and text. The blanks stay with the plain runs, so the runs
  // joined together give the line back without its markers.
  EXPECT_EQ(helpSpans(QStringLiteral("Choose **Update now** here")),
            (Runs{{false, "Choose "}, {true, "Update now"}, {false, " here"}}));
  // A marker without a partner is ordinary text and stays visible.
  EXPECT_EQ(helpSpans(QStringLiteral("a ** b")), (Runs{{false, "a ** b"}}));
  // A line that starts in bold gets no empty plain run in front.
  EXPECT_EQ(helpSpans(QStringLiteral("**Bold** first")), (Runs{{true, "Bold"}, {false, " first"}}));
  EXPECT_EQ(helpPlain(QStringLiteral("**Bold** first")), QStringLiteral("Bold first"));

  // A guide can be read alone, without an index. Its three blocks are for one edition, for both,
  // and for the other.
  const HelpGuide guide = HelpGuide::fromJson(
      guideText(QStringLiteral("get-help"), QStringLiteral("Get help"), QStringLiteral("کمک"), QStringLiteral("[]"),
                QStringLiteral(R"({"kind": "note", "product": "global", "en": "Email us.", "fa": "ایمیل بزنید."},)"
                               R"( {"kind": "p", "en": "All.", "fa": "همه."},)"
                               R"( {"kind": "note", "product": "voze", "en": "Call us.", "fa": "تماس بگیرید."})")));
  const QList<HelpBlock> voze = guide.bodyFor(true);
  ASSERT_EQ(voze.size(), 2);
  // A paragraph's single text is read as a list of one line, the same shape as steps and lists
  // have.
  EXPECT_EQ(voze[0].en, QStringList{QStringLiteral("All.")});
  EXPECT_EQ(voze[1].en, QStringList{QStringLiteral("Call us.")});
  EXPECT_EQ(guide.bodyFor(false).size(), 2);
  EXPECT_EQ(guide.bodyFor(false)[0].en, QStringList{QStringLiteral("Email us.")});
}

TEST(HelpLibraryTest, AFailedReadingIsNotKeptAndTheNextRequestReadsAgain) {
  int readings = 0;
  bool missing = true;
  // The reader holds the two locals above by reference, so they are declared before the loader and
  // outlive it.
  HelpLibraryLoader loader([&](const QString& path) {
    ++readings;
    // One unreadable guide out of all is enough to fail the whole load.
    if (missing && path.endsWith(QStringLiteral("/get-help.json"))) throw AppException(QStringLiteral("no asset"));
    return HelpLibraryLoader::resourceText(path);
  });
  EXPECT_TRUE(failureOf(loader.load()));
  missing = false;
  EXPECT_EQ(runTask(loader.load())->ordered().size(), allHelpGuideIds().size());
  // The number of readings depends on how many texts are shipped, so the count is noted here and
  // only has to stay the same.
  const int read = readings;
  runTask(loader.load());
  EXPECT_EQ(readings, read);
}

}  // namespace
}  // namespace qiv::test
