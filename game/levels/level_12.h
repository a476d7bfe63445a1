#pragma once
// Level 12: follow the wires. Five fuses hang from a rail at the top; five tangled wires lead
// from them down to five empty sockets. The loose twins of the top fuses lie under the sockets
// in a shuffled order; the child drags each twin onto the socket its top fuse's wire leads to
// and lets go there; a seated fuse goes back under the sockets when tapped, and a seated fuse
// dragged goes with the finger like a loose one.
// The level is won when every socket holds its own fuse.

#include <array>
#include <vector>

#include "game/levels/level_frame.h"

class level_12 : public LevelFrame {
  public:
    static constexpr int kFuses = 5;
    /// How long a fuse glides onto a socket or back.
    static constexpr float kGlide = 0.25f;
    /// Side of the square round the finger that looks for a socket when the finger lifts.
    static constexpr float kProbe = 10;
    /// A finger on a seated fuse that moves less than this is a tap (it sends the fuse home);
    /// beyond it, it drags the fuse off its socket.
    static constexpr float kTapSlop = 8;
    /// z-order of the fuse being dragged.
    static constexpr int kDragZ = 100;

    /// Where the pieces stand (level coordinates); n = 1 … 5.
    static engine::Vec2 top_fuse_position(int n);
    static engine::Vec2 socket_position(int n);
    static engine::Vec2 wire_position(int n);
    /// Home slot k (1 … 5) under the sockets; answer fuse n starts on slot start_order()[n - 1].
    static engine::Vec2 home_slot(int k);

    level_12();

    /// Sockets that hold their own fuse: a fuse taken off its own socket counts no more.
    int correct_count() const;
    /// The answer fuse being dragged, 0 when none.
    int selected() const { return selected_; }
    /// The socket answer fuse n sits on, 0 when it is loose.
    int seat_of(int n) const;
    /// True while some fuse sits on socket s.
    bool socket_taken(int s) const;
    const std::vector<int>& start_order() const { return order_; }

    engine::Sprite* answer_fuse(int n) const { return at(answer_, n); }
    engine::Sprite* socket(int n) const { return at(sockets_, n); }
    engine::Sprite* top_fuse(int n) const { return at(top_, n); }
    engine::Sprite* wire(int n) const { return at(wires_, n); }

  protected:
    bool build_puzzle() override;
    int success_counter() const override { return correct_count(); }
    /// Fuse 1 (its wire leaves the leftmost top fuse) dragged onto socket 1.
    std::optional<FirstMove> first_move() const override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_moved(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_ended(const std::vector<engine::Touch*>& touches) override;

  private:
    using Sprites = std::array<engine::Ptr<engine::Sprite>, kFuses>;
    static engine::Sprite* at(const Sprites& sprites, int n) {
        return sprites.at(static_cast<std::size_t>(n - 1)).get();
    }
    /// The touch of the finger that holds the selected fuse, or null when it is not in the event.
    engine::Touch* drag_touch(const std::vector<engine::Touch*>& touches) const;
    void glide(engine::Sprite* fuse, engine::Vec2 to);
    /// The socket under a finger at `p`, 0 when none.
    int socket_under(engine::Vec2 p) const;
    void send_home(int n);
    void drop_on(int n, int s);
    void won();

    std::vector<int> order_;
    int selected_ = 0;
    int drag_finger_ = -1;  // the finger holding the selected fuse
    int lifted_from_ = 0;   // the socket the selected fuse sat on while it has not moved yet
    engine::Vec2 pressed_at_;
    std::array<int, kFuses> seat_{};           // socket of answer fuse n, 0 = loose
    std::array<bool, kFuses> socket_taken_{};  // socket s holds a fuse
    Sprites wires_, top_, sockets_, answer_;
};
