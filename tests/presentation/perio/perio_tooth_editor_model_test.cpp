// The tooth editor's keyboard entry: the digit table, the walk and its
// crossing, the marks on the site just typed, keys held during a write, and
// a read-only editor that nothing changes.

#include "presentation/features/perio/perio_tooth_editor_model.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using K = PerioEntryKey::Kind;

// Keys that are not digits keep 0 here, so both sides of the comparisons in the held-key and
// binding tests carry the same number.
PerioEntryKey key(K kind, int digit = 0) { return PerioEntryKey{kind, digit}; }

// Gives an editable model on a tooth with nothing stored, the cursor on step 0 of the field asked
// for. Teeth in skip are passed over when the walk looks for the next tooth.
PerioToothEditorModel openOn(int tooth, PerioField field = PerioField::depth, QSet<int> skip = {}) {
  PerioToothEditorModel m(PerioProbingOrder::fullMouth(false, std::move(skip)), true);
  m.load(tooth, std::nullopt, field);
  return m;
}

TEST(PerioToothEditorModelTest, DigitsBecomeValuesWithinTheirRanges) {
  // The keys are pressed in order on a fresh model, and stored is what the first site of the walk
  // must then hold.
  struct Case {
    const char* what;
    PerioField field;
    QList<PerioEntryKey> keys;
    int stored;
  };
  // The 10+ key adds ten to the next digit and the minus key turns its sign, then the range is
  // applied: 10 + 7 = 17 becomes 15, and -(10 + 4) = -14 becomes -10. Depth has no sign, so minus
  // followed by 3 stays 3.
  const std::vector<Case> cases = {
      {"depth 5", PerioField::depth, {key(K::digit, 5)}, 5},
      {"depth 10+ 2", PerioField::depth, {key(K::tens), key(K::digit, 2)}, 12},
      {"depth 10+ 7 clamps at 15", PerioField::depth, {key(K::tens), key(K::digit, 7)}, 15},
      {"depth 0 is not probed", PerioField::depth, {key(K::digit, 0)}, 0},
      {"minus does nothing on depth", PerioField::depth, {key(K::negative), key(K::digit, 3)}, 3},
      {"10+ twice is off again", PerioField::depth, {key(K::tens), key(K::tens), key(K::digit, 4)}, 4},
      {"recession minus 3", PerioField::recession, {key(K::negative), key(K::digit, 3)}, -3},
      {"recession minus 10+ 4 clamps at -10",
       PerioField::recession,
       {key(K::negative), key(K::tens), key(K::digit, 4)},
       -10},
      {"recession 10+ 9 clamps at 15", PerioField::recession, {key(K::tens), key(K::digit, 9)}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PerioToothEditorModel m = openOn(16, c.field);
    for (const PerioEntryKey& k : c.keys) m.press(k);
    // Tooth 16 is walked distal first: the first digit lands on site 2.
    const auto& values = c.field == PerioField::depth ? m.depths() : m.recession();
    EXPECT_EQ(values[2], c.stored);
    // Only the digit moves the cursor. The tens and minus keys leave it on step 0, so one, two or
    // three keys all end on step 1, with both flags used up by the digit.
    EXPECT_EQ(m.cursor().step, 1);
    EXPECT_FALSE(m.tens());
    EXPECT_FALSE(m.negative());
    EXPECT_EQ(m.typedSite(), 2);
  }
}

TEST(PerioToothEditorModelTest, TheSeventhDigitCrossesToTheNextToothNotPassedOver) {
  PerioToothEditorModel m = openOn(18, PerioField::depth, {17});
  // Six digits fill steps 0 to 5 and none of them crosses; the cursor then rests on step 6, past
  // the last site.
  for (int d : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(m.digit(d), PerioDigitResult::entered);
  // The array is indexed by site, not by typing order, so the 1 typed first stands at index 2.
  EXPECT_EQ(m.depths(), (std::array<int, 6>{3, 2, 1, 6, 5, 4}));  // sites 2, 1, 0, 5, 4, 3
  EXPECT_EQ(m.cursor().step, 6);
  EXPECT_TRUE(m.dirty());
  // 10+ typed before the crossing digit still counts on the next tooth.
  m.toggleTens();
  ASSERT_EQ(m.digit(2), PerioDigitResult::crossing);
  ASSERT_TRUE(m.pendingCrossing());
  // Copied out before load, so the landing does not depend on what load leaves of the model's own
  // pending crossing.
  const PerioCrossing crossing = *m.pendingCrossing();
  ASSERT_EQ(m.order().nextTooth(18), 16);
  // The model does not change tooth by itself. The caller loads the next one and lands the
  // crossing after that, since the digit is written into whichever tooth is loaded: 10 + 2 = 12 on
  // site 2 of tooth 16.
  m.load(16, std::nullopt, m.cursor().field);
  m.landCrossing(crossing);
  EXPECT_EQ(m.tooth(), 16);
  EXPECT_EQ(m.depths()[2], 12);
  EXPECT_EQ(m.cursor().step, 1);

  // The minus flag crosses only in the recession field.
  for (const PerioField field : {PerioField::recession, PerioField::depth}) {
    PerioToothEditorModel r = openOn(18, field);
    // The arrow reaches step 6 with no value typed, so crossing depends on the cursor's place and
    // not on the sites being filled.
    for (int i = 0; i < 6; ++i) r.stepForward();
    r.toggleNegative();
    ASSERT_EQ(r.digit(3), PerioDigitResult::crossing);
    const PerioCrossing c = *r.pendingCrossing();
    r.load(17, std::nullopt, field);
    r.landCrossing(c);
    const int landed = field == PerioField::recession ? r.recession()[2] : r.depths()[2];
    EXPECT_EQ(landed, field == PerioField::recession ? -3 : 3);
  }

  // Nothing comes after 38.
  PerioToothEditorModel last = openOn(38);
  for (int i = 0; i < 6; ++i) last.digit(2);
  // The signature covers all the tooth's values, so an equal one afterwards shows that the refused
  // 4 overwrote none of the six 2s.
  const QString before = last.signature();
  EXPECT_EQ(last.digit(4), PerioDigitResult::lastTooth);
  EXPECT_EQ(last.signature(), before);
}

TEST(PerioToothEditorModelTest, MarksGoOnTheSiteJustTypedElseOnTheCursor) {
  PerioToothEditorModel m = openOn(26);  // walked mesial first: sites 0, 1, 2 ...
  m.digit(4);
  m.press(key(K::bleeding));
  EXPECT_TRUE(m.bleeding()[0]);  // the site typed, though the cursor moved on
  EXPECT_EQ(m.cursor().site(), 1);
  // The arrow moves from step 1 to step 2 and also ends the claim of the site just typed, so the
  // next mark goes to site 2 and not to site 0.
  m.press(key(K::forward));
  m.press(key(K::suppuration));
  EXPECT_TRUE(m.suppuration()[2]);  // after an arrow: the cursor's site
  // Six steps from step 2 would make 8, but the cursor stops at 6, as the single step back to 5
  // below confirms.
  for (int i = 0; i < 6; ++i) m.stepForward();
  const QString before = m.signature();
  m.press(key(K::bleeding));
  EXPECT_EQ(m.signature(), before);  // step 6 by the arrow: no site
  // Back never clears a value; Up and Down switch the field, from step 6 to step 0.
  m.stepBack();
  EXPECT_EQ(m.cursor().step, 5);
  m.switchField();
  EXPECT_EQ(m.cursor().field, PerioField::recession);
  EXPECT_EQ(m.cursor().step, 5);
  // From step 5 the switch kept the step. This moves to step 6, where there is no site to keep, so
  // the next switch starts the other field at step 0.
  m.stepForward();
  m.switchField();
  EXPECT_EQ(m.cursor().step, 0);
  EXPECT_EQ(m.depths()[0], 4);
  m.pick(4, PerioField::recession);
  EXPECT_EQ(m.cursor(), (PerioCursor{26, PerioField::recession, 4}));
}

TEST(PerioToothEditorModelTest, KeysTypedDuringAWriteAreHeldAndDroppedWhenItFails) {
  PerioToothEditorModel m = openOn(18);
  m.beginSaving();
  EXPECT_EQ(m.digit(3), PerioDigitResult::held);
  EXPECT_TRUE(m.press(key(K::bleeding)));
  // With the two keys already held this makes 22 presses. The list returned has exactly
  // kMaxHeldKeys entries and still begins with the first two, so keys beyond the limit never push
  // out earlier ones.
  for (int i = 0; i < 20; ++i) m.press(key(K::digit, 1));
  EXPECT_EQ(m.depths(), (std::array<int, 6>{}));  // nothing typed into the tooth being saved
  // The held keys are handed back, not applied: the caller loads the next tooth first and then
  // presses them there.
  QList<PerioEntryKey> replay = m.endSaving(true);
  ASSERT_EQ(replay.size(), PerioToothEditorModel::kMaxHeldKeys);
  EXPECT_EQ(replay[0], key(K::digit, 3));
  EXPECT_EQ(replay[1], key(K::bleeding));
  m.load(17, std::nullopt);
  // Replay must keep the typing order. The 3 lands on site 2, and the bleeding mark finds that
  // site only because the digit went before it.
  for (const PerioEntryKey& k : replay.mid(0, 2)) m.press(k);
  EXPECT_EQ(m.depths()[2], 3);
  EXPECT_TRUE(m.bleeding()[2]);

  m.beginSaving();
  m.digit(5);
  m.digit(6);
  int dropped = 0;
  // A failed write returns no keys and reports how many it threw away. The count is 2, so nothing
  // from the first write's queue was left over.
  EXPECT_TRUE(m.endSaving(false, &dropped).isEmpty());
  EXPECT_EQ(dropped, 2);
}

TEST(PerioToothEditorModelTest, LoadingCopyingAndGradesKeepTheirOwnValues) {
  PerioMeasurement stored;
  stored.toothNumber = 16;
  // Lists shorter than the six sites are allowed when loading; the sites they do not reach become
  // 0 or false.
  stored.probingDepths = {3, 4};
  stored.recession = {1};
  stored.bleeding = {true};
  stored.mobility = 1;
  PerioToothEditorModel m(PerioProbingOrder::fullMouth(false), true);
  m.load(16, stored);
  EXPECT_EQ(m.depths(), (std::array<int, 6>{3, 4, 0, 0, 0, 0}));
  EXPECT_FALSE(m.dirty());
  // The largest sum of depth and recession at one site: 3 + 1 at site 0 and 4 + 0 at site 1 both
  // give 4. After the copy below it is 5 + 2 = 7.
  EXPECT_EQ(m.maxCal(), 4);
  // Four groups of six sites, depths, recession and bleeding first, then the mobility and
  // furcation grades, with a dash for a grade not set.
  EXPECT_EQ(m.signature(), "3,4,0,0,0,0|1,0,0,0,0,0|1,0,0,0,0,0|0,0,0,0,0,0|1|-");

  PerioMeasurement previous;
  // The seventh value has no site and is left out, so the 9 reaches neither the depths nor maxCal.
  previous.probingDepths = {5, 5, 5, 5, 5, 5, 9};
  previous.recession = {2, 2, 2, 2, 2, 2};
  previous.bleeding = QList<bool>(6, false);
  m.copyPrevious(previous);
  EXPECT_EQ(m.depths(), (std::array<int, 6>{5, 5, 5, 5, 5, 5}));
  EXPECT_TRUE(m.bleeding()[0]);  // bleeding, pus and grades stay
  EXPECT_EQ(m.mobility(), 1);
  EXPECT_TRUE(m.dirty());
  EXPECT_EQ(m.maxCal(), 7);
  m.setFurcation(2);
  m.setFurcation(4);  // beyond the grades: ignored
  EXPECT_EQ(m.furcation(), 2);
  m.setFurcation(std::nullopt);
  EXPECT_EQ(m.furcation(), std::nullopt);
  // Taken after the last change, so what was sent is what the editor still holds and nothing
  // counts as unsaved.
  const QString sent = m.signature();
  m.markSaved(std::nullopt, sent);
  EXPECT_FALSE(m.dirty());
}

// After M or F a digit of 0 to 3 is the grade, a larger one sets nothing,
// the key again or another key lets the grade be (the other key doing its own
// work), and the grade's digit leaves the walk and the marks' site alone.
TEST(PerioToothEditorModelTest, MAndFTakeTheNextDigitAsTheGrade) {
  PerioToothEditorModel m = openOn(16);
  m.digit(4);
  const PerioCursor cursor = m.cursor();
  EXPECT_TRUE(m.press(key(K::mobility)));
  EXPECT_EQ(m.armedGrade(), K::mobility);
  // The result is the same as for a site value, but the digit went to the grade and the cursor did
  // not move.
  EXPECT_EQ(m.digit(2), PerioDigitResult::entered);
  EXPECT_EQ(m.mobility(), 2);
  EXPECT_EQ(m.armedGrade(), std::nullopt);
  EXPECT_EQ(m.cursor(), cursor);
  m.press(key(K::bleeding));
  EXPECT_TRUE(m.bleeding()[size_t(PerioProbingOrder::siteAt(16, 0))]) << "B still marks the site typed before";

  m.press(key(K::furcation));
  // A digit too large for a grade is used up all the same: it disarms the key and is not written
  // to the site under the cursor.
  EXPECT_EQ(m.digit(7), PerioDigitResult::ignored);
  EXPECT_EQ(m.furcation(), std::nullopt);
  EXPECT_EQ(m.armedGrade(), std::nullopt);
  m.press(key(K::furcation));
  m.press(key(K::furcation));
  EXPECT_EQ(m.armedGrade(), std::nullopt) << "pressed again: no grade after all";
  m.press(key(K::furcation));
  m.press(key(K::forward));
  EXPECT_EQ(m.armedGrade(), std::nullopt);
  EXPECT_EQ(m.digit(1), PerioDigitResult::entered);
  EXPECT_EQ(m.furcation(), std::nullopt) << "the digit after another key is a value again";
  m.press(key(K::mobility));
  // Mobility still holds the 2 set earlier. The back key pressed straight after M clears that
  // grade.
  m.press(key(K::back));
  EXPECT_EQ(m.mobility(), std::nullopt);
  EXPECT_TRUE(m.dirty());
}

TEST(PerioToothEditorModelTest, AReadOnlyEditorChangesNothing) {
  PerioToothEditorModel m(PerioProbingOrder::fullMouth(false), false);
  m.load(16, std::nullopt);
  const QString before = m.signature();
  const PerioCursor cursor = m.cursor();
  EXPECT_EQ(m.digit(5), PerioDigitResult::ignored);
  for (const K k : {K::bleeding, K::suppuration, K::forward, K::back, K::switchField, K::tens, K::negative})
    EXPECT_FALSE(m.press(key(k)));
  // The direct calls are refused as well as the keys. The signature does not include the cursor,
  // so the cursor is compared separately.
  m.pick(0, PerioField::recession);
  m.setMobility(2);
  m.toggleBleeding(0);
  EXPECT_EQ(m.signature(), before);
  EXPECT_EQ(m.cursor(), cursor);
}

TEST(PerioToothEditorModelTest, KeysBindOnlyWithoutCommandModifiers) {
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    // Empty when the editor does not bind the key.
    std::optional<PerioEntryKey> bound;
  };
  // Qt marks numeric pad keys with KeypadModifier, which does not block a binding. Shift is
  // accepted with = because that types a plus on many layouts, but not with a digit.
  const std::vector<Case> cases = {
      {"main-row digit", Qt::Key_7, Qt::NoModifier, key(K::digit, 7)},
      {"keypad digit, Num Lock ignored", Qt::Key_4, Qt::KeypadModifier, key(K::digit, 4)},
      {"keypad plus", Qt::Key_Plus, Qt::KeypadModifier, key(K::tens)},
      {"Shift with =", Qt::Key_Equal, Qt::ShiftModifier, key(K::tens)},
      {"plain =", Qt::Key_Equal, Qt::NoModifier, std::nullopt},
      {"Shift with a digit", Qt::Key_1, Qt::ShiftModifier, std::nullopt},
      {"Ctrl with a digit", Qt::Key_1, Qt::ControlModifier, std::nullopt},
      {"Alt with B", Qt::Key_B, Qt::AltModifier, std::nullopt},
      {"minus", Qt::Key_Minus, Qt::NoModifier, key(K::negative)},
      {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, key(K::negative)},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, key(K::back)},
      {"Down", Qt::Key_Down, Qt::NoModifier, key(K::switchField)},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, key(K::enter)},
      {"M", Qt::Key_M, Qt::NoModifier, key(K::mobility)},
      {"F", Qt::Key_F, Qt::NoModifier, key(K::furcation)},
      {"Ctrl with M", Qt::Key_M, Qt::ControlModifier, std::nullopt},
      {"another letter", Qt::Key_X, Qt::NoModifier, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(perioEntryKeyOf(c.key, c.modifiers), c.bound);
  }
}

}  // namespace
}  // namespace qiv::test
