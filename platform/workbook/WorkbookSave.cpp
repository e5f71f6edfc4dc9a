#include "platform/workbook/WorkbookSave.h"

#include "base/UniqueFd.h"
#include "platform/system/SecretProtection.h"
#include "platform/workbook/CalcUno.h"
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

void SyncPath(const std::string& path, int flags) {
    UniqueFd file(open(path.c_str(), flags | O_CLOEXEC));
    if (!file) {
        FailWithErrno("не открыть " + path);
    }
    const int result = fsync(file.Get());
    const int error = errno;
    file.Reset();
    if (result != 0) {
        errno = error;
        FailWithErrno("не сбросить на диск " + path);
    }
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

void SaveWorkbookAs(CalcDocument& document, const std::string& path) {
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

    std::string temporary = folder + "/." + target.filename().string() + ".velmorant-XXXXXX";
    if (!UniqueFd(mkstemp(temporary.data()))) {
        FailWithErrno(failed);
    }
    try {
        document.StoreTo(temporary, filter);
        const mode_t mode = replacing ? (existing.st_mode & 07777) : NewFileMode();
        if (chmod(temporary.c_str(), mode) != 0) {
            FailWithErrno("не задать права файла " + temporary);
        }
        SyncPath(temporary, O_RDONLY);
        if (rename(temporary.c_str(), target.c_str()) != 0) {
            FailWithErrno("не переименовать " + temporary);
        }
    } catch (const EWorkbookError& error) {
        unlink(temporary.c_str());
        throw EWorkbookError(failed + ": " + error.what());
    }
    // The rename is durable only once the folder is on disk too; the workbook is already
    // complete under its name, so a failure here is not worth failing the save for.
    const UniqueFd folderFile(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFile) {
        fsync(folderFile.Get());
    }
}

} // namespace velmorant
