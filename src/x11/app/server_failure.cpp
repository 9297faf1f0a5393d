// A lost connection or a refused request: one line on standard error, the
// recovery file, exit status 1.
#include "app/server_failure.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "app/app_world.h"
#include "core/recovery.h"

namespace {

enum { TEXT_SIZE = 256 };

[[noreturn]] void end_program()
{
    recovery_write(app_world());
    std::exit(1);
}

// Xlib ends the program if this returns, so it exits itself.
int connection_lost(Display *)
{
    std::fputs("quivermesh: the connection to the X server was lost\n", stderr);
    end_program();
}

// A refused request leaves the windows in a state the program no longer
// knows; going on would draw wrong or fail again.  Only the error database
// is read here: a handler must not send requests.
int protocol_error(Display *d, XErrorEvent *e)
{
    char what[TEXT_SIZE], number[16], request[TEXT_SIZE];
    XGetErrorText(d, e->error_code, what, sizeof what);
    std::snprintf(number, sizeof number, "%d", e->request_code);
    XGetErrorDatabaseText(d, "XRequest", number, number, request, sizeof request);
    std::fprintf(stderr, "quivermesh: the X server refused a request: %s (request %s)\n", what,
                 request);
    end_program();
}

}  // namespace

void watch_server_failures()
{
    XSetIOErrorHandler(connection_lost);
    XSetErrorHandler(protocol_error);
}
