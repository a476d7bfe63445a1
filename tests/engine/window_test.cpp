// The window's own work around scene changes, in SDL's dummy video driver (memory framebuffers).

#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/backend/sdl/sdl_window.h"
#include "engine/scene/sprite.h"
#include "support/harness.h"
#include "tests/engine/render_support.h"

namespace {

engine::Ptr<engine::Scene> scene_of(const std::vector<std::string>& pictures) {
    auto scene = engine::Scene::create();
    float x = 100;
    for (const auto& name : pictures) {
        auto sprite = engine::Sprite::create(name);
        sprite->set_position(x, 300);
        x += 200;
        scene->add_child(sprite);
    }
    return scene;
}

TEST(WindowView, AFadeUploadsTheComingScenesPicturesWhileTheOldSceneStillShows) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    {
        test::Harness harness;
        test::PictureFolder pictures;
        for (const char* name : {"old.png", "new_1.png", "new_2.png", "new_3.png"}) {
            pictures.write_solid(name, 120, 90, {200, 100, 50, 255});
        }
        auto view = engine::WindowView::open("fade", engine::WindowOptions{});
        ASSERT_NE(view, nullptr);
        auto frame = [&] {
            harness.director().step();
            view->compose();
            view->present();
        };
        harness.run(scene_of({"old.png"}));
        frame();
        auto& stats = view->renderer().stats();
        view->renderer().reset_stats();

        harness.director().replace_scene_with_fade(scene_of({"new_1.png", "new_2.png", "new_3.png"}));
        // The first frames of the fade still draw the old scene (darkening)…
        frame();
        frame();
        EXPECT_EQ(stats.uploads, 3u) << "the coming scene's pictures, made while the old one shows";
        // …and the new scene, when it shows, finds every picture it draws already made.
        view->renderer().reset_stats();
        while (harness.director().in_transition()) frame();
        frame();
        EXPECT_EQ(stats.uploads, 0u);
        EXPECT_GT(stats.copy, 0u);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
