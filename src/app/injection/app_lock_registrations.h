#pragma once

class QWidget;

namespace qiv {

class Router;
class ServiceRegistry;

// The routed pages inside the app lock's gate (the app root's page wrapper).
QWidget* wrapInAppLock(ServiceRegistry& registry, Router& router, QWidget* pages);

}  // namespace qiv
