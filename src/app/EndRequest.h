#pragma once

// Asked to end by a signal (SIGTERM, as a session's logout sends; SIGINT; SIGHUP), the program
// ends as when its last window is closed, whatever dialog is open. Should the window's thread
// not get to that within the second, the process ends by itself; the databases' own
// transactions keep every write whole.
namespace EndRequest {

void install();

} // namespace EndRequest
