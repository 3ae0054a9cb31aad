/*
 * Checks how a mount template becomes a grid of cells, how films are put into its slots, and how
 * typed tooth lists and stored slot maps are read. Templates are looked up by id and laid out in
 * units of one column's width, and each cell then works out where its film sits. The filling tests
 * use the same slot indexes, first for automatic placement and then for a capture sequence that
 * steps through the empty slots. The last test draws the built-in layouts in both languages and in
 * light and dark, checks pixels of the result and saves the pictures under the test build
 * directory.
 */
#include "domain/imaging/mount_layout.h"
#include "domain/charting/dental_constants.h"
#include "domain/imaging/mount_filling.h"
#include "domain/imaging/tooth_list.h"

#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace qiv {
namespace {

// Heights are in column widths: a row of 4.0 / 3 holds upright films and one of 0.75 holds films
// lying on their side. For fmx18 the three rows add up to about 3.417, which must be the height of
// the layout.
TEST(MountLayoutTest, RowHeightsOfTheBuiltInTemplates) {
  const struct {
    const char* id;
    QList<double> rows;
  } cases[] = {{"fmx18", {4.0 / 3, 0.75, 4.0 / 3}},
               {"bw4", {0.75}},
               {"bw2", {0.75}},
               {"ant6", {4.0 / 3, 4.0 / 3}},
               {"pano", {0.5}},
               {"free4", {0.75, 0.75}},
               {"free6", {0.75, 0.75}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const MountTemplate* t = mountTemplateById(QString::fromLatin1(c.id));
    // Stops here if the id is unknown, because the template is dereferenced on the next line.
    ASSERT_NE(t, nullptr);
    const MountLayout layout = layoutMount(*t);
    double total = 0;
    for (double h : c.rows) total += h;
    EXPECT_DOUBLE_EQ(layout.width, t->columns);
    EXPECT_DOUBLE_EQ(layout.height, total);
    // The number of cells is settled before the loop, since a layout without cells would otherwise
    // pass the checks below unnoticed.
    ASSERT_EQ(layout.cells.size(), t->slotList.size());
    for (const MountCell& cell : layout.cells) {
      EXPECT_DOUBLE_EQ(cell.height, c.rows[cell.slot.row]);
      // A column is one unit wide, so a cell's x is simply its column number.
      EXPECT_DOUBLE_EQ(cell.x, cell.slot.column);
      // Every row holds one film type: the film fills its cell.
      EXPECT_EQ(cell.film(), (MountCell::Rect{cell.x, cell.y, cell.width, cell.height}));
    }
  }
  // Ids are matched with their case, so capitals find no template.
  EXPECT_EQ(mountTemplateById(QStringLiteral("FMX18")), nullptr);
}

TEST(MountLayoutTest, FreeRowsShareTheTargetArea) {
  const MountTemplate& free4 = *mountTemplateById(QStringLiteral("free4"));
  // The aspect is width over height, and a row here comes out as its reciprocal: 2.0 gives 0.5 and
  // 0.5 gives 2.0. No aspect, zero and infinity fall back to 0.75. An aspect of 10 would make rows
  // of 0.1, but the height stays at 0.5.
  const std::pair<std::optional<double>, double> cases[] = {
      {2.0, 0.5}, {0.5, 2.0}, {std::nullopt, 0.75}, {0.0, 0.75}, {std::numeric_limits<double>::infinity(), 0.75},
      {10.0, 0.5}};
  for (const auto& [aspect, row] : cases) {
    const MountLayout layout = layoutMount(free4, aspect);
    EXPECT_DOUBLE_EQ(layout.cells[0].height, row) << aspect.value_or(-1);
    // The third cell opens the second row, so its y is the height of the first.
    EXPECT_DOUBLE_EQ(layout.cells[2].y, row);
  }
  // A bitewing is 0.75 high for a width of 1. In a square cell it keeps the full width and is
  // centred, leaving (1 - 0.75) / 2 = 0.125 above and below.
  MountCell bitewing{MountSlot{0, 0, 0, 1, 1, RadiographType::bitewing, {16}, {}, {}}, 0, 0, 1, 1};
  EXPECT_EQ(bitewing.film(), (MountCell::Rect{0, 0.125, 1, 0.75}));
  // A panoramic film is twice as wide as high. In a cell 4 wide and 1 high the height decides: the
  // film is 2 wide and starts at 2 + (4 - 2) / 2 = 3.
  MountCell pano{MountSlot{0, 0, 0, 1, 1, RadiographType::panoramic, {}, {}, {}}, 2, 3, 4, 1};
  EXPECT_EQ(pano.film(), (MountCell::Rect{3, 3, 2, 1}));
}

// A null teeth leaves the tooth numbers unset, which differs from an empty text. day is a day of
// January 2025 and serves to make one film newer than another.
Radiograph film(const char* id, RadiographType type, const char* teeth, int day) {
  Radiograph r;
  r.id = QString::fromLatin1(id);
  r.type = type;
  if (teeth) r.toothNumbers = QString::fromLatin1(teeth);
  r.captureDate = DateTime::utc(2025, 1, day);
  return r;
}

using Placements = QList<QPair<int, QString>>;

TEST(MountFillingTest, AutoFillMatchesTeethAndTypes) {
  // The existing placements go in as slots, and the result lists just the new ones as pairs of
  // slot index and film id. The template is dereferenced unchecked, so id must be a built-in one.
  const auto fill = [](const char* id, const QMap<int, QString>& slots, const QList<Radiograph>& films) {
    return autoFillMount(*mountTemplateById(QString::fromLatin1(id)), slots, films);
  };
  using T = RadiographType;
  // The bitewing of 15, 14, 45 and 44 goes to slot 1; the periapical film of 11 stays out,
  // although it is newer and three slots are still empty.
  EXPECT_EQ(fill("bw4", {}, {film("b", T::bitewing, "15, 14, 45, 44", 1), film("p", T::periapical, "11", 2)}),
            (Placements{{1, QStringLiteral("b")}}));
  // One slot and two films that fit: the newer one is taken, although it comes second in the list.
  EXPECT_EQ(fill("pano", {}, {film("old", T::panoramic, nullptr, 1), film("new", T::panoramic, nullptr, 5)}),
            (Placements{{0, QStringLiteral("new")}}));
  // Free slots take films of different types, newest first. Five films compete for four slots, so
  // "a", the oldest, is left over.
  EXPECT_EQ(
      fill("free4", {},
           {film("a", T::other, nullptr, 1), film("b", T::bitewing, nullptr, 2), film("c", T::periapical, nullptr, 3),
            film("d", T::panoramic, nullptr, 4), film("e", T::other, nullptr, 5)}),
      (Placements{
          {0, QStringLiteral("e")}, {1, QStringLiteral("d")}, {2, QStringLiteral("c")}, {3, QStringLiteral("b")}}));
  // The whole molar film wins slot 0; the one of tooth 16 alone finds no other slot.
  EXPECT_EQ(fill("fmx18", {}, {film("one", T::periapical, "16", 9), film("three", T::periapical, "16, 17, 18", 1)}),
            (Placements{{0, QStringLiteral("three")}}));
  // A placement of a film that is gone counts as empty.
  EXPECT_EQ(fill("bw4", {{1, QStringLiteral("deleted")}}, {film("b", T::bitewing, "15,14", 1)}),
            (Placements{{1, QStringLiteral("b")}}));
  // A film already in the mount is not placed again.
  EXPECT_EQ(fill("bw4", {{0, QStringLiteral("b")}}, {film("b", T::bitewing, "15,14", 1)}), Placements{});
}

TEST(MountFillingTest, CaptureSequenceWalksTheEmptySlots) {
  const MountTemplate& bw4 = *mountTemplateById(QStringLiteral("bw4"));
  // Slot 0 holds a live film, while slot 2 names one that is not among the live ids and so counts
  // as empty. Of the four slots one is filled, and the walk has 1, 2 and 3 ahead of it.
  CaptureSequence sequence{QStringLiteral("m1"),
                           QStringLiteral("Bitewings"),
                           bw4,
                           {{0, QStringLiteral("f0")}, {2, QStringLiteral("gone")}},
                           {},
                           QSet<QString>{QStringLiteral("f0")}};
  EXPECT_EQ(sequence.total(), 4);
  EXPECT_EQ(sequence.filled(), 1);
  ASSERT_NE(sequence.next(), nullptr);
  EXPECT_EQ(sequence.next()->index, 1);
  // skipCurrent returns a changed copy, so the result has to be assigned for the walk to move on.
  sequence = sequence.skipCurrent();
  EXPECT_EQ(sequence.next()->index, 2);  // its film was deleted
  // The new film goes into both the slots and the live ids; with the placement alone, slot 2 would
  // still count as empty. The skip that follows then applies to slot 3, and nothing is left.
  sequence.slots.insert(2, QStringLiteral("f2"));
  sequence.liveIds->insert(QStringLiteral("f2"));
  sequence = sequence.skipCurrent();
  EXPECT_EQ(sequence.next(), nullptr);
  // Skipping at the end changes nothing, so skipped holds 1 and 3 and gains no further entry.
  EXPECT_EQ(sequence.skipCurrent(), sequence);
  EXPECT_EQ(sequence.skipped, (QSet<int>{1, 3}));
  sequence.liveIds.reset();  // every placement counts
  EXPECT_EQ(sequence.filled(), 2);
}

TEST(ToothListTest, ReadsNormalisesAndFlags) {
  // Each text goes through three readers. Teeth come out as FDI numbers in typed order and without
  // repeats, so "a, 1" in universal numbering gives 55 and 18. The normalised text is absent when
  // no tooth was read. Invalid tokens keep their order and their repeats, as "x 99 x" shows, and a
  // range such as 11-13 is not expanded but returned whole as invalid.
  const struct {
    const char* text;
    ToothNumberingSystem system;
    QList<int> teeth;
    std::optional<QString> normalized;
    QStringList invalid;
  } cases[] = {
      {"#11, ۱۲؛13 13 99",
       ToothNumberingSystem::fdi,
       {11, 12, 13},
       QStringLiteral("11, 12, 13"),
       {QStringLiteral("99")}},
      {"a, 1", ToothNumberingSystem::universal, {55, 18}, QStringLiteral("55, 18"), {}},
      {" ,;، ", ToothNumberingSystem::fdi, {}, std::nullopt, {}},
      {"11-13", ToothNumberingSystem::fdi, {}, std::nullopt, {QStringLiteral("11-13")}},
      {"16\u00a017\u200917", ToothNumberingSystem::fdi, {16, 17}, QStringLiteral("16, 17"), {}},
      {"18,17,16", ToothNumberingSystem::fdi, {18, 17, 16}, QStringLiteral("18, 17, 16"), {}},
      {"x 99 x",
       ToothNumberingSystem::fdi,
       {},
       std::nullopt,
       {QStringLiteral("x"), QStringLiteral("99"), QStringLiteral("x")}},
  };
  for (const auto& c : cases) {
    // The rows hold Persian digits, Persian separators and special spaces, so the bytes must be
    // read as UTF-8 and not as Latin-1.
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(parseToothList(text, c.system), c.teeth) << c.text;
    EXPECT_EQ(normalizeToothList(text, c.system), c.normalized) << c.text;
    EXPECT_EQ(invalidToothTokens(text, c.system), c.invalid) << c.text;
  }
  EXPECT_EQ(parseToothList(std::nullopt), QList<int>());
  EXPECT_EQ(normalizeToothList(std::nullopt), std::nullopt);
  // Slots from other devices: a key that overflows and an outsized text place nothing.
  EXPECT_EQ(RadiographMount::decodeSlots(QStringLiteral(R"({"99999999999":"a","1":"b"})")),
            (QMap<int, QString>{{1, QStringLiteral("b")}}));
  // This JSON is well formed and its key is a valid slot, so it is the length of more than 70,000
  // characters that leaves the map empty.
  EXPECT_TRUE(RadiographMount::decodeSlots(QStringLiteral(R"({"1":")") + QString(70000, u'x') + QStringLiteral("\"}"))
                  .isEmpty());
}

// The seven layouts with their slot labels, for a person to look at: every
// film inside its mount and clear of the others, each with its label in both
// languages, the patient's right on the viewer's left in either language, and
// the picture showing each film's place and its own language's labels (a free
// layout's places have none).
TEST(MountLayoutTest, DrawsEveryLayoutForAPersonToLookAt) {
  const auto side = [](const MountSlot& slot) {  // -1 all on the patient's right, 1 all on the left, 0 neither
    if (slot.teeth.isEmpty()) return 0;
    const bool right =
        std::all_of(slot.teeth.begin(), slot.teeth.end(), [](int t) { return ToothAnatomy::isRight(t); });
    const bool left =
        std::none_of(slot.teeth.begin(), slot.teeth.end(), [](int t) { return ToothAnatomy::isRight(t); });
    return right ? -1 : left ? 1 : 0;
  };
  // Counts the pairs that were compared, because the check on sides sits behind a condition and
  // would pass silently if that never held.
  int sidesCompared = 0;
  for (const MountTemplate& t : builtInMountTemplates()) {
    SCOPED_TRACE(t.id.toStdString());
    const MountLayout layout = layoutMount(t, 1.6);
    for (qsizetype i = 0; i < layout.cells.size(); ++i) {
      const MountCell& a = layout.cells[i];
      const auto f = a.film();
      EXPECT_GE(f.x, -1e-9);
      EXPECT_GE(f.y, -1e-9);
      EXPECT_LE(f.x + f.width, layout.width + 1e-9);
      EXPECT_LE(f.y + f.height, layout.height + 1e-9);
      // A free place has no label; any other has one in both languages.
      EXPECT_EQ(a.slot.label.trimmed().isEmpty(), a.slot.teeth.isEmpty() && a.slot.type == RadiographType::other);
      EXPECT_EQ(a.slot.labelFa.trimmed().isEmpty(), a.slot.label.trimmed().isEmpty());
      for (qsizetype j = i + 1; j < layout.cells.size(); ++j) {
        const MountCell& b = layout.cells[j];
        const auto g = b.film();
        // The overlap on an axis is the smaller far edge minus the larger near edge. Films from 0
        // to 1 and from 1 to 2 give 0, and a gap gives a negative number. Two films collide only
        // when both axes are positive; the small tolerance lets edges touch despite rounding.
        const double overlapX = std::min(f.x + f.width, g.x + g.width) - std::max(f.x, g.x);
        const double overlapY = std::min(f.y + f.height, g.y + g.height) - std::max(f.y, g.y);
        EXPECT_FALSE(overlapX > 1e-9 && overlapY > 1e-9) << "slots " << a.slot.index << " and " << b.slot.index;
        // The product is -1 only for one film on each side. A slot without teeth or with teeth of
        // both sides counts as 0 and drops out.
        if (a.slot.row == b.slot.row && side(a.slot) * side(b.slot) == -1) {
          ++sidesCompared;
          const MountCell& right = side(a.slot) < 0 ? a : b;
          const MountCell& left = side(a.slot) < 0 ? b : a;
          EXPECT_LT(right.x, left.x) << "the patient's right is on the viewer's left";
        }
      }
    }
    // Indexed by fa: the English picture is at 0 and the Persian one at 1. Just the light versions
    // are kept, so the comparison below differs in language and not in colours.
    QImage pictures[2];
    for (const bool fa : {false, true}) {
      for (const bool dark : {false, true}) {
        const double scale = 120;
        const QColor ground = dark ? QColor(0x1c, 0x1f, 0x24) : QColor(0xf6, 0xf4, 0xef);
        const QColor film = dark ? QColor(0x33, 0x38, 0x40) : QColor(0xdd, 0xd8, 0xcc);
        // One unit is 120 pixels, and the extra 20 make a margin of 10 on each side. The
        // rectangles below start at the same 10 and are drawn in by 3 on each edge, so ground
        // shows between neighbours.
        QImage image(int(layout.width * scale) + 20, int(layout.height * scale) + 20, QImage::Format_RGB32);
        image.fill(ground);
        QPainter painter(&image);
        painter.setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
        painter.setPen(dark ? Qt::white : Qt::black);
        QList<QRectF> rects;
        for (const MountCell& cell : layout.cells) {
          const auto f = cell.film();
          // Anatomical: the patient's right stays on the viewer's left in either language.
          const QRectF rect(10 + f.x * scale + 3, 10 + f.y * scale + 3, f.width * scale - 6, f.height * scale - 6);
          painter.fillRect(rect, film);
          painter.drawRect(rect);
          painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, fa ? cell.slot.labelFa : cell.slot.label);
          rects << rect;
        }
        // Painting ends before the pixels are read and the image is copied and saved.
        painter.end();
        // Each film's place shows on the picture: its inner corner has the film's colour, its gap the ground.
        for (const QRectF& r : rects) {
          // For a film at the origin the rectangle starts at pixel 13. Pixel 16 lies inside the
          // outline and must have the film's colour; pixel 11 lies outside it and must show the
          // ground.
          EXPECT_EQ(image.pixelColor(r.toRect().topLeft() + QPoint(3, 3)), film);
          EXPECT_EQ(image.pixelColor(r.toRect().topLeft() - QPoint(2, 2)), ground);
        }
        if (!dark) pictures[fa] = image;
        const QString dir = test::testBuildDir() + QStringLiteral("/screenshots/mounts");
        // Saving does not create directories, so the path is made first.
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(
            QStringLiteral("%1/%2_%3_%4.png").arg(dir, t.id, fa ? u"fa" : u"en", dark ? u"dark" : u"light")));
      }
    }
    // The first label stands for the whole layout. Without labels the two languages draw the same
    // picture, and the comparison would fail for no reason.
    if (!layout.cells.first().slot.label.isEmpty())
      EXPECT_NE(pictures[false], pictures[true]) << "the Persian picture shows the English labels";
  }
  EXPECT_GT(sidesCompared, 0) << "no layout put a right and a left film in one row";
}

}  // namespace
}  // namespace qiv
