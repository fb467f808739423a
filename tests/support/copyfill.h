#pragma once
// The local copy for tests that need it in step: built by the program itself
// (db/localcopy.h) on its own connection from the session's server, as after
// a Connect with local_copy "on".

// Drops any copy, builds it afresh from the table as it is now and waits
// (the event loop running) until it is in step; false when it is not within
// 30 s.
bool fill_local_copy();
// The copy brought in step with what was added above its largest key (a
// visit's check); false when it is not in step again within 30 s.
bool bring_local_copy_in_step();
