/*
 * Holds the process-wide view factory, current view and application pointer; the view is owned
 * here, the application is not.
 */
#include "engine/director/application.h"

#include "engine/base/log.h"

namespace engine {

namespace {
ViewFactory g_factory;
std::unique_ptr<View> g_view;
Application* g_application = nullptr;
}  // namespace

bool View::capture_png(const std::string& path) {
    log_line("device", "view %s cannot take pictures: %s not written", name_.c_str(), path.c_str());
    return false;
}

void set_view_factory(ViewFactory factory) { g_factory = std::move(factory); }

View* current_view() { return g_view.get(); }

View* create_view(const std::string& name) {
    // The new view is built before the old one is destroyed. Without a factory the current view
    // stays.
    if (g_factory) g_view = g_factory(name);
    return g_view.get();
}

void set_current_view(std::unique_ptr<View> view) { g_view = std::move(view); }

Application::Application() { g_application = this; }

Application::~Application() {
    // A later application may have taken the slot; leave it registered.
    if (g_application == this) g_application = nullptr;
}

Application* Application::instance() { return g_application; }

}  // namespace engine
