// A small scene built in code that shows the runtime at work in the lesson's look: three
// number buttons that grow under the pointer and a row of dots that counts the one tapped.
#pragma once

namespace koravi {

class Runtime;

/// Registers the scene's logic classes and makes it the runtime's root.
void buildDemoScene(Runtime& runtime);

} // namespace koravi
