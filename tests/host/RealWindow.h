#pragma once

#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brakvel::test
{
// Puts an editor on the desktop the way a host shows it (a window with a title
// bar and a close button at 80, 80, in front) and runs the message loop for
// `settleMilliseconds` so that it is mapped and painted.
inline void showInRealWindow (juce::Component& editor, int settleMilliseconds)
{
    editor.setTopLeftPosition (80, 80);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
    editor.setVisible (true);
    editor.toFront (true);
    brakvel::host::runMessageLoopFor (settleMilliseconds);
}
} // namespace brakvel::test
