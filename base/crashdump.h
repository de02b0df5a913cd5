#pragma once

// Installs the crash handler of this process: on a crash the active scopes are written to the
// log (count and "errStart", the names outermost first, "errEnd"), then the process ends as it
// would have without the handler.
void installCrashDump();

// Writes the dump of the active scopes now. Safe to call from a signal handler: it neither
// allocates nor locks.
void writeCrashDump();
