// The recovery file: the structure and parameters written where a later
// session can load them after this one was closed or killed.
//
// It lives in $XDG_STATE_HOME/quivermesh (when that variable holds an
// absolute path, else $HOME/.local/state/quivermesh), as recovery.qmf.  The
// instance that holds an exclusive lock on recovery.lock beside it writes
// recovery.qmf; another instance writes recovery-PID.qmf and says so once on
// standard error.  Nothing here stops the program: a failure is one line on
// standard error and a false result.
//
// A program's run begins with recovery_start.  From then on the run writes
// only once it has work of its own (a change, or the file it recovered), so
// that a restart never overwrites what an earlier run left; that earlier
// file is kept, and the first write moves it aside as
// recovery-YYYYMMDD-HHMMSS.qmf (its modification time), of which the
// KEPT_COPIES newest stay.  Only the holder of the lock keeps, moves or
// prunes; the files of other instances are never touched.
#ifndef QUIVERMESH_RECOVERY_H
#define QUIVERMESH_RECOVERY_H

struct World;

#include <string>

// Wall time between two writes while the user keeps changing things.
static const double RECOVERY_INTERVAL = 30.0;

// When the work is due to be kept again, for any front end that keeps it
// somewhere: after a change (changes differs from the count at the last
// good write), at most every RECOVERY_INTERVAL seconds; a failed write
// waits out the interval too, so a full disk is not retried at every turn.
// at_once (the program or page is being left) waives the interval, never
// the change.  now is any monotonic clock in seconds.
struct keep_schedule {
    bool have_written = false;
    double last_write = 0.0;
    unsigned long written_changes = 0;

    bool due(double now, unsigned long changes, bool at_once = false) const;
    void wrote(double now, unsigned long changes, bool ok);

    // The same for w's own count of changes (history_changes(w)); begin
    // counts w as it is now as kept, with no write made yet.
    void begin(const World &w);
    bool due(double now, const World &w, bool at_once = false) const;
    void wrote(double now, const World &w, bool ok);
};

// The dated copies of earlier runs' files that a move aside leaves.
static const int KEPT_COPIES = 5;

// The folder, from the environment as it is now; empty when neither
// variable names one.
std::string recovery_dir();

// The shared file in that folder, the one a start-up recovery loads.
std::string recovery_file();

// Creates the folder (mode 0700) as needed and takes the lock, once; later
// calls only return the result.  The path this process writes to, or null
// when no folder could be named or none may be made: under a HOME that
// belongs to another user (root with a user's HOME, say) nothing is made,
// and one line on standard error says so.
const char *recovery_open();

// The start of a program's run, after its set-up, for the world w that the
// recovery file keeps from then on (its work of its own is what changes in
// w's history after this call).  With recover, loads the shared recovery
// file into w as Load File would; the outcome ("Recovered N masses
// from PATH", or why not) is also written on standard error.  Otherwise, or
// when that load failed, a regular file that this instance would write over
// is kept.  Returns the line for the user: that outcome, or, without
// recover, "A recovery file from DATE TIME is kept: ..." (empty when there
// is nothing to say).
std::string recovery_start(World &w, bool recover);

// Where the file kept at start-up is now (moved aside or not), for opening
// it; null when none is kept.
const char *recovery_kept_file();

// Saves the structure to this process's recovery file with save_file, the
// kept file moved aside first.  After recovery_start and before the run has
// work of its own, writes nothing and returns true.  On failure: false, and
// one line on standard error unless the autosave has already reported its
// failure and no write has succeeded since.  A recovery file that is not a
// regular file is not written to.
bool recovery_write(const World &w);

// True when changes differs from the count at the last write and the last
// write is at least RECOVERY_INTERVAL seconds before now (or there was none).
// now is any monotonic clock in seconds; changes a counter that grows when
// the structure may have changed (history_changes(w)).
bool recovery_due(double now, unsigned long changes);

// recovery_write when recovery_due; a failure is reported once until a write
// succeeds again, and retried after the interval.  True when it wrote.
bool recovery_autosave(const World &w, double now, unsigned long changes);

// The same two for w's own count of changes (history_changes(w)).
bool recovery_due(const World &w, double now);
bool recovery_autosave(const World &w, double now);

// Releases the lock and forgets the path and the writes, as at start-up
// (for tests).
void recovery_reset();

#endif
