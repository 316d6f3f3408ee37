# The renderer's build extras, included by CMakeLists.txt in window builds:
# the UI font embedded at build time, stb_truetype from Debian's libstb-dev, zlib
# for PNG screenshots, and the rendering smoke test that runs under xvfb-run.

# DejaVu Sans Bold cut to the characters the game draws (font/LICENSE says how): 26 KB
# instead of 709 KB in every binary and in the web page.
set(TINTS_UI_FONT_TTF ${CMAKE_CURRENT_LIST_DIR}/font/DejaVuSans-Bold-ASCII.ttf
    CACHE FILEPATH "TrueType font embedded into the game for its UI text")
if(NOT EXISTS "${TINTS_UI_FONT_TTF}")
    message(FATAL_ERROR "UI font ${TINTS_UI_FONT_TTF} not found: point TINTS_UI_FONT_TTF at a .ttf, "
                        "or configure with -DTINTS_WINDOW=OFF")
endif()
find_path(TINTS_STB_INCLUDE_DIR stb/stb_truetype.h)
if(NOT TINTS_STB_INCLUDE_DIR)
    message(FATAL_ERROR "stb/stb_truetype.h not found: install libstb-dev (scripts/deps.sh), "
                        "or configure with -DTINTS_WINDOW=OFF")
endif()
find_package(ZLIB)
if(NOT ZLIB_FOUND)
    message(FATAL_ERROR "zlib not found: install zlib1g-dev (scripts/deps.sh), or configure with -DTINTS_WINDOW=OFF")
endif()

set(TINTS_FONT_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/UiFontData.cpp)
add_custom_command(
    OUTPUT ${TINTS_FONT_CPP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND ${CMAKE_COMMAND} -DINPUT=${TINTS_UI_FONT_TTF} -DOUTPUT=${TINTS_FONT_CPP} -DSYMBOL=kUiFont
            -P ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake
    DEPENDS ${TINTS_UI_FONT_TTF} ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake
    COMMENT "Embedding the UI font"
    VERBATIM)
target_sources(tints_render PRIVATE ${TINTS_FONT_CPP})
target_include_directories(tints_render SYSTEM PRIVATE ${TINTS_STB_INCLUDE_DIR})
target_link_libraries(tints_render PUBLIC ZLIB::ZLIB)

# A frame of level 1 drawn under a virtual display: a picture that is not blank and
# no GL error in the log. (The web build draws in the browser test instead.)
if(NOT EMSCRIPTEN)
add_test(NAME RenderSmoke
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/RenderSmokeTest.sh $<TARGET_FILE:tints>
                 ${CMAKE_CURRENT_BINARY_DIR}/render-smoke)
set_tests_properties(RenderSmoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# One finger script in windows of three shapes: the same trace in each. (The web build's
# shapes are the browser test's phone portrait and landscape.)
if(NOT EMSCRIPTEN)
add_test(NAME WindowShapes
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/WindowShapesTest.sh $<TARGET_FILE:tints>
                 ${CMAKE_CURRENT_BINARY_DIR}/window-shapes)
set_tests_properties(WindowShapes PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# The renderer's CPU-side unit tests (shapes, window points, text decoding, PNG) and
# the window's input.
file(GLOB TINTS_RENDER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/*.cpp)
if(TINTS_RENDER_TEST_SOURCES)
    # With the window's input, whose pause rules need no display to test.
    add_executable(tints_render_tests ${TINTS_RENDER_TEST_SOURCES}
                                      ${CMAKE_CURRENT_SOURCE_DIR}/src/app/WindowInput.cpp)
    target_link_libraries(tints_render_tests PRIVATE GTest::gtest_main tints_render tints_app)
    if(EMSCRIPTEN)
        tints_web_node_test(tints_render_tests)
    endif()
    gtest_discover_tests(tints_render_tests DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
endif()
