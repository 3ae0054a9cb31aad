#pragma once

// A multi-line text box with a length limit and, when it names a dictation
// target, the dictation bar under it. It never stops typing or dictating at
// the limit: past it, the box says by how much, and the screen decides
// whether to save.

#include "presentation/shared/dictation/dictation_bar.h"

#include <QWidget>
#include <functional>

namespace qiv {

class AppTextField;

struct DictationFieldOptions {
  QString label;
  QString hint;
  int maxLength = 0;
  int maxLines = 4;
  int minLines = 0;  // 0: always maxLines high
  std::function<void(const QString&)> onChanged;
  DictationBarOptions dictation;  // no target: no bar
};

class DictationField : public QWidget {
  Q_OBJECT

 public:
  // `deps` may be null: the box is typed only.
  DictationField(TextEditingController* controller, const DictationBarDeps* deps, DictationFieldOptions options,
                 QWidget* parent = nullptr);

  AppTextField* field() const { return field_; }
  DictationBar* bar() const { return bar_; }
  // "1 character too long for this box. …", or empty within the limit.
  QString overLimitText() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void follow();

  TextEditingController* controller_;
  DictationFieldOptions options_;
  AppTextField* field_;
  DictationBar* bar_ = nullptr;
};

}  // namespace qiv
