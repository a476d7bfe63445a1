/*
 * Turns touches into button presses. The menu's listener finds the item under the finger with
 * item_at, holds it in tracked_ and moves the selected state along as the finger slides. A release
 * over the tracked item calls activate, which runs its callback. Image items answer selected and
 * unselected by showing one of two sprites through layout.
 */
#include "engine/scene/menu.h"

#include "engine/input/events.h"

namespace engine {

// --- MenuItem ---------------------------------------------------------------------------------

MenuItem::MenuItem() { anchor_ = {0.5f, 0.5f}; }

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove this item; keep it alive until it returns.
    Ptr<MenuItem> keep(this);
    // A copy is called because the callback may set a new callback on this item, which would
    // destroy the function while it runs.
    auto cb = callback_;
    cb(this);
}

// --- MenuItemImage ----------------------------------------------------------------------------

Ptr<MenuItemImage> MenuItemImage::create(const std::string& normal, const std::string& selected,
                                         Callback cb) {
    auto item = make<MenuItemImage>();
    item->normal_ = Sprite::create(normal);
    item->selected_img_ = Sprite::create(selected);
    item->add_child(item->normal_);
    item->add_child(item->selected_img_);
    item->set_callback(std::move(cb));
    // layout uses both sprites, so it must come after both exist.
    item->layout();
    return item;
}

void MenuItemImage::set_images(const std::string& normal, const std::string& selected) {
    normal_->set_texture(normal);
    selected_img_->set_texture(selected);
    layout();
}

void MenuItemImage::set_normal_image(const std::string& picture) {
    normal_->set_texture(picture);
    layout();
}

void MenuItemImage::set_selected_image(const std::string& picture) {
    selected_img_->set_texture(picture);
    layout();
}

// Must run after each change of picture or selected state. The item takes the size of the normal
// picture: at 100 by 40 both sprites are placed at (50, 20), so a larger selected picture spills
// over evenly.
void MenuItemImage::layout() {
    set_content_size(normal_->content_size());
    // Both pictures sit centred in the item; the selected one only while pressed.
    const Vec2 centre{content_size_.width * 0.5f, content_size_.height * 0.5f};
    normal_->set_position(centre);
    selected_img_->set_position(centre);
    normal_->set_visible(!is_selected());
    selected_img_->set_visible(is_selected());
}

void MenuItemImage::selected() {
    // The base call sets the flag that layout reads, so it has to come first.
    MenuItem::selected();
    layout();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    layout();
}

// --- Menu -------------------------------------------------------------------------------------

namespace {

// Starts at the node itself; one hidden ancestor is enough to fail.
bool visible_up_the_tree(const Node* n) {
    for (; n; n = n->parent()) {
        if (!n->is_visible()) return false;
    }
    return true;
}

}  // namespace

// The handlers capture this without owning the menu. add_listener ties the listener to this node,
// and the Node destructor removes it.
Menu::Menu() {
    auto listener = TouchOneByOneListener::create();
    listener->set_swallow_touches(true);
    listener->on_touch_began = [this](Touch* t) {
        if (tracked_) return false;  // one finger at a time
        MenuItem* item = item_at(t->location());
        // Returning false leaves a touch that misses the items to other listeners.
        if (!item) return false;
        tracked_ = item;
        tracked_->selected();
        return true;
    };
    // Sliding off an item releases it, and sliding onto another, or back, selects that one without
    // a new touch.
    listener->on_touch_moved = [this](Touch* t) {
        MenuItem* item = item_at(t->location());
        if (item == tracked_.get()) return;
        if (tracked_) tracked_->unselected();
        tracked_ = item;
        if (tracked_) tracked_->selected();
    };
    listener->on_touch_ended = [this](Touch* t) {
        // tracked_ is emptied before the callback runs, so a callback that takes the menu out of
        // the scene makes on_exit find nothing to release. The local pointer keeps the item alive
        // meanwhile.
        Ptr<MenuItem> item = std::move(tracked_);
        tracked_ = nullptr;
        if (!item) return;
        item->unselected();
        // Tested again at release, so an item disabled or hidden during the press does not fire.
        if (item_at(t->location()) == item.get()) item->activate();
    };
    listener->on_touch_cancelled = [this](Touch*) {
        if (tracked_) tracked_->unselected();
        tracked_ = nullptr;
    };
    add_listener(listener);
}

void Menu::on_exit() {
    if (tracked_) tracked_->unselected();
    tracked_ = nullptr;
    Layer::on_exit();
}

Ptr<Menu> Menu::create(const std::vector<Ptr<MenuItem>>& items) {
    auto menu = make<Menu>();
    for (const auto& item : items) menu->add_item(item);
    return menu;
}

void Menu::add_item(Ptr<MenuItem> item) { add_child(std::move(item)); }

MenuItem* Menu::item_at(Vec2 world) const {
    if (!enabled_ || !visible_up_the_tree(this)) return nullptr;
    // bounding_box is in the parent's space, which for an item is the menu's, so one conversion
    // serves all items.
    const Vec2 local = convert_to_node_space(world);
    const auto& kids = children();
    // Topmost first: the last drawn item wins where items overlap.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        // Children that are not menu items, such as decoration, are skipped.
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (!item || !item->is_enabled() || !item->is_visible()) continue;
        if (item->bounding_box().contains(local)) return item;
    }
    return nullptr;
}

}  // namespace engine
