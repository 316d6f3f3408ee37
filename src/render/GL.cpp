#include "render/GL.h"

#include <cstdio>
#include <string>

#include "platform/Log.h"

namespace tints::render {
namespace {
int g_errors = 0;
}

bool CheckGL(const char* where) {
    bool any = false;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        any = true;
        // A broken state repeats every frame; a handful of lines tell the story.
        if (++g_errors <= 8) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(e));
            Log::Error(std::string("GL error ") + code + " after " + where);
        }
    }
    return any;
}

int GLErrorCount() { return g_errors; }

}  // namespace tints::render
