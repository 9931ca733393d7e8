// The demo scene: its symbols, authored in code as a document would author them, and the
// two logic classes behind them (the board and its hover buttons).
#include "app/demo_scene.h"

#include "platform/graphics.h"
#include "platform/runtime.h"

#include <array>
#include <memory>
#include <string>

namespace koravi {

namespace {

constexpr uint32_t kCream = 0xFFF8E7;
constexpr uint32_t kNavy = 0x1D3557;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr std::array<uint32_t, 3> kNumberColours = {0xE63946, 0xF4A261, 0xE9C46A};
constexpr std::array<const char*, 3> kButtons = {"one_btn", "two_btn", "three_btn"};
constexpr std::array<const char*, 4> kCounts = {"none", "one", "two", "three"}; ///< labels of `dots`

constexpr double kButtonRadius = 120; // 240 units across: an easy target for a small finger
constexpr double kNumeralSize = 190;
// Andika's digits sit 0.86 em below the top of their line; this centres them on the disc.
constexpr double kNumeralDrop = 0.86 * kNumeralSize;
constexpr double kDotRadius = 40;

/// A number button: grows under the pointer and settles back when the pointer leaves.
class DemoButton : public Logic {
public:
    explicit DemoButton(Clip& clip) : Logic(clip)
    {
        offerAction("arm", &DemoButton::arm);
        offerAction("hold", &DemoButton::hold);
    }

private:
    void arm()
    {
        clip().stop();
        clip().setHandCursor(true);
        clip().bind(EventType::RollOver, this, &DemoButton::over);
        clip().bind(EventType::RollOut, this, &DemoButton::out);
    }
    void hold() { clip().stop(); }
    void over() { clip().gotoAndPlay("over"); }
    void out() { clip().gotoAndPlay("out"); }
};

/// The board: a tap on a number shows that many dots.
class DemoBoard : public Logic {
public:
    explicit DemoBoard(Clip& clip) : Logic(clip)
    {
        offerAction("start", &DemoBoard::start);
        publish("shown", shown_);
    }

private:
    void start()
    {
        clip().stop();
        one_btn->bind(EventType::Click, this, &DemoBoard::one_btn_click);
        two_btn->bind(EventType::Click, this, &DemoBoard::two_btn_click);
        three_btn->bind(EventType::Click, this, &DemoBoard::three_btn_click);
    }
    void one_btn_click() { showDots(1); }
    void two_btn_click() { showDots(2); }
    void three_btn_click() { showDots(3); }
    void showDots(int n)
    {
        shown_ = n;
        dots->gotoAndStop(kCounts[n]);
    }

    ChildRef one_btn{this, "one_btn"};
    ChildRef two_btn{this, "two_btn"};
    ChildRef three_btn{this, "three_btn"};
    ChildRef dots{this, "dots"};
    int shown_ = 0;
};

Symbol art(std::string name, std::shared_ptr<Graphic> graphic)
{
    Symbol s;
    s.name = std::move(name);
    s.graphic = std::move(graphic);
    return s;
}

/// A child that stands still on frames first … last.
ChildSpan still(std::string name, std::string symbol, int depth, double x, double y, int first = 1, int last = 1)
{
    ChildSpan span{std::move(name), std::move(symbol), depth, first, last, {}};
    span.keys.push_back({first, {x, y}});
    return span;
}

Placement scaled(double s) { return {0, 0, s, s}; }

/// Button `n` (1-based): a shadowed colour disc with its white numeral. The disc sits in
/// an inner `face` centred on the button's origin, so growing the face grows it in place.
void addButton(Library& library, int n)
{
    std::string num = std::to_string(n);
    double r = kButtonRadius;
    library.add(art("disc_" + num, makeShape(Shape::Ellipse, {-r, -r, 2 * r, 2 * r},
                                             {kNumberColours[n - 1], 1, kNavy, 6})));
    library.add(art("numeral_" + num,
                    makeText(num, {"Andika", kNumeralSize, true, kWhite, Align::Centre, 2 * r})));

    Symbol face;
    face.name = "face_" + num;
    face.timeline.children = {still("shadow", "button_shadow", 0, 0, 0), still("disc", "disc_" + num, 1, 0, 0),
                              still("numeral", "numeral_" + num, 2, -r, -kNumeralDrop)};
    library.add(std::move(face));

    // Frames 2-6 grow to 108 % and hold; 7-11 settle back and hold.
    Symbol button;
    button.name = "number_button_" + num;
    button.logicClass = "DemoButton";
    button.stopped = true;
    button.timeline.frameCount = 11;
    button.timeline.labels = {{"idle", 1}, {"over", 2}, {"out", 7}};
    ChildSpan span{"face", "face_" + num, 0, 1, 11, {}};
    span.keys = {{1, scaled(1)}, {2, scaled(1), true, 1}, {6, scaled(1.08)}, {7, scaled(1.08), true, 1},
                 {11, scaled(1)}};
    button.timeline.children = {span};
    button.frameActions = {{1, "arm"}, {6, "hold"}, {11, "hold"}};
    library.add(std::move(button));
}

/// The counter: frame 1 shows no dot, frame n + 1 shows n dots in the colour of n.
void addDots(Library& library)
{
    Symbol dots;
    dots.name = "dots";
    dots.stopped = true;
    dots.timeline.frameCount = 4;
    for (int n = 1; n <= 3; ++n) {
        std::string colour = "dot_" + std::to_string(n);
        double d = 2 * kDotRadius;
        library.add(art(colour, makeShape(Shape::Ellipse, {-kDotRadius, -kDotRadius, d, d},
                                          {kNumberColours[n - 1], 1, kNavy, 4})));
        for (int i = 0; i < n; ++i)
            dots.timeline.children.push_back(
                still("dot" + std::to_string(i + 1), colour, i, (i - (n - 1) / 2.0) * 3 * kDotRadius, 0, n + 1, n + 1));
    }
    for (int n = 0; n <= 3; ++n)
        dots.timeline.labels[kCounts[n]] = n + 1;
    library.add(std::move(dots));
}

} // namespace

void buildDemoScene(Runtime& runtime)
{
    runtime.logicClasses().add<DemoBoard>("DemoBoard");
    runtime.logicClasses().add<DemoButton>("DemoButton");

    auto library = std::make_shared<Library>();
    const double w = Runtime::kStageWidth, h = Runtime::kStageHeight;
    const double r = kButtonRadius;
    library->add(art("background", makeShape(Shape::Rectangle, {0, 0, w, h}, {kCream, 1, kNavy, 0})));
    library->add(art("title", makeText("Koravi Numbers", {"Andika", 96, true, kNavy, Align::Centre, w})));
    library->add(art("prompt", makeText("Tap a number", {"Andika", 64, false, kNavy, Align::Centre, w})));
    library->add(art("button_shadow", makeShape(Shape::Ellipse, {-r, -r + 12, 2 * r, 2 * r}, {kNavy, 0.18, kNavy, 0})));
    for (int n = 1; n <= 3; ++n)
        addButton(*library, n);
    addDots(*library);

    Symbol root;
    root.name = "demo_root";
    root.logicClass = "DemoBoard";
    root.stopped = true;
    root.frameActions[1] = "start";
    auto& children = root.timeline.children;
    children = {still("background", "background", 0, 0, 0), still("title", "title", 1, 0, 40),
                still("prompt", "prompt", 5, 0, 560), still("dots", "dots", 6, w / 2, 730)};
    for (int n = 1; n <= 3; ++n)
        children.push_back(still(kButtons[n - 1], "number_button_" + std::to_string(n), 1 + n, w / 2 + (n - 2) * 300, 400));
    library->add(std::move(root));

    runtime.setRoot(library, "demo_root");
}

} // namespace koravi
