#pragma once

#include "domain/entities/reminder.h"
#include "presentation/features/settings/settings_card.h"
#include "presentation/features/settings/settings_entries.h"

#include <QPointer>
#include <QStringList>

namespace qiv {

class ClinicSettingsEditor;
class ThemedLabel;

// The patient whose name the preview puts in place of "{name}".
QString emailPreviewSampleName(bool fa);
// The preview's lines in order: the greeting with the sample name, the
// reminder's placeholder, the footer note and the sign-off; empty texts are
// left out.
QStringList emailPreviewLines(const ReminderEmailCopy& copy, bool fa);

// The clinic's own words of a reminder e-mail as the patient reads them,
// each line in its own writing direction, in a sunken box.
class ReminderEmailPreview : public QWidget {
  Q_OBJECT
 public:
  explicit ReminderEmailPreview(bool fa, QWidget* parent = nullptr);
  void setCopy(const ReminderEmailCopy& copy);
  const QList<ThemedLabel*>& lineLabels() const { return lines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool fa_;
  ReminderEmailCopy copy_;
  QWidget* box_;
  QList<ThemedLabel*> lines_;
};

// "What the patient reads": the preview of the stored reminder e-mail texts,
// redrawn whenever the editor's settings change.
class EmailPreviewCard : public SettingsCard {
  Q_OBJECT
 public:
  explicit EmailPreviewCard(SettingsScope scope, QWidget* parent = nullptr);
  ReminderEmailPreview* preview() const { return preview_; }

 private:
  QPointer<ClinicSettingsEditor> editor_;
  ReminderEmailPreview* preview_;
};

}  // namespace qiv
