// The end of the program when the X server fails it: the connection is
// lost, or the server refuses a request.  Either way nothing more can be
// drawn, but the structure is kept in the recovery file.
#ifndef QUIVERMESH_SERVER_FAILURE_H
#define QUIVERMESH_SERVER_FAILURE_H

// Installs the handlers for a lost connection and for a protocol error.
// Each says what happened on standard error, writes the recovery file and
// ends the program with status 1.
void watch_server_failures();

#endif
