#include "engine/services/device.h"

#include <cctype>

#include "engine/base/log.h"
#include "engine/director/application.h"
#include "engine/director/director.h"
#include "engine/services/files.h"

namespace engine {

namespace {

std::function<bool(const std::string&)>& url_opener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

// "scheme:rest" with a scheme of letters, digits, '+', '-', '.' starting with a letter.
bool has_scheme(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == url.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

bool open_url(const GatePass&, const std::string& url) {
    if (!has_scheme(url)) {
        log_line("device", "not an address: \"%s\"", url.c_str());
        return false;
    }
    if (url_opener()) return url_opener()(url);
    return platform_open_url(url);
}

void set_url_opener(std::function<bool(const std::string&)> opener) {
    url_opener() = std::move(opener);
}

void capture_screen(const std::string& filename,
                    std::function<void(bool succeeded, const std::string& path)> done) {
    const std::string path = FileUtils::instance().writable_path() + filename;
    auto& director = Director::instance();
    // Posted work runs at the start of the next step, before its input and updates: the scene
    // is then exactly as the current step left it.
    director.post_to_main_thread([path, done = std::move(done)] {
        auto& d = Director::instance();
        // The view draws it: the backend behind it knows how.
        View* view = current_view();
        const bool ok = view != nullptr && view->capture_png(path);
        if (!view) log_line("device", "no view to capture %s from", path.c_str());
        if (done) d.post_to_main_thread([done, ok, path] { done(ok, path); });
    });
}

}  // namespace engine
