// A stopwatch on simulated time: started and stopped by the user, it
// counts the time of the steps taken while it is started, so that it stands
// still while the run is stopped.
#ifndef QUIVERMESH_STOPWATCH_H
#define QUIVERMESH_STOPWATCH_H

#include <cstddef>

struct stopwatch {
    bool started = false;
    double elapsed = 0.0;  // simulated time counted

    void toggle() { started = !started; }
    // Back to 0, stopped.
    void reset() { started = false, elapsed = 0.0; }
    // A step of dt simulated time was taken.
    void stepped(double dt)
    {
        if (started)
            elapsed += dt;
    }
};

// Writes the stopwatch as the lab shows it, "Stopwatch 12.345 running" or
// "Stopwatch 12.345 stopped", into buf (size bytes); the length, as
// snprintf gives it.
int format_stopwatch(char *buf, size_t size, const stopwatch &s);

#endif
