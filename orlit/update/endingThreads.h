// The threads that end network objects away from the thread that used them, and the waits for them at the
// end of the program and at the unloading of this library.
//
// Each manager handed over is destroyed on a new thread of its own, which is deleted (through the event loop
// of the thread that handed it over) once it has finished. A thread still running when the program's
// QCoreApplication is destroyed, or when this library is unloaded, is waited for there, at most 6 s for all
// of them together: Qt must not be torn down under it, nor this library's code unloaded.
//
// Threads: only the thread that creates checkers calls destroyOnAThreadOfItsOwn; that thread runs a Qt event
// loop. Nothing fails: the call starts the thread and returns at once.
//
//   destroyOnAThreadOfItsOwn(_networkManager);  // the manager and its replies are the thread's now
//   _networkManager = nullptr;
#pragma once

class QNetworkAccessManager;

// Destroys a network access manager (and the replies that are its children) on a new thread of its own.
// The manager's destructor stops Qt's network thread and waits up to 5 s for it; that thread cannot take
// the stop while a server floods it with an endless header, so that wait must not happen on the host's
// thread. Only Qt's own code runs there (the destructor, then the thread's quit and deletion). Takes
// ownership of `manager`: a parent it had no longer owns it.
void destroyOnAThreadOfItsOwn(QNetworkAccessManager* manager);
