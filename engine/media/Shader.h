// A linked GL program built from GLSL bodies; the version line is chosen by
// the context (desktop core 3.3 or GLES 3).
#pragma once

#include <string>
#include <unordered_map>

#include "quorvel/engine/media/Gl.h"

namespace quorvel::engine::media {

class Shader {
public:
    /// Set once the context is known: "#version 330 core" or "#version 300 es".
    static void SetEmbedded(bool gles) { s_Gles = gles; }

    /// Compiles and links; on failure logs the compiler's message and stays invalid.
    bool Build(const std::string& vertexBody, const std::string& fragmentBody, const char* name);
    bool valid() const { return m_Program != 0; }
    void Use() const { glUseProgram(m_Program); }
    /// The location of a uniform, cached by name (-1 when absent).
    GLint Loc(const char* name);

private:
    static inline bool s_Gles = false;
    GLuint m_Program = 0;
    std::unordered_map<std::string, GLint> m_Locations;
};

}  // namespace quorvel::engine::media
