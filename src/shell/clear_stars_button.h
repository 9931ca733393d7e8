// SPDX-License-Identifier: GPL-3.0-or-later
// The button on the grown-ups' page of the menu that clears the stars: the lesson forgets
// which numbers the child has finished.
#pragma once

#include "platform/logic.h"

namespace koravi {

class ClearStarsButton : public Logic {
public:
    explicit ClearStarsButton(Clip& clip);

    void clear_over() { clip().playFrom("btn_Over"); }
    void clear_out() { clip().playFrom("btn_Out"); }
    void clear_click();
};

} // namespace koravi
