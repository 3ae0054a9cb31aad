#pragma once

// The review's column section: a heading that opens and closes it with the
// count of columns in use, then one picker per import field and a switch per
// column no field uses, which keeps that column in the patients' notes.

#include "domain/patients/import/patient_import_types.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

class ImportColumnsSection : public QWidget {
  Q_OBJECT
 public:
  explicit ImportColumnsSection(QWidget* parent = nullptr);

  // `canUndo`: an earlier matching to go back to, offered by "import-columns-undo".
  void show(const QStringList& header, const QStringList& samples, const PatientImportMapping& mapping,
            const QSet<int>& noteColumns, bool open, bool busy, bool canUndo = false);
  OrvaneButton* toggle() const { return toggle_; }
  OrvaneButton* undo() const { return undo_; }
  // "import-column-<field>" and "import-note-column-<i>"; null when not shown.
  QComboBox* picker(PatientImportField field) const;
  QCheckBox* noteSwitch(int column) const;
  bool isOpen() const { return open_; }

 Q_SIGNALS:
  void toggled();
  // -1: "Don't import".
  void columnChosen(qiv::PatientImportField field, int column);
  void noteChanged(int column, bool on);
  void undoRequested();

 private:
  void rebuild(const QStringList& header, const QStringList& samples, const PatientImportMapping& mapping,
               const QSet<int>& noteColumns);

  OrvaneButton* toggle_;
  OrvaneButton* undo_;
  ThemedLabel* count_;
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  QWidget* content_ = nullptr;
  QString builtFor_;
  bool open_ = false;
};

}  // namespace qiv
