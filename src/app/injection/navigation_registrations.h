#pragma once

class QWidget;

namespace qiv {

class Router;
class RouterView;
class ServiceRegistry;

// The routed pages inside the shell's frame (rail, bars, command palette).
QWidget* wrapInShellFrame(ServiceRegistry& registry, Router& router, RouterView* view, QWidget* pages);

}  // namespace qiv
