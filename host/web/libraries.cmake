# The libraries of the browser build: built for WebAssembly by scripts/web-libs into one prefix,
# linked by full path (a plain -lSDL2_mixer would be taken for the toolchain's own port, which
# cannot be downloaded here). The targets carry the names the native build gets from pkg-config,
# so the rest of the build does not tell the two apart.
set(MINDLOFT_WEB_PREFIX "" CACHE PATH "Prefix of the WebAssembly libraries (scripts/web-libs)")
if(NOT MINDLOFT_WEB_PREFIX OR NOT EXISTS "${MINDLOFT_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "MINDLOFT_WEB_PREFIX must name the folder scripts/web-libs built "
                      "(it has lib/libSDL2.a); scripts/web sets it")
endif()

function(mindloft_web_library target)
  set(paths "")
  foreach(name ${ARGN})
    set(path "${MINDLOFT_WEB_PREFIX}/lib/lib${name}.a")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${path} is missing: run scripts/web-libs again")
    endif()
    list(APPEND paths "${path}")
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MINDLOFT_WEB_PREFIX}/include/SDL2;${MINDLOFT_WEB_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${paths}")
endfunction()

# Each archive before the ones it uses.
mindloft_web_library(PkgConfig::SDL2 SDL2_ttf freetype SDL2_mixer SDL2_image SDL2 z)
mindloft_web_library(PkgConfig::SQLITE3 sqlite3)
mindloft_web_library(PkgConfig::PUGIXML pugixml)
mindloft_web_library(ZLIB::ZLIB z)
# No threads are started in the browser.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# The game catches exceptions (bad files are reported, not fatal); the toolchain's default
# would turn every throw into an abort.
add_compile_options(-sDISABLE_EXCEPTION_CATCHING=0)
add_link_options(-sDISABLE_EXCEPTION_CATCHING=0)
# The game's level classes register themselves from static objects, so its archive is linked
# whole; CMake knows no way to say that to this toolchain's linker (wasm-ld), which reads the
# usual options.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
