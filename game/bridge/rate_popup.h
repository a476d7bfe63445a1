#pragma once
// The five-star rate-us overlay the bridge lays over the running scene instead of a full-screen
// ad. One to three stars offer the contact button (mail to the makers), four or five the rate
// button (the store page).

#include <vector>

#include "engine/input/events.h"
#include "engine/scene/menu.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

class RatePopup : public engine::Layer {
public:
    /// Tags of the star buttons (101 to 105) and of the contact and rate buttons.
    static constexpr int kFirstStarTag = 101;
    static constexpr int kContactTag = 201;
    static constexpr int kRateTag = 202;

    /// Builds the popup, registers its touch listener and sets isReviewRunning; null on failure.
    /// isReviewRunning follows the popup's life: it falls when the popup leaves its scene (with
    /// the scene, say), or 0.3 s after close_in took it away.
    static engine::Ptr<RatePopup> create();
    /// Takes the popup out of `scene`; isReviewRunning stays up for 0.3 s more (so the tap that
    /// closed it reaches nothing underneath), or until the scene goes, whichever comes first.
    static void close_in(engine::Scene& scene);

    RatePopup();
    virtual bool init();

    /// The button squash: scale-to (x*0.9, y), (x, y*0.9), then the mean, 0.2 s each, where x and
    /// y are the design factors.
    void jellyEffect(engine::Node* node);

    /// Number of stars the player picked last (0 at first).
    int chosenStars() const { return chosen_stars_; }

    engine::MenuItemImage* backgroundItem() const { return background_item_.get(); }
    engine::Sprite* panel() const { return panel_.get(); }
    engine::Sprite* title() const { return title_.get(); }
    engine::Sprite* closeButton() const { return close_button_.get(); }
    /// Star button n (1 to 5).
    engine::MenuItemImage* starButton(int n) const { return stars_[n - 1].get(); }
    /// The lit picture on star button n (1 to 5).
    engine::Sprite* litStar(int n) const { return lit_stars_[n - 1].get(); }
    engine::MenuItemImage* contactButton() const { return contact_button_.get(); }
    engine::MenuItemImage* rateButton() const { return rate_button_.get(); }

private:
    void on_exit() override;
    void onTouchesBegan(const std::vector<engine::Touch*>& touches);
    void pickStars(int n);

    engine::Ptr<engine::MenuItemImage> background_item_;
    engine::Ptr<engine::Sprite> panel_;
    engine::Ptr<engine::Sprite> title_;
    engine::Ptr<engine::Sprite> close_button_;
    engine::Ptr<engine::MenuItemImage> stars_[5];
    engine::Ptr<engine::Sprite> lit_stars_[5];
    engine::Ptr<engine::MenuItemImage> contact_button_;
    engine::Ptr<engine::MenuItemImage> rate_button_;
    int chosen_stars_ = 0;
    bool closing_ = false;  // close_in took it away: the flag falls later
};
