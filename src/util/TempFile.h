#pragma once
// Files written whole or not at all: the content goes to a new file beside the final one, which
// is renamed over the final name only when it is complete.

#include <string>

namespace tessaril {

// Creates a new, empty file in the folder of `final_path` with permission bits `mode` (less the
// umask), open for reading and writing. Returns the descriptor and fills `temp_path`; returns -1
// with errno set when no file can be created there. Does not throw (but bad_alloc).
int CreateTempFileBeside(const std::string& final_path, int mode, std::string& temp_path);

// Writes all of `size` bytes at the current offset, retrying short writes. False with errno set
// on failure. Does not throw.
bool WriteAll(int fd, const void* data, std::size_t size);

} // namespace tessaril
