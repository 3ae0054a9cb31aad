/*
 * Builds the dark page shown when start-up fails, plus a small inline error panel. classify first
 * sorts the exception into a Kind, and that choice decides the title, the bilingual explanation
 * and which details follow. The constructor reads the exception by throwing it again, more than
 * once, so error must not be moved from before the last of these reads. Texts go into lines_ in
 * the order they are added to the page, while the title is kept apart in title_.
 */
#include "presentation/features/shell/startup_error_screen.h"

#include "data/local/database_errors.h"
#include "data/local/encrypted_database.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

constexpr QRgb kBackground = 0xFF1A0000;
constexpr QRgb kTitle = 0xFFFF9800;

struct Explanation {
  const char* en;
  const char* fa;
};

const Explanation kMissingKey{
    "This device no longer has the key that protects its local copy of the clinic's data, so the copy can't be "
    "opened. Nothing was changed. Your records are safe on the server — contact support before doing anything "
    "else, and do not reinstall the app.",
    "این دستگاه دیگر کلیدی را که از نسخهٔ محلی داده‌های مطب محافظت می‌کند ندارد، بنابراین آن نسخه "
    "باز "
    "نمی‌شود. "
    "چیزی تغییر نکرده است. سوابق شما روی سرور امن است — پیش از هر کاری با پشتیبانی تماس بگیرید و برنامه را "
    "دوباره نصب نکنید."};
#if defined(Q_OS_MACOS)
// Each platform branch defines the same name, so the constructor needs no platform check.
const Explanation kSecureStorage{
    "The app couldn't unlock its encrypted data. When your computer asks for Keychain access, choose \"Always "
    "Allow\", then reopen the app.",
    "برنامه نتوانست داده‌های رمزگذاری‌شده را باز کند. هنگام درخواست دسترسی Keychain، گزینهٔ «Always "
    "Allow» "
    "را "
    "انتخاب کنید و سپس برنامه را دوباره باز کنید."};
#elif defined(Q_OS_WIN)
const Explanation kSecureStorage{
    "The app couldn't unlock its encrypted data: Windows Credential Manager did not answer. Sign in to Windows "
    "again, then reopen the app.",
    "برنامه نتوانست داده‌های رمزگذاری‌شده را باز کند: Windows Credential Manager پاسخ نداد. دوباره وارد "
    "ویندوز شوید و سپس برنامه را دوباره باز کنید."};
#else
const Explanation kSecureStorage{
    "The app couldn't unlock its encrypted data: the desktop's keyring (the Secret Service) did not answer or is "
    "locked. Unlock the keyring, or start the app in a desktop session that has one, then reopen the app.",
    "برنامه نتوانست داده‌های رمزگذاری‌شده را باز کند: جاکلیدی دسکتاپ (Secret Service) پاسخ نداد یا قفل است. "
    "جاکلیدی را باز کنید یا برنامه را در نشستی از دسکتاپ که جاکلیدی دارد اجرا کنید و سپس برنامه را دوباره باز "
    "کنید."};
#endif
const Explanation kDatabase{
    "The encrypted local database couldn't be opened. Reopen the app; if it keeps failing, contact support with "
    "the log file below.",
    "پایگاه دادهٔ محلی رمزگذاری‌شده باز نشد. برنامه را دوباره باز کنید؛ اگر مشکل ادامه داشت با "
    "پشتیبانی "
    "تماس "
    "بگیرید."};

// Throws the error again to reach its type. Null, and a thrown value that isn't a std::exception,
// such as an int, both give the fixed text.
QString exceptionText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("(unknown error)");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return QStringLiteral("(unknown error)");
  }
}

QLabel* screenLine(QWidget* parent, const QString& text, QColor color, int pointSize, bool selectable,
                   bool monospace = false, bool bold = false) {
  auto* label = new QLabel(text, parent);
  // Error texts and paths may hold angle brackets, which Qt's automatic format detection could
  // take for rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  if (monospace) {
    f.setFamilies({QStringLiteral("JetBrainsMono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
  }
  // pointSize is applied in pixels, so 15 means 15 px whatever point size the font had.
  f.setPixelSize(pointSize);
  f.setBold(bold);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

void paintDark(QWidget* w) {
  // A plain widget doesn't fill its background by itself; without this the palette colour would
  // not show.
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, QColor::fromRgba(kBackground));
  w->setPalette(p);
}

}  // namespace

StartupErrorScreen::Kind StartupErrorScreen::classify(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const DatabaseUnavailableException& e) {
    // The order matters when a cause would pass both tests: the missing key wins over secure
    // storage. An unavailable database with no cause, or with one that passes neither test,
    // becomes Kind::database.
    if (e.causeAs<MissingCipherKeyException>()) return Kind::missingKey;
    if (e.cause() && looksLikeKeychainError(e.cause())) return Kind::secureStorage;
    return Kind::database;
  } catch (...) {
  }
  // Reached with a null error, and with an exception that isn't a DatabaseUnavailableException.
  return Kind::other;
}

StartupErrorScreen::StartupErrorScreen(std::exception_ptr error, const QString& stackTrace, const QString& logFilePath,
                                       QWidget* parent)
    : QWidget(parent), kind_(classify(error)) {
  // Its own frame: English, left to right, no app theme (the theme may be
  // what failed).
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  // Setting the locale doesn't set the layout direction, which would otherwise still follow the
  // parent or the application.
  setLayoutDirection(Qt::LeftToRight);
  paintDark(this);
  const bool database = kind_ != Kind::other;

  QString cause = exceptionText(error);
  if (database) {
    try {
      // A kind other than Kind::other proves the pointer isn't null, which rethrow_exception
      // requires. The text of the cause then replaces the general one.
      std::rethrow_exception(error);
    } catch (const DatabaseUnavailableException& e) {
      cause = e.causeText();
    } catch (...) {
    }
  }

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page follows the viewport's width, so long lines wrap instead of running off to the side.
  scroll->setWidgetResizable(true);
  paintDark(scroll->viewport());
  auto* page = new QWidget;
  paintDark(page);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(32, 32, 32, 32);
  col->setSpacing(14);
  col->setAlignment(Qt::AlignTop);

  title_ = database ? QStringLiteral("🔒  Couldn't open the local database") : QStringLiteral("⚠️  App failed to start");
  col->addWidget(screenLine(page, title_, QColor::fromRgba(kTitle), 24, false, false, true));

  const QColor white(Qt::white);
  // White at about 71% and 55% opacity (180/255 and 140/255), for the less prominent lines.
  const QColor dim(255, 255, 255, 180);
  const QColor faint(255, 255, 255, 140);
  if (database) {
    const Explanation& e = kind_ == Kind::missingKey      ? kMissingKey
                           : kind_ == Kind::secureStorage ? kSecureStorage
                                                          : kDatabase;
    const QString en = QString::fromUtf8(e.en);
    const QString fa = QString::fromUtf8(e.fa);
    lines_ << en << fa;
    col->addWidget(screenLine(page, en, white, 15, false));
    QLabel* persian = screenLine(page, fa, dim, 15, false);
    persian->setLayoutDirection(Qt::RightToLeft);
    persian->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Starting from the label's own font keeps the 15 px size and changes just the family.
    persian->setFont([&] {
      QFont f = persian->font();
      f.setFamilies({QStringLiteral("Vazirmatn")});
      return f;
    }());
    col->addWidget(persian);
  }
  if (kind_ == Kind::missingKey) {
    QString store;
    try {
      std::rethrow_exception(error);
    } catch (const DatabaseUnavailableException& e) {
      if (const auto* missing = e.causeAs<MissingCipherKeyException>()) store = missing->store();
    } catch (const MissingCipherKeyException& e) {
      store = e.store();
    } catch (...) {
    }
    // An error that names no store gets no line here.
    if (!store.isEmpty()) {
      const QString asked = QStringLiteral("Key store asked: ") + store;
      lines_ << asked;
      col->addWidget(screenLine(page, asked, white, 14, true));
    }
  }
  // For a missing key with a store name and a log path, lines_ ends up as English, Persian, store,
  // cause, log. For Kind::other with no log path and a blank trace it holds the cause, "Stack
  // trace:" and "(none)".
  lines_ << cause;
  col->addWidget(screenLine(page, cause, white, 14, true));
  if (!logFilePath.isEmpty()) {
    const QString log = QStringLiteral("Log file: ") + logFilePath;
    lines_ << log;
    col->addWidget(screenLine(page, log, dim, 13, true));
  }
  if (!database) {
    // The trim is just for the test; a real trace keeps its own spacing.
    const QString stack = stackTrace.trimmed().isEmpty() ? QStringLiteral("(none)") : stackTrace;
    lines_ << QStringLiteral("Stack trace:") << stack;
    col->addWidget(screenLine(page, QStringLiteral("Stack trace:"), dim, 13, false));
    col->addWidget(screenLine(page, stack, faint, 12, true, true));
  }
  // The page has its layout before setWidget, as QScrollArea requires, and belongs to the scroll
  // area from here on.
  scroll->setWidget(page);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}

InlineError::InlineError(const QString& errorText, QWidget* parent)
    : QWidget(parent), text_(QStringLiteral("⚠️ ") + errorText) {
  paintDark(this);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  paintDark(scroll->viewport());
  // Made without a parent, since setWidget below takes it over.
  auto* label = screenLine(nullptr, text_, QColor::fromRgba(kTitle), 12, true);
  label->setAlignment(Qt::AlignCenter);
  paintDark(label);
  scroll->setWidget(label);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->addWidget(scroll);
}

QString InlineError::text() const { return text_; }

}  // namespace qiv
