#pragma once
// Opening a file that is to be read whole. A folder of the file's name opens
// on this system as if it were a file, then fails every read and reports its
// end at 2^63 bytes; a reader that sized a buffer from that end, or took the
// failed reads for an empty file, would crash or go on with nothing. So a
// folder is refused at the open, as a missing file is, and every reader gives
// its own stop naming the path with the system's reason.

#include <cstdio>
#include <filesystem>
#include <fstream>

// Opens `path` for binary reading into `in`. Returns 0 when the stream is
// open on a file; otherwise the errno value saying why not (EISDIR for a
// folder, ENOENT when the system gave no reason), with `in` left closed.
int open_input_file(std::ifstream& in, const std::filesystem::path& path);

// The same for C streams: the open file, or null with `error` set as above.
std::FILE* open_input_cfile(const std::filesystem::path& path, int& error);
