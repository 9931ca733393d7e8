// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the writing pad after a pause, and answering the child.
#include "lessons/pad_reader.h"

#include "platform/sound.h"
#include "platform/sound_data.h"
#include "writing/handwriting.h"

#include <cmath>
#include <system_error>

namespace koravi {

// Turns a pause in the child's writing into a spoken answer. Each pad change drops the pending
// reading; with the pen up and strokes on the board, it sets a deadline and starts recognition in
// the background. The animator step takes the result once the deadline has passed, compares it
// with the expected numeral and queues sound names, which it then plays one after another. Frame 1
// runs the setup that joins the pad and the animator, and the destructor undoes both.
PadReader::PadReader(Clip& clip)
    : Logic(clip), pause_(params().real("pause", 1).value_or(-1)), expect(params().whole("expect").value_or(0))
{
    std::string name = clip.symbolName();
    if (auto reader = readerFor(params()))
        reader_ = std::move(*reader);
    else
        runtime().report("pad-reader-shapes:" + name, "the reader '" + name + "' has shapes or strokes it cannot read; it knows none");
    if (expect < 1 || expect > 10 || reader_.templates() == 0)
        runtime().report("pad-reader:" + name, "the reader '" + name + "' expects no numeral from 1 to 10, or knows none; it says nothing");
    // A missing value arrives as -1 and, like any negative or non-finite one, becomes one second.
    // Zero is kept, so the board is read at the next step.
    if (!std::isfinite(pause_) || pause_ < 0)
        pause_ = 1;
    publish("expect", expect);
    publish("read", read);
    publish("reads", reads);
    publish("distance", distance);
    publish("starred", starred);
    clip.setFrameAction(1, [this] { setup(); });
}

std::optional<NumeralReader> PadReader::readerFor(const Params& params, ReadingLimits limits)
{
    auto shapes = parseShapes(params.text("shapes"));
    if (!shapes)
        return std::nullopt;
    if (params.has("strokes")) {
        auto own = parseStrokes(params.text("strokes"));
        if (!own)
            return std::nullopt;
        // The lesson's own strokes join the general shapes as one more template for the expected
        // numeral.
        shapes->push_back({params.whole("expect").value_or(0), std::move(*own)});
    }
    return NumeralReader(*shapes, limits);
}

PadReader::~PadReader()
{
    runtime().removeAnimator(this);
    if (auto* handwriting = runtime().findService<Handwriting>())
        handwriting->stop(clip());
}

void PadReader::setup()
{
    clip().stop();
    if (Clip* s = star.get())
        s->setPointerInput(false);
    if (Clip* scope = clip().parent())
        runtime().service<Handwriting>().listen(clip(), *scope, [this](const std::vector<Stroke>& strokes, bool penDown) {
            board_changed(strokes, penDown);
        });
    runtime().addAnimator(this);
}

void PadReader::board_changed(const std::vector<Stroke>& strokes, bool penDown)
{
    // The child is still writing while the pencil is down: the reading waits for the next lift.
    readAt_.reset();
    reading_ = {};
    if (penDown || strokes.empty())
        return;
    // Each lift starts the pause afresh: with a pause of 1, lifts at 10.0 and 10.6 give one
    // reading, at 11.6.
    readAt_ = runtime().now() + pause_;
    // The strokes are copied because the task outlives this call, while the reader is only
    // referenced. Members are destroyed in reverse order, so the future goes first and its
    // destructor waits for the task while the reader still exists.
    auto work = [&reader = reader_, strokes] { return reader.read(strokes); };
    try {
        reading_ = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        reading_ = std::async(std::launch::deferred, work); // no thread to spare: read when due
    }
}

void PadReader::readBoard()
{
    // Cleared before anything else, because say() calls step() again from inside this method and a
    // deadline still set would lead back here.
    readAt_.reset();
    if (!reading_.valid() || expect < 1 || expect > 10)
        return;
    // get() empties the future, so one reading is answered once. It also runs a deferred task here
    // and waits for a threaded one that has not finished.
    Reading r = reading_.get();
    ++reads;
    distance = r.distance;
    read = r.numeral ? std::to_string(r.numeral) : "none";
    if (r.numeral == expect) {
        starred = true;
        star->playFrom("shine");
        say({"thats_a"});
    } else if (r.numeral) {
        say({"looks_like_" + read, "can_you_write"});
    }
}

void PadReader::say(std::vector<std::string> lines)
{
    // A new answer replaces what was still to be said, and waits for the line being said.
    lines_.assign(lines.begin(), lines.end());
    step(runtime().now());
}

void PadReader::step(double now)
{
    if (readAt_ && now >= *readAt_)
        readBoard();
    // A line without a sound leaves quietAt_ alone, so the next one is tried in the same pass. A
    // sound of 1.5 seconds started at 12 holds the following line until 13.5.
    while (!lines_.empty() && now >= quietAt_) {
        std::string line = lines_.front();
        lines_.pop_front();
        const Library* library = clip().library().get();
        auto sound = library ? library->sounds.find(line) : std::map<std::string, std::shared_ptr<const SoundData>>::const_iterator();
        if (!library || sound == library->sounds.end() || !sound->second) {
            runtime().report("pad-reader-voice:" + line, "the reader '" + clip().symbolName() + "' has no sound '" + line + "'");
            continue;
        }
        runtime().service<Sound>().play(clip(), line);
        quietAt_ = now + sound->second->duration();
    }
}

} // namespace koravi
