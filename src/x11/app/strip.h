// The strip below the drawing area.  It shows, in this order: the file-name
// line while a file operation is pending; else the latest message, for a few
// seconds or until the next key, click or file operation; else the status
// line.  Every message goes through here.
#ifndef QUIVERMESH_STRIP_H
#define QUIVERMESH_STRIP_H

#include <sys/time.h>

// How long a message stays, in seconds.
enum { STRIP_MESSAGE_SECONDS = 5 };

// Shows text as the latest message, replacing any earlier one.
void strip_message(const char *text);

// A key, a click or a file operation: the message goes.
void strip_dismiss();

// The message once its time is up: removed and the strip redrawn.  Called
// on every turn of the event loop.
void strip_expire();

// The time left before the message expires, for the loop's wait; false
// when no message is waiting to expire.
bool strip_time_left(timeval *left);

// The line to show while no file operation is pending: the message, or the
// status line.
const char *strip_text();

// The status line shown when there is no message (empty until something
// sets it); the strip is redrawn only when the line changed.
void strip_status(const char *text);

// Draws strip_text into the strip, which the caller has cleared.
void strip_draw_idle();

#endif
