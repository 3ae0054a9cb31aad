/*
 * Tests tag colours on plain values, then the widgets that show and edit a patient's tags on the
 * fixture's tag store. A button of the section opens an editor, which the test receives through
 * editorOpened; the test closes that editor before it expects the changes in the section. Reading
 * and writing tags is asynchronous, so the tests wait for the loaded state, the loaded signal or a
 * new tag count.
 */
#include "presentation/features/patients/patient_tags.h"

#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace qiv {
namespace {

using test::PatientFixture;
using test::runTask;
using test::waitUntil;

// A valid stored colour wins; otherwise the label picks a palette entry by the remainder of its
// character value divided by 9.
TEST(PatientTagColorTest, StoredColourElsePaletteByLabel) {
  // The id, patient and date are the same filler for these tags; the label and the colour are what
  // the test varies.
  const auto tag = [](const QString& label, std::optional<QString> color) {
    return PatientTag{QStringLiteral("t"), QStringLiteral("p"), label, std::move(color), DateTime::now()};
  };
  // "-" is 45, a multiple of 9: the first palette colour.
  EXPECT_EQ(patientTagColor(tag(QStringLiteral("-"), std::nullopt)), QColor(QStringLiteral("#EF5350")));
  // A stored colour that can't be parsed counts as no colour, so the label decides again.
  EXPECT_EQ(patientTagColor(tag(QStringLiteral("-"), QStringLiteral("nothex"))), QColor(QStringLiteral("#EF5350")));
  // 46 % 9 = 1, the second entry, so neighbouring values get different colours.
  EXPECT_EQ(patientTagColor(tag(QStringLiteral("."), std::nullopt)),
            QColor(patientTagPalette()[46 % 9]));  // "." is 46
  EXPECT_EQ(patientTagColor(tag(QStringLiteral("VIP"), QStringLiteral("#42A5F5"))), QColor(QStringLiteral("#42A5F5")));
  // The lower-case hex still finds its name, so the comparison ignores case.
  EXPECT_EQ(patientTagColorName(true, QStringLiteral("#ef5350")), QStringLiteral("قرمز"));
  EXPECT_EQ(patientTagColorName(false, QStringLiteral("#7E57C2")), QStringLiteral("Purple"));
  // A colour outside the named ones is shown as its hex text.
  EXPECT_EQ(patientTagColorName(false, QStringLiteral("#123456")), QStringLiteral("#123456"));
}

class PatientTagsTest : public PatientFixture {};

TEST_F(PatientTagsTest, TaggingAPatientThroughTheEditor) {
  runTask(device_->patients->savePatient(patient(QStringLiteral("p"), QStringLiteral("سارا"), QStringLiteral("احمدی")),
                                         false));
  const QLocale before;
  // The Persian default is in force just while the section is constructed, then the old one
  // returns so that code run later isn't affected.
  QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
  PatientTagsSection section(*device_->tags, QStringLiteral("p"));
  QLocale::setDefault(before);
  section.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  section.setLayoutDirection(Qt::RightToLeft);
  section.resize(420, 48);
  section.show();
  ASSERT_TRUE(waitUntil([&] { return section.loaded(); }));
  // No tags yet: "Add tag" at the start of the line, no pencil.
  EXPECT_EQ(section.addButton()->text(), QStringLiteral("افزودن برچسب"));
  EXPECT_TRUE(section.addButton()->isVisible());
  EXPECT_FALSE(section.manageButton()->isVisible());
  // mapTo() gives the button's left edge. In a section 420 wide it must lie beyond 210, in the
  // right half.
  EXPECT_GT(section.addButton()->mapTo(&section, QPoint()).x(), section.width() / 2);  // the start is the right

  PatientTagEditor* editor = nullptr;
  QObject::connect(&section, &PatientTagsSection::editorOpened, [&](PatientTagEditor* e) { editor = e; });
  QTest::mouseClick(section.addButton(), Qt::LeftButton);
  // Checked without waiting: the editor has to be announced during the click, and opening it must
  // not block the test.
  ASSERT_NE(editor, nullptr);
  // Index 5 is the sixth swatch, whose colour is checked on the next line and again on the saved
  // tag.
  QTest::mouseClick(editor->swatches()[5], Qt::LeftButton);
  EXPECT_EQ(editor->chosenColor(), QStringLiteral("#42A5F5"));
  QTest::keyClicks(editor->labelField(), QStringLiteral("VIP"));
  editor->addTag();
  editor->addTag();  // a second press while busy writes nothing (and the field is cleared after)
  ASSERT_TRUE(waitUntil([&] { return editor->tags().size() == 1; }));
  EXPECT_TRUE(editor->labelField()->text().isEmpty());

  // The same label in another case is refused; typing clears the message.
  QTest::keyClicks(editor->labelField(), QStringLiteral(" vip "));
  editor->addTag();
  EXPECT_EQ(editor->errorText(), QStringLiteral("این بیمار از قبل این برچسب را دارد."));
  // Removes the trailing space, which is enough of an edit to clear the message.
  QTest::keyClick(editor->labelField(), Qt::Key_Backspace);
  EXPECT_TRUE(editor->errorText().isEmpty());
  // " vip" is still in the field and would otherwise become part of the next label.
  editor->labelField()->clear();
  QTest::keyClicks(editor->labelField(), QStringLiteral("Anxious"));
  editor->addTag();
  ASSERT_TRUE(waitUntil([&] { return editor->tags().size() == 2; }));
  QDir().mkpath(qiv::test::testBuildDir() + QStringLiteral("/../shots"));
  test::savePicture(editor->grab(), qiv::test::testBuildDir() + QStringLiteral("/../shots/patient_tag_editor_fa.png"));

  // The newest tag comes first, so this is "Anxious", added after "VIP".
  const QString anxious = editor->tags().first().id;
  editor->removeTag(anxious);
  ASSERT_TRUE(waitUntil([&] { return editor->tags().size() == 1; }));
  // Additions and removals were written as they were made, so closing with reject() undoes
  // neither; the section then shows the one tag left.
  editor->reject();
  ASSERT_TRUE(waitUntil([&] { return section.tags().size() == 1; }));
  EXPECT_EQ(section.tags().first().label, QStringLiteral("VIP"));
  EXPECT_EQ(section.tags().first().color, QStringLiteral("#42A5F5"));
  // With a tag, the chips and a small pencil named by its tooltip; it opens the editor again.
  EXPECT_FALSE(section.addButton()->isVisible());
  ASSERT_TRUE(section.manageButton()->isVisible());
  EXPECT_EQ(section.manageButton()->accessibleName(), QStringLiteral("مدیریت برچسب‌ها"));
  EXPECT_EQ(section.manageButton()->sizeHint(), QSize(34, 34));
  // Reset, so that the check after the click proves a newly opened editor.
  editor = nullptr;
  QTest::mouseClick(section.manageButton(), Qt::LeftButton);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->tags().size(), 1);
  editor->reject();
  test::savePicture(section.grab(),
                    qiv::test::testBuildDir() + QStringLiteral("/../shots/patient_tags_section_fa.png"));
  // Asks the store itself: one tag means that the removed one is gone and that the double press
  // left no second "VIP".
  EXPECT_EQ(runTask(device_->tags->getTagsForPatient(QStringLiteral("p"))).size(), 1);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST_F(PatientTagsTest, InlineTagsShowNothingWithoutTagsAndFollowTheirPatient) {
  for (const char* id : {"p1", "p2"})
    runTask(device_->patients->savePatient(
        patient(QString::fromLatin1(id), QStringLiteral("Ana"), QString::fromLatin1(id)), false));
  // Dated 60,000,000 microseconds, one minute, before the next tag, so the order of the two is
  // certain. It has no colour, while the other has one.
  runTask(device_->tags->saveTag({QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("VIP"), std::nullopt,
                                  DateTime::now().add(Micros(-60'000'000))}));
  runTask(device_->tags->saveTag({QStringLiteral("t2"), QStringLiteral("p1"), QStringLiteral("Anxious"),
                                  QStringLiteral("#42A5F5"), DateTime::now()}));
  QWidget host;
  // The host owns the list as its child and deletes it, so the plain pointer needs no delete.
  auto* tags = new PatientTagsInline(*device_->tags, QStringLiteral("p2"), &host);
  host.show();
  // Attached before waitUntil runs the event loop; a loaded signal sent earlier would not be
  // counted.
  QSignalSpy loaded(tags, &PatientTagsInline::loaded);
  ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
  EXPECT_TRUE(tags->tags().isEmpty());
  // The host is shown, so the list has hidden itself because p2 has no tags.
  EXPECT_FALSE(tags->isVisible());
  tags->setPatientId(QStringLiteral("p1"));
  // The count goes from 1 to 2: a changed patient causes exactly one more load.
  ASSERT_TRUE(waitUntil([&] { return loaded.count() == 2; }));
  ASSERT_EQ(tags->tags().size(), 2);
  EXPECT_EQ(tags->tags().first().label, QStringLiteral("Anxious"));  // newest first
  EXPECT_TRUE(tags->isVisible());
  EXPECT_EQ(tags->findChildren<PatientTagChip*>().size(), 2);
  // The same patient again reads nothing.
  tags->setPatientId(QStringLiteral("p1"));
  // Gives a needless second read time to show up; without the wait the count would still be 2 in
  // either case.
  QTest::qWait(30);
  EXPECT_EQ(loaded.count(), 2);
}

}  // namespace
}  // namespace qiv
