/*
 * Forwards an exit code to Qt only while the calling thread is inside an event loop.
 */
#include "ui/EventLoop.h"

#include <QCoreApplication>
#include <QThread>

namespace korvel {

void QuitRunningEventLoop(int exitCode) {
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(exitCode);
}

}  // namespace korvel
