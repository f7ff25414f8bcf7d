#pragma once
// What every run goes through before the program's own code.
#include <string>

namespace tillora::lib {

// Makes everything the process creates owner-only (umask 077), reopens closed
// standard descriptors on /dev/null, ignores SIGPIPE, guards the main thread's
// stack and names the thread "tillora", the name the process goes by.
void prepare_process();

// Creates the data directory when it is missing and narrows it and all in it
// to this user alone; the process ends with a message when it cannot. Run by
// the running instance before the web engine opens the directory.
void make_data_directory_private(const std::string& directory);

}  // namespace tillora::lib
