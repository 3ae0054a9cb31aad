#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace qiv {

// Leaves a routed page as Back does: closes it when a page lies under it
// (it was pushed, or it is a nested route over its parent), else goes to
// `fallback` when there is one. Does nothing outside a router.
void leaveRoutedPage(QWidget* page, const QString& fallback);

// Esc and Alt+Left (the platform's Back keys) run `back` while `page` is
// shown in the active window. The page is marked (kOwnBackKeys), so that the
// app's frame gives it no Back keys of its own.
void addBackKeys(QWidget* page, std::function<void()> back);
inline constexpr const char* kOwnBackKeys = "qivOwnBackKeys";

// A button that steps back inside its page (a wizard's previous step) and does
// not leave it is marked so: the frame keeps its own Back beside it.
inline constexpr const char* kStepBack = "qivStepBack";

// A page that stands on black to its edges (the film viewer) is marked so:
// the app's frame draws its header or bar above it in the same black, with a
// light Back and title, rather than a light strip. The bar keeps its place, so
// nothing under it is laid out again.
inline constexpr const char* kOnBlack = "qivOnBlack";

// A page that shows its title itself (in a bar of its own beside its Back) is
// marked so: its window title still names the app's window, but the app's
// frame leaves it out of its header, where it would stand twice.
inline constexpr const char* kShowsOwnTitle = "qivShowsOwnTitle";

// A page that shows its title in its own heading names the window by it too
// ("Patients — Qiv", not "Qiv"): the label takes the title, the page its
// window title, and the page is marked as showing its title itself.
void showPageTitle(QWidget* page, QLabel* heading, const QString& title);

}  // namespace qiv
