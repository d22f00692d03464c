#pragma once

#include <chrono>

// The intervals of the user interface that are given in seconds, kept in one place so tests
// can shorten them; the defaults are the program's behaviour.
struct UiTimings
{
    std::chrono::milliseconds loginTick{1000};          // the login time-out counts these
    std::chrono::milliseconds toastStep{30};            // slide-in step of a toast
    std::chrono::milliseconds toastClose{20000};        // a toast closes by itself
    std::chrono::milliseconds toastPresenceClose{3000}; // online and offline reminders
    std::chrono::milliseconds reconnect{15000};         // between reconnection attempts
};
