#pragma once

// The office: one LibreOffice of ours and the UNO bridge to it. Everything that speaks UNO to
// LibreOffice Calc sits behind this class and CalcDocument, so that no caller needs the UNO
// headers. Every failure is an EWorkbookError.

#include "platform/workbook/OfficeProcess.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmorant {

class CalcDocument;

// Run while a thread waits for the office: for its start on another thread, and for the long
// calls (loading, storing and closing a document), which then run on a helper thread while
// the caller waits. A window blocked on the office can so keep painting.
using OfficeWaitHook = std::function<void()>;

namespace calc_detail {
struct WaitHookSetting;
} // namespace calc_detail

// The bridge to one LibreOffice of ours, started on first use and started again when the
// bridge breaks (the program died or was killed). The object that uses the office owns it (the
// window, the command) and hands it to what writes workbooks; destroying it ends the program,
// so no office outlives its owner, and no start is under way when the process exits.
class CalcOffice {
public:
    static constexpr const char* kDefaultProgram = "/usr/lib/libreoffice/program/soffice.bin";

    explicit CalcOffice(std::string program = kDefaultProgram);
    ~CalcOffice();
    CalcOffice(const CalcOffice&) = delete;
    CalcOffice& operator=(const CalcOffice&) = delete;

    // Lets go of the bridge and ends the program (which keeps nothing of ours: every document
    // was stored and closed or is dropped), without waiting longer than the program takes to
    // end; the next use starts it again. A start on the background thread is cancelled first.
    void Shutdown();

    // Starts the program, connects and opens and closes a first document on a thread of its
    // own, unless the bridge is up or such a start is under way, and returns at once. The next use
    // waits for that start and, when it failed, throws its error once (the use after that tries
    // again). The thread lives until Shutdown, as the program ends with the thread that started it.
    void StartInBackground();

    enum class OpenMode {
        AsTemplate, // an untitled copy of the file; the file itself is never locked or touched
        ReadOnly,   // the file itself, read-only: no lock file is made beside it
        Editable,   // the file itself, locked for editing as LibreOffice locks it for a user
    };

    // A new empty spreadsheet document, hidden.
    std::unique_ptr<CalcDocument> NewDocument();
    // The workbook file at path, hidden, with macros never run and links never updated. A file
    // LibreOffice would only import as plain text (unless named ".csv") is not a workbook.
    std::unique_ptr<CalcDocument> LoadDocument(const std::string& path, OpenMode mode);

    // Sets what runs while a thread waits for this office or one of its documents. Only the
    // thread that set the hook runs it; elsewhere, and by default, every call runs on the
    // caller's thread. Returns the hook set before.
    OfficeWaitHook SetWaitHook(OfficeWaitHook hook);

    // Whether the bridge is up now (false before the first use and after it broke).
    bool Connected() const;
    // Whether a start on the background thread is under way.
    bool Starting();
    OfficeProcess& Process() { return process_; }

private:
    struct Connection;
    // Waits for a background start, then ConnectHere.
    Connection& Connect();
    // The bridge, the program started first when it is not up.
    Connection& ConnectHere();
    std::unique_ptr<CalcDocument> NewDocumentOn(Connection& connection);
    std::unique_ptr<CalcDocument> LoadDocumentOn(Connection& connection, const std::string& path,
                                                 OpenMode mode);
    void Disconnect();
    // Waits for a start on the background thread to end; rethrows its failure once.
    void AwaitBackgroundStart();
    void EndBackgroundThread();
    // Throws when Shutdown asked a start under way to stop.
    void CheckStartWanted() const;

    OfficeProcess process_;
    std::unique_ptr<Connection> connection_;
    // Shared with the documents, which may be closed after the office has gone.
    std::shared_ptr<calc_detail::WaitHookSetting> waitHook_;

    std::mutex startMutex_;
    std::condition_variable startChanged_;
    std::thread starter_;
    bool starting_ = false;
    bool releaseStarter_ = false;
    std::atomic<bool> cancelStart_ = false;
    std::exception_ptr startFailure_;
};

} // namespace velmorant
