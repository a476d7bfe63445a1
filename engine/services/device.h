#pragma once
// Platform services that leave the game: opening web and mail addresses, screen capture.

#include <functional>
#include <string>

class ParentalGate;

namespace engine {

/// Proof that a grown-up has just passed the game's parents' gate. Only the gate makes one, and
/// only for the length of the call it hands it to: it cannot be copied, moved or kept, so
/// nothing can leave the game later on an old answer.
class GatePass {
public:
    GatePass(const GatePass&) = delete;
    GatePass& operator=(const GatePass&) = delete;

private:
    GatePass() = default;
    friend class ::ParentalGate;
};

/// Asks the platform to open a web or mail address (never through a shell). The
/// only way out of the game to an address, so it asks for a passed gate. True when the platform
/// accepted it.
bool open_url(const GatePass& pass, const std::string& url);
/// Replaces the opener (tests and headless runs record or refuse addresses); empty restores the
/// platform's.
void set_url_opener(std::function<bool(const std::string&)> opener);
/// The platform's own opener, defined by the backend the program links (engine/backend/...).
bool platform_open_url(const std::string& url);

/// Captures the running scene into a PNG under the writable folder. The completion (success, full
/// path) runs on the main thread at the start of a later step.
void capture_screen(const std::string& filename,
                    std::function<void(bool succeeded, const std::string& path)> done);

}  // namespace engine
