/*
 * Drives the chip editor through a small host that records every list the editor reports and hands
 * it straight back, so a test sees both the change and the chips that result from it. Text goes in
 * through the field's controller, and adding or removing is done with real clicks and the Return
 * key. The tests cover when a chip may be removed, which names are refused and why, and how
 * labels, errors and digits follow a change of language. Events are processed before reading what
 * a change has redrawn.
 */
#include "presentation/features/settings/setting_tag_editor.h"

#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

// A chip editor whose caller stores every change, as a settings card does.
struct ChairsEditor {
  // Held by value and the parent of the editor, so the editor is deleted together with this
  // struct.
  QWidget host;
  SettingTagEditor* editor = nullptr;
  QList<QStringList> changes;

  ChairsEditor(QStringList chairs, bool keepOne) {
    applyLook(&host, false, false);
    auto* layout = new QVBoxLayout(&host);
    SettingTagEditorOptions options;
    options.label = QStringLiteral("Operatories");
    options.tags = std::move(chairs);
    options.keepOne = keepOne;
    // The callback uses the editor member, which is assigned only once the constructor below has
    // returned, so it must not run during construction. It also captures this, so the struct has
    // to stay where it was built.
    options.onChanged = [this](const QStringList& next) {
      changes << next;
      // The editor shows the tags it is given, so the new list has to be passed back as a settings
      // card would do.
      editor->setTags(next);
    };
    editor = new SettingTagEditor(options, &host);
    layout->addWidget(editor);
    layout->addStretch();
    host.resize(420, 220);
    host.show();
    QApplication::processEvents();
  }
  void type(const QString& text) { editor->input()->controller()->setText(text); }
};

TEST(SettingTagEditor, KeepOneHidesTheLastChipsRemoveButton) {
  ChairsEditor one({QStringLiteral("Op 1")}, true);
  EXPECT_TRUE(one.editor->removeButtons().isEmpty());

  ChairsEditor two({QStringLiteral("Op 1"), QStringLiteral("Op 2")}, true);
  ASSERT_EQ(two.editor->removeButtons().size(), 2);
  EXPECT_EQ(hoverTip(two.editor->removeButtons().first()), QStringLiteral("Remove “Op 1”"));
  QTest::mouseClick(two.editor->removeButtons().first(), Qt::LeftButton);
  ASSERT_EQ(two.changes.size(), 1);
  EXPECT_EQ(two.changes.first(), QStringList{QStringLiteral("Op 2")});
  QApplication::processEvents();
  EXPECT_EQ(two.editor->shownChips(), QStringList{QStringLiteral("Op 2")});
  // Two chips had two buttons. With one left the rule applies again, so it is checked on each
  // change and not only at the start.
  EXPECT_TRUE(two.editor->removeButtons().isEmpty());

  // Without keepOne the last chip can go too; a disabled editor offers nothing.
  ChairsEditor free({QStringLiteral("Op 1")}, false);
  EXPECT_EQ(free.editor->removeButtons().size(), 1);
  free.editor->setEditorEnabled(false);
  EXPECT_TRUE(free.editor->removeButtons().isEmpty());
}

TEST(SettingTagEditor, AddingTakesOnlyANewNameWithoutAComma) {
  ChairsEditor chairs({QStringLiteral("Op 1")}, true);
  chairs.type(QStringLiteral("   "));
  QTest::mouseClick(chairs.editor->addButton(), Qt::LeftButton);
  // Blank input is no change, and it raises no notification. The field is emptied, unlike after a
  // refused name.
  EXPECT_TRUE(chairs.changes.isEmpty());
  EXPECT_EQ(chairs.editor->input()->controller()->text(), QString());

  // The spaces and the Persian digit are normalised before comparing, so this equals the existing
  // "Op 1". The refused text stays in the field for the user to correct.
  chairs.type(QStringLiteral(" Op ۱ "));
  EXPECT_EQ(chairs.editor->input()->shownError(), QStringLiteral("That chair is already on the list."));
  QTest::mouseClick(chairs.editor->addButton(), Qt::LeftButton);
  EXPECT_TRUE(chairs.changes.isEmpty());
  EXPECT_EQ(chairs.editor->input()->controller()->text(), QStringLiteral(" Op ۱ "));

  chairs.type(QStringLiteral("A,B"));
  EXPECT_EQ(chairs.editor->input()->shownError(), QStringLiteral("A chair name can't contain a comma."));

  // Enter in the field adds like the button; the cleaned name is stored.
  chairs.type(QStringLiteral("  Op ۲ "));
  EXPECT_EQ(chairs.editor->input()->shownError(), QString());
  QTest::keyClick(chairs.editor->input()->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(chairs.changes.size(), 1);
  // The cleaned name is stored: "  Op ۲ " becomes "Op 2", appended after the existing chip.
  EXPECT_EQ(chairs.changes.first(), (QStringList{QStringLiteral("Op 1"), QStringLiteral("Op 2")}));
  EXPECT_EQ(chairs.editor->input()->controller()->text(), QString());
}

TEST(SettingTagEditor, ReadsInEveryLanguageAndTheme) {
  ChairsEditor chairs({QStringLiteral("Op 1"), QStringLiteral("یونیت ۲"), QStringLiteral("Surgery room"),
                       QStringLiteral("Hygiene 4"), QStringLiteral("Ortho bay")},
                      true);
  // A duplicate is left in the field so that the error text is part of every picture, and the
  // checks below can read it in Persian.
  chairs.type(QStringLiteral("Op 1"));
  shootEveryLook(QStringLiteral("settings"), QStringLiteral("chair_chips"), &chairs.host,
                 [&](bool fa, bool dark) { applyLook(&chairs.host, fa, dark); });
  applyLook(&chairs.host, true, false);
  QApplication::processEvents();
  EXPECT_EQ(chairs.editor->addButton()->shownLabel(), QStringLiteral("افزودن"));
  EXPECT_EQ(chairs.editor->input()->shownError(), QStringLiteral("این یونیت در فهرست هست."));
  // Only the display changes: the tag given as "Op 1" is shown with a Persian digit.
  EXPECT_TRUE(chairs.editor->shownChips().contains(QStringLiteral("Op ۱")));
  // Switching back shows that the label follows the language in both directions.
  applyLook(&chairs.host, false, false);
  QApplication::processEvents();
  EXPECT_EQ(chairs.editor->addButton()->shownLabel(), QStringLiteral("Add"));
}

}  // namespace
}  // namespace qiv::test
