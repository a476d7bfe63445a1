#pragma once
// The scene graph: nodes with transforms, children, z-orders, and the hooks through which
// actions, schedules and input listeners attach to them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"

namespace engine {

class Action;
class EventListener;
class Renderer;

/// Repeat count meaning "forever" for interval schedules.
inline constexpr unsigned kRepeatForever = 0xffffffffu;

class Node : public Ref {
public:
    Node();
    ~Node() override;

    // --- Geometry -------------------------------------------------------------------------
    void set_position(Vec2 p) { position_ = p; }
    void set_position(float x, float y) { position_ = {x, y}; }
    Vec2 position() const { return position_; }
    /// Anchor in fractions of the content size; plain nodes (0, 0), sprites and labels (0.5, 0.5).
    void set_anchor_point(Vec2 a) { anchor_ = a; }
    Vec2 anchor_point() const { return anchor_; }
    virtual void set_content_size(Size s) { content_size_ = s; }
    Size content_size() const { return content_size_; }
    void set_scale(float s) { scale_x_ = scale_y_ = s; }
    void set_scale(float sx, float sy) { scale_x_ = sx; scale_y_ = sy; }
    void set_scale_x(float s) { scale_x_ = s; }
    void set_scale_y(float s) { scale_y_ = s; }
    /// Uniform scale; meaningful when both axes agree (returns the x scale).
    float scale() const { return scale_x_; }
    float scale_x() const { return scale_x_; }
    float scale_y() const { return scale_y_; }
    /// Degrees, clockwise on screen.
    void set_rotation(float degrees) { rotation_ = degrees; }
    float rotation() const { return rotation_; }

    /// Transform from this node's space into its parent's space.
    AffineTransform node_to_parent_transform() const;
    /// Transform from this node's space into world (design area) space.
    AffineTransform node_to_world_transform() const;
    Vec2 convert_to_node_space(Vec2 world) const;
    Vec2 convert_to_world_space(Vec2 local) const;
    /// Axis-aligned box of the transformed content rect, in the parent's space.
    Rect bounding_box() const;

    // --- Appearance -----------------------------------------------------------------------
    /// Own opacity 0..255, read back exactly as set.
    virtual void set_opacity(std::uint8_t o) { opacity_ = o; }
    std::uint8_t opacity() const { return opacity_; }
    /// Own opacity multiplied down through every ancestor.
    std::uint8_t displayed_opacity() const;
    void set_color(Color3B c) { color_ = c; }
    Color3B color() const { return color_; }
    void set_visible(bool v) { visible_ = v; }
    bool is_visible() const { return visible_; }

    // --- Identity -------------------------------------------------------------------------
    void set_tag(int t) { tag_ = t; }
    int tag() const { return tag_; }
    void set_name(std::string n) { name_ = std::move(n); }
    const std::string& name() const { return name_; }

    // --- Tree -----------------------------------------------------------------------------
    void add_child(Ptr<Node> child);
    void add_child(Ptr<Node> child, int local_z);
    void add_child(Ptr<Node> child, int local_z, int tag);
    void add_child(Ptr<Node> child, int local_z, const std::string& name);
    /// Removes a child; with clean-up its actions, schedules and listeners (and its subtree's) die.
    void remove_child(Node* child, bool cleanup = true);
    void remove_child_by_tag(int tag, bool cleanup = true);
    void remove_child_by_name(const std::string& name, bool cleanup = true);
    void remove_all_children(bool cleanup = true);
    void remove_from_parent(bool cleanup = true);
    Node* child_by_tag(int tag) const;
    Node* child_by_name(const std::string& name) const;
    /// Children sorted by local z, then order of addition.
    const std::vector<Ptr<Node>>& children() const;
    Node* parent() const { return parent_; }
    void set_local_z_order(int z);
    int local_z_order() const { return local_z_; }
    /// Nodes with a higher global z-order draw (and get input) above all nodes of lower ones.
    void set_global_z_order(float z) { global_z_ = z; }
    float global_z_order() const { return global_z_; }

    /// True while the node is part of the running scene; only then its actions, schedules and
    /// listeners run.
    bool is_running() const { return running_; }
    virtual void on_enter();
    virtual void on_exit();
    /// Stops actions, schedules and listeners of this node and its whole subtree.
    void cleanup();

    // --- Actions --------------------------------------------------------------------------
    Action* run_action(Ptr<Action> action);
    void stop_all_actions();
    void stop_action(Action* action);
    void stop_action_by_tag(int tag);
    Action* action_by_tag(int tag) const;
    std::size_t number_of_running_actions() const;

    // --- Schedules ------------------------------------------------------------------------
    /// Calls fn once after `delay` seconds; a pending schedule with the same key is replaced.
    void schedule_once(std::function<void()> fn, float delay, const std::string& key);
    /// Calls fn(dt) every `interval` s after a first `delay`, repeat + 1 times in all.
    void schedule(std::function<void(float)> fn, float interval, unsigned repeat, float delay,
                  const std::string& key);
    /// Calls fn(dt) every `interval` s for ever, the first time after one interval.
    void schedule(std::function<void(float)> fn, float interval, const std::string& key);
    void unschedule(const std::string& key);
    bool is_scheduled(const std::string& key) const;
    void unschedule_all();
    /// Calls the virtual update(dt) once per logic step.
    void schedule_update();
    void unschedule_update();
    virtual void update(float dt);

    // --- Input ----------------------------------------------------------------------------
    /// Registers a listener with scene-graph priority on this node (topmost drawn node first).
    void add_listener(Ptr<EventListener> listener);

    // --- Drawing --------------------------------------------------------------------------
    /// Draws this node alone (not its children); `world` maps node space to the design area.
    virtual void draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity);

    /// Walks the subtree in drawing order (children below z 0, the node, the rest), skipping
    /// invisible subtrees; calls fn(node, world transform, displayed opacity).
    void visit(const AffineTransform& parent, std::uint8_t parent_opacity,
               const std::function<void(Node&, const AffineTransform&, std::uint8_t)>& fn);

    /// Sequence number given at addition; breaks ties between siblings of equal z.
    std::uint64_t order_of_arrival() const { return arrival_; }

protected:
    // Hot fields first: the per-step walks read the running flag and the transform.
    bool running_ = false;
    Vec2 position_;
    Vec2 anchor_;
    Size content_size_;
    float scale_x_ = 1, scale_y_ = 1;
    float rotation_ = 0;
    std::uint8_t opacity_ = 255;
    Color3B color_ = colors::white;
    bool visible_ = true;
    // Layers and scenes are positioned by their origin and transform about their anchor.
    bool ignore_anchor_ = false;

private:
    void insert_child(Ptr<Node> child, int z);
    void sort_children() const;
    void detach_child(std::size_t index, bool cleanup);

    int tag_ = -1;
    std::string name_;
    int local_z_ = 0;
    float global_z_ = 0;
    std::uint64_t arrival_ = 0;
    Node* parent_ = nullptr;
    mutable std::vector<Ptr<Node>> children_;
    mutable bool children_dirty_ = false;
    bool used_actions_ = false, used_schedules_ = false, used_listeners_ = false;
};

/// A node that fills the design area, is positioned by its origin and scales about its centre.
class Layer : public Node {
public:
    Layer();
    static Ptr<Layer> create() { return make<Layer>(); }
};

/// The root of a scene graph; the director runs one at a time.
class Scene : public Node {
public:
    Scene();
    static Ptr<Scene> create() { return make<Scene>(); }
};

/// A scene holding one layer; null when there is no layer (its set-up failed).
template <class L>
Ptr<Scene> scene_with(Ptr<L> layer) {
    if (!layer) return nullptr;
    auto scene = Scene::create();
    scene->add_child(std::move(layer));
    return scene;
}

}  // namespace engine
