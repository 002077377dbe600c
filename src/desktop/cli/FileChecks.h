// Checks of the files a command line names, made before any work starts: an input that is a
// directory, a file whose directory is missing, an output that cannot be written. Each says
// what is wrong in words, so a long render is not lost at its end.
#pragma once

#include <filesystem>
#include <string>

namespace wp {

// Empty when path may be read as a file; else why not ("/tmp is a directory, not a file").
// A missing file passes: whoever reads it reports that in its own words.
std::string DirectoryGivenForFile(const std::string& path);

// Empty when path is not a directory and its directory exists; else why not. For a file
// that is written where it is named, in a directory that must not be made on a guess.
std::string FileOutsideExistingDirectory(const std::string& path);

// Empty when the directory that path (a file, or a folder when it ends in '/') is made in
// exists; else why not. Outputs are made where they are named, never their directories: a
// missing one is more likely a typo than a wish for a new directory.
std::string MissingParentDirectory(const std::string& path);

// Throws std::runtime_error saying why file cannot be written: it is a directory, its
// directory is missing, or it cannot be created or opened for writing there (permissions, a
// read-only file system). Leaves an existing file as it was and creates nothing that stays.
// Every message names the file.
void CheckFileWritable(const std::filesystem::path& file);

// Throws std::runtime_error saying why no file can be created in dir.
void CheckDirectoryWritable(const std::filesystem::path& dir);

} // namespace wp
