/*
 * Builds input events, reads the level layer and its result popup out of a scene, and keeps the
 * registry that maps level class names to solver factories. Registration fills that registry
 * during static initialisation; make_solver_for later goes from level number to table row to class
 * name to factory. The popup reader rests on level_layer, and the default done() rests on the
 * popup reader.
 */
#include "game/autoplay/solver.h"

#include <algorithm>

#include "engine/scene/sprite.h"
#include "game/levels/class_registry.h"
#include "game/levels/level_frame.h"
#include "game/levels/level_registry.h"
#include "game/state/level_table.h"

namespace autoplay {

engine::InputEvent touch_event(engine::TouchPhase phase, int id, engine::Vec2 screen_point) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::touch;
    e.phase = phase;
    e.id = id;
    e.location = screen_point;
    return e;
}

engine::InputEvent key_event(int key, bool pressed) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::key;
    e.key = key;
    e.pressed = pressed;
    return e;
}

engine::InputEvent tilt_event(double x, double y, double z) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::acceleration;
    e.acceleration = {x, y, z, 0};
    return e;
}

int picture_number(const std::string& picture, const std::string& prefix) {
    // The name must be longer than prefix and ".png" together, so at least one character is left
    // between them and the subtractions below cannot wrap. "Phase_9_part_12.png" has 19
    // characters; less 13 for the prefix and 4 for the ending leaves the two of "12".
    if (picture.size() <= prefix.size() + 4 || picture.compare(0, prefix.size(), prefix) != 0)
        return 0;
    if (picture.compare(picture.size() - 4, 4, ".png") != 0) return 0;
    const std::string digits = picture.substr(prefix.size(), picture.size() - prefix.size() - 4);
    // Six digits at most keep stoi within int, so it cannot throw; the digit check also refuses
    // signs and spaces, which stoi would accept.
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(digits);
}

engine::Vec2 screen_centre(const engine::Node& node) {
    const engine::Size s = node.content_size();
    return node.convert_to_world_space({s.width / 2, s.height / 2});
}

LevelFrame* level_layer(engine::Scene& scene) {
    for (const auto& child : scene.children()) {
        // Only direct children are looked at, and the first level layer found wins.
        if (auto* level = dynamic_cast<LevelFrame*>(child.get())) return level;
    }
    return nullptr;
}

std::optional<ResultPopupView> read_result_popup(engine::Scene& scene) {
    LevelFrame* level = level_layer(scene);
    engine::Node* popup = level ? level->popup() : nullptr;
    // A popup without its next button counts as no popup, so next can be filled in below without a
    // further check.
    if (!popup || !level->next_button()) return std::nullopt;
    ResultPopupView view;
    view.layer = popup;
    // Scale alone is not enough, as a growing popup can pass through 1 while its action still
    // runs.
    view.grown = popup->scale_x() == 1.0f && popup->scale_y() == 1.0f &&
                 popup->number_of_running_actions() == 0;
    view.success =
        level->result_backdrop() && level->result_backdrop()->opacity() == LevelFrame::kMarked;
    if (level->home_button()) view.home = screen_centre(*level->home_button());
    view.next = screen_centre(*level->next_button());
    return view;
}

// True as soon as the popup exists, even while it is still growing; grown in the view tells when
// its buttons have settled.
bool LevelSolver::done(engine::Scene& scene) const {
    return read_result_popup(scene).has_value();
}

namespace {

using SolverRegistry = ClassRegistry<SolverFactory>;

}  // namespace

// The constant result lets the macro call this from the initialiser of a namespace-scope variable.
bool register_solver(const char* class_name, SolverFactory create) {
    SolverRegistry::instance().add(class_name, create);
    return true;
}

std::unique_ptr<LevelSolver> make_solver_for(int level) {
    const LevelInfo* info = level_info(level);
    // Both a number without a table row and a level that is not built end in null, as does a class
    // without a factory below.
    if (!info || !level_is_built(level)) return nullptr;
    const SolverFactory create = SolverRegistry::instance().find(info->class_name);
    return create ? create(level) : nullptr;
}

std::vector<std::string> solver_registry_problems() {
    std::vector<std::string> out;
    const SolverRegistry& r = SolverRegistry::instance();
    for (const auto& name : r.duplicates()) {
        out.push_back("the solver of \"" + name + "\" is registered twice");
    }
    const std::vector<std::string> classes = registered_level_classes();
    const std::vector<std::string> solved = r.names();
    for (const auto& name : solved) {
        // A name is reported once at most here: one that is absent from the table is not also
        // listed as unregistered.
        if (!classes_missing_from_table({name}).empty()) {
            out.push_back("solver for \"" + name + "\", which no row of the level table names");
        } else if (std::find(classes.begin(), classes.end(), name) == classes.end()) {
            out.push_back("solver for \"" + name + "\", a level class that is not registered");
        }
    }
    for (const auto& name : classes) {
        if (!r.find(name)) out.push_back("level class \"" + name + "\" has no solver");
    }
    return out;
}

}  // namespace autoplay
