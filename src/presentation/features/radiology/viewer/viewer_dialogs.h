#pragma once

#include "core/utils/date_time.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/entities/radiograph_type.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QPlainTextEdit;

namespace qiv {

class OrvaneButton;

// A decimal typed any way a clinic types one: Persian or Arabic-Indic
// digits, spaces, and ",", "٫", "،" or "/" for the point. None for anything
// that is not plain digits with at most one point.
std::optional<double> parseDecimalInput(const QString& text);
// The stored teeth as the tags dialog shows them: each tooth once, in the
// clinic's numbering (Persian digits on a Persian screen); a token that is
// no tooth stays as typed, so the dialog flags it at once.
QString teethForEditing(const std::optional<QString>& teeth, bool fa, ToothNumberingSystem numbering);

// A note's text or an arrow's caption.
class ViewerTextDialog : public QDialog {
  Q_OBJECT
 public:
  ViewerTextDialog(const QString& title, const QString& initial, bool allowEmpty, QWidget* parent);
  QLineEdit* field() const { return field_; }
  OrvaneButton* saveButton() const { return save_; }
  QString text() const;
  void submit();

 private:
  QLineEdit* field_;
  OrvaneButton* save_;
  bool allowEmpty_;
};

// The real length of a drawn calibration line, in millimetres.
class CalibrationDialog : public QDialog {
  Q_OBJECT
 public:
  CalibrationDialog(bool offerRemember, QWidget* parent);
  QLineEdit* field() const { return field_; }
  QCheckBox* remember() const { return remember_; }
  QLabel* error() const { return error_; }
  OrvaneButton* applyButton() const { return apply_; }
  double millimetres() const { return value_; }
  bool remembers() const;
  void submit();

 private:
  QLineEdit* field_;
  QCheckBox* remember_ = nullptr;
  QLabel* error_;
  OrvaneButton* apply_;
  double value_ = 0;
};

// The pixel size of the sensor that took the film; 0 for "use the sensor calibration".
class SensorPitchDialog : public QDialog {
  Q_OBJECT
 public:
  SensorPitchDialog(std::optional<double> stored, bool remembered, QWidget* parent);
  QLineEdit* field() const { return field_; }
  QLabel* error() const { return error_; }
  double micrometres() const { return value_; }
  void submit();
  void useSensor();

 private:
  QLineEdit* field_;
  QLabel* error_;
  double value_ = 0;
};

// The film's type, teeth, capture date and note.
class FilmTagsDialog : public QDialog {
  Q_OBJECT
 public:
  struct Result {
    DateTime captureDate;
    QString note;
    QString teeth;  // FDI numbers joined by ", ", empty for none
    RadiographType type = RadiographType::other;
  };
  FilmTagsDialog(RadiographType type, const std::optional<QString>& teeth, const std::optional<QString>& note,
                 DateTime captureDate, ToothNumberingSystem numbering, QWidget* parent);
  QComboBox* typeBox() const { return type_; }
  QLineEdit* teethField() const { return teeth_; }
  QLabel* teethError() const { return teethError_; }
  QLineEdit* dateField() const { return date_; }
  QLabel* dateError() const { return dateError_; }
  QPlainTextEdit* noteField() const { return note_; }
  OrvaneButton* saveButton() const { return save_; }
  void setCaptureDate(DateTime date);
  bool dateAcceptable() const;
  std::optional<Result> result() const { return result_; }
  void submit();
  QCoro::Task<> pickDate();

 private:
  void recheck();
  ToothNumberingSystem numbering_;
  DateTime opened_;
  DateTime chosen_;
  QComboBox* type_;
  QLineEdit* teeth_;
  QLabel* teethError_;
  QLineEdit* date_;
  QLabel* dateError_;
  QPlainTextEdit* note_;
  OrvaneButton* save_;
  std::optional<Result> result_;
};

// Opens the dialog over its page and waits for it: true when accepted, false
// when dismissed or when the dialog went with its page. The caller reads it
// and then deletes it.
QCoro::Task<bool> runViewerDialog(QDialog* dialog);

}  // namespace qiv
