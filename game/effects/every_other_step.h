#pragma once
// Decorations that move thirty times a second: the inner move shows on the game's even steps
// only (and always its last step), so to the eye it is the same smooth move while the odd steps
// leave the screen as it is and those frames are not drawn at all.

#include "engine/actions/action.h"
#include "engine/director/director.h"

class OnEveryOtherStep : public engine::ActionEase {
public:
    using ActionEase::ActionEase;
    static engine::Ptr<OnEveryOtherStep> create(engine::Ptr<engine::ActionInterval> inner) {
        return engine::make<OnEveryOtherStep>(std::move(inner));
    }
    engine::Ptr<engine::Action> clone() const override {
        engine::Ptr<engine::Action> inner = inner_->clone();
        return create(engine::Ptr<engine::ActionInterval>(
            dynamic_cast<engine::ActionInterval*>(inner.get())));
    }
    void advance_to(int done) override {
        if (engine::Director::instance().step_count() % 2 == 0 || done >= steps()) {
            ActionEase::advance_to(done);
        }
    }
    float ease(float t) const override { return t; }
};
