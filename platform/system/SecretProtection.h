#pragma once

// Per-user secret protection: data that only the same user account can open again. The key is
// 32 random bytes in $XDG_DATA_HOME/velmorant/secret.key (default ~/.local/share/velmorant/),
// folder mode 0700, file mode 0600, created on the first protection. Protected data is a random
// nonce followed by the authenticated ciphertext.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmorant {

// How many bytes protection adds to the data (the nonce and the authentication tag): protected
// data is never shorter.
extern const std::size_t kProtectedSecretOverhead;

// Where the current user's key lives.
std::string SecretKeyPath();

// True when path names the user's key file, by any spelling or link, or the place where it will
// be created. The key is no data the program may write over: a workbook or any other file the
// user names must never be saved there.
bool IsSecretKeyPath(const std::string& path);

// The protected form of the data, creating the user's key when there is none yet. Throws
// std::runtime_error naming the key file when the key cannot be created or read.
std::string ProtectSecret(std::string_view data);

// The data again, or nothing when the bytes do not open with the user's key (another key, not
// protected data, or no key yet). Throws std::runtime_error when the key file exists but
// cannot be read or is damaged.
std::optional<std::string> UnprotectSecret(std::string_view protectedData);

} // namespace velmorant
