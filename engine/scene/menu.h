#pragma once
// Menus of image buttons: a menu claims the touch that lands on one of its enabled, visible items
// (swallowing it) and activates the item when the touch ends on it.

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace engine {

class MenuItem : public Node {
public:
    using Callback = std::function<void(MenuItem* sender)>;
    MenuItem();
    void set_callback(Callback cb) { callback_ = std::move(cb); }
    void set_enabled(bool e) { enabled_ = e; }
    bool is_enabled() const { return enabled_; }
    bool is_selected() const { return selected_; }
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    /// Runs the callback (when enabled).
    virtual void activate();

private:
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

/// A button drawn from a normal and a selected picture (and an optional disabled one).
class MenuItemImage : public MenuItem {
public:
    static Ptr<MenuItemImage> create(const std::string& normal, const std::string& selected,
                                     Callback cb = {});
    /// Changes both pictures (content size follows the normal picture).
    void set_images(const std::string& normal, const std::string& selected);
    void set_normal_image(const std::string& picture);
    void set_selected_image(const std::string& picture);
    Sprite* normal_image() const { return normal_.get(); }
    Sprite* selected_image() const { return selected_img_.get(); }
    void selected() override;
    void unselected() override;

private:
    void layout();
    Ptr<Sprite> normal_, selected_img_;
};

class Menu : public Layer {
public:
    Menu();
    static Ptr<Menu> create(const std::vector<Ptr<MenuItem>>& items);
    void add_item(Ptr<MenuItem> item);
    /// A disabled menu ignores touches.
    void set_enabled(bool e) { enabled_ = e; }
    bool is_enabled() const { return enabled_; }
    /// The enabled, visible item under a point of the screen, or null (also null while the menu
    /// is disabled or it or an ancestor is hidden). Items are tested topmost first.
    MenuItem* item_at(Vec2 world) const;
    /// Leaving the scene drops a press in progress.
    void on_exit() override;

private:
    bool enabled_ = true;
    // The item pressed now; kept alive so a callback removing it cannot leave it dangling.
    Ptr<MenuItem> tracked_;
};

}  // namespace engine
