/*
 * Shows one texture as a scene node. Choosing a picture by name fetches it from the texture cache,
 * then updates the texture, the name and the content size together; draw() stretches the whole
 * texture over the content size.
 */
#include "engine/scene/sprite.h"

#include "engine/services/texture_cache.h"

namespace engine {

Sprite::Sprite() { anchor_ = {0.5f, 0.5f}; }

Sprite::~Sprite() = default;

Ptr<Sprite> Sprite::create(const std::string& picture) {
    auto s = make<Sprite>();
    s->set_texture(picture);
    return s;
}

Ptr<Sprite> Sprite::create() { return make<Sprite>(); }

void Sprite::set_texture(const std::string& picture) {
    set_texture(TextureCache::instance().get(picture));
    // Replaces the name the other overload just took from the texture, so picture() returns the
    // name asked for.
    picture_ = picture;
}

void Sprite::set_texture(Ptr<Texture> texture) {
    texture_ = std::move(texture);
    picture_ = texture_ ? texture_->name() : std::string();
    set_content_size(texture_ ? texture_->size() : Size{});
}

void Sprite::draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) {
    if (!texture_ || texture_->width() == 0 || texture_->height() == 0) return;
    const Rect src{0, 0, static_cast<float>(texture_->width()),
                   static_cast<float>(texture_->height())};
    renderer.draw_texture(*texture_, src, content_size_, world,
                          Color4B{color_.r, color_.g, color_.b, opacity}, BlendMode::alpha);
}

}  // namespace engine
