#pragma once
// Qt wants a private runtime folder ($XDG_RUNTIME_DIR) and warns on every
// start where no login session made one (a service, a shell over ssh, CI).
// Every program calls this first, before its application object.

// Leaves a set $XDG_RUNTIME_DIR alone; otherwise sets it to
// <temp>/runtime-<uid>, made 0700 when missing, or, when that path is not a
// folder of this user's alone, to a fresh private folder.
void EnsureRuntimeFolder();
