// SPDX-License-Identifier: GPL-3.0-or-later
// The tracing board's arming after the pencil, its ink, its verdicts in words, the pencil's
// second showing of a stroke, and the finish.
#include "lessons/trace_board.h"

#include "shell/progress.h"

#include "platform/drawing.h"
#include "platform/runtime.h"
#include "platform/sound.h"
#include "platform/tweens.h"

#include <charconv>
#include <cmath>

namespace koravi {

namespace {

// Lets a child trace a numeral stroke by stroke after a pencil clip has shown it. The board moves
// between watching, tracing and done: the pencil's end frames call demoReached(), which arms
// tracing, and a press, its moves and its release gather one trace that is checked against the
// current stroke. An accepted trace moves on to the next stroke or finishes; a refused one fades
// and gives a hint, and after enough misses the pencil shows that stroke again. The phase, the
// 1-based stroke number and the trace points are shared by all these steps.
constexpr double kFadeSeconds = 0.5;
constexpr double kArrowGap = 70; ///< from the start dot's centre to the arrow's

std::optional<uint32_t> hexColour(const std::string& text)
{
    uint32_t value = 0;
    // The length is checked first, because the parse below reads exactly six characters after the
    // '#'.
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
    // Parsing stops without an error at the first character that is not a hex digit, so "#12G456"
    // is caught only by comparing the end pointer.
    if (error != std::errc() || end != text.data() + 7)
        return std::nullopt;
    return value;
}

const char* headingSound(StrokeHeading h)
{
    switch (h) {
    case StrokeHeading::Down: return "trace_down";
    case StrokeHeading::Up: return "trace_up";
    case StrokeHeading::Across: return "trace_across";
    case StrokeHeading::Round: return "trace_round";
    }
    // Reached only by a value outside the four headings.
    return "trace_down";
}

} // namespace

TraceBoard::TraceBoard(Clip& clip)
    : Logic(clip),
      sound_(runtime().service<Sound>()),
      tweens_(runtime().service<Tweens>()),
      demoName_(params().text("demo")),
      replayName_(params().text("replay", "reloadBtn")),
      glowName_(params().text("nextGlow")),
      invite_(params().flag("invite", true))
{
    // Tracing the numeral finishes its number, as reaching the writing station does.
    if (auto n = params().whole("number"); n && *n >= 1 && *n <= 10)
        number_ = *n;
    publish("stroke", stroke);
    publish("tries", tries);
    publish("done", done);
    publish("armed", armed);
    publish("verdict", verdict);
    // An unreadable colour leaves the member's initial ink colour in place.
    if (auto c = hexColour(params().text("colour")))
        colour_ = *c;
    auto parsed = parseStrokes(params().text("strokes"));
    if (!parsed) {
        runtime().report("trace-board:" + clip.symbolName(),
                         "'" + clip.symbolName() + "' has no strokes of the form \"x,y x,y;x,y …\"; it stays idle");
        return;
    }
    strokes_ = std::move(*parsed);
    clip.setFrameAction(1, [this] { setup(); });
}

Clip* TraceBoard::sibling(const std::string& name) const
{
    Clip* parent = clip().parent();
    Clip* found = parent && !name.empty() ? parent->child(name) : nullptr;
    if (!found)
        runtime().report("trace-board-sibling:" + clip().symbolName() + ":" + name,
                         "'" + clip().symbolName() + "' finds no '" + name + "' beside it");
    return found;
}

Clip* TraceBoard::moduleChild(const std::string& name) const
{
    // The module's own root: the topmost clip above this one from the same module.
    Clip* top = &clip();
    // Clips of one module share a library object, so comparing the pointers finds where the module
    // ends. The walk also stops at a clip without a parent.
    while (top->parent() && top->parent()->library().get() == clip().library().get())
        top = top->parent();
    return top->child(name);
}

double TraceBoard::tolerance() const
{
    // The determinant is the area scale, so its root is the length scale. A board enlarged twice
    // in both directions has determinant 4 and scale 2, which halves the local tolerance and keeps
    // it the same size on the stage. A nearly flat matrix would make the division explode, so it
    // uses the plain value.
    double scale = std::sqrt(std::abs(clip().stageMatrix().determinant()));
    return scale > 1e-6 ? kTolerance / scale : kTolerance;
}

void TraceBoard::setup()
{
    clip().stop();
    // Presses pass through what the board shows to the pad below, wherever they land.
    for (const ChildRef* shown : {&ink, &start, &arrow, &star})
        (*shown)->setPointerInput(false);
    start->setVisible(false);
    arrow->setVisible(false);
    star->stopAt(1);
    pad->bind(EventType::Press, this, &TraceBoard::pad_press);
    if (Clip* replay = sibling(replayName_))
        replay->bind(EventType::Click, this, &TraceBoard::reloadBtn_click);

    Clip* demo = sibling(demoName_);
    const Symbol* symbol = demo ? demo->symbol() : nullptr;
    std::optional<int> lastEnd;
    // Labels count from 1, like the stroke member. Without a pencil or its symbol the loop does
    // not run, and lastEnd stays empty.
    for (size_t k = 1; symbol && k <= strokes_.size(); ++k) {
        std::optional<int> end = symbol->timeline.frameOf("stroke" + std::to_string(k) + "_end");
        if (!end)
            continue;
        // The board may go before the pencil does; the action finds it by id or does nothing.
        ClipId self = clip().id();
        Runtime* rt = &runtime();
        int which = int(k);
        demo->setFrameAction(*end, [rt, self, which] {
            if (Clip* board = rt->clip(self))
                if (auto* logic = dynamic_cast<TraceBoard*>(board->logic()))
                    logic->demoReached(which);
        });
        // Only the last stroke's end can start the tracing. With three strokes, a missing
        // "stroke1_end" is skipped, but a missing "stroke3_end" makes the board arm at once.
        if (k == strokes_.size())
            lastEnd = end;
    }
    if (!lastEnd) {
        runtime().report("trace-board-demo:" + clip().symbolName(),
                         "'" + clip().symbolName() + "' finds no pencil with frames labelled stroke1_end … stroke" +
                             std::to_string(strokes_.size()) + "_end; tracing starts at once");
        arm();
    }
}

void TraceBoard::demoReached(int k)
{
    // While one stroke is being shown again, the end frames of other strokes are ignored. When the
    // right one arrives, tracing resumes at the same stroke with its misses forgotten, and strokes
    // already accepted stay.
    if (showing_) {
        if (*showing_ != k)
            return;
        showing_.reset();
        if (Clip* demo = sibling(demoName_)) {
            // On to the demonstration's rest, the pencil lifted away, so nothing covers the stroke.
            demo->stopAt(demo->totalFrames());
            tweens_.fade(*demo, kFaintDemo, kFadeSeconds);
        }
        tries = 0;
        phase_ = Phase::Tracing;
        showStart();
        return;
    }
    // Outside the watching phase the pencil's end frames have no effect, so a pencil passing its
    // last end cannot restart a trace under way.
    if (phase_ == Phase::Watching && k == int(strokes_.size()))
        arm();
}

void TraceBoard::arm()
{
    armed = true;
    done = false;
    phase_ = Phase::Tracing;
    stroke = 1;
    tries = 0;
    verdict.clear();
    if (Clip* demo = sibling(demoName_))
        tweens_.fade(*demo, kFaintDemo, kFadeSeconds);
    showStart();
    if (invite_)
        speak("trace_now");
}

void TraceBoard::showStart()
{
    // Needs stroke between 1 and the number of strokes, and a stroke with at least one point.
    const Stroke& s = strokes_[size_t(stroke - 1)];
    Point from = s.front();
    start->setPosition(from.x, from.y);
    start->setVisible(true);
    start->playFrom(1);
    // The arrow points along the stroke's first stretch, just ahead of the dot.
    Point towards = s.back();
    // Takes the first point at least kArrowGap from the start, so closely spaced first points do
    // not skew the direction. A shorter stroke keeps its last point instead.
    for (Point p : s)
        if (std::hypot(p.x - from.x, p.y - from.y) >= kArrowGap) {
            towards = p;
            break;
        }
    // For a start at (0, 0) and points (30, 0) and (50, 50), the second is chosen at about 70.7
    // away. The angle is 45 degrees, and the arrow stands at about (49.5, 49.5).
    double angle = std::atan2(towards.y - from.y, towards.x - from.x);
    arrow->setPosition(from.x + kArrowGap * std::cos(angle), from.y + kArrowGap * std::sin(angle));
    arrow->setRotation(angle * 180 / M_PI);
    arrow->setVisible(true);
}

void TraceBoard::pad_press(const PointerEvent& event)
{
    // A trace that already has points is still in progress, so a second press during it is
    // ignored.
    if (phase_ != Phase::Tracing || !trace_.empty())
        return;
    // Strokes faded out after a miss are gone for good once the next one starts.
    std::vector<Clip*> faded;
    // Gathered first and removed afterwards, because removeChild() changes the list this loop
    // walks. Accepted strokes are still visible and therefore stay.
    for (auto& layer : ink->children())
        if (!layer->visible())
            faded.push_back(layer.get());
    for (Clip* layer : faded)
        runtime().bury(ink->removeChild(*layer));

    Point p = clip().stageToLocal(event.stage);
    trace_ = {p};
    // A navy edge under the colour keeps a pale ink (the yellow three) clear on the white card.
    Clip& edge = ink->addLayer();
    Clip& fill = ink->addLayer();
    // Ids are kept rather than pointers, so later steps look the layers up and skip one that is
    // gone.
    edge_ = edge.id();
    fill_ = fill.id();
    // The extra width is split between both sides, leaving kInkEdge of navy showing on each.
    Drawing::on(edge).lineStyle(kInkWidth + 2 * kInkEdge, 0x1D3557);
    Drawing::on(fill).lineStyle(kInkWidth, colour_);
    for (Clip* layer : {&edge, &fill}) {
        layer->setPointerInput(false);
        Drawing::on(*layer).moveTo(p.x, p.y);
        Drawing::on(*layer).lineTo(p.x, p.y); // a dot where the finger lands
    }
    // Bound to the screen rather than the pad, so the trace goes on when the finger slides off the
    // pad and its release is still noticed there.
    runtime().screen().bind(EventType::Move, this, &TraceBoard::stage_move);
    runtime().screen().bind(EventType::Release, this, &TraceBoard::stage_release);
}

void TraceBoard::extendInk(Point p)
{
    trace_.push_back(p);
    for (ClipId id : {edge_, fill_})
        if (Clip* layer = runtime().clip(id))
            Drawing::on(*layer).lineTo(p.x, p.y);
}

void TraceBoard::stage_move(const PointerEvent& event)
{
    if (!trace_.empty())
        extendInk(clip().stageToLocal(event.stage));
}

void TraceBoard::stage_release(const PointerEvent& event)
{
    // Both bindings go before the early return, so they are removed even when there is no trace to
    // judge.
    runtime().screen().unbind(EventType::Move, this, &TraceBoard::stage_move);
    runtime().screen().unbind(EventType::Release, this, &TraceBoard::stage_release);
    if (trace_.empty() || phase_ != Phase::Tracing)
        return;
    Point p = clip().stageToLocal(event.stage);
    // A release on the last recorded point would only add a duplicate.
    if (p != trace_.back())
        extendInk(p);
    StrokeCheck check = checkStroke(strokes_[size_t(stroke - 1)], trace_, tolerance());
    // Emptied after the check has read it and before the answer, since pad_press() takes no new
    // stroke while points remain.
    trace_.clear();
    verdict = std::string(verdictName(check.verdict));
    if (check.verdict == StrokeVerdict::Accepted)
        accept();
    else
        refuse(check);
}

void TraceBoard::accept()
{
    tries = 0;
    // The stroke number is 1-based, so equality means the last one. With two strokes, the first
    // acceptance moves the dot to stroke 2 and the second finishes.
    if (stroke == int(strokes_.size())) {
        finish();
        return;
    }
    ++stroke;
    say("chime");
    showStart();
}

void TraceBoard::refuse(const StrokeCheck& check)
{
    ++tries;
    for (ClipId id : {edge_, fill_})
        if (Clip* layer = runtime().clip(id))
            tweens_.fade(*layer, 0, kFadeSeconds, ease::cubicOut, Fade::Hiding);
    // Sounds are stopped once here and the rest goes through say(), because speak() would stop
    // again and cut the "oops" just started.
    sound_.stopAll();
    say("oops");
    // The return keeps the heading hint from sounding over the "trace_watch" line.
    if (tries >= kMissesBeforeShowing) {
        showStrokeAgain();
        return;
    }
    start->playFrom(1);
    // A wrong starting point or direction is answered with the start hint. Other refusals name the
    // heading at the part of the stroke the check says was passed, so on a curved stroke the hint
    // can differ from the stroke's first direction.
    if (check.verdict == StrokeVerdict::StartedElsewhere || check.verdict == StrokeVerdict::Backwards)
        say("trace_start");
    else
        say(headingSound(strokeHeading(strokes_[size_t(stroke - 1)], check.passed)));
}

void TraceBoard::showStrokeAgain()
{
    Clip* demo = sibling(demoName_);
    std::string label = "stroke" + std::to_string(stroke);
    const Symbol* symbol = demo ? demo->symbol() : nullptr;
    // Both labels are required: the first is where the pencil starts, and the second is what
    // brings the board back to tracing. Without the end label the board would stay in the watching
    // phase and take no presses.
    if (!symbol || !symbol->timeline.frameOf(label) || !symbol->timeline.frameOf(label + "_end")) {
        runtime().report("trace-board-again:" + clip().symbolName(),
                         "'" + clip().symbolName() + "' finds no pencil frames labelled " + label + " and " + label +
                             "_end to show the stroke again");
        tries = 0;
        start->playFrom(1);
        return;
    }
    // Watching makes pad_press() ignore the child meanwhile, and showing_ tells demoReached()
    // which end frame to wait for.
    phase_ = Phase::Watching;
    showing_ = stroke;
    start->setVisible(false);
    arrow->setVisible(false);
    // A fade still running would go on changing the alpha, so it is stopped before the pencil is
    // made opaque.
    tweens_.stop(*demo);
    demo->setAlpha(1);
    demo->playFrom(label);
    say("trace_watch"); // after the miss's sound, which already cut what spoke before
}

void TraceBoard::finish()
{
    phase_ = Phase::Done;
    done = true;
    // Zero means the params gave no number from 1 to 10, and no progress is marked.
    if (number_)
        runtime().service<Progress>().markFinished(number_);
    start->setVisible(false);
    arrow->setVisible(false);
    // Frame 1 is where setup() and the replay park the star, so its showing starts from frame 2.
    star->playFrom(2);
    // The child's own numeral stays, alone in its colour; the replay brings the pencil back.
    if (Clip* demo = sibling(demoName_))
        tweens_.fade(*demo, 0, kFadeSeconds);
    sound_.stopAll();
    say("chime");
    say("wrote");
    if (glowName_.empty())
        return;
    if (Clip* glow = moduleChild(glowName_)) {
        // A glow already on its last frame is left alone, so finishing again after a replay does
        // not send it there twice.
        if (glow->currentFrame() != glow->totalFrames())
            glow->stopAt(glow->totalFrames());
    } else {
        runtime().report("trace-board-glow:" + glowName_, "the module has no '" + glowName_ + "' to point on with");
    }
}

void TraceBoard::clearInk()
{
    // Pointers are collected before any removal, since removing a child changes the list being
    // walked.
    std::vector<Clip*> layers;
    for (auto& layer : ink->children())
        layers.push_back(layer.get());
    for (Clip* layer : layers)
        runtime().bury(ink->removeChild(*layer));
    edge_ = fill_ = 0;
}

void TraceBoard::reloadBtn_click()
{
    // The pencil writes the numeral again from the start: the trace starts over after it.
    runtime().screen().unbind(EventType::Move, this, &TraceBoard::stage_move);
    runtime().screen().unbind(EventType::Release, this, &TraceBoard::stage_release);
    trace_.clear();
    clearInk();
    // Nothing here starts the pencil. The board waits in this phase until demoReached() reports
    // the last stroke and arm() begins the trace anew.
    phase_ = Phase::Watching;
    // A second showing cut off by the replay must be forgotten, or demoReached() would resume at
    // that single stroke's end and not wait for the whole numeral.
    showing_.reset();
    armed = false;
    done = false;
    stroke = 1;
    tries = 0;
    verdict.clear();
    start->setVisible(false);
    arrow->setVisible(false);
    star->stopAt(1);
    if (Clip* demo = sibling(demoName_)) {
        // finish() and arm() leave the pencil fading or faint, so the fade is stopped first and
        // full alpha set after it.
        tweens_.stop(*demo);
        demo->setAlpha(1);
    }
}

// Plays over whatever is sounding, which lets the chime and the praise in finish() start together.
void TraceBoard::say(const std::string& name) { sound_.play(clip(), name); }

void TraceBoard::speak(const std::string& line)
{
    // A new line cuts the one before it, so two never speak at once.
    sound_.stopAll();
    say(line);
}

} // namespace koravi
