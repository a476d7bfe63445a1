#pragma once
// A picture on screen.

#include <string>

#include "engine/actions/action.h"
#include "engine/scene/node.h"
#include "engine/scene/renderer.h"

namespace engine {

class Texture;

class Sprite : public Node, public FramePictureTarget {
public:
    Sprite();
    ~Sprite() override;
    /// A sprite showing the named picture (a placeholder when it is missing).
    static Ptr<Sprite> create(const std::string& picture);
    /// A sprite with no picture (draws nothing, content size 0).
    static Ptr<Sprite> create();

    /// Shows another picture; the content size becomes the new picture's size.
    void set_texture(const std::string& picture);
    void set_texture(Ptr<Texture> texture);
    Texture* texture() const { return texture_.get(); }
    /// Name of the picture shown ("" when none).
    const std::string& picture() const { return picture_; }
    void set_frame_picture(const std::string& picture) override { set_texture(picture); }

    void draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) override;

private:
    Ptr<Texture> texture_;
    std::string picture_;
};

}  // namespace engine
