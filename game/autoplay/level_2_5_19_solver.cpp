#include "game/autoplay/level_2_5_19_solver.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/sprite.h"
#include "game/levels/level_2_5_19.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

constexpr const char* kCoverPicture = "Phase_2_frame_box.png";

}  // namespace

MemorySolver::MemorySolver(int) {}

std::vector<MemorySolver::Slot> MemorySolver::read_board(LevelFrame& level) {
    std::vector<engine::Sprite*> covers, others;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite) continue;
        (sprite->picture() == kCoverPicture ? covers : others).push_back(sprite);
    }
    // A card is the picture lying exactly under a box; what it shows is not looked at here.
    std::vector<Slot> board;
    for (engine::Sprite* cover : covers) {
        for (engine::Sprite* other : others) {
            // The positions must be equal exactly, not merely close; a box with no such picture
            // gets no slot.
            if (other->position() != cover->position()) continue;
            const Place place{static_cast<int>(std::lround(cover->position().x)),
                              static_cast<int>(std::lround(cover->position().y))};
            board.push_back({place, other, cover});
            break;
        }
    }
    // The larger y comes first because y points up. choose() takes the first match, so this order
    // also settles which of several equal candidates is opened.
    std::sort(board.begin(), board.end(), [](const Slot& a, const Slot& b) {
        return a.place.second != b.place.second ? a.place.second > b.place.second
                                                : a.place.first < b.place.first;
    });
    return board;
}

void MemorySolver::looked(Place place, const std::string& picture) { seen_[place] = picture; }

// Order of preference: with a card open, its remembered mate; with none open, the first card of a
// known pair; then an unseen box; last, whatever is left. None once each place on the board is
// either found or the open card.
std::optional<MemorySolver::Place> MemorySolver::choose(const std::vector<Slot>& board) const {
    auto open_to_choose = [&](const Place& p) { return !found_.count(p) && p != turn_first_; };
    auto seen_as = [&](const Place& p) {
        auto it = seen_.find(p);
        return it == seen_.end() ? std::string() : it->second;
    };
    auto first_where = [&](auto&& wanted) -> std::optional<Place> {
        for (const Slot& s : board) {
            if (open_to_choose(s.place) && wanted(s.place)) return s.place;
        }
        return std::nullopt;
    };
    auto unseen = [&](const Place& p) { return !seen_.count(p); };
    auto anything = [](const Place&) { return true; };

    if (turn_first_) {
        const std::string animal = seen_as(*turn_first_);
        if (auto mate = first_where([&](const Place& p) { return seen_as(p) == animal; }))
            return mate;
    } else {
        // A pair whose two places are both remembered.
        for (const Slot& s : board) {
            const std::string animal = seen_as(s.place);
            // An empty name means not seen yet; without this check two unseen places would match
            // as a pair.
            if (animal.empty() || !open_to_choose(s.place)) continue;
            // The place itself must be left out, or every remembered card would count as its own
            // mate.
            if (first_where([&](const Place& p) { return p != s.place && seen_as(p) == animal; }))
                return s.place;
        }
    }
    if (auto fresh = first_where(unseen)) return fresh;
    return first_where(anything);
}

void MemorySolver::read_open_cards(const std::vector<Slot>& board) {
    // A lighter card lies open: both of a pair once found, or the first of a turn under way.
    // The child may have left any of that behind, so it is read afresh each time.
    std::map<std::string, std::vector<Place>> open;
    for (const Slot& s : board) {
        if (s.card->opacity() != level_2::kOpen) continue;
        open[s.card->picture()].push_back(s.place);
        seen_[s.place] = s.card->picture();
    }
    // An animal may lie on several pairs: an odd number of it open means a turn is under way.
    found_.clear();
    turn_first_.reset();
    for (const auto& [picture, places] : open) {
        found_.insert(places.begin(), places.end());
        if (places.size() % 2 == 1) {
            turn_first_ = places.front();
            found_.erase(places.front());
        }
    }
}

void MemorySolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t step) {
    const std::vector<Slot> board = read_board(level);
    auto slot_at = [&](const Place& p) -> const Slot* {
        for (const Slot& s : board) {
            if (s.place == p) return &s;
        }
        return nullptr;
    };

    if (tapped_) {
        const Slot* s = slot_at(*tapped_);
        if (s && s->cover->scale_x() <= 0.0f) {
            // The box has gone: now the animal can be seen.
            looked(*tapped_, s->card->picture());
            tapped_.reset();
        } else if (step < tapped_step_ + kRetrySteps) {
            return;
        } else {
            tapped_.reset();
        }
    }

    read_open_cards(board);
    const std::optional<Place> target = choose(board);
    if (!target) return;
    const Slot* s = slot_at(*target);
    // A box still closing after a mismatch: wait until it is shut before tapping it.
    if (!s || s->cover->scale_x() < 1.0f) return;
    tap(screen_centre(*s->card));
    wait(kLookSteps);
    tapped_ = target;
    tapped_step_ = step;
}

MINDLOFT_REGISTER_SOLVER(level_2, MemorySolver)
MINDLOFT_REGISTER_SOLVER(level_5, MemorySolver)
MINDLOFT_REGISTER_SOLVER(level_19, MemorySolver)

}  // namespace autoplay
