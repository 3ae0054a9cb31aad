/*
 * Offers the text together with marker formats, then starts a one-shot timer that empties the
 * clipboard only while its text still equals the secret.
 */
#include "uikit/feedback/secret_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>

namespace qiv {

void copySecretToClipboard(const QString& text, std::chrono::milliseconds lifetime) {
  auto* mime = new QMimeData;
  mime->setText(text);
  mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  const QByteArray zero(4, '\0');
  mime->setData(QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
                zero);
  mime->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""), zero);
  mime->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), zero);
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->setMimeData(mime);
  // With the clipboard as context object, the callback is dropped if the clipboard goes first. The
  // comparison keeps something copied later from being erased.
  QTimer::singleShot(lifetime, clipboard, [clipboard, text] {
    if (clipboard->text() == text) clipboard->clear();
  });
}

}  // namespace qiv
