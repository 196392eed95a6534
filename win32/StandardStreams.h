// Standard input, output and error of a process started with some of them closed (`<&- >&-`, as
// some supervisors and scripts start a program). A Windows process without them has no standard
// handles, and its console writes go nowhere; on Linux the standard streams are the descriptors
// 0, 1 and 2, and a closed one is the number the next open of the process takes: its console
// lines would then go into a pipe or a file of its own (a thread's wake-up pipe, the database).
#pragma once

namespace win32 {

// Opens each closed standard stream on the null device, so that it reads nothing, takes what is
// written to it, and no file or pipe of the process gets its number. Programs call it first thing
// in main, before anything opens a descriptor.
void OpenClosedStandardStreams();

} // namespace win32
