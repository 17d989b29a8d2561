#pragma once

// Places a downloaded package in a folder the user keeps files in (Downloads) without ever
// replacing what is there: a file, a link or a folder at a name only makes the package take the
// next name. Any thread.

#include <string>

// Moves the file `from` to `path`, or when that name is taken to the first free of "stem (2).ext"
// to "stem (100).ext" in the same folder (the package's stem and extension, TQKitPackageNameOf). A
// name longer than a file system takes gives up the end of its stem, never its number or its
// extension. Across file systems the file is copied to a name created exclusively, then removed.
// The path the package was placed at, or "" when no name was free or the move failed.
std::string TQKitPackagePlace(const std::string& from, const std::string& path);
