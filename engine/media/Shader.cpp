// GLSL compilation and linking with readable failure messages.
#include "quorvel/engine/media/Shader.h"

#include <vector>

#include "quorvel/engine/core/Log.h"

namespace quorvel::engine::media {

namespace {
// Turns two GLSL bodies into a linked program and looks up its uniforms. Build puts the version
// line in front of each body, compiles both through Compile and links them; Loc then serves
// locations from a cache. SetEmbedded must come before Build, because the flag is read there.
// Failures are logged and reported as 0 or false.
GLuint Compile(GLenum type, const std::string& src, const char* name) {
    GLuint s = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::vector<char> log(4096);
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        Log::Error(std::string("media: shader ") + name + " does not compile: " + log.data());
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

bool Shader::Build(const std::string& vertexBody, const std::string& fragmentBody, const char* name) {
    // GLSL wants the version line ahead of all other code, so the bodies must not carry one of
    // their own.
    std::string head = s_Gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    GLuint vs = Compile(GL_VERTEX_SHADER, head + vertexBody, name);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, head + fragmentBody, name);
    if (!vs || !fs) return false;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // The program keeps attached shaders alive, so deleting them here only marks them to go with
    // it.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::vector<char> log(4096);
        glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
        Log::Error(std::string("media: shader ") + name + " does not link: " + log.data());
        glDeleteProgram(p);
        return false;
    }
    // Stored only after a successful link, so a failed build does not replace the program already
    // held.
    m_Program = p;
    return true;
}

GLint Shader::Loc(const char* name) {
    auto it = m_Locations.find(name);
    if (it != m_Locations.end()) return it->second;
    GLint loc = glGetUniformLocation(m_Program, name);
    m_Locations.emplace(name, loc);
    return loc;
}

}  // namespace quorvel::engine::media
