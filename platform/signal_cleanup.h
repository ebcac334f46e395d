// Work files removed when a stop signal ends the process (interrupt, terminate, hang-up, and
// for the tools a broken pipe): paths prepared in advance, removed with async-signal-safe calls.
#pragma once
#include <string>

// Registers a file to delete on a stop signal; answers its slot (for forget_on_signal), or
// -1 when every slot is taken or the path is too long. Directories are removed after the
// files, so a work directory registered with its files goes whole.
int remove_on_signal(const std::string& path);
int remove_directory_on_signal(const std::string& directory);
void forget_on_signal(int slot);  // a slot of -1 is ignored

// Deletes every registered path now; only async-signal-safe calls (unlink, rmdir).
void remove_registered_paths();

// For programs without the full screen: SIGINT, SIGTERM and SIGHUP (and SIGPIPE when asked)
// delete the registered paths and then end the process with the signal's own status.
// A signal ignored at start stays ignored.
void install_stop_signal_cleanup(bool broken_pipe_too);

// Hold the stop signals (SIGINT, SIGTERM, SIGHUP, SIGPIPE) back while a work file is made
// and registered, so that none ends the process with the file made but not yet registered;
// release delivers what came meanwhile. Not nested; errno is kept.
void hold_stop_signals();
void release_stop_signals();

// The stop signals: those after which the registered paths go.
bool is_stop_signal(int signal_number);
