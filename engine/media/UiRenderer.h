// The 2D pass over the scene: images, the video picture, screen labels,
// buttons (panels with a label and/or icon, hover and press looks) and text
// fields (focus ring, placeholder, blinking caret), in their draw order.
#pragma once

#include <functional>
#include <vector>

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/RawImage.h"
#include "quorvel/engine/core/TextLabel.h"
#include "quorvel/engine/core/VideoPlayer.h"
#include "quorvel/engine/media/Canvas2D.h"
#include "quorvel/engine/media/TextRenderer.h"
#include "quorvel/engine/media/Texture.h"

namespace quorvel::engine::media {

/// The UI elements of one frame, gathered from the live scene objects.
struct UiItems {
    std::vector<const TextLabel*> labels;
    std::vector<const Button*> buttons;
    std::vector<const InputField*> fields;
    std::vector<const RawImage*> images;
    std::vector<const VideoPlayer*> videos;
};

class UiRenderer {
public:
    /// The picture of a playing video; null when it has none.
    using VideoFrames = std::function<const Texture*(const VideoPlayer&)>;

    UiRenderer(Canvas2D& canvas, TextRenderer& text, TextureLibrary& textures)
        : m_Canvas(canvas), m_Text(text), m_Textures(textures) {}

    /// Draws the items over what is there; `pointer` and `held` give the
    /// hover and press looks, `seconds` the caret's blink.
    void Draw(const UiItems& items, const VideoFrames& videos, Vector2 pointer, bool held, double seconds);

    /// Draws `text` centred vertically in `r` with `align`, at `pixelSize`.
    void DrawText(const std::string& text, const Rect& r, int pixelSize, const Color& color, TextAlign align,
                  bool shadow);

    /// Where a screen label's text lands on the screen, in pixels (empty for
    /// an empty text or a missing font): what DrawLabel covers.
    Rect LabelTextRect(const TextLabel& l);

private:
    struct LabelPlacement {
        Rect box;
        int pixelSize = 0;
    };
    static LabelPlacement PlaceLabel(const TextLabel& l);
    static Rect TextRect(const Rect& box, float width, float height, TextAlign align);
    void DrawLabel(const TextLabel& l);
    void DrawButton(const Button& b, Vector2 pointer, bool held);
    void DrawField(const InputField& f, double seconds);
    void DrawImage(const RawImage& img);
    void DrawVideo(const VideoPlayer& v, const VideoFrames& videos);

    Canvas2D& m_Canvas;
    TextRenderer& m_Text;
    TextureLibrary& m_Textures;
};

}  // namespace quorvel::engine::media
