// A linked GLSL ES 3.00 program. Attribute locations are fixed in the sources
// (layout(location = n)), uniforms are looked up once by the owner.
#pragma once

#include <string>

#include "render/GL.h"

namespace tints::render {

class Shader {
public:
    Shader() = default;
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Compiles and links; on failure `error` holds the driver's log and the program stays 0.
    // `fragmentDefines` (lines such as "#define X\n") go in right after the fragment
    // source's #version line, so one source gives several variants.
    bool Build(const char* name, const char* vertexSource, const char* fragmentSource, std::string* error,
               const std::string& fragmentDefines = {});
    GLuint Program() const { return program_; }
    GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }
    void Use() const { glUseProgram(program_); }

private:
    GLuint program_ = 0;
};

}  // namespace tints::render
