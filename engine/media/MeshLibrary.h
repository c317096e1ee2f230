// The built-in meshes, made in code and kept on the GPU:
//   "box"      unit cube centred on the origin (-0.5..0.5 on each axis);
//   "cylinder" radius 0.5 around local y, from y -1 to 1 (2 units long);
//   "sphere"   radius 0.5;
//   "pliers"   one arm of the pliers: steel jaw from the pivot (origin)
//              out along -x to the tip at x -6, a red rubber handle along
//              +x to x 9, about 1.4 high and 2 deep; two arms, one rotated about z each
//              way, make a pair that opens and closes;
//   "plane"    unit square in the x-z plane facing +y.
// Vertices carry a colour that the material colour multiplies, so a model
// of several parts (the pliers) keeps its parts' colours under a white
// material.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "quorvel/engine/core/Math.h"
#include "quorvel/engine/media/Gl.h"

namespace quorvel::engine::media {

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
    float r, g, b;
};

/// Geometry on the CPU while a mesh is being assembled.
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<unsigned> indices;
};

class MeshLibrary {
public:
    struct Gpu {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei count = 0;
    };

    /// The mesh of this name; null for an unknown name.
    const Gpu* Get(const std::string& name);
    static std::vector<std::string> Names();

private:
    std::unordered_map<std::string, Gpu> m_Meshes;
};

/// Geometry builders (also used by tests of mesh bounds).
MeshData BuildMesh(const std::string& name);

}  // namespace quorvel::engine::media
