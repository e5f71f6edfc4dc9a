/*
 * Starts a LibreOffice process, connects to it over a named pipe and makes or loads documents
 * through that bridge. NewDocument and LoadDocument go through Connect, which waits for a
 * background start to end and then has ConnectHere reuse the live bridge or build a new one.
 * StartInBackground runs the same ConnectHere on its own thread, so connection_ is left to that
 * thread while starting_ is set. startMutex_ guards starting_, releaseStarter_ and startFailure_,
 * and startChanged_ announces their changes; cancelStart_ is atomic because the starting thread
 * reads it without the lock.
 */
#include "platform/workbook/CalcOffice.h"

#include "platform/workbook/FileUrl.h"
#include "platform/workbook/SaveFilter.h"
#include "platform/workbook/UnoPrivate.h"
#include "text/AsciiText.h"

#include <atomic>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/EventObject.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <filesystem>
#include <rtl/bootstrap.hxx>
#include <rtl/ref.hxx>
#include <sys/stat.h>
#include <utility>

namespace velmorant {

using namespace calc_detail;

namespace {

// The process-wide UNO context on our side of the bridge. It lives until the process ends and
// is never torn down: bridges may still refer to it while static objects are destroyed.
Reference<uno::XComponentContext> LocalContext(const std::string& program) {
    // A pointer, so that no destructor runs at exit. It stays null when the bootstrap throws, and
    // the next call then tries again; after a success the program argument no longer matters.
    static Reference<uno::XComponentContext>* context = nullptr;
    if (context == nullptr) {
        const std::string programFolder = std::filesystem::path(program).parent_path().string();
        // Has to be set before the bootstrap call below, which reads it. For
        // /usr/lib/libreoffice/program/soffice.bin the value ends in
        // /usr/lib/libreoffice/program/fundamentalrc.
        rtl::Bootstrap::set("URE_BOOTSTRAP",
                            ToUno("vnd.sun.star.pathname:" + programFolder + "/fundamentalrc"));
        try {
            context = new Reference<uno::XComponentContext>(
                cppu::defaultBootstrap_InitialComponentContext());
        } catch (const cppu::BootstrapException& error) {
            throw EWorkbookError("Не удалось подготовить связь с LibreOffice: " +
                                 FromUno(error.getMessage()));
        } catch (const uno::Exception& error) {
            throw EWorkbookError(Join("Не удалось подготовить связь с LibreOffice", Reason(error)));
        }
    }
    return *context;
}

// Notes when the bridge goes down, so that the next use starts the office again.
class BridgeWatch : public cppu::WeakImplHelper1<lang::XEventListener> {
public:
    // May be called on a thread of the bridge while another thread asks Connected, hence the
    // atomic flag. It is also called when Disconnect disposes the bridge itself.
    void SAL_CALL disposing(const lang::EventObject&) override { broken = true; }
    std::atomic<bool> broken{false};
};

// LoadDocumentOn compares the filter LibreOffice chose with this name, to tell plain text from a
// workbook.
constexpr const char* kPlainTextFilter = "Text - txt - csv (StarCalc)";

} // namespace

// The swap leaves the earlier hook in the parameter, which is then returned, so a caller can put
// it back later. The calling thread is recorded each time, so an earlier hook should be put back
// from the thread it belongs to.
OfficeWaitHook CalcOffice::SetWaitHook(OfficeWaitHook hook) {
    const std::lock_guard lock(waitHook_->mutex);
    std::swap(waitHook_->hook, hook);
    waitHook_->thread = std::this_thread::get_id();
    return hook;
}

// What belongs to one bridge, made together and dropped together. The watch is held here as well
// as by the bridge, so its flag can still be read after the bridge has gone.
struct CalcOffice::Connection {
    Reference<lang::XComponent> bridge;
    Reference<frame::XDesktop2> desktop;
    rtl::Reference<BridgeWatch> watch;
};

// Does not start the program. The hook setting exists from here on, so documents can share it
// before any hook is set.
CalcOffice::CalcOffice(std::string program)
    : process_(std::move(program)), waitHook_(std::make_shared<calc_detail::WaitHookSetting>()) {}

CalcOffice::~CalcOffice() {
    Shutdown();
}

// The order matters. A start under way is stopped first, so that nothing else uses connection_;
// the bridge is closed while the program still runs; and the starter thread is let go last, as the
// program ends with the thread that started it.
void CalcOffice::Shutdown() {
    {
        std::unique_lock lock(startMutex_);
        cancelStart_ = true;
        // The lock is given up during the wait, which the starter thread needs in order to report
        // its end.
        startChanged_.wait(lock, [this] { return !starting_; });
        // Reset so that the next start is not cancelled too. The failure is dropped with it, or
        // the next use would throw the error of a start that was given up on purpose.
        cancelStart_ = false;
        startFailure_ = nullptr;
    }
    Disconnect();
    process_.Stop();
    EndBackgroundThread();
}

// Lets the starter thread leave its final wait, and joins it. Must be called without startMutex_
// held, and only when no start is under way or the join waits for that start to finish.
void CalcOffice::EndBackgroundThread() {
    if (!starter_.joinable()) {
        return;
    }
    {
        // Released before join: the starter needs this mutex to wake up and see the flag.
        const std::lock_guard lock(startMutex_);
        releaseStarter_ = true;
    }
    startChanged_.notify_all();
    starter_.join();
}

void CalcOffice::StartInBackground() {
    {
        const std::lock_guard lock(startMutex_);
        // starting_ is tested first, so connection_ is not read while the starter thread may be
        // writing it.
        if (starting_ || (Connected() && process_.Running())) {
            return;
        }
    }
    // The thread of an earlier start holds nothing of use now: its program has gone.
    EndBackgroundThread();
    // Taken again only now, since EndBackgroundThread locks the same mutex. That call also had to
    // come before the assignment below: assigning to a std::thread that is still joinable ends the
    // process.
    const std::lock_guard lock(startMutex_);
    // Set before the thread exists, so that a Connect called right after this method returns
    // already waits for the start.
    starting_ = true;
    releaseStarter_ = false;
    startFailure_ = nullptr;
    // Calls ConnectHere and not Connect, which would wait for starting_ to become false, something
    // this very thread has to do.
    starter_ = std::thread([this] {
        std::exception_ptr failure;
        try {
            // A first document, stored and loaded again, loads the spreadsheet part of the
            // office and its workbook filters, which the first workbook would otherwise wait
            // for.
            Connection& connection = ConnectHere();
            const std::string warmUp = process_.Folder() + "/warm-up.xlsx";
            {
                CheckStartWanted();
                const std::unique_ptr<CalcDocument> blank = NewDocumentOn(connection);
                // Stored directly on this thread. The .xlsx name lets SaveFilterFor pick the
                // workbook filter that is to be loaded.
                blank->StoreHere(*blank->handles_, warmUp, SaveFilterFor(warmUp, ""));
                blank->Close();
            }
            CheckStartWanted();
            // Opened as a template, so the file is not locked and can be removed straight after.
            LoadDocumentOn(connection, warmUp, OpenMode::AsTemplate)->Close();
            std::filesystem::remove(warmUp);
        } catch (...) {
            // An exception leaving a thread function would end the process, so it is kept for
            // AwaitBackgroundStart to throw in the thread of the next user.
            failure = std::current_exception();
        }
        // The outcome and the end of the start change under one lock, so whoever sees starting_
        // false also sees the failure that belongs to it.
        std::unique_lock lock(startMutex_);
        starting_ = false;
        startFailure_ = failure;
        startChanged_.notify_all();
        // The thread stays here, idle, for as long as the program is wanted. The predicate covers
        // a release that came before the wait began.
        startChanged_.wait(lock, [this] { return releaseStarter_; });
    });
}

// Called between the steps of the first document, so a cancelled start gives up at the next step.
// The error lands in startFailure_ like any other, and Shutdown clears it there.
void CalcOffice::CheckStartWanted() const {
    if (cancelStart_) {
        throw EWorkbookError("Запуск LibreOffice прерван.");
    }
}

void CalcOffice::AwaitBackgroundStart() {
    std::unique_lock lock(startMutex_);
    while (starting_) {
        // Asked for again each round, as the hook may be changed while we wait. Without one for
        // this thread a plain wait is enough.
        const OfficeWaitHook hook = waitHook_->Here();
        if (!hook) {
            startChanged_.wait(lock, [this] { return !starting_; });
            break;
        }
        // The hook runs unlocked: it may call Starting, which takes the same mutex, and the
        // starter thread must be able to report its end meanwhile.
        lock.unlock();
        hook();
        lock.lock();
        // Wakes at once when the start ends, otherwise after the interval, to run the hook again.
        startChanged_.wait_for(lock, kWaitHookInterval, [this] { return !starting_; });
    }
    // The exchange empties startFailure_ before the throw, so the following use is free to try
    // again.
    if (startFailure_) {
        std::rethrow_exception(std::exchange(startFailure_, nullptr));
    }
}

bool CalcOffice::Starting() {
    const std::lock_guard lock(startMutex_);
    return starting_;
}

// Tells about the bridge and not about the process, which is why callers that need both also ask
// process_.Running().
bool CalcOffice::Connected() const {
    return connection_ != nullptr && !connection_->watch->broken;
}

// Leaves connection_ empty whether or not the bridge closed properly. A bridge already reported
// broken is not disposed again.
void CalcOffice::Disconnect() {
    if (connection_ == nullptr) {
        return;
    }
    try {
        if (!connection_->watch->broken) {
            connection_->bridge->dispose();
        }
    } catch (const uno::Exception&) {
        // A bridge that fails to close is as gone as one that closed.
    }
    connection_.reset();
}

CalcOffice::Connection& CalcOffice::Connect() {
    AwaitBackgroundStart();
    return ConnectHere();
}

// Must not run while another thread is starting the office; Connect sees to that by waiting first.
// A live bridge to a running program is returned as it is, otherwise both are set up anew.
CalcOffice::Connection& CalcOffice::ConnectHere() {
    if (Connected() && process_.Running()) {
        return *connection_;
    }
    Disconnect();
    const Reference<uno::XComponentContext> local = LocalContext(process_.Program());
    // Filled aside and moved to connection_ only after Start has returned. When Start throws,
    // connection_ stays empty and the next use begins from nothing.
    auto fresh = std::make_unique<Connection>();
    // The first callback makes one attempt on the pipe: false means that the office does not
    // listen yet, true that the connection is complete. The second lets Shutdown cut the start
    // short.
    process_.Start(
        [&](const std::string& pipeName) {
            return Guarded(
                [&] {
                    Reference<connection::XConnection> pipe;
                    try {
                        pipe = connection::Connector::create(local)->connect(
                            ToUno("pipe,name=" + pipeName));
                    } catch (const connection::NoConnectException&) {
                        return false; // not listening yet
                    }
                    // Speaks the UNO remote protocol over the pipe. No instance provider is
                    // passed, so the office cannot ask for an initial object of ours.
                    Reference<bridge::XBridge> link =
                        bridge::BridgeFactory::create(local)->createBridge("", "urp", pipe,
                                                                           nullptr);
                    // The office offers its component context under this name. The desktop is
                    // created from it, and so lives in the office's process and is reached through
                    // the bridge.
                    Reference<uno::XComponentContext> remote(
                        link->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
                    fresh->desktop = frame::Desktop::create(remote);
                    fresh->bridge.set(link, UNO_QUERY_THROW);
                    fresh->watch = new BridgeWatch;
                    fresh->bridge->addEventListener(
                        Reference<lang::XEventListener>(fresh->watch.get()));
                    return true;
                },
                [] { return std::string("Не удалось связаться с LibreOffice"); });
        },
        [this] { return cancelStart_.load(); });
    connection_ = std::move(fresh);
    return *connection_;
}

std::unique_ptr<CalcDocument> CalcOffice::NewDocument() {
    // Not inside Aside: the program ends with the thread that started it, so one started on a
    // helper thread would go when that thread does. Connect runs the wait hook itself during a
    // background start.
    Connection& connection = Connect();
    return Aside(*waitHook_, [&] { return NewDocumentOn(connection); });
}

std::unique_ptr<CalcDocument> CalcOffice::NewDocumentOn(Connection& connection) {
    return Guarded(
        [&] {
            uno::Sequence<beans::PropertyValue> properties(1);
            properties.getArray()[0] = Property("Hidden", uno::Any(true));
            auto handles = std::make_unique<CalcDocument::Handles>();
            handles->waitHook = waitHook_;
            handles->component = connection.desktop->loadComponentFromURL("private:factory/scalc",
                                                                          "_blank", 0, properties);
            handles->document.set(handles->component, UNO_QUERY_THROW);
            handles->sheets.set(handles->document->getSheets(), UNO_QUERY_THROW);
            // The constructor is private and open to this class as a friend, which
            // std::make_unique is not.
            return std::unique_ptr<CalcDocument>(new CalcDocument(std::move(handles), ""));
        },
        [] { return std::string("Не удалось создать рабочую книгу"); });
}

// Looks at the path before Connect, so that a missing file or a folder is reported without
// starting the office. stat follows links, so a link to a regular file is accepted.
std::unique_ptr<CalcDocument> CalcOffice::LoadDocument(const std::string& path, OpenMode mode) {
    const std::string cannotOpen = "Не удалось открыть рабочую книгу " + path;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        throw EWorkbookError(cannotOpen + ": файла нет.");
    }
    if (!S_ISREG(status.st_mode)) {
        throw EWorkbookError(cannotOpen + ": это не файл.");
    }
    Connection& connection = Connect();
    return Aside(*waitHook_, [&] { return LoadDocumentOn(connection, path, mode); });
}

// Loads on the calling thread, then checks that the result really is a workbook, since LibreOffice
// also opens files of many other kinds.
std::unique_ptr<CalcDocument> CalcOffice::LoadDocumentOn(Connection& connection,
                                                         const std::string& path, OpenMode mode) {
    const std::string cannotOpen = "Не удалось открыть рабочую книгу " + path;
    const std::string notWorkbook = "Файл " + path + " не является рабочей книгой.";
    return Guarded(
        [&] {
            uno::Sequence<beans::PropertyValue> properties(4);
            beans::PropertyValue* property = properties.getArray();
            property[0] = Property("Hidden", uno::Any(true));
            property[1] = Property(
                "MacroExecutionMode",
                uno::Any(sal_Int16(com::sun::star::document::MacroExecMode::NEVER_EXECUTE)));
            property[2] =
                Property("UpdateDocMode",
                         uno::Any(sal_Int16(com::sun::star::document::UpdateDocMode::NO_UPDATE)));
            // The fourth property is the one that depends on the mode; each mode fills it, so none
            // of the four stays blank.
            switch (mode) {
            case OpenMode::AsTemplate:
                property[3] = Property("AsTemplate", uno::Any(true));
                break;
            case OpenMode::ReadOnly:
                property[3] = Property("ReadOnly", uno::Any(true));
                break;
            case OpenMode::Editable:
                property[3] = Property("ReadOnly", uno::Any(false));
                break;
            }
            auto handles = std::make_unique<CalcDocument::Handles>();
            handles->waitHook = waitHook_;
            handles->component = connection.desktop->loadComponentFromURL(
                ToUno(FileUrlFromPath(path)), "_blank", 0, properties);
            if (!handles->component.is()) {
                throw EWorkbookError(notWorkbook);
            }
            // From here on the document is ours to close, whatever is found wrong with it.
            std::unique_ptr<CalcDocument> loaded(new CalcDocument(std::move(handles), ""));
            // Stays valid to the end, as loaded owns the handles. When a check below throws, the
            // destructor of loaded closes the document in the office.
            CalcDocument::Handles& held = *loaded->handles_;
            // Queried without throwing, so that a text document, say, is reported as not being a
            // workbook instead of as a UNO error.
            held.document.set(held.component, UNO_QUERY);
            if (!held.document.is()) {
                throw EWorkbookError(notWorkbook);
            }
            Reference<frame::XModel> model(held.component, UNO_QUERY_THROW);
            // The model's arguments include the filter that LibreOffice settled on by itself, as
            // none was asked for. If it is absent or not a string, loadFilter_ stays empty.
            const uno::Sequence<beans::PropertyValue> arguments = model->getArgs();
            for (const beans::PropertyValue& argument : arguments) {
                rtl::OUString filter;
                if (argument.Name == "FilterName" && (argument.Value >>= filter)) {
                    loaded->loadFilter_ = FromUno(filter);
                }
            }
            const std::string extension =
                LowerCase(std::filesystem::path(path).extension().string());
            // A text file named report.xlsx may be imported with this filter and is refused here,
            // while LIST.CSV passes because the extension was put in lower case first.
            if (loaded->loadFilter_ == kPlainTextFilter && extension != ".csv") {
                throw EWorkbookError(notWorkbook);
            }
            held.sheets.set(held.document->getSheets(), UNO_QUERY_THROW);
            return loaded;
        },
        [&] { return cannotOpen; });
}

} // namespace velmorant
