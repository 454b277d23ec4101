#include "Platform/ConsoleControl.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace Platform {

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t repeatEndsAtOnce = 0;
volatile sig_atomic_t received = 0;

void OnSignal(int signal)
{
    if (received < 2)
        received = received + 1;
    if (repeatEndsAtOnce && received > 1)
        ::_exit(128 + signal);
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

}

void ConsoleControl::SetRepeatEndsAtOnce(bool atOnce) { repeatEndsAtOnce = atOnce ? 1 : 0; }

bool ConsoleControl::QuitOnInterrupt(QCoreApplication* application)
{
    if (signalPipe[0] >= 0 || !application)
        return false;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, application, [application] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) { }
        application->quit();
    });
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    return true;
}

}
