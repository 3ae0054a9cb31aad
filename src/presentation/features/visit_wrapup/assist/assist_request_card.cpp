/*
 * Shows one request of the assistant as a card and turns the dentist's reply into a signal. Each
 * call of setRequest rebuilds the upper part (text, films on file, chosen and earlier answers,
 * chips), while the answer row below stays, so a half-typed answer outlives a refresh. A chip
 * emits chose and the answer row emits sent; the card itself stores no answer, but shows what the
 * session holds at the next setRequest.
 */
#include "presentation/features/visit_wrapup/assist/assist_request_card.h"

#include "core/utils/text_helpers.h"
#include "domain/wrapup/trust_tier.h"
#include "domain/wrapup/wrapup_facts.h"
#include "presentation/features/visit_wrapup/assist/assist_page.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"

#include <QBoxLayout>
#include <QMouseEvent>

namespace qiv {

namespace {

// Deletion is tested first, so a deleted note is out even when the signer wrote it.
TrustTier tierOf(const VisitNote& note) {
  if (note.deleted) return TrustTier::out;
  return note.bySigner ? TrustTier::doctorUnsigned : TrustTier::staff;
}

}  // namespace

// Builds just the lasting part: the controller and the answer row with its send button. The card
// has no request text, chips or input field until setRequest is called.
AssistRequestCard::AssistRequestCard(const DictationBarDeps* dictation, QString recordId, QString patientId,
                                     QWidget* parent)
    : QWidget(parent), recordId_(std::move(recordId)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);
  answer_ = new TextEditingController(QString(), this);
  answerRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(answerRow_);
  row->setContentsMargins(0, 0, 0, 0);
  // The field's dictation target names the request's chain: it is made
  // with the first request.
  send_ = new IconButton(
      AppIconKind::send, [this] { send(); }, QString(), answerRow_);
  connect(answer_, &TextEditingController::changed, this, &AssistRequestCard::follow);
  column_->addWidget(answerRow_);
  dictation_ = dictation;
  patientId_ = std::move(patientId);
}

// Must run before the card is of use, and again whenever the request, session, rights or language
// change. hidden holds back the reason alone; fa picks the language of the labels, factsFa that of
// the line emitted for an option without a key.
void AssistRequestCard::setRequest(const AssistRequest& request, const AssistSession& session, const WrapupFacts* facts,
                                   bool hidden, bool writable, bool fa, bool factsFa) {
  request_ = request;
  writable_ = writable;
  // Made once and then kept, so the dictation target stays that of the first chain: record r1 and
  // chain c7 give "assist.answer:r1:c7". A card should therefore stay with one chain.
  if (!field_) {
    DictationFieldOptions options;
    options.maxLength = int(kAnswerChars);
    options.minLines = 2;
    options.maxLines = 6;
    options.dictation.target = QStringLiteral("assist.answer:") + recordId_ + u':' + request.chainId;
    options.dictation.patientId = patientId_;
    options.dictation.purpose = SpeechPurpose::clinical;
    field_ = new DictationField(answer_, dictation_, options, answerRow_);
    static_cast<QHBoxLayout*>(answerRow_->layout())->insertWidget(0, field_, 1);
  }
  field_->field()->setHint(pick(fa, "Your own answer", u"جواب خودتان"));
  send_->setToolTip(pick(fa, "Send", u"ارسال"));

  // The old chips and film labels die with their parent top_, so the chip pointers are dropped
  // along with it.
  delete top_;
  chips_.clear();
  films_.clear();
  top_ = new QWidget(this);
  auto* column = new QVBoxLayout(top_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  if (request.level == u"safety")
    head->addWidget(wrapupLine(WrapupLineSpec{AppIconKind::healthSafety, QString(), {}, &OrvaneColors::danger, {}}));
  auto* text = new ThemedLabel(request.text, &OrvaneText::title, &OrvaneColors::ink);
  text->setWordWrap(true);
  head->addWidget(text, 1);
  column->addLayout(head);
  if (!request.why.isEmpty() && !hidden) {
    auto* why = new ThemedLabel(request.why, &OrvaneText::small, &OrvaneColors::inkSoft);
    why->setWordWrap(true);
    column->addWidget(why);
  }
  // Films matter only to an image request that names teeth; without facts the list stays empty.
  if (request.kind == u"image" && !request.teeth.isEmpty() && facts) {
    for (const WrapupFilm& film : facts->filmsAll) {
      // Counts films already listed, not films looked at, so those that don't match use up no
      // place.
      if (films_.size() >= kFilmsShown) break;
      bool shows = false;
      // One shared tooth is enough: a request for 11 and 12 takes a film of 12 and 13, and its
      // line names both 12 and 13.
      for (int tooth : film.teeth) shows = shows || request.teeth.contains(tooth);
      if (!shows) continue;
      QStringList teeth;
      for (int tooth : film.teeth) teeth << QString::number(tooth);
      QString line = pick(fa, "On file", u"در پرونده") + QStringLiteral(": ") + filmKindName(film, fa) + u' ' +
                     teeth.join(QStringLiteral(", "));
      if (!film.note.trimmed().isEmpty()) line += QStringLiteral(" — ") + film.note.trimmed();
      films_ << line;
      auto* label = new ThemedLabel(line, &OrvaneText::small, &OrvaneColors::inkSoft);
      label->setWordWrap(true);
      column->addWidget(label);
    }
  }
  if (const std::optional<VisitNote> chosen = session.answerOf(request.chainId)) {
    column->addWidget(wrapupLine(WrapupLineSpec{AppIconKind::checkCircle,
                                                pick(fa, "Answer", u"جواب") + QStringLiteral(": ") + chosen->body,
                                                trustLabel(tierOf(*chosen), fa),
                                                &OrvaneColors::ink,
                                                {}}));
    // Looked up only when there is a current answer, so an earlier one is never shown alone.
    if (const std::optional<VisitNote> earlier = session.previousAnswerOf(request.chainId))
      column->addWidget(wrapupLine(WrapupLineSpec{AppIconKind::schedule,
                                                  pick(fa, "Earlier", u"قبلاً") + QStringLiteral(": ") + earlier->body,
                                                  trustLabel(tierOf(*earlier), fa),
                                                  &OrvaneColors::inkSoft,
                                                  {}}));
  }
  auto* chips = new QWidget;
  new WrapLayout(chips, 6, 6);
  auto addChip = [&](const QString& id, const QString& label, std::optional<AppIconKind> icon,
                     std::function<void()> action) {
    auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, label, std::move(action), icon, chips);
    chip->setObjectName(QStringLiteral("assistChip:") + id);
    chip->setEnabled(writable);
    chips->layout()->addWidget(chip);
    chips_.insert(id, chip);
  };
  for (const AssistOption& option : request.options) {
    // An option without an id is found by its key.
    const QString id = option.id.isEmpty() ? option.key : option.id;
    // The option is copied, since the caller's request may be gone by the time of the click. With
    // a key, key and label are emitted; without one, the key is empty and the text joins the label
    // to the request's text.
    addChip(id, option.label, std::nullopt, [this, option, factsFa] {
      if (!option.key.isEmpty()) Q_EMIT chose(request_, option.key, option.label, false);
      else Q_EMIT chose(request_, QString(), aiExchangeLine(option.label, request_.text, factsFa), false);
    });
  }
  // Codes emit true as the last argument, which tells them apart from the request's own options.
  for (const QString& code : codeOptionsFor(request)) {
    const QString label = assistCodeLabel(code, fa);
    addChip(code, label, AppIconKind::chevronRight, [this, code, label] { Q_EMIT chose(request_, code, label, true); });
  }
  column->addWidget(chips);
  // Index 0 keeps the rebuilt part above the answer row.
  column_->insertWidget(0, top_);
  answerRow_->setVisible(writable);
  // Writing rights may have changed with no change of text, so the send button is set again here.
  follow();
}

// Null for an unknown id; the pointer holds only until the next setRequest.
OrvaneButton* AssistRequestCard::chip(const QString& idOrCode) const { return chips_.value(idOrCode); }

// Asks relative to the card, so it is right even while the card itself is not on screen.
bool AssistRequestCard::answerShown() const { return answerRow_->isVisibleTo(this); }

// Blank text is judged trimmed, but length is counted with the outer spaces.
void AssistRequestCard::follow() {
  const QString text = answer_->text();
  send_->setEnabled(writable_ && !text.trimmed().isEmpty() && text.size() <= kAnswerChars);
}

void AssistRequestCard::send() {
  const QString text = answer_->text();
  // The same test as in follow, so the rule holds however send is reached.
  if (!writable_ || text.trimmed().isEmpty() || text.size() > kAnswerChars) return;
  // Cleared before the signal, from a copy, so receivers find the field already empty.
  answer_->setText(QString());
  Q_EMIT sent(request_, text);
}

}  // namespace qiv
