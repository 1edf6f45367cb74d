// Hand-over of work to the UI thread.
//
// InitUiThread() must run on the UI thread before any worker starts. From then
// on Synchronize(work) runs `work` on the UI thread and returns when it has
// run: at once when called on the UI thread, otherwise through a message that
// any message loop of the UI thread dispatches (the main loop or the loop of a
// modal dialog). The closure owns copies of what it shows. Synchronize throws
// win::Error, without running `work`, when the hand-over cannot be made or
// has been refused.
#pragma once

#include <functional>

namespace ui {

void InitUiThread();
void Synchronize(const std::function<void()>& work);
bool IsUiThread();

// From now on every hand-over from a worker, waiting or yet to come, is
// refused instead of run: the UI is going away. Any thread.
void RefuseHandOvers();

}  // namespace ui
