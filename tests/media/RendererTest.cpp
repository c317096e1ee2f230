// The renderer on a small scene of its own: where things land on the
// screen (the camera convention), what is hidden, and a reference picture
// of every kind of element.
#include <gtest/gtest.h>

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/MeshRenderer.h"
#include "quorvel/engine/core/ParticleEffect.h"
#include "quorvel/engine/core/TextLabel.h"
#include "tests/media/support/MediaTest.h"

namespace {

using quorvel::engine::GameObject;
using quorvel::engine::Vector3;
using mediatest::PixelAt;

// Builds small scenes from a camera and coloured boxes, runs a frame, and reads pixels of the
// screenshot to see where things landed or that nothing was drawn. The camera helper sets a black
// background, so a bright pixel means an object. The last test puts many kinds of element into one
// scene and compares the whole picture with a stored one, which makes its positions, colours and
// frame steps part of the expected result.
class RendererTest : public mediatest::MediaTest {
protected:
    GameObject* MakeCamera(Vector3 pos, Vector3 euler = {}) {
        GameObject* cam = GameObject::Create("Main Camera");
        auto* c = cam->AddComponent<quorvel::engine::Camera>();
        c->background = {0, 0, 0, 1};
        cam->transform().localPosition = pos;
        cam->transform().SetLocalEulerAngles(euler);
        return cam;
    }
    // Returns the renderer so that a test can hide the box or change its material; size applies to
    // each axis alike.
    quorvel::engine::MeshRenderer* MakeBox(const char* name, Vector3 pos, quorvel::engine::Color color, float size = 1) {
        GameObject* o = GameObject::Create(name);
        o->transform().localPosition = pos;
        o->transform().localScale = {size, size, size};
        auto* m = o->AddComponent<quorvel::engine::MeshRenderer>();
        m->material.color = color;
        m->material.emission = 1;  // flat colour, easy to recognise
        return m;
    }
};

// Looking along +z from the origin: +x is right, +y is up on the screen.
TEST_F(RendererTest, CameraLooksAlongPlusZWithXRightAndYUp) {
    MakeCamera({0, 0, 0});
    MakeBox("centre", {0, 0, 10}, {1, 0, 0, 1});
    MakeBox("right", {4, 0, 10}, {0, 1, 0, 1});
    MakeBox("up", {0, 3, 10}, {0, 0, 1, 1});
    // With size 20 it spans z from -50 to -30, wholly behind the camera.
    MakeBox("behind", {0, 0, -40}, {1, 1, 1, 1}, 20);
    RunFrames(1);
    auto img = media->Screenshot();
    // The fixed pixel positions below, with the centre at 640, 360, hold only for this width.
    ASSERT_EQ(img.width, 1280);
    auto centre = PixelAt(img, 640, 360);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 60);
    // Find the green box right of the centre and the blue one above it.
    bool greenRight = false, blueUp = false;
    // Scans instead of testing one pixel, so the check does not hang on the exact field of view.
    // Rows count from the top, so the blue scan over y 0 to 329 lies above the centre.
    for (int x = 700; x < 1280 && !greenRight; ++x) greenRight = PixelAt(img, x, 360).g > 200;
    for (int y = 0; y < 330 && !blueUp; ++y) blueUp = PixelAt(img, 640, y).b > 200;
    EXPECT_TRUE(greenRight);
    EXPECT_TRUE(blueUp);
    // The big white box behind the camera is not drawn.
    EXPECT_LT(PixelAt(img, 10, 10).r, 30);
}

// A camera turned 90 degrees about y looks along +x.
TEST_F(RendererTest, CameraRotationFollowsTheEulerConvention) {
    // A turn of 90 degrees about y takes +z to +x, which puts the box straight ahead. Turned the
    // other way, the camera would have it behind its back and the centre would stay black.
    MakeCamera({0, 0, 0}, {0, 90, 0});
    MakeBox("ahead", {10, 0, 0}, {1, 0, 0, 1});
    RunFrames(1);
    auto img = media->Screenshot();
    EXPECT_GT(PixelAt(img, 640, 360).r, 200);
}

// Four ways of not being drawn: a renderer not shown, an inactive object, an active child of an
// inactive parent, and a label not shown.
TEST_F(RendererTest, HiddenAndInactiveThingsAreNotDrawn) {
    MakeCamera({0, 0, 0});
    auto* a = MakeBox("hidden", {-3, 0, 10}, {1, 0, 0, 1});
    auto* b = MakeBox("inactive", {3, 0, 10}, {1, 0, 0, 1});
    auto* parent = GameObject::Create("parent");
    auto* c = MakeBox("child", {0, 0, 10}, {1, 0, 0, 1});
    c->transform().SetParent(&parent->transform());
    auto* label = GameObject::Create("label")->AddComponent<quorvel::engine::TextLabel>();
    label->text = "HIDDEN";
    // Large enough that the label could not be missed if it were drawn.
    label->fontSize = 120;
    label->layout.size = {1000, 200};
    label->shown = false;
    a->shown = false;
    b->gameObject().SetActive(false);
    parent->SetActive(false);
    RunFrames(1);
    auto img = media->Screenshot();
    // Four bytes per pixel, red first. The boxes are pure red on black, so a drawn one goes far
    // over 40. ASSERT stops at the first such pixel instead of reporting thousands.
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        ASSERT_LT(img.rgba[i], 40) << "something was drawn at pixel " << i / 4;
        ASSERT_LT(img.rgba[i + 1], 40) << "something was drawn at pixel " << i / 4;
    }
}

// Every kind of element in one picture, against the committed reference.
TEST_F(RendererTest, DemoSceneMatchesTheReference) {
    GameObject* cam = MakeCamera({0, 12, -40}, {15, 0, 0});
    cam->GetComponent<quorvel::engine::Camera>()->background = {0.06f, 0.07f, 0.1f, 1};
    const quorvel::engine::Color colours[6] = {{0.9f, 0.1f, 0.1f, 1}, {0.1f, 0.5f, 0.95f, 1}, {0.1f, 0.8f, 0.2f, 1},
                                      {0.95f, 0.85f, 0.1f, 1}, {0.95f, 0.95f, 0.95f, 1}, {0.1f, 0.1f, 0.1f, 1}};
    for (int i = 0; i < 6; ++i) {
        GameObject* cable = GameObject::Create("cable");
        // Steps of 5 from -12.5 to 12.5, so the six cables lie evenly about x = 0.
        cable->transform().localPosition = {-12.5f + 5 * i, 0, 0};
        // The long side, 15, is on y; the turn about x lays it along z, away from the camera.
        cable->transform().SetLocalEulerAngles({90, 0, 0});
        cable->transform().localScale = {1.2f, 15, 1.2f};
        auto* m = cable->AddComponent<quorvel::engine::MeshRenderer>();
        m->mesh = "cylinder";
        m->material.color = colours[i];
        m->material.shininess = 0.6f;
    }
    auto* body = MakeBox("bomb", {0, -4, 8}, {0.55f, 0.12f, 0.08f, 1});
    body->gameObject().transform().localScale = {34, 6, 14};
    // MakeBox makes flat, self-lit boxes; with no emission this one shows the scene's shading.
    body->material.emission = 0;
    auto* ball = GameObject::Create("ball")->AddComponent<quorvel::engine::MeshRenderer>();
    ball->mesh = "sphere";
    ball->gameObject().transform().localPosition = {14, 6, 4};
    ball->gameObject().transform().localScale = {5, 5, 5};
    ball->material.color = {0.3f, 0.3f, 0.35f, 1};
    ball->material.shininess = 0.9f;
    // Two copies of one mesh at the same place, tilted 12 degrees each way, form the two arms.
    for (float angle : {12.0f, -12.0f}) {
        auto* arm = GameObject::Create("pliers")->AddComponent<quorvel::engine::MeshRenderer>();
        arm->mesh = "pliers";
        arm->gameObject().transform().localPosition = {-8, 8, -6};
        arm->gameObject().transform().SetLocalEulerAngles({0, 0, angle});
    }
    auto* timer = GameObject::Create("timer")->AddComponent<quorvel::engine::TextLabel>();
    // Placed by its transform like the meshes, while the title below is placed on the screen by
    // its layout.
    timer->worldSpace = true;
    timer->text = "42:17";
    timer->fontSize = 4;
    timer->color = {1, 0.2f, 0.1f, 1};
    timer->gameObject().transform().localPosition = {0, -3, 0.8f};
    auto* title = GameObject::Create("title")->AddComponent<quorvel::engine::TextLabel>();
    title->text = "TAP TO PLAY";
    title->fontSize = 56;
    title->layout = {{0.5f, 0.8f}, {0, 0}, {800, 90}};
    auto* button = GameObject::Create("button")->AddComponent<quorvel::engine::Button>();
    button->label = "Leaderboard";
    button->layout = {{0, 0}, {150, 50}, {260, 64}};
    auto* field = GameObject::Create("field")->AddComponent<quorvel::engine::InputField>();
    // Anchored to the right edge: at a width of 1280 the centre is at x = 1060, and the field
    // spans 870 to 1250.
    field->layout = {{1, 0}, {-220, 50}, {380, 64}};
    field->text = "Player";
    // Puts the field into the picture in its focused state.
    field->ActivateInputField();
    auto* fx = GameObject::Create("fx")->AddComponent<quorvel::engine::ParticleEffect>();
    fx->gameObject().transform().localPosition = {10, 2, 0};
    fx->duration = 2;
    fx->Play();
    auto* sparks = GameObject::Create("sparks")->AddComponent<quorvel::engine::ParticleEffect>();
    sparks->effect = "sparks";
    sparks->duration = 0.5f;
    sparks->gameObject().transform().localPosition = {-8, 3, -6};
    sparks->Play();
    // Both effects are still running, as 0.18 s is less than the shorter duration of 0.5 s.
    // Another frame count or step would catch the particles at a different moment and no longer
    // fit the reference.
    RunFrames(9, 0.02f);  // 0.18 s into both effects
    ExpectMatchesReference(media->Screenshot(), "demo.png");
}

}  // namespace
