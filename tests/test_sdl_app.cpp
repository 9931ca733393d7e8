// The window's event loop on SDL's dummy video driver: window positions reach the runtime
// in stage units, only the left button presses, and the full-screen keys report back.
#include "platform/runtime.h"
#include "platform/internal/host.h"
#include "platform/internal/sdl_app.h"

#include <SDL.h>
#include <gtest/gtest.h>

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

TEST_F(SdlAppTest, StopsWhenTheLessonAsks)
{
    runtime.requestQuit();
    EXPECT_EQ(app->run(runtime), 0);
}

} // namespace
} // namespace koravi
