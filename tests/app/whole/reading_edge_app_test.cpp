// Text typed on a Persian screen starts at the right, where the screen's
// labels and placeholders stand, even when it starts with a Latin word or a
// number: every editable line and text box of a few screens through the
// app's own wiring, English text typed into each and where it stands read
// back from its layout; the support message with Persian and Latin text in
// every look at 1280×800.

#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

namespace qiv::test {
namespace {

// As a keyboard does: one key press per letter, with its text.
void typeEachKey(QWidget* editor, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &press);
  }
}

// Where the first line of a document's text ends on its right side, and how
// far it could go.
struct LineEdge {
  double textRight;
  double room;
};

LineEdge firstLineEdge(QTextDocument* document, QWidget* viewport) {
  const QTextLayout* layout = document->firstBlock().layout();
  if (!layout || layout->lineCount() == 0) return {0, double(viewport->width())};
  return {layout->lineAt(0).naturalTextRect().right(), viewport->width() - 2 * document->documentMargin()};
}

// The editors a clinic types into on the page, left to right ones (an email,
// an amount kept in its own direction) aside: those are aligned by choice.
QList<QWidget*> editorsTypedInto(QWidget* page) {
  QList<QWidget*> found;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled() || w->layoutDirection() != Qt::RightToLeft) continue;
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
      if (line->isReadOnly() || qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
          qobject_cast<QComboBox*>(w->parentWidget()))
        continue;
      found << w;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
      if (!plain->isReadOnly()) found << w;
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
      if (!rich->isReadOnly()) found << w;
    }
  }
  return found;
}

// Types a Latin word and a number into each editor and expects it at the
// right; the editor's text is put back. The count of editors checked.
int expectEveryEditorStartsAtTheRight(QWidget* page, const QString& where) {
  const QString typed = QStringLiteral("SOAP 12");
  int checked = 0;
  for (QWidget* editor : editorsTypedInto(page)) {
    const QString name = where + u' ' + editor->metaObject()->className() + u' ' + editor->objectName() + u' ' +
                         (editor->parentWidget() ? editor->parentWidget()->objectName() : QString());
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      const QString before = line->text();
      line->clear();
      typeEachKey(line, typed);
      if (line->text() != typed) {  // a field of digits only
        line->setText(before);
        continue;
      }
      (void)page->window()->grab();  // lays the line out as it is painted
      line->setCursorPosition(0);
      const int start = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
      const int width = line->fontMetrics().horizontalAdvance(typed);
      // Room left for a clear button at the end.
      if (width + 48 < line->width() / 2) {
        ++checked;
        EXPECT_GT(start, line->width() / 2)
            << name.toStdString() << ": the text starts at " << start << " of " << line->width();
      }
      line->setText(before);
      continue;
    }
    auto* plain = qobject_cast<QPlainTextEdit*>(editor);
    auto* rich = qobject_cast<QTextEdit*>(editor);
    QTextDocument* document = plain ? plain->document() : rich->document();
    QWidget* viewport = plain ? plain->viewport() : rich->viewport();
    const QString before = document->toPlainText();
    document->clear();
    typeEachKey(editor, typed);
    (void)page->window()->grab();
    const LineEdge edge = firstLineEdge(document, viewport);
    ++checked;
    EXPECT_GT(edge.textRight, edge.room - 24)
        << name.toStdString() << ": the text ends at " << edge.textRight << " of " << edge.room;
    if (plain) plain->setPlainText(before);
    else rich->setPlainText(before);
  }
  return checked;
}

TEST(WholeAppReadingEdge, TextTypedOnPersianScreensStartsAtTheRightWhateverItsFirstLetter) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 800);
  app.setLook(true, false);

  // The support message as a clinic writes it: a Persian sentence and one
  // that opens with the printer's model.
  ASSERT_TRUE(app.go(QStringLiteral("/help/new")));
  auto* message = app.page()->findChild<QPlainTextEdit*>();
  ASSERT_NE(message, nullptr);
  typeEachKey(
      message,
      QStringLiteral("چاپگر رسید کار نمی‌کند.\nHP LaserJet 1020 چیزی چاپ نمی‌کند."));
  app.shootEveryLook(QStringLiteral("reading_edge_app"), QStringLiteral("support_message"), 1280, 800);

  app.setLook(true, false);
  EXPECT_GT(expectEveryEditorStartsAtTheRight(app.page(), QStringLiteral("/help/new")), 0);
  message->clear();
  for (const QString& route :
       {QStringLiteral("/patients"), QStringLiteral("/admin/clinic"), QStringLiteral("/patients/new")}) {
    ASSERT_TRUE(app.go(route)) << route.toStdString();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !editorsTypedInto(app.page()).isEmpty(); }))
        << route.toStdString() << " shows no text field";
    EXPECT_GT(expectEveryEditorStartsAtTheRight(app.page(), route), 0) << route.toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
