// SPDX-License-Identifier: GPL-3.0-or-later
// The window's event loop on SDL's dummy video driver: window positions reach the runtime
// in stage units, only the left button presses, keys reach the lesson by name, and the
// full-screen keys report back.
#include "platform/runtime.h"
#include "platform/internal/host.h"
#include "platform/internal/graphics.h"
#include "platform/internal/renderer.h"
#include "platform/internal/sdl_app.h"
#include "platform/internal/stage_present.h"
#include "platform/internal/stage_view.h"
#include "support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace koravi {
namespace {

class SdlAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        app = SdlApp::open("test", &error);
        if (!app)
            GTEST_SKIP() << "no video driver: " << error;
    }
    void TearDown() override { host(runtime).setDisplay(nullptr); }

    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event motion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    static SDL_Event button(uint32_t type, uint8_t which, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event key(SDL_Keycode sym)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        return e;
    }
    /// Runs the loop over what was pushed, up to a closing of the window.
    int runPushed()
    {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        push(quit);
        return app->run(runtime);
    }

    Runtime runtime;
    std::unique_ptr<SdlApp> app;
};

TEST_F(SdlAppTest, PointerArrivesInStageUnits)
{
    push(motion(640, 360)); // the centre of the 1280 × 720 window
    push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 640, 360));
    EXPECT_EQ(runPushed(), 0);
    EXPECT_NEAR(runtime.pointer().x, 960, 1e-6);
    EXPECT_NEAR(runtime.pointer().y, 540, 1e-6);
    EXPECT_FALSE(host(runtime).input().pointerDown()) << "the right button does not press";

    push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 320, 180));
    runPushed();
    EXPECT_TRUE(host(runtime).input().pointerDown());
    EXPECT_NEAR(runtime.pointer().x, 480, 1e-6);
    EXPECT_NEAR(runtime.pointer().y, 270, 1e-6);
}

TEST_F(SdlAppTest, FullScreenKeysReportToTheRuntime)
{
    push(key(SDLK_F11));
    runPushed();
    EXPECT_TRUE(runtime.fullscreen());
    push(key(SDLK_ESCAPE));
    runPushed();
    EXPECT_FALSE(runtime.fullscreen());
}

TEST_F(SdlAppTest, KeysReachTheLessonByNameWithTheirModifiers)
{
    std::vector<KeyEvent> heard;
    Clip& owner = runtime.root();
    runtime.onKey(owner, [&](const KeyEvent& k) {
        heard.push_back(k);
        return k.name == "f11"; // the lesson takes F11 for itself
    });
    SDL_Event chord = key(SDLK_q);
    chord.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT;
    push(chord);
    SDL_Event repeat = key(SDLK_m);
    repeat.key.repeat = 1; // a held key is one press
    push(repeat);
    push(key(SDLK_F11));
    runPushed();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].name, "q");
    EXPECT_TRUE(heard[0].ctrl && heard[0].shift && !heard[0].alt);
    EXPECT_EQ(heard[1].name, "f11");
    EXPECT_FALSE(runtime.fullscreen()) << "a key the lesson used is not the window's as well";
}

TEST_F(SdlAppTest, ALockedWindowStaysFullScreenAndOpenWhenClosed)
{
    int keys = 0;
    runtime.onKey(runtime.root(), [&](const KeyEvent&) { return ++keys, false; });
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;

    runtime.lockWindow(true);
    push(key(SDLK_ESCAPE));
    push(key(SDLK_F11));
    push(close);
    push(key(SDLK_a)); // heard only if the run went on after the close
    runPushed();
    EXPECT_TRUE(runtime.fullscreen());
    EXPECT_EQ(keys, 3);

    runtime.lockWindow(false);
    push(close);
    push(key(SDLK_a));
    runPushed();
    EXPECT_EQ(keys, 3) << "an unlocked window ends the run when it is closed";
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); // what the closing left unread
}

TEST(SdlAppFirstPicture, TheWindowShowsTheSceneBuiltWhileItOpenedAsAnyPresentWould)
{
    // Built on the opening thread, as the lesson builds its shell: edges in every direction,
    // where a picture scaled with the wrong rows or stride shows.
    Runtime runtime;
    test::Authoring scene;
    auto build = [&] {
        Symbol& stage = scene.symbol("stage");
        for (int k = 0; k < 12; ++k) {
            std::string name = "bar" + std::to_string(k);
            scene.symbol(name, 1, makeShape(k % 2 ? Shape::Ellipse : Shape::Rectangle, {0, 0, 97.0 + k * 13, 61.0 + k * 7},
                                            Fill{0x102030u * uint32_t(k + 1) & 0xFFFFFF, 1, 0x1D3557, 3.0 * (k % 3)}));
            test::Authoring::place(stage, name, name, 1, 1, 33.0 + k * 151, 17.0 + k * 83);
        }
        runtime.setRoot(scene.library, "stage");
    };
    std::string error;
    auto app = SdlApp::open("test", &error, &runtime, build);
    if (!app)
        GTEST_SKIP() << "no video driver: " << error;
    host(runtime).setDisplay(app.get());
    app->run(runtime, [&] { runtime.requestQuit(); });

    SDL_Window* window = nullptr;
    for (uint32_t id = 1; id < 1000 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->format->format, SDL_PIXELFORMAT_RGB888);

    // The same scene drawn and put into a window of that size the usual way.
    Renderer stage;
    stage.update(runtime.root());
    std::vector<uint8_t> expected(size_t(surface->w) * size_t(surface->h) * 4);
    PixelRows rows{expected.data(), surface->w * 4, surface->w, surface->h};
    StagePresenter presenter;
    presenter.present(stage.pixels(), stage.stride(), stage.width(), stage.height(), rows,
                      StageView::fit(surface->w, surface->h), {}, true, 0x1D3557);
    int differ = 0;
    for (int y = 0; y < surface->h; ++y)
        differ += std::memcmp(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch),
                              expected.data() + size_t(y) * size_t(rows.stride), size_t(rows.stride)) != 0;
    EXPECT_EQ(differ, 0) << "rows of the window that differ from the scene presented the usual way";
    host(runtime).setDisplay(nullptr);
}

TEST_F(SdlAppTest, StopsWhenTheLessonAsks)
{
    runtime.requestQuit();
    EXPECT_EQ(app->run(runtime), 0);
}

} // namespace
} // namespace koravi
