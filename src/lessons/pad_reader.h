// SPDX-License-Identifier: GPL-3.0-or-later
// The writing station's reader: a second after the child lifts the pencil from the writing
// pad, it reads the board. The lesson's own numeral earns praise and a star by the model; another
// numeral is named, with the one the lesson asks for; anything else is met with silence,
// since a drawing is never wrong.
#pragma once

#include "platform/logic.h"
#include "platform/runtime.h"
#include "writing/numeral_reader.h"

#include <deque>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace koravi {

class PadReader : public Logic, private Animator {
public:
    /// Params: "expect" (the lesson's numeral, 1 … 10), "strokes" (the lesson's own strokes
    /// of it), "shapes" (every numeral the reader knows; see NumeralReader), "pause" (seconds
    /// after a lift before the board is read; 1 if not given).
    /// Sounds of its module: "thats_a" (praise for the lesson's numeral), "looks_like_N" for
    /// each other numeral N and "can_you_write" (asks for the lesson's numeral), which
    /// follows it. Children: "star", stopped on a hidden frame 1, shown from "shine".
    explicit PadReader(Clip& clip);
    ~PadReader() override;

    /// The reader the params describe; nothing when their shapes or strokes are malformed.
    static std::optional<NumeralReader> readerFor(const Params& params, ReadingLimits limits = {});

    void setup();
    /// What a pad inside the reader's parent holds now.
    void board_changed(const std::vector<Stroke>& strokes, bool penDown);
    void readBoard();

private:
    void step(double now) override;
    bool active() const override { return readAt_ || !lines_.empty(); }
    void say(std::vector<std::string> lines);

    ChildRef star{this, "star"};
    NumeralReader reader_;
    double pause_;
    std::optional<double> readAt_;
    std::deque<std::string> lines_; ///< still to say, one after another
    double quietAt_ = 0;            ///< when the line said last has ended
    /// The board read on a thread of its own while the pause runs, so no frame waits for it;
    /// its answer is taken when the pause has passed. Declared after the reader it uses.
    std::future<Reading> reading_;

    int expect = 0;
    std::string read;   ///< "" before the first reading, then "1" … "10" or "none"
    int reads = 0;
    double distance = 0;
    bool starred = false;
};

} // namespace koravi
