/*
 * Turns GLSL source text into a linked GL program and reports compile or link failures as text.
 * Build runs both stages through Compile, links them, and stores the program name only once the
 * link has succeeded. The GL calls, the destructor's included, need a current context.
 */
#include "render/Shader.h"

#include <cstring>
#include <vector>

namespace tints::render {
namespace {

// Hands GL the source in three pieces: the first line with its newline, the defines, the
// remainder. A first line of "#version 300 es" makes a piece of 16 bytes. On failure the shader
// object is already deleted, log holds the driver's message and the result is 0.
GLuint Compile(GLenum type, const char* source, const std::string& defines, std::string* log) {
    GLuint s = glCreateShader(type);
    // #version must stay the first line: the defines go in after it.
    const char* rest = std::strchr(source, '\n');
    rest = rest ? rest + 1 : source + std::strlen(source);
    const char* parts[3] = {source, defines.c_str(), rest};
    const GLint lengths[3] = {static_cast<GLint>(rest - source), static_cast<GLint>(defines.size()), -1};
    glShaderSource(s, 3, parts, lengths);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed byte, so data() is a valid empty string when the driver reports no log.
    std::vector<char> text(static_cast<size_t>(len > 1 ? len : 1));
    glGetShaderInfoLog(s, static_cast<GLsizei>(text.size()), nullptr, text.data());
    *log = text.data();
    glDeleteShader(s);
    return 0;
}

}  // namespace

Shader::~Shader() {
    if (program_) glDeleteProgram(program_);
}

bool Shader::Build(const char* name, const char* vs, const char* fs, std::string* error,
                   const std::string& fragmentDefines) {
    std::string log;
    GLuint v = Compile(GL_VERTEX_SHADER, vs, {}, &log);
    if (!v) {
        *error = std::string(name) + " vertex shader: " + log;
        return false;
    }
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, fragmentDefines, &log);
    if (!f) {
        // The vertex stage did compile, so it has to be freed on this way out.
        glDeleteShader(v);
        *error = std::string(name) + " fragment shader: " + log;
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Detached, the stages are freed now: one still attached lives as long as its
    // program, with its compiled form (about a megabyte of heap in all, on llvmpipe).
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> text(static_cast<size_t>(len > 1 ? len : 1));
        glGetProgramInfoLog(p, static_cast<GLsizei>(text.size()), nullptr, text.data());
        *error = std::string(name) + " link: " + text.data();
        glDeleteProgram(p);
        return false;
    }
    program_ = p;
    return true;
}

}  // namespace tints::render
