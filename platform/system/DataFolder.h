#pragma once

// Where the program keeps its data files: beside the executable when it runs from a build or
// unpacked folder, in the user's own data folder when it runs installed.

#include <string>

namespace velmorant {

// The user's own folder of the program, without a trailing "/": $XDG_DATA_HOME/velmorant, or
// ~/.local/share/velmorant when XDG_DATA_HOME is unset, empty or not an absolute path. Nothing
// is created. Throws std::runtime_error when the user's home folder is not known.
std::string UserProgramFolder();

// The user's configuration folder, without a trailing "/": $XDG_CONFIG_HOME, or ~/.config when it
// is unset, empty or not an absolute path. Nothing is created. Throws std::runtime_error when the
// user's home folder is not known.
std::string UserConfigFolder();

// The user's cache folder, without a trailing "/": $XDG_CACHE_HOME, or ~/.cache when it is unset,
// empty or not an absolute path. Nothing is created. Throws std::runtime_error when the user's
// home folder is not known.
std::string UserCacheFolder();

// Creates the folder and every missing folder above it, each private to the user (mode 0700);
// folders that exist are left as they are. Throws std::runtime_error naming the folder that
// could not be made, or that is not a folder.
void CreatePrivateFolders(const std::string& folder);

// The data folder, as a path ending in "/". An executable running from installedFolder (the
// folder it was built to be installed to) cannot write beside itself: it uses
// UserProgramFolder(), created on first use. Anywhere else the data lives beside the
// executable, in executableFolder. The two are compared as folders on disk, not as spellings,
// so a symbolic link (/bin to /usr/bin) or a trailing "/" changes nothing and no other folder
// can pass for the installed one. Throws std::runtime_error when the user's folder cannot be
// made.
std::string DataFolder(const std::string& executableFolder, const std::string& installedFolder);

} // namespace velmorant
