// Output files that replace their target only when complete.
//
// The output is written to a fresh file beside its target, made exclusively
// so that no file or link already there is written through, and renamed over
// the target once the writer commits it: a failed run never truncates or
// removes what the target held. Through a symbolic link the file it names is
// replaced. A target that exists and is not a regular file (a device such as
// /dev/null) is written in place, and never removed.
//
// The signals that end a run from outside (every one that can be caught and
// whose default action ends the process, apart from those that report a
// fault of the program itself: SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP, SIGSYS) remove the temporary file, then end the process by the
// same signal, as a shell expects. Only signals left at their default action
// are taken: one ignored when the process started (under nohup, or SIGINT in
// a background job) stays ignored, and one that something else handles (a
// profiler's SIGPROF) stays with it.
//
// There is one output at a time in a process: the signal handler finds the
// temporary's name in a fixed buffer.
#pragma once

#include <string>

namespace base {

// Opens the file written for the target file; its descriptor, or -1 with
// errno set. The caller writes and closes it.
int CreateOutput(const std::string& file);
// Puts the written file in place: 0, or the errno of the failure, when the
// temporary file is removed.
int CommitOutput();
// Removes the temporary file, if any. It only unlinks, so that the fatal
// logger's cleanup may run it.
void RemoveOutput();

}  // namespace base
