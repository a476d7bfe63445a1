// The settings store opening whatever file it finds: it opens or sets the file aside, reads what
// it can, and a value stored and flushed afterwards is there when the file is opened again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/log.h"
#include "engine/services/settings_store.h"

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        // On a memory file system where there is one: the store syncs at every commit.
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        auto d = base / ("mindloft-fuzz-store-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::set_log_enabled(false);
    const std::filesystem::path path = folder() / "settings.db";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec)) {
        std::filesystem::remove(entry.path(), ec);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto& store = engine::SettingsStore::instance();
    if (store.open(path.string())) {
        for (const engine::SettingEntry& e : store.entries()) (void)store.get_int(e.key);
        (void)store.get_bool("isSoundOn", true);
        store.set_int("Level_2_open", 1);
        const bool flushed = store.flush();
        store.close();
        if (flushed) {
            if (!store.open(path.string())) std::abort();
            if (store.get_int("Level_2_open") != 1) std::abort();  // a flushed value was lost
            store.close();
        }
    }
    store.close();
    return 0;
}
