/*
 * Encrypts data with libsodium's secretbox under a key kept in the user's program folder.
 * ProtectSecret reads the key, or creates it when missing, and returns nonce, tag and ciphertext
 * in one string. UnprotectSecret takes that layout apart again and does not create a key. Both
 * initialise libsodium before they read the key.
 */
#include "platform/system/SecretProtection.h"

#include "base/UniqueFd.h"
#include "platform/system/DataFolder.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmorant {

namespace {

using SecretKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// sodium_init returns 1 when the library is ready already, so only a negative result is a failure
// and repeated calls are fine.
void InitialiseSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("Не удалось запустить библиотеку шифрования libsodium");
    }
}

[[noreturn]] void FailOnKey(const std::string& what, int error) {
    throw std::runtime_error(what + " " + SecretKeyPath() + ": " + std::strerror(error));
}

// The key file's content; nothing when there is no key file.
std::optional<SecretKey> ReadKey() {
    const UniqueFd file(::open(SecretKeyPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const int descriptor = file.Get();
    if (!file) {
        // Only a missing file gives nothing, because ProtectSecret answers that by creating a key.
        // Any other failure throws, so an unreadable key is not mistaken for an absent one.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        FailOnKey("Не удалось прочитать ключ", errno);
    }
    SecretKey key{};
    unsigned char extra = 0;
    const ssize_t count = ::read(descriptor, key.data(), key.size());
    // One byte beyond the key is asked for, so that a file that is too long is refused like one
    // that is too short: 32 bytes pass, 31 or 33 do not.
    const ssize_t more = ::read(descriptor, &extra, 1);
    if (count != static_cast<ssize_t>(key.size()) || more != 0) {
        sodium_memzero(key.data(), key.size());
        throw std::runtime_error("Ключ " + SecretKeyPath() + " повреждён");
    }
    return key;
}

// Writes a fresh key under a temporary name and links it into place, so that a key is never
// seen half-written and two programs starting at once agree on one key.
SecretKey CreateKey() {
    CreatePrivateFolders(UserProgramFolder());
    const std::string path = SecretKeyPath();
    std::string pattern = path + ".XXXXXX";
    // mkostemp writes the chosen name over the six X's, so it needs a writable buffer ending in a
    // null. The temporary file shares the key's folder because link() cannot cross file systems.
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');
    UniqueFd file(::mkostemp(temporaryName.data(), O_CLOEXEC));
    const int descriptor = file.Get();
    if (!file) {
        FailOnKey("Не удалось создать ключ", errno);
    }
    SecretKey key{};
    randombytes_buf(key.data(), key.size());
    // The steps stop at the first failure. fsync comes before the link below, so the final name is
    // given only to content that has been flushed.
    const bool written =
        ::fchmod(descriptor, 0600) == 0 &&
        ::write(descriptor, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
        ::fsync(descriptor) == 0;
    // Kept now, since closing and unlinking may change errno.
    const int writeError = errno;
    file.Reset();
    if (!written) {
        ::unlink(temporaryName.data());
        FailOnKey("Не удалось создать ключ", writeError);
    }
    // link() fails with EEXIST when the name is taken. rename() would replace a key that another
    // program has just created, and data protected with that key could not be opened again.
    const bool linked = ::link(temporaryName.data(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporaryName.data());
    if (!linked) {
        sodium_memzero(key.data(), key.size());
        if (linkError != EEXIST) {
            FailOnKey("Не удалось создать ключ", linkError);
        }
        // Another program was first: its key is used and the one made here is dropped.
        if (auto existing = ReadKey()) {
            return *existing;
        }
        FailOnKey("Не удалось прочитать ключ", ENOENT);
    }
    return key;
}

} // namespace

// 24 bytes of nonce and 16 of tag, 40 in all, which is also the size of protected empty data.
const std::size_t kProtectedSecretOverhead =
    crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

std::string SecretKeyPath() {
    return UserProgramFolder() + "/secret.key";
}

bool IsSecretKeyPath(const std::string& path) {
    const std::filesystem::path key = SecretKeyPath();
    std::error_code error;
    // Compares the files on disk, so symbolic and hard links to the key match too. A path that
    // does not exist gives no match here and falls through to the comparison of names.
    if (std::filesystem::equivalent(path, key, error)) {
        return true;
    }
    // The key may not exist yet: then the name is compared, with the folders that exist
    // resolved, so that no other file can take the place where the key will be created.
    std::error_code keyError;
    // error may still be set from the call above; weakly_canonical clears it on success.
    const std::filesystem::path onePath = std::filesystem::weakly_canonical(path, error);
    const std::filesystem::path keyPath = std::filesystem::weakly_canonical(key, keyError);
    return !error && !keyError && onePath == keyPath;
}

std::string ProtectSecret(std::string_view data) {
    InitialiseSodium();
    std::optional<SecretKey> key = ReadKey();
    if (!key) {
        key = CreateKey();
    }
    std::string result(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + data.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(result.data());
    // A nonce must not repeat under one key. Drawing 24 random bytes for each call makes a repeat
    // negligibly unlikely, and protecting the same data twice gives different results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // The result holds the nonce in bytes 0 to 23, the tag in 24 to 39 and the ciphertext from 40
    // on, so 5 bytes of data become 45.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(data.data()), data.size(), nonce,
                          key->data());
    sodium_memzero(key->data(), key->size());
    return result;
}

std::optional<std::string> UnprotectSecret(std::string_view protectedData) {
    const std::size_t overhead = kProtectedSecretOverhead;
    // Keeps the unsigned subtraction below from wrapping round to a huge size.
    if (protectedData.size() < overhead) {
        return std::nullopt;
    }
    InitialiseSodium();
    std::optional<SecretKey> key = ReadKey();
    if (!key) {
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(protectedData.data());
    std::string data(protectedData.size() - overhead, '\0');
    // The tag is checked as part of opening, so a wrong key or a single changed byte gives a
    // non-zero result and no data is returned.
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(data.data()), nonce + crypto_secretbox_NONCEBYTES,
        protectedData.size() - crypto_secretbox_NONCEBYTES, nonce, key->data());
    sodium_memzero(key->data(), key->size());
    if (opened != 0) {
        return std::nullopt;
    }
    return data;
}

} // namespace velmorant
