// Menus: claiming and swallowing touches on enabled, visible items; activation on release.

#include <gtest/gtest.h>

#include "engine/input/events.h"
#include "engine/scene/menu.h"
#include "support/harness.h"
#include "tests/engine/render_support.h"

namespace {

// Builds a row of three image items in a menu inside an offset panel, above a listener that counts
// what gets through. Tests touch screen points from over() and then look at activated_ for what
// the menu did and at the below counters for what it let pass.
class MenuTouches : public ::testing::Test {
protected:
    void SetUp() override {
        pictures_.write_solid("button.png", 100, 80, {200, 100, 0, 255});
        pictures_.write_solid("button_down.png", 100, 80, {100, 50, 0, 255});
        auto root = engine::Layer::create();
        // A listener below the menu sees only what the menu lets through.
        auto below = engine::TouchAllAtOnceListener::create();
        below->on_touches_began = [this](const std::vector<engine::Touch*>&) { ++below_began_; };
        below->on_touches_ended = [this](const std::vector<engine::Touch*>&) { ++below_ended_; };
        root->add_listener(below);

        // The menu sits inside a shifted panel, as the settings panel does.
        panel_ = engine::Layer::create();
        // Item i stands at (400 + 150i, 300) in the panel, which lands on screen at (100 + 150i,
        // 400). For item 1 that is (250, 400), the point over(1) returns; changing one place means
        // changing the other.
        panel_->set_position(-300, 100);
        root->add_child(panel_);
        for (int i = 0; i < 3; ++i) {
            auto item = engine::MenuItemImage::create(
                "button.png", "button_down.png",
                [this, i](engine::MenuItem* sender) { activated_.push_back({i, sender}); });
            item->set_position(400 + i * 150.0f, 300);
            // These pointers do not own the items; menu_items_ keeps them alive for the whole
            // test.
            items_.push_back(item.get());
            menu_items_.push_back(item);
        }
        menu_ = engine::Menu::create(menu_items_);
        panel_->add_child(menu_);
        harness_.run_layer(root);
    }
    // Screen point over item i (panel offset applied).
    engine::Vec2 over(int i) const { return {100 + i * 150.0f, 400}; }

    test::PictureFolder pictures_;
    test::Harness harness_;
    engine::Ptr<engine::Layer> panel_;
    engine::Ptr<engine::Menu> menu_;
    std::vector<engine::Ptr<engine::MenuItem>> menu_items_;
    std::vector<engine::MenuItemImage*> items_;
    std::vector<std::pair<int, engine::MenuItem*>> activated_;
    int below_began_ = 0, below_ended_ = 0;
};

TEST_F(MenuTouches, ClaimsSwallowsAndActivatesOnRelease) {
    EXPECT_EQ(items_[0]->content_size(), engine::Size(100, 80));
    harness_.down(0, over(1).x, over(1).y);
    harness_.steps(1);
    EXPECT_TRUE(items_[1]->is_selected());
    EXPECT_TRUE(items_[1]->selected_image()->is_visible());
    EXPECT_FALSE(items_[1]->normal_image()->is_visible());
    EXPECT_TRUE(activated_.empty());  // not on press
    // 20 right and 20 down from the centre is still within the 100 by 80 item, so the release
    // counts although the finger moved.
    harness_.up(0, over(1).x + 20, over(1).y - 20);
    harness_.steps(1);
    // Stops the test here if nothing was activated, as the next lines read element 0.
    ASSERT_EQ(activated_.size(), 1u);
    EXPECT_EQ(activated_[0].first, 1);
    EXPECT_EQ(activated_[0].second, items_[1]);
    EXPECT_FALSE(items_[1]->is_selected());
    EXPECT_TRUE(items_[1]->normal_image()->is_visible());
    EXPECT_EQ(below_began_, 0);
    EXPECT_EQ(below_ended_, 0);

    // A touch beside every item goes through to the listener below.
    harness_.tap(800, 100);
    // The counter goes from 0 to 1, which also proves that the listener works and that the zeros
    // above came from swallowing.
    EXPECT_EQ(below_began_, 1);
    EXPECT_EQ(activated_.size(), 1u);
}

TEST_F(MenuTouches, ReleasingAwayFromTheItemDoesNothing) {
    // The drag ends 200 above the centre, far outside an item 80 high.
    harness_.drag({over(0), {over(0).x, over(0).y + 200}});
    EXPECT_TRUE(activated_.empty());
    EXPECT_FALSE(items_[0]->is_selected());
    // Sliding from one item onto another and releasing there picks the second.
    harness_.drag({over(0), over(2)});
    ASSERT_EQ(activated_.size(), 1u);
    EXPECT_EQ(activated_[0].first, 2);
    // The menu keeps a touch it has claimed wherever the finger goes, so the listener below sees
    // neither drag.
    EXPECT_EQ(below_began_, 0);
}

TEST_F(MenuTouches, IgnoresDisabledOrHiddenItemsAndMenus) {
    struct Case {
        const char* what;
        std::function<void()> apply, undo;
    };
    // Each undo has to restore what its apply changed, since the cases share one menu and run one
    // after the other.
    const Case cases[] = {
        {"disabled item", [&] { items_[0]->set_enabled(false); }, [&] { items_[0]->set_enabled(true); }},
        {"hidden item", [&] { items_[0]->set_visible(false); }, [&] { items_[0]->set_visible(true); }},
        {"disabled menu", [&] { menu_->set_enabled(false); }, [&] { menu_->set_enabled(true); }},
        {"hidden menu", [&] { menu_->set_visible(false); }, [&] { menu_->set_visible(true); }},
        {"hidden ancestor", [&] { panel_->set_visible(false); }, [&] { panel_->set_visible(true); }},
    };
    int through = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.apply();
        harness_.tap(over(0).x, over(0).y);
        EXPECT_TRUE(activated_.empty());
        // Every case lets exactly one more press through, so a menu that swallowed the touch
        // without activating anything would fail here.
        EXPECT_EQ(below_began_, ++through);  // not swallowed
        c.undo();
    }
    // With everything undone the same tap activates again, so the silence above came from the
    // switches and not from a missed point.
    harness_.tap(over(0).x, over(0).y);
    EXPECT_EQ(activated_.size(), 1u);
    EXPECT_EQ(below_began_, through);
}

TEST_F(MenuTouches, ItemDisabledWhilePressedIsNotActivated) {
    harness_.down(0, over(2).x, over(2).y);
    harness_.steps(1);
    // The check for enabled items has to be made again at release. The press has already selected
    // the item, so the release must also clear that state.
    items_[2]->set_enabled(false);
    harness_.up(0, over(2).x, over(2).y);
    harness_.steps(1);
    EXPECT_TRUE(activated_.empty());
    EXPECT_FALSE(items_[2]->is_selected());
}

TEST_F(MenuTouches, OverlappingItemsGoToTheTopmost) {
    // Both items now cover the same point. By arrival order item 1 would be the upper one; the z
    // order of 5 lifts item 0 over it, so index 0 shows that z decides.
    items_[1]->set_position(items_[0]->position());
    items_[0]->set_local_z_order(5);
    harness_.tap(over(0).x, over(0).y);
    ASSERT_EQ(activated_.size(), 1u);
    EXPECT_EQ(activated_[0].first, 0);
}

}  // namespace
