// The message-pumping wait: a pause inside a handler that keeps timers,
// repaints and input going.
#pragma once

namespace orvalo {

// Runs a nested event loop for `milliseconds`. The caller must tolerate
// re-entry (disable the control that started it). UI thread.
void pumpWait(int milliseconds);

} // namespace orvalo
