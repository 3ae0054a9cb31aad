#pragma once

#include <QWidget>
#include <exception>

namespace qiv {

// The terminal screen of a failed start, in English with the Persian
// explanation of a database failure: a lock title and its own wording when the
// encrypted local store cannot be opened (a missing cipher key is never
// called a broken database), else "App failed to start" with the stack trace.
// It shows the cause and, when the log file is open, its path; it has no
// buttons and stays until the user closes the app.
class StartupErrorScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { other, database, missingKey, secureStorage };

  // `logFilePath` empty: the log file was not open, the line is left out.
  StartupErrorScreen(std::exception_ptr error, const QString& stackTrace, const QString& logFilePath,
                     QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  static Kind classify(const std::exception_ptr& error);
  // The texts as shown, top to bottom (for tests and for copying).
  QString title() const { return title_; }
  QStringList lines() const { return lines_; }

 private:
  Kind kind_;
  QString title_;
  QStringList lines_;
};

// Stands in for a screen element whose build failed: the error's text,
// selectable and centred, on the error screen's dark red.
class InlineError : public QWidget {
  Q_OBJECT
 public:
  explicit InlineError(const QString& errorText, QWidget* parent = nullptr);
  QString text() const;

 private:
  QString text_;
};

}  // namespace qiv
