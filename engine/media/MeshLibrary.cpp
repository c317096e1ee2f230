// Procedural geometry of the built-in meshes and their upload.
#include "quorvel/engine/media/MeshLibrary.h"

#include <cmath>
#include <utility>

namespace quorvel::engine::media {

namespace {

// Assembles the built-in meshes from simple solids and uploads each one when it is first asked
// for. BuildMesh picks the parts by name, and the Add functions append them to one MeshData; each
// numbers its indices from the vertex count it finds, so parts can be added one after another.
// MeshLibrary::Get turns the result into GL buffers and remembers it, including the empty result
// of an unknown name. BuildMesh works without GL, while Get needs a current context for a mesh not
// yet uploaded.
struct Rgb {
    float r = 1, g = 1, b = 1;
};

// Appends an axis-aligned box with its own normals per face.
void AddBox(MeshData& m, Vector3 c, Vector3 size, Rgb col) {
    const Vector3 h = size * 0.5f;
    struct Face {
        Vector3 n, u, v;
    };
    // In each row u cross v equals n, so all six faces wind the same way seen from outside. Keep
    // that when changing a row.
    const Face faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    for (const Face& f : faces) {
        unsigned base = static_cast<unsigned>(m.vertices.size());
        // Walks the corners as (-,-), (+,-), (+,+), (-,+) in u and v, so triangles 0-1-2 and 0-2-3
        // fill the face. Corners are not shared between faces, which keeps the normals flat: 24
        // vertices and 36 indices a box.
        for (int k = 0; k < 4; ++k) {
            float su = (k == 1 || k == 2) ? 1.f : -1.f;
            float sv = (k >= 2) ? 1.f : -1.f;
            Vector3 p = c + f.n.Scaled(h) + f.u.Scaled(h) * su + f.v.Scaled(h) * sv;
            m.vertices.push_back({p.x, p.y, p.z, f.n.x, f.n.y, f.n.z, col.r, col.g, col.b});
        }
        for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
    }
}

// A cylinder around the y axis, with caps.
void AddCylinder(MeshData& m, Vector3 c, float radius, float halfLength, int segments, Rgb col) {
    unsigned base = static_cast<unsigned>(m.vertices.size());
    // Runs to segments inclusive, so the seam has a second set of vertices and the loops below
    // need no wrap-around.
    for (int i = 0; i <= segments; ++i) {
        float a = 2 * PI * static_cast<float>(i) / static_cast<float>(segments);
        float x = std::cos(a), z = std::sin(a);
        for (float y : {-halfLength, halfLength})
            m.vertices.push_back({c.x + x * radius, c.y + y, c.z + z * radius, x, 0, z, col.r, col.g, col.b});
    }
    for (int i = 0; i < segments; ++i) {
        // Even offsets are the bottom rim and odd ones the top. With 32 segments the last quad
        // starts at offset 62 and ends at 65, the last of the 66 side vertices.
        unsigned a = base + 2 * i;
        for (unsigned k : {a, a + 1, a + 3, a, a + 3, a + 2}) m.indices.push_back(k);
    }
    // The caps repeat the rim because their normals point along y, while those of the side point
    // outwards.
    for (float side : {-1.f, 1.f}) {
        unsigned centre = static_cast<unsigned>(m.vertices.size());
        m.vertices.push_back({c.x, c.y + side * halfLength, c.z, 0, side, 0, col.r, col.g, col.b});
        for (int i = 0; i <= segments; ++i) {
            float a = 2 * PI * static_cast<float>(i) / static_cast<float>(segments);
            m.vertices.push_back({c.x + std::cos(a) * radius, c.y + side * halfLength,
                                  c.z + std::sin(a) * radius, 0, side, 0, col.r, col.g, col.b});
        }
        for (int i = 0; i < segments; ++i)
            for (unsigned k : {centre, centre + 1 + i, centre + 2 + i}) m.indices.push_back(k);
    }
}

// Rings run from the top pole (phi 0) to the bottom one, each with segments + 1 vertices. The unit
// normal doubles as the direction from the centre. 16 rings and 24 segments give 17 * 25 = 425
// vertices.
void AddSphere(MeshData& m, Vector3 c, float radius, int rings, int segments, Rgb col) {
    unsigned base = static_cast<unsigned>(m.vertices.size());
    for (int r = 0; r <= rings; ++r) {
        float phi = PI * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            float th = 2 * PI * static_cast<float>(s) / static_cast<float>(segments);
            Vector3 n{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
            Vector3 p = c + n * radius;
            m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, col.r, col.g, col.b});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // b lies one ring below a, at the same angle.
            unsigned a = base + r * (segments + 1) + s, b = a + segments + 1;
            for (unsigned k : {a, b, a + 1, a + 1, b, b + 1}) m.indices.push_back(k);
        }
}

// A wedge-shaped box: full height at x0, `tipScale` of it at x1.
void AddTaper(MeshData& m, float x0, float x1, float height, float depth, float tipScale, Rgb col) {
    // Only vertices from here on are reshaped, leaving parts added earlier alone. x0 and x1 must
    // differ, as their distance is a divisor.
    size_t first = m.vertices.size();
    AddBox(m, {(x0 + x1) / 2, 0, 0}, {std::fabs(x1 - x0), height, depth}, col);
    for (size_t i = first; i < m.vertices.size(); ++i) {
        MeshVertex& v = m.vertices[i];
        float t = (v.px - std::fmin(x0, x1)) / std::fabs(x1 - x0);
        // Makes t 0 at x0 and 1 at x1 whichever way the part points. For the jaw (0 to -6), x -6
        // first gives 0 and is turned to 1, so its height shrinks from 1.4 to 0.49.
        if (x1 < x0) t = 1 - t;
        v.py *= 1 + (tipScale - 1) * t;
    }
}

}  // namespace

// An unknown name matches no branch and yields empty data, which Get reports as null.
MeshData BuildMesh(const std::string& name) {
    MeshData m;
    const Rgb white{1, 1, 1};
    if (name == "box") {
        AddBox(m, {0, 0, 0}, {1, 1, 1}, white);
    } else if (name == "cylinder") {
        AddCylinder(m, {0, 0, 0}, 0.5f, 1.0f, 32, white);
    } else if (name == "sphere") {
        AddSphere(m, {0, 0, 0}, 0.5f, 16, 24, white);
    } else if (name == "plane") {
        // With no height the four side faces shrink to lines, leaving the unit square.
        AddBox(m, {0, 0, 0}, {1, 0, 1}, white);
    } else if (name == "pliers") {
        const Rgb steel{0.72f, 0.74f, 0.78f}, dark{0.35f, 0.36f, 0.4f}, rubber{0.85f, 0.12f, 0.1f};
        AddTaper(m, 0, -6, 1.4f, 1.8f, 0.35f, steel);                // jaw, sharpened towards the tip
        AddBox(m, {-3.2f, -0.55f, 0}, {5.2f, 0.12f, 1.2f}, dark);     // the cutting edge
        size_t pivot = m.vertices.size();
        AddCylinder(m, {0, 0, 0}, 1.3f, 0.75f, 24, dark);             // the pivot
        // Built around y; its axis must be z, the axis the arm turns about.
        for (size_t i = pivot; i < m.vertices.size(); ++i) {
            MeshVertex& v = m.vertices[i];
            // Swapping two axes also reverses the winding, which does no harm while culling is
            // off. The normals are swapped too, so the lighting still fits the shape.
            std::swap(v.py, v.pz);
            std::swap(v.ny, v.nz);
        }
        AddTaper(m, 0.6f, 3.5f, 1.1f, 1.6f, 0.8f, steel);             // neck of the handle
        // Starts at x 3.2, before the neck ends at 3.5, so the narrower neck runs into the grip
        // without a gap.
        AddTaper(m, 3.2f, 9.0f, 1.3f, 2.2f, 1.25f, rubber);           // rubber grip
        AddBox(m, {9.0f, 0, 0}, {0.6f, 1.6f, 2.4f}, rubber);          // grip end
    }
    return m;
}

// Written out by hand, so a new branch in BuildMesh needs its name added here.
std::vector<std::string> MeshLibrary::Names() { return {"box", "cylinder", "sphere", "plane", "pliers"}; }

// The pointer refers to a map element, and unordered_map does not move its elements when it grows,
// so it stays valid while the library lives.
const MeshLibrary::Gpu* MeshLibrary::Get(const std::string& name) {
    auto it = m_Meshes.find(name);
    if (it != m_Meshes.end()) return it->second.count ? &it->second : nullptr;
    MeshData data = BuildMesh(name);
    Gpu g;
    if (!data.indices.empty()) {
        glGenVertexArrays(1, &g.vao);
        // Bound before the buffers, because the vertex array records the index buffer and the
        // attribute layout set below.
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &g.ebo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(unsigned)),
                     data.indices.data(), GL_STATIC_DRAW);
        // The attributes are position, normal and colour at byte offsets 0, 12 and 24 of a 36-byte
        // vertex, so they must change together with MeshVertex.
        const GLsizei stride = sizeof(MeshVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        glBindVertexArray(0);
        g.count = static_cast<GLsizei>(data.indices.size());
    }
    // An empty result is stored as well, so an unknown name is built only once.
    auto& slot = m_Meshes[name] = g;
    return slot.count ? &slot : nullptr;
}

}  // namespace quorvel::engine::media
