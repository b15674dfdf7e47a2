#pragma once

#include <QFuture>

namespace quillo::platform {

// A wait on the GUI thread (a history file held by another program, a trash that hangs) must not
// freeze the window: while it waits, the window still paints and its timers and deliveries run;
// keys and clicks wait until after, so nothing the user does lands in the middle of the wait.

// One pass over the events waiting on the application's thread, user input held back; nothing on
// any other thread. What a wait that cannot be handed a future calls now and then.
void answerWhileWaiting();

// Waits for future, for at most ms milliseconds; true when it finished. On the application's
// thread the window keeps answering meanwhile as above; on any other thread it only waits.
bool waitAnswering(const QFuture<void>& future, int ms);

} // namespace quillo::platform
