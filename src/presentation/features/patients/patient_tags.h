#pragma once

#include "domain/entities/patient.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;

namespace qiv {

class IconButton;
class OrvaneButton;

class PatientTagRepository;

// The nine tag colours, in order.
const QStringList& patientTagPalette();
// The stored colour, else the palette colour picked by the label's code-unit sum.
QColor patientTagColor(const PatientTag& tag);
// The palette name of a colour; any other text unchanged.
QString patientTagColorName(bool fa, const QString& hex);

// A tag's pill where no widget stands (a list's painted rows): its font from
// the view's, its size, and its paint into `box`.
QFont patientTagChipFont(const QFont& base);
QSize patientTagChipSize(const QString& label, const QFont& font);
void paintPatientTagChip(QPainter& p, const QRect& box, const PatientTag& tag, const QFont& font);

// One tag as a pill in its colour.
class PatientTagChip : public QWidget {
  Q_OBJECT
 public:
  explicit PatientTagChip(PatientTag tag, QWidget* parent = nullptr);
  const PatientTag& tag() const { return tag_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PatientTag tag_;
};

// The tag editor: the patient's tags with a remove button each, a label
// field, the colour swatches and "Add tag". Works on its own copy.
class PatientTagEditor : public QDialog {
  Q_OBJECT
 public:
  PatientTagEditor(PatientTagRepository& tags, QString patientId, QList<PatientTag> current, QWidget* parent = nullptr);

  const QList<PatientTag>& tags() const { return tags_; }
  QLineEdit* labelField() const { return label_; }
  QPushButton* addButton() const { return add_; }
  QList<QPushButton*> swatches() const { return swatches_; }
  QString errorText() const;
  QString chosenColor() const { return color_; }
  void addTag();
  void removeTag(const QString& id);

 private:
  QCoro::Task<> addNow(PatientTag tag);
  QCoro::Task<> removeNow(QString id);
  void rebuildList();
  void setBusy(bool busy);

  PatientTagRepository& repo_;
  QString patientId_;
  QList<PatientTag> tags_;
  QString color_;
  bool busy_ = false;
  QWidget* list_;
  QHBoxLayout* listLayout_;
  QLineEdit* label_;
  QLabel* error_;
  QList<QPushButton*> swatches_;
  QPushButton* add_;
};

// A patient's tags, read only (under the chosen patient of a booking form):
// nothing while there are none, else their chips, newest first. Read when
// made and again when the patient changes; it does not watch the store.
class PatientTagsInline : public QWidget {
  Q_OBJECT
 public:
  PatientTagsInline(PatientTagRepository& tags, QString patientId, QWidget* parent = nullptr);

  void setPatientId(const QString& patientId);
  const QList<PatientTag>& tags() const { return shown_; }

 Q_SIGNALS:
  void loaded();

 private:
  QCoro::Task<> loadNow(QString patientId, quint64 sequence);

  PatientTagRepository& repo_;
  QString patientId_;
  QList<PatientTag> shown_;
  QHBoxLayout* chipsLayout_;
  // A read for a patient no longer shown is dropped.
  quint64 sequence_ = 0;
};

// A patient's tags in the profile: the chips and a manage button, or "Add
// tag" when there are none; reloaded after the editor closes.
class PatientTagsSection : public QWidget {
  Q_OBJECT
 public:
  PatientTagsSection(PatientTagRepository& tags, QString patientId, QWidget* parent = nullptr);

  bool loaded() const { return loaded_; }
  const QList<PatientTag>& tags() const { return shown_; }
  // "Add tag" while there are none, the pencil beside the chips otherwise.
  OrvaneButton* addButton() const { return add_; }
  IconButton* manageButton() const { return manage_; }
  void reload();
  void manage();

 Q_SIGNALS:
  void editorOpened(qiv::PatientTagEditor* editor);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadNow();
  void showTags(QList<PatientTag> tags);
  void relabel();

  PatientTagRepository& repo_;
  QString patientId_;
  QList<PatientTag> shown_;
  bool loaded_ = false;
  QWidget* chips_;
  QHBoxLayout* chipsLayout_;
  OrvaneButton* add_;
  IconButton* manage_;
};

}  // namespace qiv
