# The web build (emcmake cmake ... ; see `make web-build`): WebAssembly + WebGL2, the same
# sources as the desktop with the browser's backends (src/platform/web, src/app/web).
# SDL2, zlib and GoogleTest come from the cache scripts/web-deps.sh fills.

set(TINTS_WEB_DEPS "$ENV{HOME}/.cache/tints-web" CACHE PATH
    "Web libraries built by scripts/web-deps.sh (SDL2, zlib, GoogleTest, stb_truetype)")
if(NOT EXISTS "${TINTS_WEB_DEPS}/sdl/lib/cmake/SDL2")
    message(FATAL_ERROR "No web libraries in ${TINTS_WEB_DEPS}: run scripts/web-deps.sh "
                        "(or `make web-build`), or point TINTS_WEB_DEPS at its cache folder")
endif()

find_package(SDL2 CONFIG REQUIRED PATHS "${TINTS_WEB_DEPS}/sdl" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(GTest_DIR "${TINTS_WEB_DEPS}/gtest/lib/cmake/GTest" CACHE PATH "GoogleTest built for the web")
set(ZLIB_INCLUDE_DIR "${TINTS_WEB_DEPS}/zlib/include" CACHE PATH "zlib built for the web")
set(ZLIB_LIBRARY "${TINTS_WEB_DEPS}/zlib/lib/libz.a" CACHE FILEPATH "zlib built for the web")
set(TINTS_STB_INCLUDE_DIR "${TINTS_WEB_DEPS}/include" CACHE PATH "stb_truetype.h alone")

# Tests run under node. emcmake names node with a flag that node 18+ refuses.
find_program(TINTS_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TINTS_NODE})

# No threads in the browser: the workers that have one on the desktop step on the frame thread.
add_compile_definitions(TINTS_HAVE_THREADS=0)
# Whole-program optimisation: the game logic ran about 7 % faster in Chromium with it (the
# browser test's logic figure, visits in turns). The wasm features every current browser
# has: saturating float-to-int conversions (without them each conversion is guarded by
# branches), sign extension and bulk memory (memcpy and memset as one instruction). LTO
# generates the code at the link, so the link needs the features too.
set(TINTS_WEB_CODEGEN -flto -mnontrapping-fptoint -msign-ext -mbulk-memory)
add_compile_options(${TINTS_WEB_CODEGEN})
add_link_options(${TINTS_WEB_CODEGEN})
# Debian's emscripten (clang 14) knows coroutines only as std::experimental and says so on
# every file that uses them; the code is standard C++20.
add_compile_options(-Wno-deprecated-experimental-coroutine)

# The platform layer's browser parts: fetch for HTTP, IndexedDB for the saves.
add_library(tints_web_platform INTERFACE)
target_link_options(tints_web_platform INTERFACE -sFETCH=1 -lidbfs.js -sALLOW_MEMORY_GROWTH=1)

add_library(tints_web_sdl INTERFACE)
target_link_libraries(tints_web_sdl INTERFACE SDL2::SDL2-static)
target_link_options(tints_web_sdl INTERFACE -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    "SHELL:--js-library ${CMAKE_CURRENT_SOURCE_DIR}/web/sdl-audio.js"
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=['tints_sdl_audio_helpers']")

# The page: tints.html (from web/shell.html), .js, .wasm and .data (the assets folder).
function(tints_web_page target)
    set(shell ${CMAKE_CURRENT_SOURCE_DIR}/web/shell.html)
    set_target_properties(${target} PROPERTIES SUFFIX ".html" LINK_DEPENDS "${shell}")
    target_link_options(${target} PRIVATE
        --shell-file ${shell}
        -sMINIFY_HTML=0
        -sENVIRONMENT=web
        # main returns while the game runs on: keep the runtime.
        -sEXIT_RUNTIME=0
        "SHELL:--preload-file ${CMAKE_CURRENT_SOURCE_DIR}/assets@/assets"
        "-sEXPORTED_RUNTIME_METHODS=['FS','ENV','UTF8ToString','addRunDependency','removeRunDependency']")
    # The ad configuration is served beside the page: the game fetches it from its own origin.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/assets/ads_config.txt
                $<TARGET_FILE_DIR:${target}>/ads_config.txt
        VERBATIM)
endfunction()

# Unit tests under node: the real file system, no page.
function(tints_web_node_test target)
    # Synchronous compilation: node 18+ has a fetch() that emscripten 3.1.6 would try on a path.
    target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0
                        -sALLOW_MEMORY_GROWTH=1)
endfunction()
