// The radiology page's rules without widgets: error sentences, the capture
// bar's offer, the gallery filter in both tooth notations, the DICOM port
// text, the locations that keep intake running, the leave question, the
// copy's suggested name and the delete message.

#include "presentation/features/radiology/page/radiology_page_rules.h"

#include "core/utils/text_helpers.h"
#include "domain/imaging/mount_templates.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QTextLayout>
#include <vector>

namespace qiv::test {
namespace {

// Calls the page's free functions directly and compares the sentences, lists and numbers they
// return, so no store, receiver or page is built. Several tests walk a table of cases whose rows
// set a plain input beside the near miss that must be treated differently. Expected texts are put
// together with iso(), because the isolate marks around an inserted name or number are part of
// what is compared. One test goes further and lays the sentence out with Qt to see where its parts
// are drawn. Films and the capture sequence are filled in memory with just the fields the rule in
// question reads.
const QString kFsi = QString(QChar(0x2068));
const QString kPdi = QString(QChar(0x2069));
// U+2068 opens an isolate that takes its direction from its own first strong letter and U+2069
// closes it. A Latin file name inside a Persian sentence then cannot reorder the words around it.
// The marks are invisible, so a mismatch here can look like two equal strings in the failure
// output.
QString iso(const QString& s) { return kFsi + s + kPdi; }

// detail tells a missing text from a blank one. Both appear in the table below, as std::nullopt
// and as two spaces, and both must lead to the general noun ("The file") instead of an empty pair
// of isolate marks.
struct ErrorCase {
  const char* code;
  std::optional<QString> detail;
  bool persian;
  QString expected;
};

// The port is stored as "11112" but is shown in the sentence's digits, so the Persian row expects
// ۱۱۱۱۲. A folder path is wrapped in U+2066, which forces left to right, where the other details
// get U+2068. The last rows pin the fallback for a code nobody knows, once in each language.
TEST(RadiologyErrorText, EachCodeGivesItsSentenceWithTheDetailIsolated) {
  const ErrorCase cases[] = {
      {"image_heic", QStringLiteral("scan 1.heic"), false,
       iso(QStringLiteral("scan 1.heic")) +
           QStringLiteral(" is a HEIC photo, which can't be opened here. Save it as JPEG, then import it.")},
      {"not_dicom", QStringLiteral("  "), false,
       iso(QStringLiteral("The file")) + QStringLiteral(" isn't a DICOM file. Nothing was saved.")},
      {"not_dicom", std::nullopt, true,
       iso(QStringLiteral("فایل")) + QStringLiteral(" فایل دایکام نیست. چیزی ذخیره نشد.")},
      {"dicom_port_unavailable", QStringLiteral("11112"), true,
       QStringLiteral("گیرندهٔ دایکام نتوانست از پورت ") + iso(QStringLiteral("۱۱۱۱۲")) +
           QStringLiteral(" استفاده کند؛ شاید برنامهٔ دیگری آن را گرفته باشد. در تنظیمات گیرندهٔ دایکام پورت دیگری "
                          "انتخاب کنید.")},
      {"dicom_port_unavailable", QStringLiteral("11112"), false,
       QStringLiteral("The DICOM receiver couldn't use port ") + iso(QStringLiteral("11112")) +
           QStringLiteral(" — another program may be using it. Choose another port in the DICOM receiver settings.")},
      {"watch_stopped", QStringLiteral("D:\\xray"), false,
       QStringLiteral("Stopped importing from ") + QChar(0x2066) + QStringLiteral("D:\\xray") + kPdi +
           QStringLiteral(" — the folder went away. Reconnect it, then tap Resume watching.")},
      {"dicom_saved_undecodable", QStringLiteral("JPEG 2000"), false,
       QStringLiteral("A DICOM image was added to the record, but its compression (") +
           iso(QStringLiteral("JPEG 2000")) + QStringLiteral(") can't be shown yet.")},
      {"film_gone", std::nullopt, false, QStringLiteral("This X-ray has been deleted, so nothing was changed.")},
      {"no_such_code", std::nullopt, false,
       QStringLiteral("Something went wrong and the change was not saved. Please try again.")},
      {"no_such_code", std::nullopt, true, QStringLiteral("مشکلی پیش آمد و تغییر ذخیره نشد. لطفاً دوباره تلاش کنید.")},
  };
  for (const ErrorCase& c : cases)
    EXPECT_EQ(radiologyErrorText(c.persian, QString::fromLatin1(c.code), c.detail), c.expected) << c.code;
}

// Where a text laid out in a right-to-left paragraph draws a character.
double drawnAt(const QString& text, qsizetype index) {
  QTextLayout layout(text);
  QTextOption option;
  // The paragraph direction is set outright, so the measurement does not depend on which letters
  // the text happens to begin with.
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Only one line is created, and it is wide enough to hold a whole sentence. If the text wrapped,
  // the two positions a caller compares might not lie on the same line and their order would mean
  // nothing.
  line.setLineWidth(4000);
  layout.endLayout();
  // x grows to the right whatever the direction of the text, so a smaller value means drawn
  // further to the left.
  return line.cursorToX(int(index));
}

// A folder named in a Persian sentence keeps its folders' order, also when
// its first folder has a Persian name (which a first-strong isolate turned
// right to left: "sensor" was drawn before "تصاویر").
TEST(RadiologyErrorText, AFoldersPathReadsLeftToRightInAPersianSentence) {
  for (const char* code : {"watch_folder_missing", "watch_stopped"}) {
    // The network and the slash path have Persian as their first letters, which is where a
    // first-strong isolate would turn right to left. The drive path starts with the Latin D and
    // would read correctly either way. With two codes this makes six combinations.
    for (const QString& path : {QStringLiteral("\\\\تصاویر\\sensor"), QStringLiteral("/تصاویر/sensor"),
                                QStringLiteral("D:\\تصاویر\\sensor")}) {
      SCOPED_TRACE(std::string(code) + " " + path.toStdString());
      const QString text = radiologyErrorText(true, QString::fromLatin1(code), path);
      const qsizetype folder = text.indexOf(QStringLiteral("تصاویر"));
      const qsizetype inner = text.indexOf(QStringLiteral("sensor"));
      // indexOf gives -1 for a text that is not there. Both positions are checked before they are
      // drawn, and the inner folder must also come later in the string, so that the comparison
      // below is about the drawing alone.
      ASSERT_GE(folder, 0);
      ASSERT_GT(inner, folder);
      EXPECT_LT(drawnAt(text, folder), drawnAt(text, inner)) << "the inner folder is drawn before its parent";
    }
  }
}

TEST(RadiologyErrorText, EveryKnownCodeHasItsOwnSentenceInBothLanguages) {
  // The code "?" is unknown, so these are the fallback sentences. A code in the list below that
  // lost its own sentence would return one of them and fail, separately for each language. Each
  // code gets the detail "x", whether or not its sentence uses one.
  const QString general = radiologyErrorText(false, QStringLiteral("?"));
  const QString generalFa = radiologyErrorText(true, QStringLiteral("?"));
  for (const char* code : {"device_unavailable",
                           "capture_timeout",
                           "disk_write_failed",
                           "save_failed",
                           "picker_failed",
                           "camera_unavailable",
                           "permission_denied",
                           "image_unreadable",
                           "image_heic",
                           "not_dicom",
                           "dicom_no_image",
                           "dicom_saved_undecodable",
                           "dicom_port_unavailable",
                           "watch_folder_missing",
                           "watch_stopped",
                           "watch_import_failed",
                           "arrival_missing",
                           "edit_failed",
                           "date_invalid",
                           "film_gone",
                           "load_failed"}) {
    EXPECT_NE(radiologyErrorText(false, QString::fromLatin1(code), QStringLiteral("x")), general) << code;
    EXPECT_NE(radiologyErrorText(true, QString::fromLatin1(code), QStringLiteral("x")), generalFa) << code;
  }
}

using A = RadiographAction;

struct OfferCase {
  bool remembered;
  bool watching;
  bool refused;
  QList<A> expected;
};

// A running watch puts stopWatching in place of both watchFolder and resumeWatch, remembered
// folder or not, which is why the third and fourth rows expect the same list. resumeWatch needs a
// remembered folder that is not being watched. A refusal empties the offer, except that a watch
// already running can still be stopped.
TEST(RadiographCaptureActions, TheOfferFollowsTheRememberedFolderTheWatchAndARefusal) {
  const OfferCase cases[] = {
      {false,
       false,
       false,
       {A::importFiles, A::importDicom, A::deviceCapture, A::selectSource, A::watchFolder, A::captureIntoMount}},
      {true,
       false,
       false,
       {A::importFiles, A::importDicom, A::deviceCapture, A::selectSource, A::watchFolder, A::resumeWatch,
        A::captureIntoMount}},
      {true,
       true,
       false,
       {A::importFiles, A::importDicom, A::deviceCapture, A::selectSource, A::stopWatching, A::captureIntoMount}},
      {false,
       true,
       false,
       {A::importFiles, A::importDicom, A::deviceCapture, A::selectSource, A::stopWatching, A::captureIntoMount}},
      {true, false, true, {}},
      {false, true, true, {A::stopWatching}},
  };
  // As vectors: Qt's list comparison hands memcmp a null pointer when one of two empty lists has no storage.
  const auto asVector = [](const QList<A>& list) { return std::vector<A>(list.begin(), list.end()); };
  for (const OfferCase& c : cases)
    EXPECT_EQ(asVector(captureBarActions(c.remembered, c.watching, c.refused)), asVector(c.expected))
        << c.remembered << c.watching << c.refused;
  // These two lines ask radiographCaptureActions, not the captureBarActions of the table. Neither
  // the camera nor the gallery may be in what it offers.
  EXPECT_FALSE(radiographCaptureActions(true, false).contains(A::camera));
  EXPECT_FALSE(radiographCaptureActions(true, false).contains(A::gallery));
}

// Teeth are given as the film stores them, a comma-separated list in FDI numbers. std::nullopt is
// a film that nobody has tagged with a tooth.
Radiograph filmOf(const char* id, RadiographType type, std::optional<QString> teeth) {
  Radiograph film;
  film.id = QString::fromLatin1(id);
  film.type = type;
  film.toothNumbers = std::move(teeth);
  return film;
}

struct FilterCase {
  const char* teeth;
  ToothNumberingSystem numbering;
  std::optional<RadiographType> type;
  QStringList expected;
};

// Films keep FDI numbers while the typed tooth follows the clinic's notation, so the text has to
// be converted before it is compared. Universal 19 is FDI 36, and therefore "19" and "#19" keep
// the same films a and b as "36" does.
TEST(FilterFilms, ATypeAndOneToothInTheClinicsNotationKeepTheFilmsInOrder) {
  const QList<Radiograph> films{filmOf("a", RadiographType::bitewing, QStringLiteral("36,37")),
                                filmOf("b", RadiographType::periapical, QStringLiteral("36")),
                                filmOf("c", RadiographType::bitewing, QStringLiteral("46")),
                                filmOf("d", RadiographType::panoramic, std::nullopt)};
  using N = ToothNumberingSystem;
  // The field takes one tooth. "36, 37" and "99" are no single tooth and must keep nothing, where
  // an empty field keeps all four films. With both filters set a film has to pass both: tooth 36
  // alone keeps a and b, and bitewing then leaves only a.
  const FilterCase cases[] = {
      {"", N::fdi, std::nullopt, {"a", "b", "c", "d"}},
      {" 36 ", N::fdi, std::nullopt, {"a", "b"}},
      {"۳۶", N::fdi, std::nullopt, {"a", "b"}},
      {"19", N::universal, std::nullopt, {"a", "b"}},
      {"#19", N::universal, std::nullopt, {"a", "b"}},
      {"36, 37", N::fdi, std::nullopt, {}},
      {"99", N::fdi, std::nullopt, {}},
      {"36", N::fdi, RadiographType::bitewing, {"a"}},
      {"", N::fdi, RadiographType::bitewing, {"a", "c"}},
  };
  for (const FilterCase& c : cases) {
    // The ids are collected in the order they are returned, so a filter that kept the right films
    // but reordered them would fail as well.
    QStringList kept;
    for (const Radiograph& f : filterFilms(films, toothFilterValue(QString::fromUtf8(c.teeth), c.numbering), c.type))
      kept << f.id;
    EXPECT_EQ(kept, c.expected) << c.teeth;
  }
  // The two results must stay apart. -1 stands for text that is no tooth, and std::nullopt means
  // that no tooth filter is set. If they were the same, a typing mistake would show the whole
  // gallery as though nothing had been typed.
  EXPECT_EQ(toothFilterValue(QStringLiteral("abc"), ToothNumberingSystem::fdi), -1);
  EXPECT_EQ(toothFilterValue(QStringLiteral("  "), ToothNumberingSystem::fdi), std::nullopt);
}

// Blanks around the number are dropped but a blank inside it is refused. Persian ۱۱۱۱۲ and Arabic
// ٤١٠٤ are both read. 0 is a valid answer, since it asks for any free port, and 65536 is the first
// value that no longer fits a port.
TEST(ParseDicomPort, WholeNumbersFromZeroTo65535InAnyDigits) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {" ۱۱۱۱۲ ", 11112}, {"٤١٠٤", 4104},          {"0", 0},
      {"65535", 65535},   {"65536", std::nullopt}, {"-1", std::nullopt},
      {"", std::nullopt}, {"abc", std::nullopt},   {"11 112", std::nullopt}};
  for (const auto& [text, port] : cases) EXPECT_EQ(parseDicomPort(QString::fromUtf8(text)), port) << text;
}

// "/patients/p12" begins with "/patients/p1" but belongs to someone else, so a bare prefix check
// would keep intake running on the wrong patient's page. "%zz" is no valid percent escape. That
// text is compared as it stands, and must simply not match.
TEST(IsPatientLocation, ThePatientsOwnPagesOnlyAndTextThatIsNoUriAsItStands) {
  const std::tuple<const char*, bool, bool> cases[] = {
      {"/patients/p1", true, false},
      {"/patients/p1/radiology", true, false},
      {"/patients/p1/radiology/mounts?x=1", true, false},
      {"/patients/p12", false, false},
      {"/patients/p12/radiology", false, false},
      {"/home", false, false},
      {"/radiology-setup", false, true},
      {"/radiology-setup?step=2", false, true},
      {"/patients/p1 %zz", false, false},
      {"", false, false},
  };
  for (const auto& [location, patient, setup] : cases) {
    EXPECT_EQ(isPatientLocation(QString::fromLatin1(location), QStringLiteral("p1")), patient) << location;
    EXPECT_EQ(isSensorSetupLocation(QString::fromLatin1(location)), setup) << location;
  }
}

// The two numbers are the unsaved captures and then the waiting images. With 1 and 2 the sentence
// speaks of the unsaved one and leaves the waiting ones out. Singular and plural have their own
// English wording, and the Persian sentences write the count in Persian digits.
TEST(RadiologyLeaveMessage, UnsavedCapturesSpeakFirstThenWaitingImages) {
  EXPECT_EQ(radiologyLeaveMessage(false, 1, 2),
            QStringLiteral("An X-ray isn't in the patient's record yet. Leave anyway? A copy stays on this device and "
                           "the log says where."));
  EXPECT_TRUE(radiologyLeaveMessage(false, 3, 0)
                  .startsWith(QStringLiteral("3 X-rays aren't in the patient's record yet. Leave")));
  EXPECT_EQ(radiologyLeaveMessage(false, 0, 3),
            QStringLiteral("3 images haven't been filed. Leave anyway? Nothing is deleted: images from the imaging "
                           "device are offered on the next X-ray page you open, and a picked file stays where it is."));
  EXPECT_TRUE(radiologyLeaveMessage(false, 0, 1).startsWith(QStringLiteral("1 image hasn't been filed.")));
  EXPECT_TRUE(radiologyLeaveMessage(true, 2, 0).startsWith(QStringLiteral("۲ رادیوگرافی هنوز در پروندهٔ بیمار")));
  EXPECT_TRUE(radiologyLeaveMessage(true, 0, 3).startsWith(QStringLiteral("۳ تصویر هنوز در پرونده ثبت نشده است.")));
}

// One date is local and the other UTC, and each must give its own fields without conversion: 9:07
// becomes 0907 and 23:59 UTC stays 2359. The expected names therefore hold in any time zone the
// tests run in.
TEST(UnsavedCopyName, TheCaptureDatesOwnFieldsInTwoDigits) {
  EXPECT_EQ(unsavedCopyName(DateTime::local(2025, 3, 5, 9, 7), QStringLiteral(".dcm")),
            QStringLiteral("xray-20250305-0907.dcm"));
  EXPECT_EQ(unsavedCopyName(DateTime::utc(2024, 12, 31, 23, 59), QStringLiteral(".png")),
            QStringLiteral("xray-20241231-2359.png"));
}

TEST(RadiologyDeleteFilmMessage, AFilmOnlyHereSaysSoInAParagraphOfItsOwn) {
  Radiograph local;
  local.localPath = QStringLiteral("/films/a.png");
  Radiograph uploaded = local;
  uploaded.remoteUrl = QStringLiteral("https://files/a.png");
  Radiograph nowhere;
  // A path of blanks counts as no file, so this film has no copy here that a delete could destroy
  // and the warning must not appear for it.
  nowhere.localPath = QStringLiteral("  ");
  EXPECT_TRUE(filmOnlyOnThisDevice(local));
  EXPECT_FALSE(filmOnlyOnThisDevice(uploaded));
  EXPECT_FALSE(filmOnlyOnThisDevice(nowhere));
  EXPECT_EQ(radiologyDeleteFilmMessage(false, QStringLiteral("Bitewing"), true),
            QStringLiteral("Delete Bitewing? It disappears from every device.\n\nIt was never uploaded — this device "
                           "holds its only copy."));
  EXPECT_EQ(radiologyDeleteFilmMessage(false, QStringLiteral("Bitewing"), false),
            QStringLiteral("Delete Bitewing? It disappears from every device."));
  EXPECT_EQ(radiologyDeleteFilmMessage(true, QStringLiteral("بایت‌وینگ"), false),
            QStringLiteral(
                "بایت‌وینگ حذف شود؟ از همهٔ دستگاه‌ها برداشته می‌شود."));
}

// A title that equals the layout's standard name in either language is treated as no name of its
// own and is shown in the page's language. The third row therefore turns a stored Persian title
// into "Bitewings (4)" on an English page. A title somebody typed, such as "Check-up 2024", stays
// as it is.
TEST(CaptureSequenceTitle, AMountWithoutANameIsCalledAfterItsLayoutInThePagesLanguage) {
  CaptureSequence sequence;
  sequence.mountTemplate = *mountTemplateById(QStringLiteral("bw4"));
  const struct {
    QString title;
    bool persian;
    QString shown;
  } cases[] = {
      {QStringLiteral("Bitewings (4)"), true, QStringLiteral("بایت‌وینگ (۴ فیلم)")},
      {QStringLiteral("Bitewings (4)"), false, QStringLiteral("Bitewings (4)")},
      {QStringLiteral("بایت‌وینگ (۴ فیلم)"), false, QStringLiteral("Bitewings (4)")},
      {QStringLiteral("Check-up 2024"), true, QStringLiteral("Check-up 2024")},
  };
  for (const auto& c : cases) {
    sequence.title = c.title;
    EXPECT_EQ(captureSequenceTitle(sequence, c.persian), c.shown) << c.title.toStdString() << ' ' << c.persian;
  }
}

// The id a film's file names: a number reads in the sentence's digits, an
// id with letters as the sending machine wrote it.
TEST(FilmPatientIdPart, ANumberTakesTheSentencesDigitsAndAnIdWithLettersStays) {
  // The first row also has its blanks trimmed and its hyphen kept. In "X-9file" the 9 must stay
  // Latin, because a single letter makes the whole id a text to be copied as the machine wrote it.
  const struct {
    bool persian;
    const char16_t* id;
    const char16_t* shown;
  } cases[] = {
      {true, u" 12-345 ", u"شناسهٔ \u2068۱۲-۳۴۵\u2069"},
      {false, u"12-345", u"ID \u206812-345\u2069"},
      {true, u"X-9file", u"شناسهٔ \u2068X-9file\u2069"},
      {true, u"۱۰۰۲", u"شناسهٔ \u2068۱۰۰۲\u2069"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(filmPatientIdPart(c.persian, QString::fromUtf16(c.id)), QString::fromUtf16(c.shown))
        << QString::fromUtf16(c.id).toStdString();
}

}  // namespace
}  // namespace qiv::test
