/*
 * Implements the tree that places, orders and runs nodes. Parents own their children through Ptr,
 * while the link back to the parent is a plain pointer that insertion, removal and the destructor
 * keep in step. Entering and leaving a scene spread down from parent to child, and a child added
 * to a running parent enters at once. Actions, schedules and listeners live in the director's
 * services, registered under the node, so each node flags which ones it used and withdraws from
 * them in cleanup or on destruction. Drawing order comes from a child list that is sorted only
 * when read.
 */
#include "engine/scene/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/actions/action.h"
#include "engine/director/director.h"

namespace engine {

namespace {
// Shared by all nodes and raised before use, so 0 means a node was never added.
std::uint64_t g_arrival = 0;
}

Node::Node() = default;

Node::~Node() {
    // Children outlive nothing: detach them so their parent link never dangles.
    for (auto& c : children_) c->parent_ = nullptr;
    // Only nodes that ever used a service pay for the clean-up walk.
    auto& d = Director::instance();
    // The services know this node by its address, so entries must go before the memory does.
    if (used_actions_) d.action_manager().remove_all(this);
    if (used_schedules_) d.scheduler().unschedule_all(this);
    if (used_listeners_) d.dispatcher().remove_listeners_for(this);
}

// --- Geometry ---------------------------------------------------------------------------------

AffineTransform Node::node_to_parent_transform() const {
    const float rad = rotation_ * std::numbers::pi_v<float> / 180.0f;
    // Unrotated nodes skip the trigonometry.
    const float cs = rotation_ == 0 ? 1.0f : std::cos(rad);
    const float sn = rotation_ == 0 ? 0.0f : std::sin(rad);
    AffineTransform m;
    // Clockwise rotation on a y-up screen, applied after scaling.
    m.a = cs * scale_x_;
    // At 90 degrees a = 0, b = -1, c = 1 and d = 0, so the point (1, 0) maps to (0, -1): right
    // turns to down, which is clockwise with y up.
    m.b = -sn * scale_x_;
    m.c = sn * scale_y_;
    m.d = cs * scale_y_;
    const Vec2 ap{anchor_.x * content_size_.width, anchor_.y * content_size_.height};
    Vec2 origin = position_;
    // Here the position means the unscaled lower-left corner. A layer 100 wide at x 0 with anchor
    // 0.5 and scale 2 has origin 50 and tx = 50 - 2 * 50 = -50, so it grows evenly to span -50 to
    // 150.
    if (ignore_anchor_) origin = origin + ap;
    // Chosen so that the anchor point lands exactly on origin after rotation and scaling.
    m.tx = origin.x - (m.a * ap.x + m.c * ap.y);
    m.ty = origin.y - (m.b * ap.x + m.d * ap.y);
    return m;
}

// Each ancestor is multiplied on the left, so the node's own transform applies first. Nothing is
// cached; the cost grows with depth.
AffineTransform Node::node_to_world_transform() const {
    AffineTransform m = node_to_parent_transform();
    for (const Node* p = parent_; p; p = p->parent_) m = p->node_to_parent_transform() * m;
    return m;
}

Vec2 Node::convert_to_node_space(Vec2 world) const {
    return node_to_world_transform().inverse().apply(world);
}

Vec2 Node::convert_to_world_space(Vec2 local) const {
    return node_to_world_transform().apply(local);
}

Rect Node::bounding_box() const {
    return node_to_parent_transform().apply(Rect{0, 0, content_size_.width, content_size_.height});
}

std::uint8_t Node::displayed_opacity() const {
    unsigned v = opacity_;
    // Rounds down at each level: 128 under two parents of 128 gives 64, then 32.
    for (const Node* p = parent_; p; p = p->parent_) v = v * p->opacity_ / 255u;
    return static_cast<std::uint8_t>(v);
}

// --- Tree -------------------------------------------------------------------------------------

void Node::insert_child(Ptr<Node> child, int z) {
    if (!child || child.get() == this) return;
    // Moves the child without cleanup, so its actions, schedules and listeners survive a change of
    // parent. The by-value Ptr keeps it alive in between.
    if (child->parent_) child->remove_from_parent(false);
    child->parent_ = this;
    child->local_z_ = z;
    // Adding a node again gives it a new number, which puts it above siblings of equal z.
    child->arrival_ = ++g_arrival;
    children_.push_back(child);
    children_dirty_ = true;
    // Comes last, so enter handlers see the child already linked to its parent.
    if (running_) child->on_enter();
}

void Node::add_child(Ptr<Node> child) {
    // Read before the move: argument evaluation order is unspecified.
    const int z = child ? child->local_z_ : 0;
    insert_child(std::move(child), z);
}

void Node::add_child(Ptr<Node> child, int local_z) { insert_child(std::move(child), local_z); }

void Node::add_child(Ptr<Node> child, int local_z, int tag) {
    // Set before insertion, because that may run on_enter, which can then rely on the tag.
    if (child) child->tag_ = tag;
    insert_child(std::move(child), local_z);
}

void Node::add_child(Ptr<Node> child, int local_z, const std::string& name) {
    if (child) child->name_ = name;
    insert_child(std::move(child), local_z);
}

void Node::detach_child(std::size_t index, bool do_cleanup) {
    // This reference keeps the child alive until the function returns, even after the list lets go
    // of it.
    Ptr<Node> child = children_[index];
    // Exit and cleanup run while the parent link still stands, so exit handlers can use parent().
    if (child->running_) child->on_exit();
    if (do_cleanup) child->cleanup();
    child->parent_ = nullptr;
    // The child may have been moved by its own exit handlers; find it again.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it);
}

// Looks at direct children only; a pointer that is not among them changes nothing.
void Node::remove_child(Node* child, bool do_cleanup) {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() == child) {
            detach_child(i, do_cleanup);
            return;
        }
    }
}

void Node::remove_child_by_tag(int tag, bool do_cleanup) {
    if (Node* c = child_by_tag(tag)) remove_child(c, do_cleanup);
}

void Node::remove_child_by_name(const std::string& name, bool do_cleanup) {
    if (Node* c = child_by_name(name)) remove_child(c, do_cleanup);
}

// Removing from the back avoids shifting the rest, and the list is tested again after each removal
// because exit handlers may change it.
void Node::remove_all_children(bool do_cleanup) {
    while (!children_.empty()) detach_child(children_.size() - 1, do_cleanup);
}

// May destroy this node if the parent held the last reference; a caller that goes on using it
// needs its own Ptr.
void Node::remove_from_parent(bool do_cleanup) {
    if (parent_) parent_->remove_child(this, do_cleanup);
}

// Searches direct children in drawing order, so the lowest one wins among equal tags. The default
// tag is -1, so asking for -1 finds an untagged child.
Node* Node::child_by_tag(int tag) const {
    for (const auto& c : children()) {
        if (c->tag_ == tag) return c.get();
    }
    return nullptr;
}

Node* Node::child_by_name(const std::string& name) const {
    for (const auto& c : children()) {
        if (c->name_ == name) return c.get();
    }
    return nullptr;
}

// Const because it changes only the mutable cache order. Several additions or z changes cost one
// sort at the next read, but indices into the list do not survive it.
void Node::sort_children() const {
    if (!children_dirty_) return;
    std::stable_sort(children_.begin(), children_.end(), [](const auto& a, const auto& b) {
        if (a->local_z_ != b->local_z_) return a->local_z_ < b->local_z_;
        return a->arrival_ < b->arrival_;
    });
    children_dirty_ = false;
}

// Returns the live list, so code that runs handlers while walking it takes a copy first.
const std::vector<Ptr<Node>>& Node::children() const {
    sort_children();
    return children_;
}

void Node::set_local_z_order(int z) {
    local_z_ = z;
    // Only marks the list; the arrival number stays, so ties keep their earlier order.
    if (parent_) parent_->children_dirty_ = true;
}

void Node::on_enter() {
    // Set before the handlers run, so a child they add enters through insert_child. The check in
    // the loop then keeps it from entering twice.
    running_ = true;
    // Copy: enter handlers may add or remove children.
    auto kids = children();
    for (auto& c : kids) {
        // An earlier handler may have removed this child or moved it elsewhere.
        if (c->parent_ == this && !c->running_) c->on_enter();
    }
}

void Node::on_exit() {
    // Cleared first, so a child added by an exit handler is not entered into a node that is
    // leaving.
    running_ = false;
    auto kids = children_;
    for (auto& c : kids) {
        if (c->running_) c->on_exit();
    }
}

// Leaves the tree and the running flag alone. The used flags stay set, so a node may register
// again later and still be tidied up.
void Node::cleanup() {
    if (used_actions_) stop_all_actions();
    if (used_schedules_) unschedule_all();
    if (used_listeners_) Director::instance().dispatcher().remove_listeners_for(this);
    auto kids = children_;
    for (auto& c : kids) c->cleanup();
}

// --- Actions ----------------------------------------------------------------------------------

Action* Node::run_action(Ptr<Action> action) {
    // Taken before the move empties action. The returned pointer does not own the action, so it is
    // good only while something else holds it.
    Action* raw = action.get();
    used_actions_ = true;
    Director::instance().action_manager().add(std::move(action), this);
    return raw;
}

void Node::stop_all_actions() { Director::instance().action_manager().remove_all(this); }

void Node::stop_action(Action* action) { Director::instance().action_manager().remove(action); }

void Node::stop_action_by_tag(int tag) {
    Director::instance().action_manager().remove_by_tag(this, tag);
}

Action* Node::action_by_tag(int tag) const {
    return Director::instance().action_manager().by_tag(this, tag);
}

std::size_t Node::number_of_running_actions() const {
    return Director::instance().action_manager().count(this);
}

// --- Schedules --------------------------------------------------------------------------------

void Node::schedule_once(std::function<void()> fn, float delay, const std::string& key) {
    used_schedules_ = true;
    // Repeat 0 means a single call, and the wrapper drops the elapsed time that fn does not take.
    Director::instance().scheduler().schedule(
        this, key, [fn = std::move(fn)](float) { fn(); }, 0, 0, delay);
}

void Node::schedule(std::function<void(float)> fn, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    used_schedules_ = true;
    Director::instance().scheduler().schedule(this, key, std::move(fn), interval, repeat, delay);
}

void Node::schedule(std::function<void(float)> fn, float interval, const std::string& key) {
    // An endless interval schedule first fires after one interval.
    schedule(std::move(fn), interval, kRepeatForever, interval, key);
}

void Node::unschedule(const std::string& key) { Director::instance().scheduler().unschedule(this, key); }

bool Node::is_scheduled(const std::string& key) const {
    return Director::instance().scheduler().is_scheduled(this, key);
}

void Node::unschedule_all() { Director::instance().scheduler().unschedule_all(this); }

void Node::schedule_update() {
    used_schedules_ = true;
    // Captures this without owning it; the flag above makes the destructor withdraw the entry.
    Director::instance().scheduler().schedule_update(this, [this](float dt) { update(dt); });
}

void Node::unschedule_update() { Director::instance().scheduler().unschedule_update(this); }

void Node::update(float) {}

// --- Input and drawing ------------------------------------------------------------------------

void Node::add_listener(Ptr<EventListener> listener) {
    used_listeners_ = true;
    Director::instance().dispatcher().add_listener(std::move(listener), this);
}

void Node::draw(Renderer&, const AffineTransform&, std::uint8_t) {}

void Node::visit(const AffineTransform& parent, std::uint8_t parent_opacity,
                 const std::function<void(Node&, const AffineTransform&, std::uint8_t)>& fn) {
    if (!visible_) return;
    const AffineTransform world = parent * node_to_parent_transform();
    const auto opacity = static_cast<std::uint8_t>(unsigned(opacity_) * parent_opacity / 255u);
    const auto& kids = children();
    std::size_t i = 0;
    // The list is sorted, so children with negative z come first and both loops can share i. With
    // z values -1, 0 and 2 the order is -1, this node, 0, 2.
    for (; i < kids.size() && kids[i]->local_z_ < 0; ++i) kids[i]->visit(world, opacity, fn);
    fn(*this, world, opacity);
    for (; i < kids.size(); ++i) kids[i]->visit(world, opacity, fn);
}

// --- Layer and Scene --------------------------------------------------------------------------

Layer::Layer() {
    // With the anchor ignored for placement, position (0, 0) covers the design area while scaling
    // still works about the centre.
    ignore_anchor_ = true;
    anchor_ = {0.5f, 0.5f};
    content_size_ = Director::instance().design_size();
}

Scene::Scene() {
    ignore_anchor_ = true;
    anchor_ = {0.5f, 0.5f};
    // Read once at construction; a later change of the design size does not reach this node.
    content_size_ = Director::instance().design_size();
}

}  // namespace engine
