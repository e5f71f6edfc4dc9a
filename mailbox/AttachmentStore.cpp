#include "mailbox/AttachmentStore.h"

#include "mailbox/MailDeCode.h"
#include "mailbox/MailboxView.h"
#include "message/IdMessage.h"
#include "message/IdMessageParts.h"
#include "text/Windows1251Utf8.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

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
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
    }
    return text.substr(0, size);
}

// The name's stem and extension (with its dot); a leading dot belongs to the stem.
std::pair<std::string, std::string> SplitExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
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
    if (::lstat(folder_.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            throw std::runtime_error(cannotCreate + ": " + std::strerror(errno));
        }
        // Attachments are the user's alone, like the rest of the program's files.
        if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error(cannotCreate + ": " + std::strerror(errno));
        }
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
    std::string name = MailDeCode(attachmentName);
    const std::size_t folder = name.find_last_of("\\/:");
    if (folder != std::string::npos) {
        name.erase(0, folder + 1);
    }
    for (char& c : name) {
        if (c == '\0') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        return "attachment";
    }
    name = Windows1251ToUtf8(name);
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
    for (int copy = 1; copy <= 10000; ++copy) {
        const std::string candidate =
            folder_ + "/" +
            (copy == 1 ? name : stem + " (" + std::to_string(copy) + ")" + extension);
        const fs::file_status status = fs::symlink_status(candidate, error);
        if (!fs::exists(status)) {
            try {
                attachment.SaveContentToFile(candidate);
            } catch (const std::exception& failure) {
                throw std::runtime_error("Не удалось сохранить вложение в файл " + candidate +
                                         ": " + failure.what());
            }
            return candidate;
        }
        if (fs::is_regular_file(status) && HoldsContent(candidate, attachment)) {
            return candidate;
        }
    }
    throw std::runtime_error("Нет свободного имени для вложения " + name + " в папке " + folder_);
}

void SaveLetterAttachments(TIdMessage& message, AttachmentStore& store, MailboxView& view) {
    TIdMessageParts& parts = message.Parts();
    for (int index = 0; index < parts.Count(); ++index) {
        if (parts[index].PartKind() == pkAttachment) {
            view.AddAttachmentItem(store.Save(static_cast<TIdAttachment&>(parts[index])));
        }
    }
}

} // namespace velmorant
