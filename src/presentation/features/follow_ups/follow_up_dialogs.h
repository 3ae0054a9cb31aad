#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinic_member.h"
#include "domain/follow_ups/follow_up_list_rules.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace qiv {

struct FollowUp;
struct FollowUpTeamMember;
class GlassSheet;
class OrvaneButton;
class ThemedLabel;

// What the follow-up actions ask staff. None of these screens writes: each
// answers, or answers nothing when dismissed.

struct ManualFollowUpDraft {
  QString note;  // trimmed, never empty
  DateTime due;  // a calendar day
  bool handledByMe = true;
  friend bool operator==(const ManualFollowUpDraft&, const ManualFollowUpDraft&) = default;
};

struct LoggedCall {
  CallOutcome outcome = CallOutcome::reached;
  QString note;  // trimmed, may be empty
  std::optional<DateTime> callBackDay;
  friend bool operator==(const LoggedCall&, const LoggedCall&) = default;
};

struct FollowUpAssignee {
  std::optional<QString> userId;
  std::optional<UserRole> role;
  friend bool operator==(const FollowUpAssignee&, const FollowUpAssignee&) = default;
};

enum class SnoozeChoice { tomorrow, threeDays, week, twoWeeks, month, pick, wake };
// The days a choice puts a follow-up off by; none for "Pick a day" and
// "Bring it back now". A month is 30 days here.
std::optional<int> snoozeDays(SnoozeChoice choice);
QString snoozeLabel(bool fa, SnoozeChoice choice);
// The choices offered: "Bring it back now" only while a day is stored.
QList<SnoozeChoice> snoozeChoicesFor(const FollowUp& followUp);
// The roles a follow-up can be handed to, in the assign sheet's order.
const QList<UserRole>& assignableRoles();

// "Add a follow-up" for the patient named under the heading: what needs
// doing, when, and whether the member takes it.
class FollowUpAddDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxNote = 500;
  FollowUpAddDialog(DateTime due, QWidget* context, const QString& patientName = {});

  QPlainTextEdit* noteField() const { return note_; }
  QLabel* noteError() const { return error_; }
  QCheckBox* mineSwitch() const { return mine_; }
  OrvaneButton* addButton() const { return add_; }
  OrvaneButton* dueButton() const { return dueButton_; }
  DateTime due() const { return due_; }
  std::optional<ManualFollowUpDraft> answer() const { return answer_; }
  // Tries to add: with a blank note, shows the error and stays open.
  void tryAdd();
  QCoro::Task<> pickDue();

 private:
  void refresh();
  QPlainTextEdit* note_;
  QLabel* count_;
  QLabel* error_;
  OrvaneButton* dueButton_;
  QCheckBox* mine_;
  OrvaneButton* add_;
  DateTime due_;
  bool tried_ = false;
  std::optional<ManualFollowUpDraft> answer_;
};

// A note the team keeps on a follow-up; saved exactly as typed.
class FollowUpNoteDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxNote = 2000;
  FollowUpNoteDialog(const QString& title, const QString& explanation, const QString& initial, QWidget* context);
  QPlainTextEdit* field() const { return field_; }
  OrvaneButton* saveButton() const { return save_; }
  std::optional<QString> answer() const { return answer_; }

 private:
  QPlainTextEdit* field_;
  OrvaneButton* save_;
  std::optional<QString> answer_;
};

// "How did the call go?" about the patient named under it: one outcome, a
// call-back day for "Call again later", an optional note.
class FollowUpLogCallSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxNote = 500;
  FollowUpLogCallSheet(QList<CallOutcome> outcomes, DateTime today, GlassSheet* sheet, const QString& patientName = {});
  QWidget* chip(CallOutcome outcome) const { return chips_.value(int(outcome)); }
  OrvaneButton* saveButton() const { return save_; }
  OrvaneButton* callBackButton() const { return callBack_; }
  QPlainTextEdit* noteField() const { return note_; }
  std::optional<CallOutcome> selected() const { return selected_; }
  std::optional<DateTime> callBackDay() const { return callBackDay_; }
  void choose(CallOutcome outcome);
  QCoro::Task<> pickCallBack();
  void save();

 private:
  void refresh();
  GlassSheet* sheet_;
  DateTime today_;
  QHash<int, QWidget*> chips_;
  OrvaneButton* callBack_;
  QPlainTextEdit* note_;
  OrvaneButton* save_;
  std::optional<CallOutcome> selected_;
  std::optional<DateTime> callBackDay_;
  bool picking_ = false;
};

// One row of a choice sheet: what it says and what it answers.
struct FollowUpSheetRow {
  QString name;  // object name, for tests and assistive technology
  QString title;
  QString subtitle;
  bool highlighted = false;
  bool caption = false;  // a group caption, not a choice
  int icon = -1;         // an AppIconKind, or none
};
// A choice sheet's heading and rows in a language (true: Persian); the same
// rows, by name and order, in either. `about` names whom the choice is for
// (the patient) under the heading; empty: no such line.
struct FollowUpChoiceTexts {
  QString heading;
  QList<FollowUpSheetRow> rows;
  QString about;
};
using FollowUpChoiceWords = std::function<FollowUpChoiceTexts(bool fa)>;

// A list of choices under a heading, rising from the bottom; a row's tap
// answers its index. Captions answer nothing. Made from its words, the sheet
// speaks the screen's language again when it changes while it is open.
class FollowUpChoiceSheet : public QWidget {
  Q_OBJECT
 public:
  FollowUpChoiceSheet(const QString& heading, QList<FollowUpSheetRow> rows, GlassSheet* sheet);
  FollowUpChoiceSheet(FollowUpChoiceWords words, GlassSheet* sheet);
  QWidget* row(const QString& name) const;
  void choose(int index);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool fa() const;
  void retranslate();

  GlassSheet* sheet_;
  FollowUpChoiceWords words_;
  QList<FollowUpSheetRow> rows_;
  QHash<QString, QWidget*> widgets_;
  ThemedLabel* head_ = nullptr;
  ThemedLabel* about_ = nullptr;
  bool shownFa_ = false;
};

// The rows of the three choice sheets, as pure lists.
QList<FollowUpSheetRow> assignRows(bool fa, const FollowUp& followUp, const QList<FollowUpTeamMember>& members,
                                   const std::optional<QString>& me, QList<FollowUpAssignee>* answers);
QList<FollowUpSheetRow> snoozeRows(bool fa, const FollowUp& followUp, const DateTime& today,
                                   QList<SnoozeChoice>* answers);
QList<FollowUpSheetRow> closeReasonRows(bool fa);

// The choice sheet over the context's window: the index of the row tapped;
// none when dismissed. A sheet that is not tall is as high as its rows.
QCoro::Task<std::optional<int>> askFollowUpChoice(QWidget* context, QString heading, QList<FollowUpSheetRow> rows,
                                                  bool tall = true);
QCoro::Task<std::optional<int>> askFollowUpChoice(QWidget* context, FollowUpChoiceWords words, bool tall = true);
QCoro::Task<std::optional<ManualFollowUpDraft>> askManualFollowUp(QWidget* context, DateTime due,
                                                                  QString patientName = {});
QCoro::Task<std::optional<QString>> askFollowUpNote(QWidget* context, QString title, QString explanation,
                                                    QString initial);
// The log-call and put-off sheets name the patient the follow-up is about.
QCoro::Task<std::optional<LoggedCall>> askLoggedCall(QWidget* context, QList<CallOutcome> outcomes, DateTime today,
                                                     QString patientName = {});
QCoro::Task<std::optional<FollowUpAssignee>> askAssignee(QWidget* context, FollowUp followUp,
                                                         QList<FollowUpTeamMember> members, std::optional<QString> me);
QCoro::Task<std::optional<SnoozeChoice>> askSnooze(QWidget* context, FollowUp followUp, DateTime today,
                                                   QString patientName = {});
QCoro::Task<std::optional<QString>> askCloseReason(QWidget* context);

}  // namespace qiv

Q_DECLARE_METATYPE(qiv::LoggedCall)
