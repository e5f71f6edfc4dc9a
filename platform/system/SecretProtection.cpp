#include "platform/system/SecretProtection.h"

#include "base/UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmorant {

namespace {

using SecretKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void InitialiseSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("Не удалось запустить библиотеку шифрования libsodium");
    }
}

std::string UserDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* account = ::getpwuid(::getuid());
        if (account == nullptr || account->pw_dir == nullptr) {
            throw std::runtime_error("Не удалось определить домашнюю папку пользователя");
        }
        home = account->pw_dir;
    }
    return std::string(home) + "/.local/share";
}

std::string KeyFolder() {
    return UserDataFolder() + "/velmorant";
}

[[noreturn]] void FailOnKey(const std::string& what, int error) {
    throw std::runtime_error(what + " " + SecretKeyPath() + ": " + std::strerror(error));
}

// Creates every missing folder of the path; the ones created are private to the user.
void MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            FailOnKey("Не удалось создать папку ключа", errno);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
}

// The key file's content; nothing when there is no key file.
std::optional<SecretKey> ReadKey() {
    const UniqueFd file(::open(SecretKeyPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const int descriptor = file.Get();
    if (!file) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        FailOnKey("Не удалось прочитать ключ", errno);
    }
    SecretKey key{};
    unsigned char extra = 0;
    const ssize_t count = ::read(descriptor, key.data(), key.size());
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
    MakeFolders(KeyFolder());
    const std::string path = SecretKeyPath();
    std::string pattern = path + ".XXXXXX";
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');
    UniqueFd file(::mkostemp(temporaryName.data(), O_CLOEXEC));
    const int descriptor = file.Get();
    if (!file) {
        FailOnKey("Не удалось создать ключ", errno);
    }
    SecretKey key{};
    randombytes_buf(key.data(), key.size());
    const bool written =
        ::fchmod(descriptor, 0600) == 0 &&
        ::write(descriptor, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
        ::fsync(descriptor) == 0;
    const int writeError = errno;
    file.Reset();
    if (!written) {
        ::unlink(temporaryName.data());
        FailOnKey("Не удалось создать ключ", writeError);
    }
    const bool linked = ::link(temporaryName.data(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporaryName.data());
    if (!linked) {
        sodium_memzero(key.data(), key.size());
        if (linkError != EEXIST) {
            FailOnKey("Не удалось создать ключ", linkError);
        }
        if (auto existing = ReadKey()) {
            return *existing;
        }
        FailOnKey("Не удалось прочитать ключ", ENOENT);
    }
    return key;
}

} // namespace

std::string SecretKeyPath() {
    return KeyFolder() + "/secret.key";
}

std::string ProtectSecret(std::string_view data) {
    InitialiseSodium();
    std::optional<SecretKey> key = ReadKey();
    if (!key) {
        key = CreateKey();
    }
    std::string result(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + data.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(result.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(data.data()), data.size(), nonce,
                          key->data());
    sodium_memzero(key->data(), key->size());
    return result;
}

std::optional<std::string> UnprotectSecret(std::string_view protectedData) {
    constexpr size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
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
