#pragma once
// Particle systems described by property-list particle files, and the built-in snowfall.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/scene/node.h"
#include "engine/scene/renderer.h"
#include "engine/services/texture_cache.h"

namespace engine {

/// Everything a particle file can say; keys a file leaves out keep these defaults.
struct ParticleConfig {
    int max_particles = 100;
    float duration = -1;  // seconds of emission; -1 = endless
    int emitter_type = 0;  // 0 gravity, 1 radial
    float lifespan = 1, lifespan_variance = 0;
    float start_color[4] = {1, 1, 1, 1}, start_color_variance[4] = {0, 0, 0, 0};
    float finish_color[4] = {1, 1, 1, 0}, finish_color_variance[4] = {0, 0, 0, 0};
    float start_size = 16, start_size_variance = 0;
    float finish_size = -1, finish_size_variance = 0;  // -1: same as start
    float speed = 0, speed_variance = 0;
    float angle = 90, angle_variance = 0;
    Vec2 gravity;
    float radial_acceleration = 0, radial_accel_variance = 0;
    float tangential_acceleration = 0, tangential_accel_variance = 0;
    Vec2 source_position_variance;
    float max_radius = 0, max_radius_variance = 0, min_radius = 0;
    float rotate_per_second = 0, rotate_per_second_variance = 0;
    float rotation_start = 0, rotation_start_variance = 0;
    float rotation_end = 0, rotation_end_variance = 0;
    int blend_source = 770, blend_destination = 771;  // GL enums as particle files write them
    std::string texture_file;
};

class ParticleSystem : public Node {
public:
    ParticleSystem();
    /// A system from a particle file found through the search paths. A missing or malformed file
    /// logs one line naming it and gives an empty system that emits nothing.
    static Ptr<ParticleSystem> create(const std::string& plist_file);
    static Ptr<ParticleSystem> create(const ParticleConfig& config);

    /// Stops emitting; living particles run out.
    void stop_system();
    /// Clears all particles and starts emitting afresh (restarts a one-shot burst).
    void reset_system();
    bool is_active() const { return active_; }
    std::size_t particle_count() const { return particles_.size(); }
    const ParticleConfig& config() const { return config_; }
    void set_config(const ParticleConfig& c);
    Texture* texture() const { return texture_.get(); }

    void on_enter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) override;

protected:
    struct Particle {
        Vec2 pos, start_pos, dir;
        float radial_accel, tangential_accel;
        float color[4], delta_color[4];
        float size, delta_size;
        float rotation, delta_rotation;
        float life;
        float angle, degrees_per_second, radius, delta_radius;
    };
    void emit_one();
    float random_minus1_1();

    ParticleConfig config_;
    Ptr<Texture> texture_;
    std::vector<Particle> particles_;
    bool active_ = true;
    float elapsed_ = 0;
    float emit_counter_ = 0;
    std::minstd_rand rng_{12345};
};

/// Snow falling from the node's position across the screen width.
class Snowfall : public ParticleSystem {
public:
    static Ptr<Snowfall> create();
    /// Fall speed of the flakes, design units per second.
    void set_speed(float speed);
};

}  // namespace engine
