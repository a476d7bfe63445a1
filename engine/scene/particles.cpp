#include "engine/scene/particles.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "engine/base/float_chars.h"
#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/services/files.h"

namespace engine {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
// A hostile or mistyped file must not make the game allocate without bound.
constexpr int kMaxParticlesLimit = 10000;
// Embedded pictures are small; anything inflating past this is refused as malformed.
constexpr std::size_t kMaxInflatedBytes = 32u << 20;
// Shortest particle life the emission rate is computed with (one logic step).
constexpr float kMinRateLifespan = static_cast<float>(Director::kStep);
const char* const kSoftDiscKey = "<engine soft disc>";

// --- Reading particle files ---------------------------------------------------------------------

// The number a string spells, blanks around it allowed; none for anything else.
std::optional<double> number_in(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin == '+') ++begin;
    double value = 0;
    const auto [ptr, ec] = engine::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

class ConfigReader {
  public:
    explicit ConfigReader(const PlistDict& d) : d_(d) {}

    // True when the key is present and holds a finite number (then stored in out). Some
    // designers write numbers as strings ("30.000000"); a string that is exactly a number counts.
    bool number(const char* key, float& out) {
        const PlistValue* v = d_.find(key);
        if (!v) return false;
        std::optional<double> n = v->as_number();
        if (!n) {
            if (const std::string* text = v->as_string()) n = number_in(*text);
        }
        if (!n || !std::isfinite(*n) || std::fabs(*n) > 1e30) {
            bad(key);
            return false;
        }
        out = static_cast<float>(*n);
        return true;
    }
    void integer(const char* key, int& out, int lo, int hi) {
        float f = static_cast<float>(out);
        if (!number(key, f)) return;
        out = static_cast<int>(
            std::lround(std::clamp(f, static_cast<float>(lo), static_cast<float>(hi))));
    }
    void text(const char* key, std::string& out) {
        const PlistValue* v = d_.find(key);
        if (!v) return;
        if (const std::string* s = v->as_string()) {
            out = *s;
        } else {
            bad(key);
        }
    }
    // Colours are four keys sharing a stem: startColorRed, startColorVarianceRed, ...
    void color(const std::string& stem, float (&out)[4]) {
        static const char* const channels[4] = {"Red", "Green", "Blue", "Alpha"};
        for (int i = 0; i < 4; ++i) number((stem + channels[i]).c_str(), out[i]);
    }

    const std::string& bad_keys() const { return bad_; }

  private:
    void bad(const char* key) {
        if (!bad_.empty()) bad_ += ", ";
        bad_ += key;
    }
    const PlistDict& d_;
    std::string bad_;
};

// --- Embedded textures --------------------------------------------------------------------------

// The bytes of a base64 picture; none when the text is not base64 or holds nothing.
std::optional<std::string> base64_bytes(std::string_view text) {
    PlistData raw;
    if (!decode_base64(text, raw) || raw.empty()) return std::nullopt;
    return std::string(raw.begin(), raw.end());
}

bool looks_compressed(const std::string& b) {
    if (b.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
    if (b0 == 0x1f && b1 == 0x8b) return true;  // gzip
    // zlib: deflate method, window size up to 32 KiB, header check bits.
    return (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
}

// Inflates a gzip or zlib stream (window bits 15 + 32 detects which).
std::optional<std::string> inflate_any(const std::string& in) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const std::size_t used = out.size();
        if (used >= kMaxInflatedBytes) break;
        out.resize(std::min(kMaxInflatedBytes, std::max<std::size_t>(used * 2, 64u << 10)));
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = static_cast<uInt>(out.size() - used);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(out.size() - zs.avail_out);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated input
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// A 16 px white disc whose alpha falls off smoothly to the rim.
Ptr<Texture> soft_disc_texture() {
    auto& cache = TextureCache::instance();
    if (cache.contains(kSoftDiscKey)) return cache.get(kSoftDiscKey);
    constexpr int n = 16;
    Image disc(n, n);
    for (int y = 0; y < n; ++y) {
        std::uint8_t* row = disc.row(y);
        for (int x = 0; x < n; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - n / 2.0f) / (n / 2.0f);
            const float dy = (static_cast<float>(y) + 0.5f - n / 2.0f) / (n / 2.0f);
            const float d2 = std::min(1.0f, dx * dx + dy * dy);
            const float a = (1.0f - d2) * (1.0f - d2);
            std::uint8_t* p = row + x * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
    }
    return cache.add_image(kSoftDiscKey, std::move(disc));
}

std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

// --- ParticleConfig ------------------------------------------------------------------------------

float ParticleConfig::emission_rate() const {
    if (max_particles <= 0) return 0;
    if (emission_rate_override > 0) return emission_rate_override;
    return static_cast<float>(max_particles) / std::max(lifespan, kMinRateLifespan);
}

BlendMode ParticleConfig::blend_mode() const {
    // Authoring tools write ONE as the source factor for textures they premultiplied on load.
    // Our textures keep straight alpha, so ONE and SRC_ALPHA both mean "weigh by alpha" here;
    // the renderer's premultiplied mode would draw a straight texture with bright fringes.
    constexpr int kZero = 0, kOne = 1, kOneMinusSrcAlpha = 771;
    if (blend_destination == kOne) return BlendMode::additive;
    if (blend_destination == kOneMinusSrcAlpha) return BlendMode::alpha;
    if (blend_source == kOne && blend_destination == kZero) return BlendMode::none;
    return BlendMode::alpha;
}

ParticleConfig particle_config_from_plist(const PlistDict& dict, std::string* bad_keys) {
    ParticleConfig c;
    ConfigReader r(dict);
    r.integer("maxParticles", c.max_particles, 0, kMaxParticlesLimit);
    r.number("duration", c.duration);
    if (c.duration < 0) c.duration = -1;
    r.integer("emitterType", c.emitter_type, 0, 1);
    r.number("particleLifespan", c.lifespan);
    r.number("particleLifespanVariance", c.lifespan_variance);
    r.number("emissionRate", c.emission_rate_override);
    r.color("startColor", c.start_color);
    r.color("startColorVariance", c.start_color_variance);
    r.color("finishColor", c.finish_color);
    r.color("finishColorVariance", c.finish_color_variance);
    r.number("startParticleSize", c.start_size);
    r.number("startParticleSizeVariance", c.start_size_variance);
    r.number("finishParticleSize", c.finish_size);
    r.number("finishParticleSizeVariance", c.finish_size_variance);
    r.number("speed", c.speed);
    r.number("speedVariance", c.speed_variance);
    r.number("angle", c.angle);
    r.number("angleVariance", c.angle_variance);
    r.number("gravityx", c.gravity.x);
    r.number("gravityy", c.gravity.y);
    r.number("radialAcceleration", c.radial_acceleration);
    r.number("radialAccelVariance", c.radial_accel_variance);
    r.number("tangentialAcceleration", c.tangential_acceleration);
    r.number("tangentialAccelVariance", c.tangential_accel_variance);
    r.number("sourcePositionVariancex", c.source_position_variance.x);
    r.number("sourcePositionVariancey", c.source_position_variance.y);
    r.number("maxRadius", c.max_radius);
    r.number("maxRadiusVariance", c.max_radius_variance);
    r.number("minRadius", c.min_radius);
    r.number("minRadiusVariance", c.min_radius_variance);
    r.number("rotatePerSecond", c.rotate_per_second);
    r.number("rotatePerSecondVariance", c.rotate_per_second_variance);
    r.number("rotationStart", c.rotation_start);
    r.number("rotationStartVariance", c.rotation_start_variance);
    r.number("rotationEnd", c.rotation_end);
    r.number("rotationEndVariance", c.rotation_end_variance);
    r.integer("blendFuncSource", c.blend_source, 0, 0xffff);
    r.integer("blendFuncDestination", c.blend_destination, 0, 0xffff);
    r.text("textureFileName", c.texture_file);
    r.text("textureImageData", c.texture_image_data);
    if (bad_keys) *bad_keys = r.bad_keys();
    return c;
}

// --- Particle ------------------------------------------------------------------------------------

float ParticleSystem::Particle::size() const {
    return size_start + (size_end - size_start) * progress();
}

float ParticleSystem::Particle::rotation() const {
    return rotation_start + (rotation_end - rotation_start) * progress();
}

float ParticleSystem::Particle::color(int channel) const {
    return color_start[channel] + (color_end[channel] - color_start[channel]) * progress();
}

// --- ParticleSystem ------------------------------------------------------------------------------

ParticleSystem::ParticleSystem() = default;

namespace {

// A level starts the same bursts again and again: each file is read, and its problems logged,
// once per run (again only when the file itself changes).
struct ParsedFile {
    std::string stamp;  // path, size and modification time of the file read
    bool usable = false;
    ParticleConfig config;
    Ptr<Texture> texture;
};

std::unordered_map<std::string, ParsedFile>& parsed_files() {
    static std::unordered_map<std::string, ParsedFile> parsed;
    return parsed;
}

}  // namespace

void ParticleSystem::forget_read_files() {
    parsed_files().clear();
}

Ptr<ParticleSystem> ParticleSystem::create(const std::string& plist_file) {
    auto& parsed = parsed_files();
    std::string stamp;
    if (auto path = FileUtils::instance().full_path(plist_file)) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(*path, ec);
        const auto time = static_cast<long long>(
            std::filesystem::last_write_time(*path, ec).time_since_epoch().count());
        stamp = *path + "|" + std::to_string(size) + "|" + std::to_string(time);
    }
    auto ps = make<ParticleSystem>();
    ps->config_.max_particles = 0;  // what a missing or malformed file leaves: nothing to emit
    if (auto it = parsed.find(plist_file); it != parsed.end() && it->second.stamp == stamp) {
        if (!it->second.usable) return ps;
        ps->config_ = it->second.config;
        ps->texture_ = it->second.texture;
        ps->reset_system();
        return ps;
    }
    ParsedFile& entry = parsed[plist_file];
    entry = ParsedFile{stamp, false, {}, nullptr};
    PlistResult file = load_plist(plist_file);  // logs its own line when missing or malformed
    if (!file) return ps;
    const PlistDict* dict = file.value().as_dict();
    if (!dict) {
        log_line("particles",
                 "%s: not a particle file (the root is not a dictionary); it emits "
                 "nothing",
                 plist_file.c_str());
        return ps;
    }
    std::string bad;
    ps->config_ = particle_config_from_plist(*dict, &bad);
    if (!bad.empty()) {
        log_line("particles", "%s: keys with values of the wrong kind keep their defaults: %s",
                 plist_file.c_str(), bad.c_str());
    }
    ps->load_texture(plist_file);
    entry.usable = true;
    entry.config = ps->config_;
    entry.texture = ps->texture_;
    ps->reset_system();
    return ps;
}

Ptr<ParticleSystem> ParticleSystem::create(const ParticleConfig& config) {
    auto ps = make<ParticleSystem>();
    ps->set_config(config);
    return ps;
}

void ParticleSystem::set_config(const ParticleConfig& c) {
    config_ = c;
    config_.max_particles = std::clamp(config_.max_particles, 0, kMaxParticlesLimit);
    load_texture({});
    reset_system();
}

void ParticleSystem::load_texture(const std::string& plist_file) {
    texture_ = nullptr;
    auto& cache = TextureCache::instance();
    const std::string& file = config_.texture_file;
    const std::string& data = config_.texture_image_data;
    if (!data.empty()) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(data)));
        const std::string key = "particle data:" + file + "#" + hash;
        if (cache.contains(key)) {
            texture_ = cache.get(key);
        } else if (std::optional<std::string> bytes = base64_bytes(data)) {
            std::optional<std::string> image;
            if (looks_compressed(*bytes)) image = inflate_any(*bytes);
            if (image) texture_ = cache.add_image_data(key, *image);
            // Not compressed after all (or not inflatable): try the bytes as they are.
            if (!texture_) texture_ = cache.add_image_data(key, *bytes);
        }
        if (!texture_) {
            const std::string instead =
                file.empty() ? "the built-in dot" : "textureFileName \"" + file + "\"";
            log_line("particles", "%s: textureImageData is not a readable picture; using %s",
                     plist_file.empty() ? "particle system" : plist_file.c_str(), instead.c_str());
        }
    }
    if (!texture_ && !file.empty()) {
        // A texture beside its particle file wins over one elsewhere on the search paths.
        std::string name = file;
        if (const auto slash = plist_file.rfind('/'); slash != std::string::npos) {
            std::string beside = plist_file.substr(0, slash + 1) + file;
            if (FileUtils::instance().full_path(beside)) name = std::move(beside);
        }
        // A missing or unreadable picture falls back to the soft dot, not the placeholder.
        texture_ = cache.load(name);
    }
    if (!texture_) texture_ = soft_disc_texture();
}

void ParticleSystem::stop_system() {
    active_ = false;
}

void ParticleSystem::reset_system() {
    particles_.clear();
    particles_.reserve(static_cast<std::size_t>(config_.max_particles));
    active_ = config_.max_particles > 0;
    elapsed_ = 0;
    // A full interval banked: the first particle appears in the first step, not one interval on
    // (a long-lived single particle would otherwise wait its whole lifespan).
    const float rate = config_.emission_rate();
    emit_counter_ = rate > 0 ? 1.0f / rate : 0;
}

void ParticleSystem::on_enter() {
    Node::on_enter();
    schedule_update();
}

float ParticleSystem::random_minus1_1() {
    // 24 random bits: exactly representable, so the same on every platform.
    const auto u = static_cast<float>(rng_.next_u32() >> 8) / static_cast<float>(1u << 24);
    return u * 2.0f - 1.0f;
}

void ParticleSystem::emit_one() {
    const ParticleConfig& c = config_;
    // Each value is its base plus up to its variance either way.
    auto vary = [this](float base, float variance) { return base + variance * random_minus1_1(); };
    Particle p;
    p.life = std::max(0.0f, vary(c.lifespan, c.lifespan_variance));
    p.pos = {vary(0, c.source_position_variance.x), vary(0, c.source_position_variance.y)};
    for (int i = 0; i < 4; ++i) {
        p.color_start[i] = clamp01(vary(c.start_color[i], c.start_color_variance[i]));
        p.color_end[i] = clamp01(vary(c.finish_color[i], c.finish_color_variance[i]));
    }
    p.size_start = std::max(0.0f, vary(c.start_size, c.start_size_variance));
    p.size_end = c.finish_size < 0 ? p.size_start
                                   : std::max(0.0f, vary(c.finish_size, c.finish_size_variance));
    p.rotation_start = vary(c.rotation_start, c.rotation_start_variance);
    p.rotation_end = vary(c.rotation_end, c.rotation_end_variance);
    const float angle = vary(c.angle, c.angle_variance);
    const Vec2 direction{std::cos(angle * kDegToRad), std::sin(angle * kDegToRad)};
    if (c.emitter_type == 0) {
        p.velocity = direction * vary(c.speed, c.speed_variance);
        p.radial_accel = vary(c.radial_acceleration, c.radial_accel_variance);
        p.tangential_accel = vary(c.tangential_acceleration, c.tangential_accel_variance);
    } else {
        // Radial mode circles the emitter itself; the source variance does not apply.
        p.angle = angle;
        p.radius = vary(c.max_radius, c.max_radius_variance);
        const float end_radius = vary(c.min_radius, c.min_radius_variance);
        p.delta_radius = p.life > 0 ? (end_radius - p.radius) / p.life : 0;
        p.degrees_per_second = vary(c.rotate_per_second, c.rotate_per_second_variance);
        p.pos = direction * p.radius;
    }
    particles_.push_back(p);
}

void ParticleSystem::advance(Particle& p, float dt) const {
    p.age += dt;
    if (config_.emitter_type == 0) {
        // Radial and tangential accelerations act relative to the emitter (the node's origin).
        Vec2 radial;
        const float len = p.pos.length();
        if (len > 0) radial = p.pos * (1.0f / len);
        const Vec2 tangential{-radial.y, radial.x};
        const Vec2 accel =
            radial * p.radial_accel + tangential * p.tangential_accel + config_.gravity;
        p.velocity = p.velocity + accel * dt;
        p.pos = p.pos + p.velocity * dt;
    } else {
        p.angle += p.degrees_per_second * dt;
        p.radius = std::max(0.0f, p.radius + p.delta_radius * dt);
        p.pos = Vec2{std::cos(p.angle * kDegToRad), std::sin(p.angle * kDegToRad)} * p.radius;
    }
}

void ParticleSystem::update(float dt) {
    for (Particle& p : particles_) advance(p, dt);
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });

    if (!active_) return;
    // Born after the others moved: a particle shows at its source first and for exactly its life.
    const float rate = config_.emission_rate();
    const auto max = static_cast<std::size_t>(config_.max_particles);
    if (rate > 0 && particles_.size() < max) {
        const float interval = 1.0f / rate;
        emit_counter_ += dt;
        while (particles_.size() < max && emit_counter_ >= interval) {
            emit_one();
            emit_counter_ -= interval;
        }
        // A full system does not bank emissions for later.
        if (particles_.size() >= max) emit_counter_ = std::min(emit_counter_, interval);
    }
    elapsed_ += dt;
    // Tolerance: a duration of n steps ends after exactly n steps despite rounding.
    if (config_.duration >= 0 && elapsed_ >= config_.duration - 1e-5f) active_ = false;
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) {
    if (!texture_ || particles_.empty()) return;
    const BlendMode blend = config_.blend_mode();
    const Rect src{0, 0, static_cast<float>(texture_->width()),
                   static_cast<float>(texture_->height())};
    const float node_alpha = static_cast<float>(opacity) / 255.0f;
    const float tint_rgb[3] = {color_.r / 255.0f, color_.g / 255.0f, color_.b / 255.0f};
    for (const Particle& p : particles_) {
        const float size = p.size();
        const float alpha = clamp01(p.color(3)) * node_alpha;
        if (size <= 0 || alpha <= 0) continue;
        Color4B tint{to_byte(p.color(0) * tint_rgb[0]), to_byte(p.color(1) * tint_rgb[1]),
                     to_byte(p.color(2) * tint_rgb[2]), to_byte(alpha)};
        // The quad (0, 0)-(size, size), centred on the particle and turned clockwise about it.
        const float rot = p.rotation();
        const float cs = rot == 0 ? 1.0f : std::cos(rot * kDegToRad);
        const float sn = rot == 0 ? 0.0f : std::sin(rot * kDegToRad);
        const float h = size * 0.5f;
        AffineTransform m{cs, -sn, sn, cs, 0, 0};
        m.tx = p.pos.x - (m.a * h + m.c * h);
        m.ty = p.pos.y - (m.b * h + m.d * h);
        renderer.draw_texture(*texture_, src, Size{size, size}, world * m, tint, blend);
    }
}

// --- Snowfall ------------------------------------------------------------------------------------

namespace {

ParticleConfig snowfall_config(Size design) {
    ParticleConfig c;
    c.max_particles = 160;
    c.duration = -1;
    c.emitter_type = 0;
    c.source_position_variance = {design.width / 2, 0};
    c.angle = -90;
    c.angle_variance = 8;  // a slight sideways drift
    c.start_size = 10;
    c.start_size_variance = 5;
    c.finish_size = -1;  // round flakes: no rotation either, so each draws with a plain copy
    c.start_color[3] = 0.95f;
    c.start_color_variance[3] = 0.05f;
    c.finish_color[3] = 0.75f;
    c.finish_color_variance[3] = 0.05f;
    return c;
}

}  // namespace

Ptr<Snowfall> Snowfall::create() {
    auto s = make<Snowfall>();
    s->config_ = snowfall_config(Director::instance().design_size());
    s->texture_ = soft_disc_texture();
    s->set_speed(80);
    s->reset_system();
    return s;
}

void Snowfall::set_speed(float speed) {
    speed = std::max(speed, 1.0f);
    config_.speed = speed;
    config_.speed_variance = speed / 4;
    // The slowest flake still crosses the whole design area (plus its own size) before it melts.
    const float height = Director::instance().design_size().height + 2 * config_.start_size;
    config_.lifespan = height / (config_.speed - config_.speed_variance);
    config_.lifespan_variance = 0;
}

void Snowfall::update(float dt) {
    // Thirty moves a second, on the game's even steps: a flake falls three pixels or so a move,
    // which the eye takes for the same soft drift, and the odd steps have no flake to redraw
    // (other slow movers may keep to the same steps, so those frames change nothing at all).
    banked_ += dt;
    if (Director::instance().step_count() % 2 != 0) return;
    ParticleSystem::update(banked_);
    banked_ = 0;
}

}  // namespace engine
