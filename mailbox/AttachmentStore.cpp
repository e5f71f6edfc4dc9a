/*
 * Turns the attachments of a letter into files in one folder. Save checks the folder, derives a
 * file name, and either finds a file that already holds the content or writes a temporary one and
 * moves it to a free numbered name. The folder is the only record of earlier saves, so each save
 * probes it anew. SaveLetterAttachments does not check the letter's size; a caller that wants the
 * bounds kept calls PastLetterBounds first.
 */
#include "mailbox/AttachmentStore.h"

#include "mailbox/MailDeCode.h"
#include "message/ContentFile.h"
#include "message/IdMessage.h"
#include "message/IdMessageParts.h"
#include "platform/system/FileIdentity.h"
#include "text/Windows1251Utf8.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace velmorant {

namespace {

namespace fs = std::filesystem;

// File systems refuse names over 255 bytes; "name (NNNN).ext" must still fit.
constexpr std::size_t kLongestName = 240;

// Cuts a UTF-8 text to at most size bytes without splitting a character.
std::string CutUtf8(const std::string& text, std::size_t size) {
    if (text.size() <= size) {
        return text;
    }
    // text[size] is the first byte to be dropped; while it is a continuation byte, the cut would
    // split a character, so it moves back. A two-byte letter cut at 1 goes whole.
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
    }
    return text.substr(0, size);
}

// The name's stem and extension (with its dot); a leading dot belongs to the stem.
std::pair<std::string, std::string> SplitExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // "a.tar.gz" gives "a.tar" and ".gz"; ".profile" has no extension, so its second copy is
    // ".profile (2)".
    if (dot == std::string::npos || dot == 0) {
        return {name, std::string()};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

// Whether the file holds exactly the attachment's content.
bool HoldsContent(const fs::path& path, TIdAttachment& attachment) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::istream& content = attachment.OpenContent();
    struct CloseContent {
        TIdAttachment& attachment;
        ~CloseContent() { attachment.CloseContent(); }
    } closeContent{attachment};
    std::array<char, 65536> fromFile{};
    std::array<char, 65536> fromContent{};
    for (;;) {
        file.read(fromFile.data(), fromFile.size());
        content.read(fromContent.data(), fromContent.size());
        const std::streamsize fileCount = file.gcount();
        if (fileCount != content.gcount() ||
            !std::equal(fromFile.begin(), fromFile.begin() + fileCount, fromContent.begin())) {
            return false;
        }
        // A file of exactly 65536 bytes fills the first round without reaching its end; the second
        // reads 0 bytes from both and settles it. A stream that stops for any reason but end of
        // file counts as different.
        if (fileCount == 0 || !file || !content) {
            return !file == !content && file.eof() && content.eof();
        }
    }
}

} // namespace

AttachmentStore::AttachmentStore(const std::string& programFolder)
    : folder_(programFolder + kAttachmentFolderName) {}

void AttachmentStore::EnsureFolder() const {
    const std::string cannotCreate = "Не удалось создать папку вложений " + folder_;
    struct stat status {};
    // lstat looks at the entry itself; stat would follow a link and hide it from the S_ISLNK check
    // below.
    if (::lstat(folder_.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            throw std::runtime_error(cannotCreate + ": " + std::strerror(errno));
        }
        // Attachments are the user's alone, like the rest of the program's files.
        if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error(cannotCreate + ": " + std::strerror(errno));
        }
        // EEXIST from mkdir means something took the place after the first look, so the entry is
        // read again and the checks below judge what is there now.
        if (::lstat(folder_.c_str(), &status) != 0) {
            throw std::runtime_error(cannotCreate + ": " + std::strerror(errno));
        }
    }
    if (S_ISLNK(status.st_mode)) {
        // A link would send the letters' files wherever it points.
        throw std::runtime_error("Папка вложений " + folder_ +
                                 " является символической ссылкой, вложения в неё не "
                                 "сохраняются. Замените ссылку обычной папкой.");
    }
    if (!S_ISDIR(status.st_mode)) {
        throw std::runtime_error(cannotCreate + ": на этом месте уже есть файл.");
    }
}

std::string AttachmentStore::FileName(const std::string& attachmentName) {
    // Decoding comes before the cut at the last separator, because the decoded name may hold
    // separators that the encoded one did not show.
    std::string name = MailDeCode(attachmentName);
    const std::size_t folder = name.find_last_of("\\/:");
    if (folder != std::string::npos) {
        name.erase(0, folder + 1);
    }
    for (char& c : name) {
        // A 0 byte would end the path early in the C calls that take it.
        if (c == '\0') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        return "attachment";
    }
    name = Windows1251ToUtf8(name);
    // Measured after conversion, as a Cyrillic letter takes one byte in Windows-1251 and two in
    // UTF-8. The extension gets at most 16 bytes and the stem the rest, at least 224, so a long
    // name keeps a usual extension whole.
    if (name.size() > kLongestName) {
        auto [stem, extension] = SplitExtension(name);
        extension = CutUtf8(extension, 16);
        name = CutUtf8(stem, kLongestName - extension.size()) + extension;
    }
    return name;
}

std::string AttachmentStore::Save(TIdAttachment& attachment) {
    EnsureFolder();
    std::error_code error;
    const std::string name = FileName(attachment.AttachmentName);
    const auto [stem, extension] = SplitExtension(name);
    const auto copyPath = [&](long long copy) {
        return folder_ + "/" +
               (copy == 1 ? name : stem + " (" + std::to_string(copy) + ")" + extension);
    };
    const auto taken = [&](long long copy) {
        // Links are not followed, so a link to nothing still counts as a taken name.
        return fs::exists(fs::symlink_status(copyPath(copy), error));
    };
    const auto holds = [&](long long copy) {
        const std::string path = copyPath(copy);
        // The type is checked before opening, so a link, folder or pipe under the name is not read
        // and counts as different.
        return fs::is_regular_file(fs::symlink_status(path, error)) &&
               HoldsContent(path, attachment);
    };
    long long next = 1;
    if (taken(1)) {
        if (holds(1)) {
            return copyPath(1);
        }
        // The copies are numbered one after another: the last one taken is found by doubling,
        // then halving (a gap the user made only means a free number is found before it).
        long long last = 1;
        // After the doubling, last is a taken number and free a free one, and the halving keeps it
        // so. With copies 1 to 5 taken, doubling stops at 4 and 8; halving finds 6 free and 5
        // taken, and ends with next at 6.
        long long free = 2;
        while (taken(free)) {
            last = free;
            free *= 2;
        }
        while (free - last > 1) {
            const long long middle = last + (free - last) / 2;
            (taken(middle) ? last : free) = middle;
        }
        // Of the copies only the first and the last are compared; a match in between is not found,
        // and the content gets another copy.
        if (last > 1 && holds(last)) {
            return copyPath(last);
        }
        next = free;
    }
    // Written beside its place under a temporary name and flushed, then put in place only if
    // the place is still free: no file is ever half-written or written over.
    const std::string temporary = folder_ + "/.velmorant-attachment-XXXXXX";
    std::vector<char> temporaryName(temporary.begin(), temporary.end());
    temporaryName.push_back('\0');
    const int descriptor = ::mkstemp(temporaryName.data());
    if (descriptor < 0) {
        throw std::runtime_error("Не удалось сохранить вложение " + name + " в папку " + folder_ +
                                 ": " + std::strerror(errno));
    }
    ::close(descriptor);
    const std::string written(temporaryName.data());
    try {
        try {
            // The temporary file is mkstemp's, of mode 0600: what a letter brought is the
            // user's alone.
            std::ofstream file(written, std::ios::binary | std::ios::trunc);
            attachment.SaveContentToStream(file);
            // Copying an empty content sets the fail bit alone; a failed write sets the bad bit.
            const bool bad = file.bad();
            // With the state cleared, a fail bit seen after close comes from close itself, whose
            // last flush may be where a full disk shows.
            file.clear();
            file.close();
            if (bad || !file) {
                throw std::runtime_error(std::strerror(errno));
            }
        } catch (const std::exception& failure) {
            throw std::runtime_error("Не удалось сохранить вложение в файл " + copyPath(next) +
                                     ": " + failure.what());
        }
        SyncToDisk(written);
        // EEXIST means the number was taken since the search, so the next is tried: 7 after 6, for
        // at most 100 numbers. Any other error ends the save, and the handler below removes the
        // temporary file.
        for (int attempt = 0; attempt < 100; ++attempt, ++next) {
            const std::string candidate = copyPath(next);
            int error = 0;
            if (MoveWithoutReplacing(written, candidate, error)) {
                return candidate;
            }
            if (error != EEXIST) {
                throw std::runtime_error("Не удалось сохранить вложение в файл " + candidate +
                                         ": " + std::strerror(error));
            }
        }
    } catch (...) {
        ::unlink(written.c_str());
        throw;
    }
    ::unlink(written.c_str());
    throw std::runtime_error("Нет свободного имени для вложения " + name + " в папке " + folder_);
}

std::optional<std::string> PastLetterBounds(TIdMessage& message) {
    TIdMessageParts& parts = message.Parts();
    if (parts.Count() > kMaxLetterParts) {
        return "в письме " + std::to_string(parts.Count()) +
               " частей, а обрабатывается не больше " + std::to_string(kMaxLetterParts);
    }
    long long bytes = 0;
    for (int index = 0; index < parts.Count(); ++index) {
        if (parts[index].PartKind() != pkAttachment) {
            continue;
        }
        auto& attachment = static_cast<TIdAttachment&>(parts[index]);
        std::istream& content = attachment.OpenContent();
        content.seekg(0, std::ios::end);
        const std::streamoff size = content.tellg();
        attachment.CloseContent();
        bytes += size > 0 ? static_cast<long long>(size) : 0;
        // Checked inside the loop, so an oversized letter is refused without opening the rest.
        // Exactly 1 << 30 bytes still pass; the message gives the bound as 1024.
        if (bytes > kMaxLetterAttachmentBytes) {
            return "вложения письма больше " + std::to_string(kMaxLetterAttachmentBytes >> 20) +
                   " МиБ, а столько из одного письма не сохраняется";
        }
    }
    return std::nullopt;
}

void SaveLetterAttachments(TIdMessage& message, AttachmentStore& store,
                           std::vector<std::string>& saved) {
    TIdMessageParts& parts = message.Parts();
    for (int index = 0; index < parts.Count(); ++index) {
        if (parts[index].PartKind() == pkAttachment) {
            // Appended only once Save has returned, so a throw leaves no entry for the attachment
            // that failed.
            saved.push_back(store.Save(static_cast<TIdAttachment&>(parts[index])));
        }
    }
}

} // namespace velmorant
