/*
 * Builds the two HTML pages a patient's interview link can lead to, the form and a closed notice,
 * and wraps either in a response with its headers. The form page is a nearly empty shell: its
 * script reads a JSON config from the page, then fills the view by posting to the code and form
 * routes below the link's own path. The closed page carries ready markup and no script. Both put
 * their style in under a nonce, and the same nonce must go to the function that builds the
 * response, or the browser refuses the style and the script.
 */
#include "local_backend/patient_link_page.h"

#include "core/utils/json.h"
#include "domain/interview/interview_page.h"

namespace qiv::local_backend {

namespace {

// The look both pages share: a phone's column, large targets, the start
// edge of the patient's language.
const char* const kStyle = R"css(
:root { color-scheme: light dark; --ink: #1d2327; --soft: #5b6770; --line: #cfd6db; --accent: #1f6f78;
        --page: #f6f7f8; --card: #ffffff; --urgent: #a8322d; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e8ecee; --soft: #a9b4bb; --line: #3b4449; --accent: #5cc0c9; --page: #15191b; --card: #1f2528;
          --urgent: #ff8a80; }
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--page); color: var(--ink);
       font: 17px/1.5 system-ui, "Vazirmatn", "Noto Sans Arabic", "Noto Sans", sans-serif; }
main { max-width: 560px; margin: 0 auto; padding: 20px 16px 48px; }
header p { margin: 0; color: var(--soft); font-size: 15px; }
h1 { font-size: 24px; line-height: 1.3; margin: 4px 0 16px; }
h2 { font-size: 19px; margin: 0 0 8px; }
p, li { text-align: start; }
section, fieldset { background: var(--card); border: 1px solid var(--line); border-radius: 12px; padding: 16px;
                    margin: 0 0 14px; }
fieldset legend { font-weight: 600; padding: 0 4px; }
label.choice { display: flex; gap: 10px; align-items: center; min-height: 44px; padding: 6px 4px; }
label.choice input { width: 22px; height: 22px; margin: 0; flex: none; }
.scale { display: flex; flex-wrap: wrap; gap: 6px; }
.scale label { flex: 1 0 40px; display: flex; flex-direction: column; align-items: center; min-height: 56px; }
input[type=text], textarea { width: 100%; font: inherit; color: inherit; background: transparent;
  border: 1px solid var(--line); border-radius: 8px; padding: 10px; text-align: start; }
textarea { min-height: 88px; resize: vertical; }
button { font: inherit; min-height: 48px; padding: 0 20px; border-radius: 24px; border: 1px solid var(--accent); }
button.primary { background: var(--accent); color: var(--card); width: 100%; margin-top: 8px; font-weight: 600; }
button.quiet { background: transparent; color: var(--accent); border-color: transparent; }
button:disabled { opacity: .55; }
.notice { color: var(--urgent); font-weight: 600; }
.soft { color: var(--soft); }
.line-choices { display: flex; flex-wrap: wrap; gap: 4px 16px; }
p.general { margin: 4px 0 0; border-top: 1px solid var(--line); }
)css";

// Fits text for a double-quoted attribute: the double quote, the ampersand and both angle brackets
// become entities. Single quotes are left alone, so an attribute in single quotes would not be
// covered. The browser undoes the escaping when it reads the attribute, so an escaped nonce still
// equals the one in the header.
QString escapedText(const QString& text) { return text.toHtmlEscaped(); }

// JSON inside a script element: nothing in it can close the element.
QString scriptJson(const Json& value) {
  QString text = toJsonText(value);
  text.replace(u'<', QStringLiteral("\\u003c"));
  // The order of the three replacements is free, since no inserted escape holds one of the signs
  // still to be replaced.
  text.replace(u'>', QStringLiteral("\\u003e"));
  text.replace(u'&', QStringLiteral("\\u0026"));
  return text;
}

// The page's script: the code first (unless the browser's session still
// holds it), then each page of the form the server serves, then the end it
// says. Texts come from the table of the language and from the server's
// answers, always as text.
const char* const kScript = R"js(
'use strict';
const cfg = JSON.parse(document.getElementById('cfg').textContent);
const fa = cfg.lang === 'fa';
const T = fa ? {
  title: 'پرسش‌های پیش از مراجعه', codeIntro: 'کدی را که همراه این لینک برایتان فرستاده شد وارد کنید.',
  code: 'کد ورود', open: 'باز کردن', next: 'بعدی',
  wrong: n => 'کد درست نیست. ' + digits(String(n)) + ' بار دیگر می‌توانید امتحان کنید.',
  locked: 'کد چند بار اشتباه وارد شد و این لینک قفل شد. برای گرفتن لینک تازه با مطب تماس بگیرید.',
  used: 'این پرسش‌ها پاسخ داده شده‌اند. از پاسخ‌هایتان سپاسگزاریم.',
  expired: 'این لینک منقضی شده است. برای گرفتن لینک تازه با مطب تماس بگیرید.',
  offline: 'به مطب وصل نشدیم. اتصال اینترنت را بررسی کنید و دوباره امتحان کنید.', retry: 'دوباره',
  failed: 'مشکلی پیش آمد. لطفاً دوباره امتحان کنید.', needCode: 'کد را وارد کنید.',
  incomplete: 'لطفاً به پرسش‌های لازم پاسخ دهید.',
  ended: 'پرسش‌ها تمام شد. جواب‌هایتان به دست دندان‌پزشک رسید.', step: (n, m) => 'صفحهٔ ' + digits(String(n)) + ' از ' + digits(String(m))
} : {
  title: 'Questions before your visit', codeIntro: 'Enter the code that was sent to you with this link.',
  code: 'Code', open: 'Open', next: 'Next',
  wrong: n => 'That code is not right. You can try ' + n + ' more ' + (n === 1 ? 'time.' : 'times.'),
  locked: 'The code was entered wrongly too many times and this link is locked. Please ask the clinic for a new link.',
  used: 'These questions have been answered. Thank you for your answers.',
  expired: 'This link has expired. Please ask the clinic for a new link.',
  offline: 'We could not reach the clinic. Check your connection and try again.', retry: 'Try again',
  failed: 'Something went wrong. Please try again.', needCode: 'Enter the code.',
  incomplete: 'Please answer the questions that are needed.',
  ended: 'The questions are over. Your answers are with your dentist.', step: (n, m) => 'Page ' + n + ' of ' + m
};
function digits(s) { return fa ? s.replace(/[0-9]/g, d => String.fromCharCode(0x06F0 + Number(d))) : s; }
const token = location.pathname.split('/').filter(Boolean)[1] || '';
const base = '/interview-link/' + encodeURIComponent(token);
const view = document.getElementById('view');
let session = sessionStorage.getItem('link:' + token) || '';

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === 'text') node.textContent = v;
    else if (k === 'on') node.addEventListener('click', v);
    else node.setAttribute(k, v);
  }
  for (const c of children) if (c) node.append(c);
  return node;
}
function show(name, ...nodes) {
  view.replaceChildren(...nodes.filter(n => n));
  document.body.dataset.view = name;
  document.body.dataset.shown = String(Number(document.body.dataset.shown || 0) + 1);
  document.dispatchEvent(new Event('viewchange'));
  window.scrollTo(0, 0);
}
function notice(text, retry) {
  const box = el('section', {role: 'alert'}, el('p', {class: 'notice', text}));
  if (retry) box.append(el('button', {class: 'primary', id: 'retry', text: T.retry, on: retry}));
  return box;
}

async function post(path, body) {
  const headers = {'Content-Type': 'application/json'};
  if (session) headers.Authorization = 'Bearer ' + session;
  const response = await fetch(base + path, {method: 'POST', headers, body: JSON.stringify(body), cache: 'no-store',
                                             credentials: 'same-origin'});
  let json = {};
  try { json = await response.json(); } catch (e) { json = {}; }
  return {status: response.status, json};
}

function closed(error) {
  const text = {link_locked: T.locked, link_used: T.used, link_expired: T.expired}[error];
  if (!text) return false;
  show('closed:' + error, notice(text));
  return true;
}

function codeView(message) {
  const input = el('input', {type: 'text', id: 'code', inputmode: 'numeric', autocomplete: 'one-time-code',
                             maxlength: '12', 'aria-label': T.code});
  const button = el('button', {class: 'primary', id: 'open', text: T.open});
  const form = el('form', {}, el('label', {for: 'code', text: T.code}), input, button);
  const box = el('section', {}, el('p', {text: T.codeIntro}), form);
  if (message) box.append(el('p', {class: 'notice', role: 'alert', id: 'codeMessage', text: message}));
  form.addEventListener('submit', async event => {
    event.preventDefault();
    if (!input.value.trim()) { codeView(T.needCode); return; }
    button.disabled = true;
    let answer;
    try { answer = await post('/code', {code: input.value}); } catch (e) { codeView(T.offline); return; }
    if (answer.status === 200 && answer.json.session) {
      session = answer.json.session;
      sessionStorage.setItem('link:' + token, session);
      step({action: 'current'});
      return;
    }
    if (closed(answer.json.error)) return;
    if (answer.json.error === 'wrong_code') codeView(T.wrong(answer.json.left));
    else codeView(T.failed);
  });
  show(message ? 'code:again' : 'code', box);
  input.focus();
}

// One step of the form: the page shown stays when its answers are refused.
async function step(body, onRefused) {
  for (const b of view.querySelectorAll('button')) b.disabled = true;
  let answer;
  try { answer = await post('/form', body); } catch (e) { show('offline', notice(T.offline, () => step(body))); return; }
  if (answer.status === 401) { session = ''; sessionStorage.removeItem('link:' + token); codeView(); return; }
  if (closed(answer.json.error)) return;
  if (answer.status === 400 && answer.json.error === 'incomplete' && onRefused) { onRefused(); return; }
  if (answer.status === 409 && answer.json.error === 'unknown_page') { step({action: 'current'}); return; }
  const reply = answer.json.reply;
  if (answer.status !== 200 || !reply) { show('failed', notice(T.failed, () => step(body))); return; }
  render(reply);
}

// The answers of a page as they are typed, kept in this tab so that a reload
// in the middle of the page keeps them; dropped once the page is sent.
const draftPrefix = 'draft:' + token + ':';
function dropDrafts(keep) {
  for (const key of Object.keys(sessionStorage))
    if (key.startsWith(draftPrefix) && key !== keep) sessionStorage.removeItem(key);
}

function render(reply) {
  if (reply.step === 'page') {
    dropDrafts(draftPrefix + ((reply.page || {}).id || ''));
    return pageView(reply);
  }
  dropDrafts('');
  if (reply.step === 'emergency')
    return show('emergency', el('section', {role: 'alert'}, el('h2', {class: 'notice', text: reply.title || ''}),
                                el('p', {id: 'firstAid', text: reply.firstAid || ''})));
  sessionStorage.removeItem('link:' + token);
  show('thanks', reply.urgentToday ? notice(reply.urgentToday) : null,
       el('section', {}, el('h2', {text: reply.title || ''}), el('p', {id: 'calm', text: T.ended})));
}

// ---- a page of questions

function choices(q, type, values, labels, exclusive) {
  const box = el('div', {class: type === 'scale' ? 'scale' : ''});
  values.forEach((value, i) => {
    const input = el('input', {type: type === 'multi' ? 'checkbox' : 'radio', name: q.id, value: String(value)});
    if (exclusive && exclusive[i]) input.dataset.exclusive = '1';
    box.append(el('label', {class: 'choice'}, input, el('span', {text: labels[i]})));
  });
  // A choice that excludes the others ("none of these") clears them, and they it.
  box.addEventListener('change', event => {
    const changed = event.target;
    if (type !== 'multi' || !changed.checked) return;
    for (const other of box.querySelectorAll('input'))
      if (other !== changed && (changed.dataset.exclusive || other.dataset.exclusive)) other.checked = false;
  });
  return box;
}

function questionBox(q) {
  const box = el('fieldset', {class: 'q', 'data-q': q.id});
  box.append(el('legend', {text: q.text || ''}));
  if (q.hint) box.append(el('p', {class: 'soft', text: q.hint}));
  const options = Array.isArray(q.options) ? q.options : [];
  switch (q.type) {
    case 'yesno': box.append(choices(q, 'single', ['yes', 'no'], [T.yes, T.no])); break;
    case 'scale': {
      const values = [...Array(11).keys()];
      box.append(choices(q, 'scale', values, values.map(v => digits(String(v)))));
      break;
    }
    case 'number': box.append(el('input', {type: 'text', inputmode: 'decimal', name: q.id})); break;
    case 'text': box.append(el('textarea', {name: q.id})); break;
    case 'multi':
      box.append(choices(q, 'multi', options.map(o => o.id), options.map(o => o.label || ''),
                         options.map(o => !!o.exclusive)));
      break;
    default: box.append(choices(q, 'single', options.map(o => o.id), options.map(o => o.label || '')));
  }
  // As on the tablet, every question but a confirmation may be answered "I
  // don't know": it stands for the whole answer, so it clears the others and
  // they it.
  if (!String(q.id || '').startsWith('confirm.')) {
    const unknown = el('input', {type: 'checkbox', name: q.id + '.general', value: 'dont_know'});
    box.append(el('p', {class: 'general'}, el('label', {class: 'choice'}, unknown, el('span', {text: T.dontKnow}))));
    box.addEventListener('input', event => {
      if (event.target === unknown) {
        if (!unknown.checked) return;
        for (const other of box.querySelectorAll(':scope > div input')) other.checked = false;
        for (const field of box.querySelectorAll(':scope > input, :scope > textarea')) field.value = '';
      } else {
        unknown.checked = false;
      }
    });
  }
  return box;
}

function answerOf(box, q) {
  if (box.querySelector(':scope > p.general input:checked')) return {q: q.id, general: 'dont_know'};
  const picked = [...box.querySelectorAll(':scope > div input:checked')].map(i => i.value);
  if (q.type === 'scale') return picked.length ? {q: q.id, number: Number(picked[0])} : null;
  if (q.type === 'number') {
    const raw = box.querySelector('input').value.replace(/[\u06F0-\u06F9]/g, d => String(d.charCodeAt(0) - 0x06F0))
                   .replace(/[\u0660-\u0669]/g, d => String(d.charCodeAt(0) - 0x0660)).trim();
    return raw && !isNaN(Number(raw)) ? {q: q.id, number: Number(raw)} : null;
  }
  if (q.type === 'text') {
    const text = box.querySelector('textarea').value.trim();
    return text ? {q: q.id, text} : null;
  }
  return picked.length ? {q: q.id, selected: picked} : null;
}

function fill(box, q, a) {
  if (a.general) {
    const unknown = box.querySelector(':scope > p.general input');
    if (unknown) unknown.checked = true;
    return;
  }
  if (q.type === 'text') { box.querySelector('textarea').value = a.text || ''; return; }
  if (q.type === 'number') { box.querySelector('input').value = a.number == null ? '' : digits(String(a.number)); return; }
  const values = q.type === 'scale' ? [String(a.number)] : (Array.isArray(a.selected) ? a.selected : []);
  for (const input of box.querySelectorAll(':scope > div input')) input.checked = values.includes(input.value);
}

function pageView(reply) {
  const page = reply.page || {};
  const form = el('form', {id: 'page', 'data-page': page.id || ''});
  const asked = [];
  const picked = id => {
    const entry = asked.find(([, q]) => q.id === id);
    return entry ? [...entry[0].querySelectorAll(':scope > div input:checked')].map(i => i.value) : [];
  };
  const follows = [];
  const place = q => {
    const box = questionBox(q);
    asked.push([box, q]);
    const boxes = [box];
    for (const f of q.follow_ups || []) {
      if (!f.question || !f.question.id) continue;
      const sub = questionBox(f.question);
      sub.hidden = true;
      asked.push([sub, f.question]);
      boxes.push(sub);
      follows.push(() => {
        const groups = Array.isArray(f.show_if) ? f.show_if : [];
        sub.hidden = f.when === '@if'
            ? !groups.some(g => g.every(c => picked(c.q).some(v => (c.any || []).includes(v))))
            : !picked(q.id).includes(f.when);
      });
    }
    return boxes;
  };
  const byId = new Map((page.questions || []).map(q => [q.id, q]));
  const sections = Array.isArray(page.sections) && page.sections.length ? page.sections : [{questions: [...byId.keys()]}];
  for (const section of sections) {
    const part = el('section', {class: 'part', 'data-section': section.id || ''});
    if (section.title) part.append(el('h2', {text: section.title}));
    if (section.intro) part.append(el('p', {class: 'soft', text: section.intro}));
    for (const id of section.questions || []) if (byId.has(id)) part.append(...place(byId.get(id)));
    form.append(part);
  }
  form.addEventListener('change', () => follows.forEach(f => f()));
  const draftKey = draftPrefix + (page.id || '');
  const keepDraft = () => {
    const typed = asked.map(([box, q]) => answerOf(box, q)).filter(a => a);
    try { sessionStorage.setItem(draftKey, JSON.stringify(typed)); } catch (e) { /* a full store keeps none */ }
  };
  form.addEventListener('input', keepDraft);
  form.addEventListener('change', keepDraft);
  let kept = [];
  try { kept = JSON.parse(sessionStorage.getItem(draftKey) || '[]'); } catch (e) { kept = []; }
  for (const a of Array.isArray(kept) ? kept : []) {
    const entry = asked.find(([, q]) => a && q.id === a.q);
    if (entry) fill(entry[0], entry[1], a);
  }
  follows.forEach(f => f());
  const message = el('p', {class: 'notice', role: 'alert', id: 'pageMessage'});
  message.hidden = true;
  form.append(message, el('button', {class: 'primary', id: 'next', text: T.next}));
  form.addEventListener('submit', event => {
    event.preventDefault();
    const answers = asked.filter(([box]) => !box.hidden).map(([box, q]) => answerOf(box, q)).filter(a => a);
    step({action: 'answers', page: page.id, answers}, () => {
      message.textContent = T.incomplete;
      message.hidden = false;
      for (const b of view.querySelectorAll('button')) b.disabled = false;
      message.scrollIntoView({block: 'center'});
    });
  });
  const count = Number(reply.count) || 1;
  show('page:' + (page.id || ''), count > 1 ? el('p', {class: 'soft', text: T.step(Number(reply.index) + 1, count)}) : null,
       page.sections && page.sections.length ? null : el('h2', {text: page.title || ''}),
       page.intro && !(page.sections && page.sections.length) ? el('p', {text: page.intro}) : null, form);
}

document.getElementById('clinic').textContent = cfg.clinic || '';
document.getElementById('title').textContent = T.title;
// The answer words come with the page, worded as the tablet words them.
Object.assign(T, cfg.words || {});
document.title = T.title;
// A session the browser still holds (this tab's, or the cookie the code set)
// resumes where the patient stopped; without one the code is asked.
step({action: 'current'});
)js";

}  // namespace

// The page must be served at a path whose second part is the link's token, because the script
// takes it from there: /interview-link/abc splits into interview-link and abc, and the requests go
// to /interview-link/abc/code and /interview-link/abc/form. Whether a session exists is not known
// here either: the script first posts the action "current", and a 401 answer brings up the code
// entry.
QByteArray patientLinkPage(bool fa, const QString& clinic, const QString& nonce) {
  // The key names are shared with the script. lang picks its table of texts and, for fa, Persian
  // digits: 7 is shown as U+06F7. The words are copied over that table before the first request;
  // neither table has yes, no or dontKnow of its own, so a key renamed only here leaves those
  // answer labels blank. The clinic name is set as text content, so it needs no HTML escaping, and
  // an empty one leaves its line empty.
  const Json config = {{"lang", fa ? "fa" : "en"},
                       {"clinic", clinic},
                       {"words",
                        {{"yes", patientYesNoWord(true, fa)},
                         {"no", patientYesNoWord(false, fa)},
                         {"dontKnow", generalAnswerWord(GeneralAnswer::dontKnow, fa)}}}};
  // One arg call with all six values replaces the markers in a single pass. Chained calls would
  // search text already put in, so a clinic name holding %6 would have the script pasted into it.
  // %3 stands twice, and both places get the nonce. kStyle and kScript go in unescaped, so neither
  // may ever contain its own element's closing tag. The script comes last in the body because it
  // looks up cfg, view, clinic and title as soon as it runs.
  const QString html =
      QStringLiteral(
          "<!doctype html><html lang=\"%1\" dir=\"%2\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
          "<meta name=\"referrer\" content=\"no-referrer\"><title></title><style nonce=\"%3\">%4</style></head>"
          "<body><main><header><p id=\"clinic\"></p><h1 id=\"title\"></h1></header><div id=\"view\"></div></main>"
          "<script type=\"application/json\" id=\"cfg\">%5</script><script nonce=\"%3\">%6</script></body></html>")
          .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"), fa ? QStringLiteral("rtl") : QStringLiteral("ltr"),
               escapedText(nonce), QString::fromUtf8(kStyle), scriptJson(config), QString::fromUtf8(kScript));
  // UTF-8 agrees with the meta element and with the charset that patientLinkHtml declares. The
  // script holds Persian texts, which a Latin-1 conversion would turn into question marks.
  return html.toUtf8();
}

// sections goes in as markup, just as it stands, so the caller has to escape any text within it;
// an empty string gives a page with nothing in its main element. The html element names no
// language or direction, so a section in Persian has to carry its own. With no script in the page,
// nothing is posted to the server and the title stays empty.
QByteArray closedLinkPage(const QString& sections, const QString& nonce) {
  // As in the form page, a single arg call leaves percent signs in the style and in sections
  // alone. data-view is the attribute the form page's script sets to the name of the view shown,
  // such as closed:link_used; here it is fixed to closed, with no reason after it.
  return QStringLiteral(
             "<!doctype html><html><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title></title>"
             "<style nonce=\"%1\">%2</style></head><body data-view=\"closed\"><main>%3</main></body></html>")
      .arg(escapedText(nonce), QString::fromUtf8(kStyle), sections)
      .toUtf8();
}

// Takes the output of either page builder, provided nonce is the very string that builder was
// given: the browser applies a style or script only when its nonce equals the one in the policy.
// The caller draws the nonce, and the policy's standard wants a new, unpredictable one for each
// response. status is passed on as given, and the headers are the same for every status.
StandInResponse patientLinkHtml(int status, QByteArray html, const QString& nonce) {
  StandInResponse response;
  response.status = status;
  // html was taken by value, so a caller that hands over a temporary pays for no copy of the page.
  // Nothing after the move may rely on its contents.
  response.body = std::move(html);
  // The nonce has to be plain ASCII, such as Base64, whose characters pass unchanged through this
  // conversion and through escapedText. A character outside Latin-1 would become a question mark
  // here but stay itself in the page, so the two would no longer match. A quote or a semicolon
  // would break up the policy below.
  const QByteArray n = nonce.toLatin1();
  // The link's token is part of the page's address, and no-referrer keeps that address out of the
  // requests the page leads to. no-store keeps caches from handing out a page again with its old
  // nonce. X-Frame-Options says the same as frame-ancestors, for browsers that know only the older
  // header. For the nonce abc the policy reads script-src 'nonce-abc'; style-src 'nonce-abc', with
  // the single quotes being part of the syntax.
  response.headers = {
      {"Content-Type", "text/html; charset=utf-8"},
      {"Cache-Control", "no-store"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy", "default-src 'none'; script-src 'nonce-" + n + "'; style-src 'nonce-" + n +
                                      "'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                      "frame-ancestors 'none'"}};
  // A change to the pages has to fit this policy. Images and web fonts do not load, so the fonts
  // named in kStyle must be on the device. Style and onclick attributes in markup are refused; the
  // script gets by with classes, the hidden property and addEventListener. form-action 'none'
  // stops a native submit, while the forms still work because their handlers call preventDefault
  // and send with fetch, which connect-src 'self' allows. The cfg element needs no nonce, since
  // its JSON type makes it data that the browser does not run.
  return response;
}

}  // namespace qiv::local_backend
