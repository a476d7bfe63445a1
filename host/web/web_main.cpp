// The game in a browser page. The page hands over the command line (made from its own address)
// and has loaded the data folder from the browser's lasting storage before the start; each commit
// of the settings store is written back to that storage at once. Shared pictures become
// downloads. Everything else is the desktop program's: the same options, runner and session.

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/services/settings_store.h"
#include "host/desktop/options.h"
#include "host/desktop/runner.h"
#include "host/desktop/share_sheet.h"

namespace {

// Where the page mounts the lasting storage, and where the data file puts the assets.
constexpr const char* kDataDir = "/data";
constexpr const char* kAssetDir = "/assets";

// The page's side of things (host/web/page/game.js).
EM_JS(void, save_data_folder, (), { Module.mindloft.saveData(); });
EM_JS(void, offer_download, (const char* name, const unsigned char* bytes, int size), {
    Module.mindloft.download(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, game_ended, (int code), { Module.mindloft.ended(code); });

desktop::SavedPicture download_picture(const std::string& source, const std::string&,
                                       std::time_t when) {
    desktop::SavedPicture saved;
    std::ifstream in(source, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        saved.error = "cannot read " + source;
        return saved;
    }
    if (bytes.empty()) {
        saved.error = source + " is empty";
        return saved;
    }
    const std::string name = desktop::timestamped_name(when);
    offer_download(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    saved.ok = true;
    saved.path = "your downloads as \"" + name + "\"";
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("MINDLOFT_ASSET_DIR", kAssetDir, 1);
    desktop::Options options;
    std::string error;
    if (!desktop::parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "mindloft: %s\n", error.c_str());
        game_ended(2);
        return 2;
    }
    if (options.data_dir.empty()) options.data_dir = kDataDir;
    engine::SettingsStore::instance().set_commit_observer(save_data_folder);
    desktop::set_picture_saver(download_picture);
    const int code = desktop::run_game(options, error);
    if (!error.empty()) std::fprintf(stderr, "mindloft: %s\n", error.c_str());
    engine::SettingsStore::instance().set_commit_observer({});
    save_data_folder();
    game_ended(code);
    return code;
}
