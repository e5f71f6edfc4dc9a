#include "platform/workbook/OfficeProcess.h"

#include "base/ScopeGuard.h"
#include "base/UniqueFd.h"
#include "platform/system/DataFolder.h"
#include "platform/workbook/FileUrl.h"
#include "platform/workbook/WorkbookError.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velmorant {

namespace {

// soffice.bin's exit code when it wants to be started again (after creating a profile).
constexpr int kRestartExitCode = 81;
constexpr int kMaxRestarts = 3;
constexpr auto kStartTimeout = std::chrono::seconds(120);
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr auto kStopTimeout = std::chrono::seconds(10);

std::string TemporaryFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') {
        return tmpdir;
    }
    return "/tmp";
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// The child's environment: ours, with a UTF-8 character type, so that file names in URLs decode
// to the same bytes whatever locale we run in.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("LC_ALL=", 0) == 0 || variable.rfind("LC_CTYPE=", 0) == 0) {
            continue;
        }
        environment.push_back(variable);
    }
    environment.push_back("LC_CTYPE=C.UTF-8");
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string RandomPipeName() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EWorkbookError("Не удалось получить случайное имя канала связи с LibreOffice: " +
                                 ErrnoText(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "velmorant-";
    for (const unsigned char byte : bytes) {
        name += kHex[byte >> 4];
        name += kHex[byte & 0x0F];
    }
    return name;
}

// Whether the pipe's socket file is there yet. One that is there must be a socket of our own
// user (owner): anything else was put there by someone else, and talking to it would hand them
// the workbooks.
bool PipeIsReady(const std::string& pipeName, uid_t owner) {
    const std::string path = OfficePipePath(pipeName);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        throw EWorkbookError("Не удалось проверить канал связи с LibreOffice " + path + ": " +
                             ErrnoText(errno));
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != owner) {
        throw EWorkbookError(
            "Канал связи с LibreOffice " + path +
            " создан не запущенной нами программой LibreOffice (владелец файла: пользователь " +
            std::to_string(status.st_uid) + (S_ISSOCK(status.st_mode) ? "" : ", это не канал") +
            "). Программа не будет с ним связываться: через него можно читать и подменять "
            "данные рабочих книг. Удалите этот файл или обратитесь к администратору компьютера.");
    }
    return true;
}

// Removes the socket file a stopped office left behind, when it is ours (owner's).
void RemovePipe(const std::string& pipeName, uid_t owner) {
    const std::string path = OfficePipePath(pipeName);
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == owner) {
        unlink(path.c_str());
    }
}

// A process killed outright (SIGKILL, a signal it does not catch) takes its office with it, as
// the office dies with the thread that started it, but leaves the office's folder: folders of
// our own user named for a process that no longer runs are removed.
void RemoveFoldersOfEndedProcesses() {
    const std::string prefix = "velmorant-office-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(TemporaryFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::size_t dash = name.find('-', prefix.size());
        const std::string pid = name.substr(prefix.size(), dash - prefix.size());
        if (dash == std::string::npos || pid.empty() ||
            pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) {
            continue;
        }
        struct stat status {};
        const bool ours = lstat(entry.path().c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                          status.st_uid == geteuid();
        const bool ended = kill(static_cast<pid_t>(std::stoi(pid)), 0) != 0 && errno == ESRCH;
        if (ours && ended) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

std::string ExitDescription(int status) {
    if (WIFEXITED(status)) {
        return "код выхода " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "сигнал " + std::to_string(WTERMSIG(status));
    }
    return "состояние " + std::to_string(status);
}

// The template's place for this build of the program: a new build may lay out its profile
// otherwise. "" when the user has no home folder to keep it in.
std::string DefaultProfileTemplate(const std::string& program) {
    struct stat status {};
    if (stat(program.c_str(), &status) != 0) {
        return "";
    }
    try {
        return UserCacheFolder() + "/velmorant/office-profile-" +
               std::to_string(status.st_mtim.tv_sec);
    } catch (const std::runtime_error&) {
        return "";
    }
}

} // namespace

std::string OfficePipePath(const std::string& pipeName) {
    const char* folder = access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return std::string(folder) + "/OSL_PIPE_" + std::to_string(geteuid()) + "_" + pipeName;
}

OfficeProcess::OfficeProcess(std::string program)
    : NextPipeName(RandomPipeName), PipeOwner(geteuid()),
      ProfileTemplate(DefaultProfileTemplate(program)), program_(std::move(program)) {}

OfficeProcess::~OfficeProcess() {
    Stop();
}

void OfficeProcess::EnsureFolder() {
    if (!folder_.empty()) {
        return;
    }
    RemoveFoldersOfEndedProcesses();
    std::string pattern =
        TemporaryFolder() + "/velmorant-office-" + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw EWorkbookError("Не удалось создать папку для LibreOffice " + pattern + ": " +
                             ErrnoText(errno));
    }
    folder_ = pattern;
}

void OfficeProcess::Spawn() {
    ++starts_;
    if (!pipeName_.empty()) {
        RemovePipe(pipeName_, PipeOwner);
    }
    pipeName_ = NextPipeName();
    const std::string logPath = folder_ + "/soffice.log";

    // Everything the child needs is prepared before fork: after it, only async-signal-safe
    // calls are allowed, as other threads (the UNO bridge) may hold locks.
    std::vector<std::string> arguments = {
        program_,
        "--headless",
        "--invisible",
        "--norestore",
        "--nologo",
        "--nodefault",
        "-env:UserInstallation=" + FileUrlFromPath(folder_ + "/profile"),
        "--accept=pipe,name=" + pipeName_ + ";urp;",
    };
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    UniqueFd log(open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!log) {
        throw EWorkbookError("Не удалось создать журнал LibreOffice " + logPath + ": " +
                             ErrnoText(errno));
    }
    UniqueFd devnull(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        if (devnull) {
            dup2(devnull.Get(), STDIN_FILENO);
        }
        dup2(log.Get(), STDOUT_FILENO);
        dup2(log.Get(), STDERR_FILENO);
        // Sockets and files of ours (a mail connection, say) must not live on in soffice.
        syscall(SYS_close_range, 3U, ~0U, 0U);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    const int forkError = errno;
    log.Reset();
    devnull.Reset();
    if (child < 0) {
        throw EWorkbookError("Не удалось запустить LibreOffice: " + ErrnoText(forkError));
    }
    pid_ = child;
}

// Without the template a start only takes longer, so a template that cannot be copied or kept is
// passed over.
bool OfficeProcess::CopyProfileTemplate(const std::string& profile) {
    std::error_code error;
    if (ProfileTemplate.empty() || !std::filesystem::is_directory(ProfileTemplate, error)) {
        return false;
    }
    std::filesystem::copy(ProfileTemplate, profile,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error) {
        std::filesystem::remove_all(profile, error);
        return false;
    }
    return true;
}

void OfficeProcess::SaveProfileTemplate(const std::string& profile) {
    const std::filesystem::path target(ProfileTemplate);
    try {
        CreatePrivateFolders(target.parent_path().string());
    } catch (const std::runtime_error&) {
        return;
    }
    // Copied aside and renamed into place, so that no start ever copies half a template; when
    // another process put one there first, that one stays.
    std::string copy = ProfileTemplate + ".new-XXXXXX";
    if (mkdtemp(copy.data()) == nullptr) {
        return;
    }
    std::error_code error;
    std::filesystem::copy(profile, copy,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error || rename(copy.c_str(), ProfileTemplate.c_str()) != 0) {
        std::filesystem::remove_all(copy, error);
    }
}

void OfficeProcess::Start(const std::function<bool(const std::string& pipeName)>& connect,
                          const std::function<bool()>& cancelled) {
    if (access(program_.c_str(), X_OK) != 0) {
        throw EWorkbookError("LibreOffice не установлен: нет программы " + program_ +
                             ". Установите пакет libreoffice-calc-nogui (или libreoffice-calc).");
    }
    EndProgram(SIGKILL);
    EnsureFolder();
    // A profile this object's program used before is its own; only a new one begins from the
    // template, or makes it.
    const std::string profile = folder_ + "/profile";
    bool makeTemplate = false;
    if (!std::filesystem::exists(profile)) {
        makeTemplate = !CopyProfileTemplate(profile) && !ProfileTemplate.empty();
    }
    Spawn();
    int restarts = 0;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (true) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            if (WIFEXITED(status) && WEXITSTATUS(status) == kRestartExitCode &&
                restarts < kMaxRestarts) {
                ++restarts;
                Spawn();
                continue;
            }
            const std::string tail = LogTail();
            Stop();
            throw EWorkbookError("LibreOffice завершился при запуске (" + ExitDescription(status) +
                                 ")" + (tail.empty() ? "." : ": " + tail));
        }
        if (cancelled && cancelled()) {
            Stop();
            throw EWorkbookError("Запуск LibreOffice прерван.");
        }
        bool connected = false;
        {
            const OnScopeFailure stopOffice([this] { Stop(); });
            const bool listening = PipeIsReady(pipeName_, PipeOwner);
            if (listening && makeTemplate) {
                // The profile is set up once the program listens, and complete once it has
                // ended; the program then starts again from it.
                makeTemplate = false;
                EndProgram(SIGTERM);
                SaveProfileTemplate(profile);
                Spawn();
                continue;
            }
            connected = listening && connect(pipeName_);
        }
        if (connected) {
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw EWorkbookError("LibreOffice не ответил за " +
                                 std::to_string(kStartTimeout.count()) + " с после запуска.");
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool OfficeProcess::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void OfficeProcess::EndProgram(int signal) {
    if (pid_ > 0) {
        kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
    if (!pipeName_.empty()) {
        RemovePipe(pipeName_, PipeOwner);
    }
}

void OfficeProcess::Stop() {
    EndProgram(SIGKILL);
    if (!folder_.empty()) {
        // The profile is ours alone and worth nothing after the program ends; a failure to
        // remove it leaves a stray folder in the temporary folder and nothing else.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

std::string OfficeProcess::LogTail() const {
    std::ifstream log(folder_ + "/soffice.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    constexpr std::size_t kTail = 400;
    if (text.size() > kTail) {
        text = text.substr(text.size() - kTail);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace velmorant
