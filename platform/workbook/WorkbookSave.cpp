#include "platform/workbook/WorkbookSave.h"

#include "base/UniqueFd.h"
#include "platform/system/FileIdentity.h"
#include "platform/system/SecretProtection.h"
#include "platform/workbook/CalcDocument.h"
#include "platform/workbook/SaveFilter.h"
#include "platform/workbook/WorkbookError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {

namespace {

[[noreturn]] void FailWithErrno(const std::string& what) {
    throw EWorkbookError(what + ": " + std::strerror(errno));
}

} // namespace

void SaveWorkbookAs(CalcDocument& document, const std::string& path,
                    const std::function<void(const std::string& written)>& check) {
    const std::string failed = "Не удалось сохранить рабочую книгу " + path;
    const std::filesystem::path target = std::filesystem::absolute(path);
    // An installed program keeps its data in the same folder as the password key.
    if (IsSecretKeyPath(target.string())) {
        throw EWorkbookError(failed + ": под этим именем хранится ключ пароля, выберите для "
                                      "рабочей книги другое имя.");
    }
    const std::string filter = SaveFilterFor(path, document.LoadFilter());
    const std::string folder = target.parent_path().string();

    struct stat existing {};
    const bool replacing = stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) {
        throw EWorkbookError(failed + ": на этом месте не файл.");
    }

    // The temporary name keeps the extension, so that the office knows the file when the check
    // opens it again.
    const std::string extension = target.extension().string();
    std::string temporary =
        folder + "/." + target.stem().string() + ".velmorant-XXXXXX" + extension;
    if (!UniqueFd(mkstemps(temporary.data(), static_cast<int>(extension.size())))) {
        FailWithErrno(failed);
    }
    try {
        document.StoreTo(temporary, filter);
        // A workbook holds the user's data, like the rest of the program's files.
        const mode_t mode = replacing ? (existing.st_mode & 07777) : 0600;
        if (chmod(temporary.c_str(), mode) != 0) {
            FailWithErrno("не задать права файла " + temporary);
        }
        try {
            SyncToDisk(temporary);
        } catch (const std::runtime_error& failure) {
            throw EWorkbookError(failure.what());
        }
        struct stat written {};
        if (stat(temporary.c_str(), &written) != 0) {
            FailWithErrno("не найти записанный файл " + temporary);
        }
        if (written.st_size == 0) {
            throw EWorkbookError("LibreOffice записал пустой файл. Старый файл оставлен как был.");
        }
        if (check) {
            check(temporary);
        }
        if (rename(temporary.c_str(), target.c_str()) != 0) {
            FailWithErrno("не переименовать " + temporary);
        }
    } catch (const EWorkbookError& error) {
        unlink(temporary.c_str());
        throw EWorkbookError(failed + ": " + error.what());
    } catch (...) {
        // The check's own failure, told as it is.
        unlink(temporary.c_str());
        throw;
    }
    // The rename is durable only once the folder is on disk too; the workbook is already
    // complete under its name, so a failure here is not worth failing the save for: a caller
    // that needs it durable syncs the folder itself (SyncToDisk), and learns of a failure then.
    const UniqueFd folderFile(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFile) {
        fsync(folderFile.Get());
    }
}

} // namespace velmorant
