// Real-time pacing of a run: simulated time advances at a chosen speed, in
// units of simulated time per second of wall time.  The arithmetic takes
// the wall time as an argument, so that any front end (and a test with its
// own clock) can drive it.
#ifndef QUIVERMESH_PACING_H
#define QUIVERMESH_PACING_H

struct timeval;

// Speed 0 means unpaced: as fast as the machine allows.
const double SPEED_UNPACED = 0.0;
const double SPEED_DEFAULT = 10.0;
const double SPEED_MIN = 0.125;
const double SPEED_MAX = 1024.0;

// How far, in wall seconds, a run may fall behind and still catch up; past
// that the pacing starts afresh from the present, so a stall is never
// followed by a burst of steps.
const double PACE_SLACK = 0.05;

// The wall seconds over which the reached speed is measured: long enough
// that the steps of a big structure, a few a second, give a steady figure,
// short enough that it follows a change.
const double REACHED_WINDOW = 1.0;

// The reached speed before a whole window has passed.
const double REACHED_UNKNOWN = -1.0;

// Whether a run at the reached speed falls behind the asked one by more
// than a tenth, so that the status line shows both.  Never unpaced, nor
// while the reached speed is unknown.
bool speed_behind(double asked, double reached);

// The speed after `+`: doubled; past SPEED_MAX it is unpaced, and unpaced
// stays unpaced.
double speed_faster(double speed);

// The speed after `-`: halved, not below SPEED_MIN; unpaced gives SPEED_MAX.
double speed_slower(double speed);

// Reads a speed as given on the command line: "max" or a number written in
// decimal (digits, an optional fraction, an optional exponent) that is 0
// (unpaced) or within SPEED_MIN..SPEED_MAX.  Returns false, leaving speed
// alone, for anything else, which is a usage error.
bool parse_speed(const char *text, double &speed);

// Seconds to wait, from wall time now, until a run that began at wall time
// start and has since advanced sim units of simulated time is due for its
// next step at the given speed; 0 when it is due or late, and always 0
// unpaced.
double pace_delay(double now, double start, double sim, double speed);

// The state of one paced run.
struct pacer {
    double speed = SPEED_DEFAULT;
    bool anchored = false;  // start is set
    double start = 0.0;     // wall time the reckoning starts from
    double sim = 0.0;       // simulated time stepped since then
    // The reached speed: simulated time stepped over the last whole window
    // of wall time, whatever the reckoning above did meanwhile.
    bool measuring = false;
    double window_start = 0.0;  // wall time the window began
    double window_sim = 0.0;    // simulated time stepped in it
    double reached = REACHED_UNKNOWN;
};

// Starts the reckoning afresh at the next pace_wait: on start and stop of a
// run, and whenever the state or the time step is replaced.  The reached
// speed is unknown again until a whole window has passed.
void pace_restart(pacer &p);

// Changes the speed and starts the reckoning afresh.
void pace_set_speed(pacer &p, double speed);

// Seconds to wait, at wall time now, before the next step; 0 means step now.
// A run more than PACE_SLACK late starts afresh from now.  Each call that
// finds a window of REACHED_WINDOW passed sets p.reached from it and begins
// the next.
double pace_wait(pacer &p, double now);

// Counts a step of dt simulated time, taken after pace_wait said 0.
void pace_stepped(pacer &p, double dt);

// A wall clock for the pacing that never goes back, in seconds.
double pace_clock();

// A wait in seconds as a select time-out, rounded up to the next microsecond
// so that a wait never ends before the step is due (and capped at a
// million seconds).
void pace_timeout(double wait, timeval &tv);

#endif
