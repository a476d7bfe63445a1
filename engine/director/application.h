#pragma once
// The application object the engine drives, and the drawing view it runs in.

#include <functional>
#include <memory>
#include <string>

#include "engine/base/geometry.h"

namespace engine {

/// A window or an offscreen surface that scenes are drawn into.
class View {
public:
    virtual ~View() = default;
    const std::string& name() const { return name_; }
    /// Size in pixels.
    virtual Size frame_size() const = 0;
    /// Draws the running scene afresh at the frame size and writes it to `path` as PNG; false
    /// (with one log line) when that fails or the view cannot take pictures.
    virtual bool capture_png(const std::string& path);
    /// Design area mapped onto the frame with both axes stretched independently (exact fit).
    void set_design_resolution(Size design) { design_ = design; }
    Size design_resolution() const { return design_; }
    void set_content_scale_factor(float f) { content_scale_ = f; }
    float content_scale_factor() const { return content_scale_; }
    void set_frame_statistics(bool on) { statistics_ = on; }

protected:
    explicit View(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
    Size design_{1024, 768};
    float content_scale_ = 1.0f;
    bool statistics_ = false;
};

/// The host decides what kind of view a launch creates (a window, or offscreen when headless).
using ViewFactory = std::function<std::unique_ptr<View>(const std::string& name)>;
void set_view_factory(ViewFactory factory);
/// The current view, or null when none was made yet.
View* current_view();
/// Makes a view through the factory and makes it current.
View* create_view(const std::string& name);
void set_current_view(std::unique_ptr<View> view);

/// The application: the engine calls its handlers.
class Application {
public:
    Application();
    virtual ~Application();
    /// Called once when the engine is ready; returns true to go on.
    virtual bool on_launch() = 0;
    /// The application went to the background.
    virtual void on_background() = 0;
    /// The application came back to the foreground.
    virtual void on_foreground() = 0;
    static Application* instance();
};

}  // namespace engine
