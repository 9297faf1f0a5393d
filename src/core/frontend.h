// The one operation of the front end that the core calls: the end of the
// program when memory runs out.  The X program defines it (the display
// layer, which releases the display first); the headless tool, the web
// module and the core tests link the definition in src/headless instead.
// Everything else a core call changes it returns (core/actions.h's
// action_result, a load's file_status, ...), and the front end shows it.
#ifndef QUIVERMESH_FRONTEND_H
#define QUIVERMESH_FRONTEND_H

// Prints msg (when given, without adding a newline), releases the display and
// exits with status 255.
[[noreturn]] void fatal(const char *msg);

#endif
