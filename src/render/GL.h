// The one place GL comes in: OpenGL ES 3.0 with GLSL ES 3.00. Only src/render/
// includes this header; everything else talks to the renderer's own types.
#pragma once

#include <GLES3/gl3.h>

namespace tints::render {

// Logs "GL error 0x.... after <where>" once per distinct error and call site; true
// when an error was pending. Cheap enough to call once or twice a frame.
bool CheckGL(const char* where);

// Number of GL errors seen since start (the smoke test wants none).
int GLErrorCount();

// Issuing a draw takes microseconds (a rasteriser does the work later); one that took
// longer than this had the driver compiling for a state it had not drawn before.
inline constexpr double kCompileStallMs = 8;

}  // namespace tints::render
