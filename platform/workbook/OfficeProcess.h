#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace velmorant {

// The socket file LibreOffice makes for the pipe of that name: OSL_PIPE_<our uid>_<name> in
// /tmp, or in /var/tmp when /tmp cannot be written.
std::string OfficePipePath(const std::string& pipeName);

// One headless LibreOffice (soffice.bin) of ours: a private profile in a fresh folder under the
// temporary folder, a pipe with a random name, output to a log in that folder. The program
// stays in our process session; the kernel ends it when the thread that started it dies, so a
// crash leaves no soffice behind. Not thread-safe: one thread drives it.
//
// The office makes its pipe as a socket file in the shared temporary folder
// (OfficePipePath), where any local user can make files. Whoever answers on the pipe sees every
// cell we write and can fake a save, so the name is one nobody can guess, and the socket file
// must be a socket of our own user before anything is sent to it.
//
// A fresh profile costs LibreOffice a start of its own: it sets the profile up, ends and asks to
// be started again, and the next start still finishes the set-up (a tenth to a fifth of the
// processor time of a start, measured). The first start from a fresh profile therefore ends the
// program once it listens, keeps a copy of that profile (which has seen no document) as the
// template in the user's cache folder, and starts again; every later start, in any process,
// begins with a copy of the template.
class OfficeProcess {
public:
    // program: path of soffice.bin; nothing is started yet.
    explicit OfficeProcess(std::string program);
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Starts the program and calls connect(pipeName) until it answers true, restarting the
    // program while it asks for a restart (it does so once after setting up a fresh profile).
    // Throws EWorkbookError when the program is missing, ends by itself, does not answer in
    // time or cancelled answers true while it is waited for, and passes on what connect throws;
    // nothing is left running then.
    void Start(const std::function<bool(const std::string& pipeName)>& connect,
               const std::function<bool()>& cancelled = {});

    // Whether the started program is still alive (reaps it when it has ended).
    bool Running();

    // Ends the program at once (SIGKILL) and removes the profile folder.
    void Stop();

    pid_t ProcessId() const { return pid_; }

    // Makes the pipe name of each start: by default "velmorant-" and 32 random hexadecimal
    // digits. (Tests set it to know the name beforehand.)
    std::function<std::string()> NextPipeName;
    // The user whose pipe alone is ours to talk to and to remove: the one we run as. (Tests set
    // another, so that a pipe they make stands for one made by a stranger.)
    uid_t PipeOwner;
    // The profile template's folder: by default in the user's cache folder, named for the
    // program's build (its modification time); "" for none, every start then from a fresh
    // profile.
    std::string ProfileTemplate;
    const std::string& Folder() const { return folder_; }
    const std::string& Program() const { return program_; }

private:
    void Spawn();
    // Ends the program by the signal (by SIGKILL when SIGTERM does not end it in time), keeping
    // the profile for the next start. SIGTERM lets it write its profile out; otherwise SIGKILL:
    // it holds nothing of ours (a document is stored before the call that stores it returns, and
    // its profile is thrown away), so its end is not waited for.
    void EndProgram(int signal);
    void EnsureFolder();
    // The profile begun as a copy of the template; false when there is no template (or it
    // cannot be copied), and the profile is then made afresh by the program.
    bool CopyProfileTemplate(const std::string& profile);
    // Keeps a copy of the profile as the template, unless another process did so first.
    void SaveProfileTemplate(const std::string& profile);
    std::string LogTail() const;

    std::string program_;
    std::string folder_;
    std::string pipeName_;
    pid_t pid_ = -1;
    int starts_ = 0;
};

} // namespace velmorant
