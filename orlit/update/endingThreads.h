// The threads that end network objects away from the thread that used them, and the waits for them at the
// end of the program and at the unloading of this library. Only the thread that creates checkers calls
// destroyOnAThreadOfItsOwn.
#pragma once

class QNetworkAccessManager;

// Destroys a network access manager (and the replies that are its children) on a new thread of its own.
// The manager's destructor stops Qt's network thread and waits up to 5 s for it; that thread cannot take
// the stop while a server floods it with an endless header, so that wait must not happen on the host's
// thread. Only Qt's own code runs there (the destructor, then the thread's quit and deletion); the end of
// the program and the unloading of this library wait for it. Takes ownership of `manager`.
void destroyOnAThreadOfItsOwn(QNetworkAccessManager* manager);
