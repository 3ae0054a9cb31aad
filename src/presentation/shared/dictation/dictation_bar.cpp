/*
 * Carries speech from a button press to text in the box. record() opens the microphone, finish()
 * hands the clip to the queue, and the queue's watch brings back the clip list, which redraws the
 * row and starts placing ready words. render() rebuilds the whole row from the member flags, so a
 * change of state shows only once it has run. The coroutines run detached and may outlive the
 * widget, so they hold a QPointer to it and test that after a wait before they touch members.
 */
#include "presentation/shared/dictation/dictation_bar.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/dictation/dictation_queue.h"
#include "data/dictation/speech_recorder.h"
#include "data/sync/sync_timers.h"
#include "domain/ai/ai_availability.h"
#include "domain/dictation/dictation_rules.h"
#include "domain/dictation/speech_errors.h"
#include "uikit/fields/text_editing_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("Dictation");

// Moves only ASCII digits into the Persian block, which has the same order: '4' becomes U+06F4,
// while the colon in "04:39" stays as it is.
QString localDigits(QString text, bool fa) {
  if (!fa) return text;
  for (QChar& c : text)
    if (c >= u'0' && c <= u'9') c = QChar(0x06F0 + (c.unicode() - u'0'));
  return text;
}

QPushButton* button(const QString& text, const QString& objectName, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(objectName);
  return b;
}

}  // namespace

DictationBar::DictationBar(TextEditingController* controller, DictationBarDeps deps, DictationBarOptions options,
                           QWidget* parent)
    : QWidget(parent), controller_(controller), deps_(std::move(deps)), options_(std::move(options)) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 4, 0, 0);
  row_->setSpacing(8);
  // The user editing what was placed takes "Say it again" away.
  connect(controller_, &TextEditingController::changed, this, [this] {
    // Compares the texts instead of reacting to every signal, so a change that leaves the placed
    // text intact keeps the offer.
    if (last_ && last_->text != controller_->text()) {
      last_.reset();
      render();
    }
  });
  if (deps_.queue) {
    watch_ = deps_.queue->watch(options_.target);
    connect(watch_.get(), &ValueWatchBase::updated, this, [this] {
      // A watch that has no value yet counts as an empty list. Any new list may hold newly
      // finished words, hence place() after the redraw.
      clips_ = watch_->value().value_or(QList<SpeechClip>{});
      render();
      place();
    });
    connect(watch_.get(), &ValueWatchBase::failed, this,
            [](std::exception_ptr e) { AppLogger::failure(kTag, QStringLiteral("watch failed"), e); });
  }
  render();
}

// finish() copies what it needs before its first wait, and in silent mode it neither redraws nor
// shows notices, so it can complete after the widget is gone. The queue and the recorder must live
// longer than the bar.
DictationBar::~DictationBar() {
  // A recording running when the box goes is kept when worth sending.
  if (recording_) startDetached(finish(true), kTag, QStringLiteral("silent stop"));
}

bool DictationBar::offered() const { return deps_.queue && deps_.recorder && assistAvailable(); }

bool DictationBar::fa() const { return AppDate::isFa(this); }

bool DictationBar::sayAgainOffered() const { return live() && !recording_ && last_.has_value(); }

void DictationBar::setActive(bool active) {
  if (options_.active == active) return;
  options_.active = active;
  render();
  // placing() stops while the box takes no text, so words that became ready in the meantime are
  // written now.
  if (active) place();
}

void DictationBar::tell(const QString& en, const QString& faText) {
  const QString text = fa() ? faText : en;
  Q_EMIT notice(text);
}

// Counts up, then counts down over the last 20 seconds of the limit. At 279 s, 21 s remain and the
// clock shows "04:39". At 280.4 s the whole seconds give 20, which switches to the countdown, and
// the 19,600 ms left are cut to "19 s left". The lower bound of 0 covers a tick that arrives past
// the limit.
QString DictationBar::clockText() const {
  const qint64 total = std::chrono::duration_cast<std::chrono::seconds>(elapsed_).count();
  const qint64 limit = std::chrono::seconds(kLongest).count();
  if (limit - total <= 20) {
    const qint64 left = std::max<qint64>(
        0, (std::chrono::duration_cast<std::chrono::milliseconds>(kLongest) - elapsed_).count() / 1000);
    return localDigits(QString::number(left), fa()) +
           (fa() ? QStringLiteral(" ثانیه مانده") : QStringLiteral(" s left"));
  }
  return localDigits(QStringLiteral("%1:%2").arg(total / 60, 2, 10, QChar(u'0')).arg(total % 60, 2, 10, QChar(u'0')),
                     fa());
}

QString DictationBar::reason(const std::optional<QString>& code) const {
  const QString c = code.value_or(QString());
  const bool p = fa();
  if (c == u"offline") return p ? QStringLiteral("اتصال برقرار نیست") : QStringLiteral("no connection");
  if (c == u"no_speech")
    return p ? QStringLiteral("کلمه‌ای شنیده نشد") : QStringLiteral("no words were heard");
  if (c == u"bad_audio" || c == u"too_large")
    return p ? QStringLiteral("فایل ضبط خوانده نشد") : QStringLiteral("the recording could not be read");
  if (c == u"ai_off") return p ? QStringLiteral("دیکته خاموش است") : QStringLiteral("dictation is off");
  if (c == u"not_allowed" || c == u"read_only" || c == u"session_expired")
    return p ? QStringLiteral("اجازه ندارید") : QStringLiteral("not allowed");
  // A missing code and any code not listed above end here.
  return p ? QStringLiteral("سرویس گفتار پاسخ نداد") : QStringLiteral("the speech service did not answer");
}

// Empties the row and builds it again. The old widgets go through deleteLater() because a click on
// one of them can lead here, and a button must not be destroyed while its own signal is still
// running. takeAt() hands over the layout item, so that is deleted by hand.
void DictationBar::render() {
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const bool p = fa();
  // Ready words keep the row visible even when the box takes no text, so that they can still be
  // copied.
  const bool anyReady =
      std::any_of(clips_.begin(), clips_.end(), [](const SpeechClip& c) { return c.state == SpeechClipState::ready; });
  setVisible(deps_.queue && deps_.recorder && (live() || anyReady));
  if (!isVisibleTo(parentWidget()) && !(live() || anyReady)) return;
  QPointer<DictationBar> self(this);
  if (live() && !recording_) {
    auto* rec =
        button(options_.label.isEmpty() ? (p ? QStringLiteral("دیکته") : QStringLiteral("Dictate")) : options_.label,
               QStringLiteral("dictation:record"), this);
    // Stays disabled while the microphone is opening; record() checks the same flag.
    rec->setEnabled(!opening_);
    connect(rec, &QPushButton::clicked, this, [this] { startDetached(record(), kTag, QStringLiteral("record")); });
    row_->addWidget(rec);
    if (last_) {
      auto* again = button(p ? QStringLiteral("دوباره بگویید") : QStringLiteral("Say it again"),
                           QStringLiteral("dictation:again"), this);
      again->setToolTip(
          p ? QStringLiteral(
                  "آنچه همین حالا نوشته شد برداشته می‌شود و ضبط از نو شروع می‌شود")
            : QStringLiteral("Takes out what was just written and records again"));
      again->setEnabled(!opening_);
      connect(again, &QPushButton::clicked, this,
              [this] { startDetached(sayAgain(), kTag, QStringLiteral("say again")); });
      row_->addWidget(again);
    }
  }
  if (live() && recording_) {
    auto* dot = new QLabel(QStringLiteral("●"), this);
    dot->setStyleSheet(QStringLiteral("color: #c62828;"));
    row_->addWidget(dot);
    auto* clock = new QLabel(clockText(), this);
    clock->setObjectName(QStringLiteral("dictation:clock"));
    row_->addWidget(clock);
    auto* meter = new QProgressBar(this);
    meter->setObjectName(QStringLiteral("dictation:level"));
    meter->setRange(0, 100);
    // The level is treated as a fraction: 0.37 shows as 37 of 100.
    meter->setValue(int(level_ * 100));
    meter->setTextVisible(false);
    meter->setFixedSize(48, 8);
    meter->setAccessibleName(p ? QStringLiteral("در حال ضبط") : QStringLiteral("Recording"));
    row_->addWidget(meter);
    auto* stop = button(p ? QStringLiteral("پایان") : QStringLiteral("Stop"), QStringLiteral("dictation:stop"), this);
    stop->setToolTip(p ? QStringLiteral("پایان و نوشتن") : QStringLiteral("Stop and write it down"));
    connect(stop, &QPushButton::clicked, this, [this] { startDetached(finish(), kTag, QStringLiteral("stop")); });
    row_->addWidget(stop);
    auto* drop = button(p ? QStringLiteral("دور انداختن") : QStringLiteral("Discard"),
                        QStringLiteral("dictation:discard"), this);
    drop->setToolTip(p ? QStringLiteral("دور انداختن این ضبط") : QStringLiteral("Discard this recording"));
    connect(drop, &QPushButton::clicked, this,
            [this] { startDetached(discardRecording(), kTag, QStringLiteral("discard")); });
    row_->addWidget(drop);
  }
  const QString deleteTip = p ? QStringLiteral("حذف ضبط") : QStringLiteral("Delete the recording");
  for (const SpeechClip& clip : clips_) {
    // The click handlers capture copies, since clips_ may be replaced by a newer list before the
    // user presses.
    const QString id = clip.id;
    // An active box shows the clips still on their way and leaves out ready ones, because
    // placing() writes those into the text. An inactive box shows only the ready ones, with a
    // button to copy the words.
    if (live() && clip.state != SpeechClipState::ready) {
      QString text;
      QString tip;
      // A queued clip counts as being written down until an attempt has left an error on it. With
      // an error it is shown as saved and waiting, with the reason in the tooltip.
      if (clip.state == SpeechClipState::sending || (clip.state == SpeechClipState::queued && !clip.error)) {
        text = p ? QStringLiteral("در حال نوشتن…") : QStringLiteral("Writing it down…");
      } else if (clip.state == SpeechClipState::queued) {
        text = p ? QStringLiteral("ذخیره شد، در انتظار ارسال") : QStringLiteral("Saved, waiting to send");
        tip = reason(clip.error);
      } else {
        text = (p ? QStringLiteral("نوشته نشد: ") : QStringLiteral("Not written: ")) + reason(clip.error);
        tip = p ? QStringLiteral("دوباره") : QStringLiteral("Try again");
      }
      auto* chip = button(text, QStringLiteral("dictation:clip:") + id, this);
      chip->setToolTip(tip);
      // A clip that is being sent can be neither retried nor deleted from here.
      if (clip.state != SpeechClipState::sending)
        connect(chip, &QPushButton::clicked, this,
                [this, id] { startDetached(deps_.queue->retry(id), kTag, QStringLiteral("retry")); });
      row_->addWidget(chip);
      if (clip.state != SpeechClipState::sending) {
        auto* del = button(QStringLiteral("✕"), QStringLiteral("dictation:delete:") + id, this);
        del->setToolTip(deleteTip);
        connect(del, &QPushButton::clicked, this,
                [this, id] { startDetached(deps_.queue->discard(id), kTag, QStringLiteral("discard")); });
        row_->addWidget(del);
      }
    } else if (!live() && clip.state == SpeechClipState::ready) {
      auto* copy =
          button(p ? QStringLiteral("متن دیکته‌شده: کپی") : QStringLiteral("Dictated words: copy"),
                 QStringLiteral("dictation:copy:") + id, this);
      copy->setToolTip(clip.words.value_or(QString()));
      const QString words = clip.words.value_or(QString());
      connect(copy, &QPushButton::clicked, this, [this, words] {
        QApplication::clipboard()->setText(words);
        tell(QStringLiteral("Copied."), QStringLiteral("کپی شد."));
      });
      row_->addWidget(copy);
      auto* del = button(QStringLiteral("✕"), QStringLiteral("dictation:delete:") + id, this);
      del->setToolTip(deleteTip);
      connect(del, &QPushButton::clicked, this,
              [this, id] { startDetached(deps_.queue->discard(id), kTag, QStringLiteral("discard")); });
      row_->addWidget(del);
    }
  }
  row_->addStretch(1);
}

QCoro::Task<> DictationBar::record() {
  QPointer<DictationBar> self(this);
  if (recording_ || opening_ || !live()) co_return;
  // Set before the first wait, so a second press during the permission question or the opening of
  // the microphone returns at the check above. recording_ becomes true only once the recorder
  // runs.
  opening_ = true;
  render();
  // Kept in a local variable because the widget may be gone after a wait, when deps_ can no longer
  // be read.
  SpeechRecorder* recorder = deps_.recorder;
  const auto noAccess = [this] {
    tell(QStringLiteral("The app has no microphone access. Allow it in the device's settings."),
         QStringLiteral("برنامه به میکروفن دسترسی ندارد. در تنظیمات دستگاه اجازه دهید."));
  };
  bool started = false;
  try {
    if (!co_await recorder->ensurePermission()) {
      if (self) {
        opening_ = false;
        noAccess();
        render();
      }
      co_return;
    }
    co_await recorder->start();
    started = true;
  } catch (const SpeechRecorderException& e) {
    AppLogger::failure(kTag, QStringLiteral("microphone did not open"), e);
    if (self) {
      // A computer without a microphone is no matter of permission: the
      // note is typed instead.
      if (e.code() == u"no_microphone")
        tell(QStringLiteral("This computer has no microphone the app can use. Type the note instead."),
             QStringLiteral("این رایانه میکروفنی ندارد که برنامه بتواند به کار ببرد. یادداشت را تایپ کنید."));
      else tell(QStringLiteral("The microphone could not be used."), QStringLiteral("میکروفن در دسترس نیست."));
    }
  }
  // The box was closed while the microphone opened. Its destructor saw recording_ still false and
  // stopped nothing, so a recorder that did start has to be cancelled here.
  if (!self) {
    if (started) co_await recorder->cancel();
    co_return;
  }
  opening_ = false;
  if (!started) {
    render();
    co_return;
  }
  // Fixed at the start, so switching the interface language during a recording does not change the
  // language sent with it.
  language_ = fa() ? QStringLiteral("fa") : QStringLiteral("en");
  // Updates the meter in place, as a full render() would replace the buttons at every level
  // change. The connection is kept so that finish() and discardRecording() can cut it; otherwise
  // the next recording would add a second one.
  levels_ = connect(recorder, &SpeechRecorder::level, this, [this](double value) {
    level_ = value;
    if (auto* meter = findChild<QProgressBar*>(QStringLiteral("dictation:level"))) meter->setValue(int(value * 100));
  });
  startedAt_ = deps_.timers->monotonic().count();
  elapsed_ = std::chrono::milliseconds(0);
  tick_ = deps_.timers->start(std::chrono::milliseconds(250), true, [self] {
    if (self) self->tick();
  });
  recording_ = true;
  render();
}

void DictationBar::tick() {
  // Measured from the start instead of adding up ticks, so late ticks lose no time. The division
  // turns the stopwatch's count into milliseconds: a difference of 1,250,000 gives 1250 ms.
  elapsed_ = std::chrono::milliseconds((deps_.timers->monotonic().count() - startedAt_) / 1000);
  // The limit is noticed at a tick, so a recording can run slightly past it.
  if (elapsed_ >= kLongest) {
    startDetached(finish(), kTag, QStringLiteral("stop at the limit"));
    return;
  }
  if (auto* clock = findChild<QLabel*>(QStringLiteral("dictation:clock"))) clock->setText(clockText());
}

QCoro::Task<> DictationBar::finish(bool silent) {
  if (!recording_) co_return;
  QPointer<DictationBar> self(this);
  // Everything needed after the waits is copied first, because the destructor also calls this and
  // the members are gone by the time the recorder answers.
  const QString target = options_.target;
  const SpeechPurpose purpose = options_.purpose;
  const std::optional<QString> patient = options_.patientId;
  const QString language = language_;
  DictationQueue* queue = deps_.queue;
  SpeechRecorder* recorder = deps_.recorder;
  // Cleared before the first wait, so a second press on Stop or a discard in the meantime returns
  // at once and the recorder is stopped once.
  recording_ = false;
  tick_.reset();
  disconnect(levels_);
  if (!silent) {
    level_ = 0;
    render();
  }
  try {
    const std::optional<RecordedClip> clip = co_await recorder->stop();
    // No clip at all, or one whose duration and level do not pass the check, is not queued. The
    // user is told so unless the stop is silent.
    if (clip && clipWorthSending(clip->duration, clip->level)) {
      co_await queue->add(target, *clip, purpose, language, patient);
      co_return;
    }
    if (!silent && self)
      tell(QStringLiteral("Nothing was heard. Speak closer to the microphone and try again."),
           QStringLiteral(
               "صدایی شنیده نشد. نزدیک‌تر به میکروفن دوباره بگویید."));
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("clip not kept"), e);
    if (!silent && self)
      tell(QStringLiteral("The microphone could not be used."), QStringLiteral("میکروفن در دسترس نیست."));
  }
}

QCoro::Task<> DictationBar::discardRecording() {
  if (!recording_) co_return;
  QPointer<DictationBar> self(this);
  // Cleared before the wait, so Stop does nothing while the recorder cancels, although the row is
  // redrawn only afterwards.
  recording_ = false;
  tick_.reset();
  disconnect(levels_);
  co_await deps_.recorder->cancel();
  if (!self) co_return;
  level_ = 0;
  render();
}

QCoro::Task<> DictationBar::sayAgain() {
  if (!last_ || recording_ || opening_) co_return;
  const Placement before = *last_;
  // Dropped before the text is put back, so the changed handler has nothing to compare and does
  // not redraw. The copy above keeps the values alive.
  last_.reset();
  // Restores the selection along with the text, so the new words go where the old ones went,
  // replacing the same selected part if there was one.
  controller_->setValue(before.before, before.beforeStart, before.beforeEnd);
  Q_EMIT textChanged(before.before);
  co_await record();
}

// Lets one placing() run at a time. Two runs would interleave at their waits and could write clips
// out of order. A call during a run only asks for another pass.
void DictationBar::place() {
  if (placing_) {
    placeAgain_ = true;
    return;
  }
  startDetached(placing(), kTag, QStringLiteral("placing"));
}

QCoro::Task<> DictationBar::placing() {
  QPointer<DictationBar> self(this);
  placing_ = true;
  try {
    do {
      // Cleared before clips_ is read, so a list that arrives during this pass sets it again and
      // leads to one more.
      placeAgain_ = false;
      for (const SpeechClip& clip : clipsToPlace(clips_)) {
        // Tested before taking, so the clips stay in the queue when the box is gone or takes no
        // text.
        if (!self || !options_.active) break;
        DictationQueue* queue = deps_.queue;
        const std::optional<SpeechClip> taken = co_await queue->take(clip.id);
        if (!taken) continue;
        // The clip has already been taken by now. If the box closed or went inactive during the
        // wait, it is given back so that its words are not lost.
        if (!self || !options_.active) {
          co_await queue->restore(*taken);
          break;
        }
        // Read after the wait, because the user may have typed or moved the cursor while the clip
        // was being taken.
        const QString before = controller_->text();
        const int start = controller_->selectionStart();
        const int end = controller_->selectionEnd();
        const auto placed = withDictation(before, taken->words.value_or(QString()), start, end);
        if (!placed) continue;
        // Start and end are the same, so nothing stays selected and the next clip of this pass
        // goes in after this one instead of replacing it.
        controller_->setValue(placed->text, placed->cursor, placed->cursor);
        // Only the latest placement is remembered. If one pass writes clip B and then clip C, the
        // saved earlier text already contains B, so "Say it again" takes out C alone.
        last_ = Placement{placed->text, before, start, end};
        Q_EMIT textChanged(placed->text);
        render();
      }
    } while (self && placeAgain_);
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("words not placed"), e);
  }
  // Also reached after an exception, so one failed pass does not block later ones.
  if (self) placing_ = false;
}

void DictationBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The row's texts are picked when it is built, so a language change needs a rebuild. A running
  // recording is unaffected, as its state is in the members.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) render();
}

}  // namespace qiv
