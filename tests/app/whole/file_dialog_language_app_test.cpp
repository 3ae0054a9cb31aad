// The app's file dialogs speak and read as the screen does: in Persian, Qt's
// own texts of the dialog (its title, labels and buttons) come from Qt's
// Persian translations and the dialog lays out from the right, the folder's
// path still reading from the left; the group of pictures it offers goes by
// its Persian name; back in English, all of it is English again and laid out
// from the left.

#include "core/locale/locale_cubit.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/files/file_handover.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QTimer>
#include <QToolButton>

namespace qiv::test {
namespace {

bool persianOnly(const QString& text) {
  bool persian = false;
  for (const QChar c : text) {
    if (c.isLetter() && c.script() == QChar::Script_Latin) return false;
    persian = persian || c.script() == QChar::Script_Arabic;
  }
  return persian;
}

// What the dialog showed when it opened, before it was cancelled.
struct Seen {
  bool shown = false;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  // The folder shown, a path, reads from the left.
  Qt::LayoutDirection folderDirection = Qt::RightToLeft;
  QString title, fileName, fileType, accept, cancel, firstGroup;
  // The file name's label stands on the reading side of its field, and Back before Forward.
  bool labelLeadsField = false, backLeadsForward = false;
};

// Runs `open` (which shows a file dialog and waits for it) and reads the dialog
// once it is up, then cancels it; a shot of it goes to shots/file_dialog.
Seen whileOpen(const std::function<void()>& open, const QString& shot) {
  Seen seen;
  QTimer reader;
  reader.setInterval(20);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    if (!dialog || seen.shown) return;
    seen.shown = true;
    reader.stop();
    dialog->resize(760, 480);
    settleEvents();
    const bool rtl = dialog->layoutDirection() == Qt::RightToLeft;
    seen.direction = dialog->layoutDirection();
    if (auto* folder = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
      seen.folderDirection = folder->layoutDirection();
    seen.title = dialog->windowTitle();
    const auto labelText = [&](const char* name) {
      auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
      return label ? label->text() : QString();
    };
    seen.fileName = labelText("fileNameLabel");
    seen.fileType = labelText("fileTypeLabel");
    if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
      for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) seen.accept = b->text();
        if (box->buttonRole(b) == QDialogButtonBox::RejectRole) seen.cancel = b->text();
      }
    }
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); types && types->count() > 0)
      seen.firstGroup = types->itemText(0);
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    auto* field = dialog->findChild<QWidget*>(QStringLiteral("fileNameEdit"));
    if (label && field) {
      const int labelX = label->mapTo(dialog, QPoint(0, 0)).x(), fieldX = field->mapTo(dialog, QPoint(0, 0)).x();
      seen.labelLeadsField = rtl ? labelX > fieldX : labelX < fieldX;
    }
    auto* back = dialog->findChild<QToolButton*>(QStringLiteral("backButton"));
    auto* forward = dialog->findChild<QToolButton*>(QStringLiteral("forwardButton"));
    if (back && forward) {
      const int backX = back->mapTo(dialog, QPoint(0, 0)).x(), forwardX = forward->mapTo(dialog, QPoint(0, 0)).x();
      seen.backLeadsForward = rtl ? backX > forwardX : backX < forwardX;
    }
    const QString dir = testBuildDir() + QStringLiteral("/shots/file_dialog");
    QDir().mkpath(dir);
    savePicture(dialog->grab(), dir + u'/' + shot + QStringLiteral(".png"));
    dialog->reject();
  });
  reader.start();
  open();
  reader.stop();
  return seen;
}

TEST(WholeAppFileDialogs, TheFileDialogSpeaksAndReadsAsTheScreenDoes) {
  ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_fa.qm")))
      << "Qt's translations are not installed (scripts/setup.sh installs qt6-translations-l10n)";
  AppHarness app;
  ASSERT_TRUE(app.start());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString suggested = folder.filePath(QStringLiteral("report.pdf"));
  SystemFileDialogs dialogs;

  for (const bool fa : {true, false}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    runTask(app.root()->locale().setLocale(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                              : QLocale(QLocale::English, QLocale::UnitedStates)));
    const QString lang = fa ? QStringLiteral("fa") : QStringLiteral("en");
    const Seen save = whileOpen([&] { FileHandover::askWithSaveDialog(suggested); }, QStringLiteral("save_") + lang);
    ASSERT_TRUE(save.shown);
    EXPECT_EQ(save.direction, fa ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_EQ(save.folderDirection, Qt::LeftToRight);
    EXPECT_TRUE(save.labelLeadsField);
    EXPECT_TRUE(save.backLeadsForward);
    for (const QString& text : {save.title, save.fileName, save.fileType, save.accept, save.cancel}) {
      SCOPED_TRACE(text.toStdString());
      EXPECT_FALSE(text.isEmpty());
      if (fa) EXPECT_TRUE(persianOnly(text));
    }
    if (!fa) {
      EXPECT_EQ(save.fileName, QStringLiteral("File &name:"));
      EXPECT_EQ(save.cancel, QStringLiteral("Cancel"));
    }

    const Seen open =
        whileOpen([&] { dialogs.openFiles({imageFileFilter()}, folder.path()); }, QStringLiteral("open_") + lang);
    ASSERT_TRUE(open.shown);
    EXPECT_EQ(open.direction, fa ? Qt::RightToLeft : Qt::LeftToRight);
    // In Persian the group goes by its name: its patterns would read out of order from the right.
    if (fa) EXPECT_EQ(open.firstGroup, QStringLiteral("تصویرها"));
    else EXPECT_TRUE(open.firstGroup.startsWith(QStringLiteral("Images (*.jpg"))) << open.firstGroup.toStdString();
    if (fa) EXPECT_TRUE(persianOnly(open.accept)) << open.accept.toStdString();
    else EXPECT_EQ(open.accept, QStringLiteral("&Open"));
  }
}

}  // namespace
}  // namespace qiv::test
