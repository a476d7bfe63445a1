#pragma once
// Particle systems described by property-list particle files, and the built-in snowfall.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/node.h"
#include "engine/scene/renderer.h"
#include "engine/services/plist.h"
#include "engine/services/random.h"
#include "engine/services/texture_cache.h"

namespace engine {

/// Everything a particle file can say; keys a file leaves out keep these defaults.
/// Angles and rotations are in degrees (emission angle counter-clockwise from +x, 90 = up;
/// particle rotation clockwise like nodes); distances in design units, times in seconds.
struct ParticleConfig {
    int max_particles = 100;
    float duration = -1;   // seconds of emission; -1 = endless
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
    float max_radius = 0, max_radius_variance = 0, min_radius = 0, min_radius_variance = 0;
    float rotate_per_second = 0, rotate_per_second_variance = 0;
    float rotation_start = 0, rotation_start_variance = 0;
    float rotation_end = 0, rotation_end_variance = 0;
    int blend_source = 770, blend_destination = 771;  // GL enums as particle files write them
    std::string texture_file;
    /// Base64 of the picture's bytes (gzip, zlib or uncompressed); wins over texture_file when
    /// it decodes.
    std::string texture_image_data;

    /// Particles per second written by the file ("emissionRate"); 0 when it gives none.
    float emission_rate_override = 0;
    /// Particles started per second while emitting: the file's own rate when it gives one, else
    /// max_particles / lifespan.
    float emission_rate() const;
    /// Renderer blend mode for the file's blend functions. Our textures keep straight alpha, so
    /// ONE / ONE_MINUS_SRC_ALPHA (written for premultiplied textures) draws as plain alpha.
    BlendMode blend_mode() const;
};

/// Reads a particle file's dictionary. Keys left out keep their defaults; a key holding a value of
/// the wrong kind also keeps its default and is named in `bad_keys` (comma-separated) when given.
ParticleConfig particle_config_from_plist(const PlistDict& dict, std::string* bad_keys = nullptr);

/// Emits and simulates particles in its own node space (they move with the node) on the fixed
/// logic steps while it is in the running scene. Each system draws from its own generator seeded
/// with kDefaultSeed, so a session replays exactly; set_random_seed varies it.
class ParticleSystem : public Node {
  public:
    static constexpr std::uint64_t kDefaultSeed = 0x5EED0F5A0C1EULL;

    struct Particle {
        Vec2 pos;  // node space
        Vec2 velocity;
        float radial_accel = 0, tangential_accel = 0;
        float color_start[4] = {}, color_end[4] = {};
        float size_start = 0, size_end = 0;
        float rotation_start = 0, rotation_end = 0;
        float life = 0, age = 0;  // seconds in all, seconds lived
        // Radial mode: polar position about the emitter.
        float angle = 0, degrees_per_second = 0, radius = 0, delta_radius = 0;

        /// Fraction of the life lived, 0..1.
        float progress() const { return life > 0 ? std::min(1.0f, age / life) : 1.0f; }
        float size() const;
        float rotation() const;
        /// Current colour channel (0 r, 1 g, 2 b, 3 a), 0..1.
        float color(int channel) const;
    };

    ParticleSystem();
    /// A system from a particle file found through the search paths. A missing or malformed file
    /// logs one line naming it and gives an empty system that emits nothing.
    /// Each file is read (and its problems logged) once per run, again only when it changes.
    static Ptr<ParticleSystem> create(const std::string& plist_file);
    /// Forgets the files read so far (tests that check the reading itself).
    static void forget_read_files();
    static Ptr<ParticleSystem> create(const ParticleConfig& config);

    /// Stops emitting; living particles run out.
    void stop_system();
    /// Clears all particles and starts emitting afresh (restarts a one-shot burst).
    void reset_system();
    /// True while the system emits (its duration has not run out and it was not stopped).
    bool is_active() const { return active_; }
    std::size_t particle_count() const { return particles_.size(); }
    const std::vector<Particle>& particles() const { return particles_; }
    const ParticleConfig& config() const { return config_; }
    /// Takes a new configuration (and its texture) and restarts the system.
    void set_config(const ParticleConfig& c);
    Texture* texture() const { return texture_.get(); }
    /// Restarts this system's generator from a seed (the sequence of particles it makes).
    void set_random_seed(std::uint64_t seed) { rng_.seed(seed); }

    void on_enter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) override;

  protected:
    void emit_one();
    float random_minus1_1();
    void advance(Particle& p, float dt) const;
    /// Loads the configured texture; `plist_file` names the file it came from (for lookups
    /// beside it), empty for configurations built in code.
    void load_texture(const std::string& plist_file);

    ParticleConfig config_;
    Ptr<Texture> texture_;
    std::vector<Particle> particles_;
    bool active_ = false;
    float elapsed_ = 0;
    float emit_counter_ = 0;
    PlatformRandom rng_{kDefaultSeed};
};

/// Endless snow falling from the node's position (put it at the top edge) down across the whole
/// design area: soft white flakes emitted along a line as wide as the design area.
class Snowfall : public ParticleSystem {
  public:
    static Ptr<Snowfall> create();
    /// Fall speed of the flakes, design units per second (each flake varies by a quarter).
    void set_speed(float speed);
    /// The flakes move on the game's even steps only (thirty times a second).
    void update(float dt) override;

  private:
    float banked_ = 0;
};

}  // namespace engine
