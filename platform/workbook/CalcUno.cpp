/*
 * Drives a LibreOffice process over a UNO bridge on a named pipe and hands out its spreadsheets as
 * CalcDocument objects. CalcOffice starts the program and connects on first use, or earlier on a
 * background thread, and connects anew once the bridge is broken or the process has stopped. A
 * CalcDocument holds its UNO references in Handles, counts sheets, rows and columns from 1, and
 * reports UNO failures as EWorkbookError. Creating, loading, storing, closing and large reads go
 * through Aside, which keeps the caller's wait hook running meanwhile; the office and its
 * documents share that hook setting.
 */
#include "platform/workbook/CalcUno.h"

#include "platform/workbook/FileUrl.h"
#include "platform/workbook/SaveFilter.h"
#include "platform/workbook/WorkbookError.h"
#include "text/AsciiText.h"

#include <atomic>
#include <chrono>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/EventObject.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <rtl/bootstrap.hxx>
#include <rtl/ref.hxx>
#include <rtl/ustring.hxx>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace velmorant {

namespace {

namespace uno = com::sun::star::uno;
namespace beans = com::sun::star::beans;
namespace bridge = com::sun::star::bridge;
namespace connection = com::sun::star::connection;
namespace container = com::sun::star::container;
namespace frame = com::sun::star::frame;
namespace lang = com::sun::star::lang;
namespace sheet = com::sun::star::sheet;
namespace table = com::sun::star::table;
namespace text = com::sun::star::text;
namespace util = com::sun::star::util;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

rtl::OUString ToUno(const std::string& utf8) {
    // The length is passed explicitly, so a zero byte inside the text does not cut it short.
    return rtl::OStringToOUString(rtl::OString(utf8.data(), static_cast<sal_Int32>(utf8.size())),
                                  RTL_TEXTENCODING_UTF8);
}

std::string FromUno(const rtl::OUString& text) {
    const rtl::OString utf8 = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(utf8.getStr(), static_cast<std::size_t>(utf8.getLength()));
}

// LibreOffice's message without the source position it appends (" at ./path/file.cxx:123").
std::string Reason(const uno::Exception& error) {
    std::string message = FromUno(error.Message);
    // "Bad name at ./sc/a.cxx:12" becomes "Bad name". A message without the marker comes back
    // whole, and an empty one stays empty, which Join and StoreHere both allow for.
    const std::size_t position = message.find(" at ./");
    if (position != std::string::npos) {
        message.erase(position);
    }
    return message;
}

// Adds the full stop itself only when there is no reason; otherwise the text ends as the reason
// does.
std::string Join(const std::string& what, const std::string& reason) {
    return reason.empty() ? what + "." : what + ": " + reason;
}

// Runs a UNO call and turns its failure into an EWorkbookError that says what was being done.
template <class Call, class Describe>
auto Guarded(Call&& call, Describe&& describe) {
    try {
        // Only UNO exceptions are translated, so an EWorkbookError thrown inside the call reaches
        // the caller unchanged. DisposedException is itself a uno::Exception and has to be caught
        // first, or a lost connection would be reported like any other failure. The describe
        // function runs only on failure, so a successful call builds no message.
        return call();
    } catch (const lang::DisposedException&) {
        throw EWorkbookError(Join(describe(), "связь с LibreOffice прервалась"));
    } catch (const uno::Exception& error) {
        throw EWorkbookError(Join(describe(), Reason(error)));
    }
}

beans::PropertyValue Property(const char* name, const uno::Any& value) {
    beans::PropertyValue property;
    // The name has to be plain ASCII, because createFromAscii does no decoding.
    property.Name = rtl::OUString::createFromAscii(name);
    property.Value = value;
    return property;
}

std::string CellName(int row, int column) {
    return "(" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

// The process-wide UNO context on our side of the bridge. It lives until the process ends and
// is never torn down: bridges may still refer to it while static objects are destroyed.
Reference<uno::XComponentContext> LocalContext(const std::string& program) {
    static Reference<uno::XComponentContext>* context = nullptr;
    // Only the first successful call uses the program path; later calls return the same context
    // whatever they pass. If the bootstrap throws, the pointer stays null and the next call tries
    // again.
    if (context == nullptr) {
        const std::string programFolder = std::filesystem::path(program).parent_path().string();
        // This has to be set before the bootstrap below, which reads it. For a program at
        // /opt/office/program/soffice it names /opt/office/program/fundamentalrc.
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
    // The bridge may call this on a thread of its own, hence the atomic flag. The flag is not
    // cleared again: each new connection gets a new watch.
    void SAL_CALL disposing(const lang::EventObject&) override { broken = true; }
    std::atomic<bool> broken{false};
};

// The filter name LibreOffice reports for a file it read as delimited text; LoadDocumentOn
// compares against it.
constexpr const char* kPlainTextFilter = "Text - txt - csv (StarCalc)";

// Shared by Aside and AwaitBackgroundStart: the longest pause between two runs of the hook, apart
// from the time the hook itself takes.
constexpr auto kWaitHookInterval = std::chrono::milliseconds(50);

} // namespace

namespace calc_detail {

// Held through a shared_ptr by the office and by each document, so a document can still consult it
// when the office object is gone. The mutex keeps the hook and its thread matched as a pair.
struct WaitHookSetting {
    std::mutex mutex;
    OfficeWaitHook hook;
    std::thread::id thread; // the one that set it, the only one it runs on

    // The hook when this thread set it; nothing on any other thread.
    OfficeWaitHook Here() {
        // The hook is returned as a copy, so it runs with the mutex released and may itself call
        // SetWaitHook. Until a hook is set, the default thread id matches no running thread and
        // the result is empty.
        const std::lock_guard lock(mutex);
        return thread == std::this_thread::get_id() ? hook : OfficeWaitHook();
    }
};

} // namespace calc_detail

namespace {

// Runs the call on a helper thread while this one runs the wait hook every kWaitHookInterval,
// when a hook is set; otherwise here. Never a call that may start the office: the program ends
// with the thread that started it.
template <class Call>
auto Aside(calc_detail::WaitHookSetting& setting, Call&& call) {
    // Taken once per call: a hook changed while the call runs takes effect from the next one.
    const OfficeWaitHook hook = setting.Here();
    if (!hook) {
        return call();
    }
    // The async policy is needed: a deferred task would never become ready and the loop below
    // would not end. If the hook throws, the future's destructor waits for the call to finish, so
    // whatever the call captured by reference outlives it.
    auto result = std::async(std::launch::async, std::forward<Call>(call));
    // The first wait comes before the first hook, so a call that finishes within 50 ms does not
    // run the hook at all.
    while (result.wait_for(kWaitHookInterval) != std::future_status::ready) {
        hook();
    }
    // Rethrows on this thread whatever the call threw on the helper, so callers see the same
    // errors with or without a hook.
    return result.get();
}

// Reading this many cells in one call is worth a helper thread.
constexpr int kLargeBlockCells = 4096;

} // namespace

// Returns the previous hook so that the caller can put it back later. The calling thread becomes
// the hook's thread; an empty hook makes Aside run its calls in place.
OfficeWaitHook CalcOffice::SetWaitHook(OfficeWaitHook hook) {
    const std::lock_guard lock(waitHook_->mutex);
    std::swap(waitHook_->hook, hook);
    waitHook_->thread = std::this_thread::get_id();
    return hook;
}

// One live link to the office. The desktop is a proxy that works only while the bridge stands, and
// the watch is counted, so it can be asked about the bridge even after the bridge has let go of
// it.
struct CalcOffice::Connection {
    Reference<lang::XComponent> bridge;
    Reference<frame::XDesktop2> desktop;
    rtl::Reference<BridgeWatch> watch;
};

// The remote side of one open workbook. Close moves the whole structure out of the document, so a
// null handles_ is what marks a document as closed.
struct CalcDocument::Handles {
    std::shared_ptr<calc_detail::WaitHookSetting> waitHook;
    Reference<lang::XComponent> component;
    Reference<sheet::XSpreadsheetDocument> document;
    Reference<container::XIndexAccess> sheets;
    // Sheet proxies by number minus one, fetched on first use to save calls over the bridge. The
    // size is fixed at the first lookup, so code that adds, removes or reorders sheets must also
    // clear this. Renaming does not disturb it, since it holds objects and not names.
    std::vector<Reference<sheet::XSpreadsheet>> sheetCache;

    Reference<sheet::XSpreadsheet> Sheet(int number) {
        if (sheetCache.empty()) {
            sheetCache.resize(static_cast<std::size_t>(sheets->getCount()));
        }
        // With three sheets, 0 and 4 are refused and 3 uses index 2. The test against 1 comes
        // first because a negative number cast to size_t would turn into a huge one.
        if (number < 1 || static_cast<std::size_t>(number) > sheetCache.size()) {
            throw EWorkbookError("В рабочей книге нет листа номер " + std::to_string(number) + ".");
        }
        Reference<sheet::XSpreadsheet>& cached = sheetCache[static_cast<std::size_t>(number - 1)];
        // A failed fetch throws and leaves the slot empty, so the next request tries again.
        if (!cached.is()) {
            cached.set(sheets->getByIndex(number - 1), UNO_QUERY_THROW);
        }
        return cached;
    }
};

CalcOffice::CalcOffice(std::string program)
    : process_(std::move(program)), waitHook_(std::make_shared<calc_detail::WaitHookSetting>()) {}

CalcOffice::~CalcOffice() {
    Shutdown();
}

// Waits out a background start, closes the bridge, stops the program and only then lets the
// starting thread go. The object can be used again afterwards: the next Connect starts the office
// anew.
void CalcOffice::Shutdown() {
    {
        std::unique_lock lock(startMutex_);
        // Asks a running start to give up. The starter notices through CheckStartWanted or the
        // callback handed to process_.Start, so the wait below lasts until it reaches one of those
        // points.
        cancelStart_ = true;
        startChanged_.wait(lock, [this] { return !starting_; });
        // Cleared once the starter is done; left set, it would cancel every later start too.
        cancelStart_ = false;
        startFailure_ = nullptr;
    }
    // The bridge is closed while the program is still there to answer. The thread is released last
    // because the program ends with the thread that started it.
    Disconnect();
    process_.Stop();
    EndBackgroundThread();
}

// Lets the parked starter thread finish and joins it. The flag is set under the mutex so the
// wakeup cannot be missed, and the mutex is released before the join because the thread needs it
// to leave its wait. Called during a start, it would block until that start is over.
void CalcOffice::EndBackgroundThread() {
    if (!starter_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(startMutex_);
        releaseStarter_ = true;
    }
    startChanged_.notify_all();
    starter_.join();
}

void CalcOffice::StartInBackground() {
    {
        const std::lock_guard lock(startMutex_);
        // Nothing to do when a start is under way or a working connection exists.
        if (starting_ || (Connected() && process_.Running())) {
            return;
        }
    }
    // The thread of an earlier start holds nothing of use now: its program has gone.
    EndBackgroundThread();
    // The state is reset before the thread exists, so a caller that arrives at once already sees
    // starting_ and waits. The new thread needs this mutex only at its end.
    const std::lock_guard lock(startMutex_);
    starting_ = true;
    releaseStarter_ = false;
    startFailure_ = nullptr;
    starter_ = std::thread([this] {
        std::exception_ptr failure;
        try {
            // A first document, stored and loaded again, loads the spreadsheet part of the
            // office and its workbook filters, which the first workbook would otherwise wait
            // for.
            Connection& connection = ConnectHere();
            const std::string warmUp = process_.Folder() + "/warm-up.xlsx";
            {
                // Cancellation is checked between the slow steps, as a UNO call already running is
                // not interrupted.
                CheckStartWanted();
                const std::unique_ptr<CalcDocument> blank = NewDocumentOn(connection);
                blank->StoreHere(*blank->handles_, warmUp, SaveFilterFor(warmUp, ""));
                blank->Close();
            }
            CheckStartWanted();
            LoadDocumentOn(connection, warmUp, OpenMode::AsTemplate)->Close();
            std::filesystem::remove(warmUp);
        } catch (...) {
            // An exception that left the thread function would terminate the process, so it is
            // kept for AwaitBackgroundStart. A failed warm-up counts as a failed start too, even
            // though the connection itself may be up.
            failure = std::current_exception();
        }
        std::unique_lock lock(startMutex_);
        starting_ = false;
        startFailure_ = failure;
        startChanged_.notify_all();
        // The thread stays parked here after the work is done, since the office would end with it.
        // EndBackgroundThread releases it.
        startChanged_.wait(lock, [this] { return releaseStarter_; });
    });
}

void CalcOffice::CheckStartWanted() const {
    // Throwing unwinds the starter thread, closing any warm-up document on the way, and lands in
    // its catch-all handler.
    if (cancelStart_) {
        throw EWorkbookError("Запуск LibreOffice прерван.");
    }
}

// Returns once no background start is running, and reports its failure if it had one. It must not
// run on the starter thread, which would then wait for itself; that thread uses ConnectHere
// directly.
void CalcOffice::AwaitBackgroundStart() {
    std::unique_lock lock(startMutex_);
    while (starting_) {
        const OfficeWaitHook hook = waitHook_->Here();
        if (!hook) {
            startChanged_.wait(lock, [this] { return !starting_; });
            break;
        }
        // The mutex is released around the hook so that the starter can record its result and the
        // hook can call Starting without a deadlock.
        lock.unlock();
        hook();
        lock.lock();
        startChanged_.wait_for(lock, kWaitHookInterval, [this] { return !starting_; });
    }
    if (startFailure_) {
        // The failure is handed to one caller and cleared, so the next use tries to connect afresh
        // instead of failing with the old error.
        std::rethrow_exception(std::exchange(startFailure_, nullptr));
    }
}

bool CalcOffice::Starting() {
    const std::lock_guard lock(startMutex_);
    return starting_;
}

// Speaks only of the bridge as last reported by the watch. The process may have stopped without
// the flag being set yet, which is why callers also ask process_.Running().
bool CalcOffice::Connected() const {
    return connection_ != nullptr && !connection_->watch->broken;
}

void CalcOffice::Disconnect() {
    if (connection_ == nullptr) {
        return;
    }
    try {
        // A bridge already reported broken is not disposed again. Either way the connection is
        // dropped below, so afterwards connection_ is null.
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

// Reuses a working connection or builds a new one, starting the program. The new one is assembled
// in a local and stored only after Start returns, so a failure part-way leaves connection_ null
// and not half filled.
CalcOffice::Connection& CalcOffice::ConnectHere() {
    if (Connected() && process_.Running()) {
        return *connection_;
    }
    Disconnect();
    const Reference<uno::XComponentContext> local = LocalContext(process_.Program());
    auto fresh = std::make_unique<Connection>();
    process_.Start(
        [&](const std::string& pipeName) {
            return Guarded(
                [&] {
                    Reference<connection::XConnection> pipe;
                    try {
                        pipe = connection::Connector::create(local)->connect(
                            ToUno("pipe,name=" + pipeName));
                    } catch (const connection::NoConnectException&) {
                        // False tells process_.Start that the pipe has no listener yet, which is
                        // expected early in a start. Other UNO failures leave through Guarded as
                        // an EWorkbookError.
                        return false; // not listening yet
                    }
                    Reference<bridge::XBridge> link =
                        bridge::BridgeFactory::create(local)->createBridge("", "urp", pipe,
                                                                           nullptr);
                    // The office exports its component context under this name; the desktop, and
                    // through it each document, is reached from there.
                    Reference<uno::XComponentContext> remote(
                        link->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
                    fresh->desktop = frame::Desktop::create(remote);
                    fresh->bridge.set(link, UNO_QUERY_THROW);
                    fresh->watch = new BridgeWatch;
                    // From here on the loss of the bridge sets the watch's flag, which Connected
                    // reads.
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
    // Connecting stays outside Aside because it may start the program, which must not belong to a
    // short-lived helper thread.
    Connection& connection = Connect();
    return Aside(*waitHook_, [&] { return NewDocumentOn(connection); });
}

std::unique_ptr<CalcDocument> CalcOffice::NewDocumentOn(Connection& connection) {
    return Guarded(
        [&] {
            uno::Sequence<beans::PropertyValue> properties(1);
            // Hidden opens the workbook without showing a window.
            properties.getArray()[0] = Property("Hidden", uno::Any(true));
            auto handles = std::make_unique<CalcDocument::Handles>();
            handles->waitHook = waitHook_;
            handles->component = connection.desktop->loadComponentFromURL("private:factory/scalc",
                                                                          "_blank", 0, properties);
            handles->document.set(handles->component, UNO_QUERY_THROW);
            handles->sheets.set(handles->document->getSheets(), UNO_QUERY_THROW);
            return std::unique_ptr<CalcDocument>(new CalcDocument(std::move(handles), ""));
        },
        [] { return std::string("Не удалось создать рабочую книгу"); });
}

std::unique_ptr<CalcDocument> CalcOffice::LoadDocument(const std::string& path, OpenMode mode) {
    const std::string cannotOpen = "Не удалось открыть рабочую книгу " + path;
    struct stat status {};
    // Both checks come before Connect, so a wrong path fails without starting the office. stat
    // follows symbolic links, so a link to a regular file is accepted and a folder is refused.
    if (stat(path.c_str(), &status) != 0) {
        throw EWorkbookError(cannotOpen + ": файла нет.");
    }
    if (!S_ISREG(status.st_mode)) {
        throw EWorkbookError(cannotOpen + ": это не файл.");
    }
    Connection& connection = Connect();
    return Aside(*waitHook_, [&] { return LoadDocumentOn(connection, path, mode); });
}

std::unique_ptr<CalcDocument> CalcOffice::LoadDocumentOn(Connection& connection,
                                                         const std::string& path, OpenMode mode) {
    const std::string cannotOpen = "Не удалось открыть рабочую книгу " + path;
    const std::string notWorkbook = "Файл " + path + " не является рабочей книгой.";
    return Guarded(
        [&] {
            uno::Sequence<beans::PropertyValue> properties(4);
            beans::PropertyValue* property = properties.getArray();
            property[0] = Property("Hidden", uno::Any(true));
            // Macros in the file are not run on loading, and its links to other documents are not
            // refreshed.
            property[1] = Property(
                "MacroExecutionMode",
                uno::Any(sal_Int16(com::sun::star::document::MacroExecMode::NEVER_EXECUTE)));
            property[2] =
                Property("UpdateDocMode",
                         uno::Any(sal_Int16(com::sun::star::document::UpdateDocMode::NO_UPDATE)));
            // Each mode fills the fourth property, so none of the four is left without a name.
            // AsTemplate opens a new untitled document based on the file.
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
            // LibreOffice can answer with a null component instead of an exception, so this has to
            // be tested separately.
            if (!handles->component.is()) {
                throw EWorkbookError(notWorkbook);
            }
            // From here on the document is ours to close, whatever is found wrong with it.
            std::unique_ptr<CalcDocument> loaded(new CalcDocument(std::move(handles), ""));
            CalcDocument::Handles& held = *loaded->handles_;
            // Queried without throwing, because another kind of document, such as a text one, can
            // load well and still be no spreadsheet; it gets the clearer message below.
            held.document.set(held.component, UNO_QUERY);
            if (!held.document.is()) {
                throw EWorkbookError(notWorkbook);
            }
            Reference<frame::XModel> model(held.component, UNO_QUERY_THROW);
            // The model's arguments tell which filter LibreOffice actually chose for the file.
            const uno::Sequence<beans::PropertyValue> arguments = model->getArgs();
            for (const beans::PropertyValue& argument : arguments) {
                rtl::OUString filter;
                if (argument.Name == "FilterName" && (argument.Value >>= filter)) {
                    loaded->loadFilter_ = FromUno(filter);
                }
            }
            const std::string extension =
                LowerCase(std::filesystem::path(path).extension().string());
            // Plain text of many kinds can be taken in as a one-sheet table. Under this filter
            // notes.txt is refused, while data.csv passes.
            if (loaded->loadFilter_ == kPlainTextFilter && extension != ".csv") {
                throw EWorkbookError(notWorkbook);
            }
            held.sheets.set(held.document->getSheets(), UNO_QUERY_THROW);
            return loaded;
        },
        [&] { return cannotOpen; });
}

CalcDocument::CalcDocument(std::unique_ptr<Handles> handles, std::string loadFilter)
    : handles_(std::move(handles)), loadFilter_(std::move(loadFilter)) {}

CalcDocument::~CalcDocument() {
    try {
        Close();
    } catch (const EWorkbookError&) {
        // Nothing to tell from a destructor: the office refused or is gone, and either way the
        // document is no longer ours.
    }
}

void CalcDocument::Close() {
    if (handles_ == nullptr) {
        return;
    }
    // The handles leave the document before the attempt, so a second Close, or the destructor
    // after a failed one, does nothing. The local keeps them alive until the helper thread has
    // finished.
    std::unique_ptr<Handles> handles = std::move(handles_);
    Aside(*handles->waitHook, [&] {
        Guarded(
            [&] {
                Reference<util::XCloseable> closeable(handles->component, UNO_QUERY);
                if (closeable.is()) {
                    // Passing true hands over ownership: if something in the office objects to
                    // closing now, it becomes responsible for closing the document later.
                    closeable->close(true);
                } else {
                    handles->component->dispose();
                }
            },
            [] { return std::string("Не удалось закрыть рабочую книгу"); });
    });
}

// The gate for public operations on an open workbook: after Close they get a clear error instead
// of a null dereference.
CalcDocument::Handles& CalcDocument::Held() {
    if (handles_ == nullptr) {
        throw EWorkbookError("Рабочая книга уже закрыта.");
    }
    return *handles_;
}

int CalcDocument::SheetCount() {
    Handles& handles = Held();
    // Asked of the office each time, not taken from the sheet cache.
    return Guarded([&] { return static_cast<int>(handles.sheets->getCount()); },
                   [] { return std::string("Не удалось перечислить листы рабочей книги"); });
}

std::string CalcDocument::SheetName(int sheet) {
    Handles& handles = Held();
    return Guarded(
        [&] {
            Reference<container::XNamed> named(handles.Sheet(sheet), UNO_QUERY_THROW);
            return FromUno(named->getName());
        },
        [&] { return "Не удалось узнать имя листа номер " + std::to_string(sheet); });
}

// Returns the number of the first sheet whose name matches byte for byte, or 0 when none does;
// "data" does not find "Data". Every sheet passed costs at least one call over the bridge.
int CalcDocument::FindSheet(const std::string& name) {
    const int count = SheetCount();
    for (int sheet = 1; sheet <= count; ++sheet) {
        if (SheetName(sheet) == name) {
            return sheet;
        }
    }
    return 0;
}

void CalcDocument::RenameSheet(int sheet, const std::string& name) {
    Handles& handles = Held();
    const auto describe = [&] { return "Нельзя дать листу имя «" + name + "»"; };
    Guarded(
        [&] {
            Reference<container::XNamed> named(handles.Sheet(sheet), UNO_QUERY_THROW);
            named->setName(ToUno(name));
            // Calc ignores a name it does not allow instead of failing; look whether it took.
            if (FromUno(named->getName()) != name) {
                throw EWorkbookError(describe() +
                                     ": такое имя недопустимо или его уже носит другой лист.");
            }
        },
        describe);
}

void CalcDocument::ShowSheet(int sheet) {
    Handles& handles = Held();
    Guarded(
        [&] {
            Reference<frame::XModel> model(handles.component, UNO_QUERY_THROW);
            // Queried without throwing: a document with no spreadsheet view has no active sheet to
            // change, and the call then does nothing, without checking the sheet number.
            Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
            if (view.is()) {
                view->setActiveSheet(handles.Sheet(sheet));
            }
        },
        [&] { return "Не удалось сделать активным лист номер " + std::to_string(sheet); });
}

// Gives the dimensions of the whole sheet grid, not of the area that holds data.
CalcDocument::SheetSize CalcDocument::Size(int sheet) {
    Handles& handles = Held();
    return Guarded(
        [&] {
            Reference<table::XColumnRowRange> range(handles.Sheet(sheet), UNO_QUERY_THROW);
            return SheetSize{static_cast<int>(range->getRows()->getCount()),
                             static_cast<int>(range->getColumns()->getCount())};
        },
        [&] { return "Не удалось узнать размер листа номер " + std::to_string(sheet); });
}

std::string CalcDocument::CellText(int sheet, int row, int column) {
    Handles& handles = Held();
    return Guarded(
        [&] {
            // UNO takes the column first and counts from 0, so row 2, column 3 is asked for as (2,
            // 1). getString gives the text as displayed, with number formatting applied.
            Reference<text::XText> cell(
                handles.Sheet(sheet)->getCellByPosition(column - 1, row - 1), UNO_QUERY_THROW);
            return FromUno(cell->getString());
        },
        [&] { return "Не удалось прочитать ячейку " + CellName(row, column); });
}

void CalcDocument::SetCellText(int sheet, int row, int column, const std::string& value) {
    Handles& handles = Held();
    Guarded(
        [&] {
            Reference<text::XText> cell(
                handles.Sheet(sheet)->getCellByPosition(column - 1, row - 1), UNO_QUERY_THROW);
            // setString stores plain text: "12" does not become a number, nor "=A1" a formula.
            cell->setString(ToUno(value));
        },
        [&] { return "Не удалось записать в ячейку " + CellName(row, column); });
}

std::vector<std::vector<std::string>> CalcDocument::ReadBlock(int sheet, int row, int column,
                                                              int rowCount, int columnCount) {
    Handles& handles = Held();
    // An empty block gives an empty result without asking the office; the range below needs at
    // least one row and one column.
    if (rowCount <= 0 || columnCount <= 0) {
        return {};
    }
    const auto describe = [&] {
        return "Не удалось прочитать ячейки с " + CellName(row, column) + " по " +
               CellName(row + rowCount - 1, column + columnCount - 1);
    };
    // Numbers come as doubles from the array call; those cells are read again one by one for
    // the text they show.
    std::vector<std::pair<int, int>> numeric;
    const auto read = [&] {
        return Guarded(
            [&] {
                // The end positions are inclusive and count from 0. A block of 4 rows and 5
                // columns from row 2, column 3 covers columns 2 to 6 (3 + 5 - 2) and rows 1 to 4
                // (2 + 4 - 2).
                Reference<sheet::XCellRangeData> range(
                    handles.Sheet(sheet)->getCellRangeByPosition(
                        column - 1, row - 1, column + columnCount - 2, row + rowCount - 2),
                    UNO_QUERY_THROW);
                const uno::Sequence<uno::Sequence<uno::Any>> data = range->getDataArray();
                // Sized in full with empty strings, so the result has the requested shape even if
                // less data arrives.
                std::vector<std::vector<std::string>> rows(
                    static_cast<std::size_t>(rowCount),
                    std::vector<std::string>(static_cast<std::size_t>(columnCount)));
                for (sal_Int32 r = 0; r < data.getLength() && r < rowCount; ++r) {
                    const uno::Sequence<uno::Any>& cells = data[r];
                    for (sal_Int32 c = 0; c < cells.getLength() && c < columnCount; ++c) {
                        rtl::OUString value;
                        if (cells[c] >>= value) {
                            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                                FromUno(value);
                        } else {
                            // Extraction fails for anything that is not a string. The position is
                            // kept relative to the block, and the loop after the read adds the
                            // start row and column back.
                            numeric.emplace_back(r, c);
                        }
                    }
                }
                return rows;
            },
            describe);
    };
    std::vector<std::vector<std::string>> result =
        rowCount * columnCount >= kLargeBlockCells ? Aside(*handles.waitHook, read) : read();
    for (const auto& [r, c] : numeric) {
        result[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
            CellText(sheet, row + r, column + c);
    }
    return result;
}

void CalcDocument::WriteBlock(int sheet, int row, int column,
                              const std::vector<std::vector<std::string>>& rows) {
    Handles& handles = Held();
    if (rows.empty() || rows.front().empty()) {
        return;
    }
    const std::size_t width = rows.front().size();
    // Checked before anything is sent, so rows of uneven length leave the sheet untouched.
    for (const std::vector<std::string>& cells : rows) {
        if (cells.size() != width) {
            throw std::invalid_argument("WriteBlock: rows of different length");
        }
    }
    const int rowCount = static_cast<int>(rows.size());
    const int columnCount = static_cast<int>(width);
    Guarded(
        [&] {
            uno::Sequence<uno::Sequence<uno::Any>> data(rowCount);
            uno::Sequence<uno::Any>* dataRows = data.getArray();
            for (int r = 0; r < rowCount; ++r) {
                dataRows[r].realloc(columnCount);
                uno::Any* cells = dataRows[r].getArray();
                for (int c = 0; c < columnCount; ++c) {
                    // Each value goes in as a string, so digits are stored as text, just as
                    // SetCellText does.
                    cells[c] <<=
                        ToUno(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
                }
            }
            Reference<sheet::XCellRangeData> range(
                handles.Sheet(sheet)->getCellRangeByPosition(
                    column - 1, row - 1, column + columnCount - 2, row + rowCount - 2),
                UNO_QUERY_THROW);
            // The array must have exactly the shape of the range, which holds because both come
            // from rowCount and columnCount.
            range->setDataArray(data);
        },
        [&] {
            return "Не удалось записать ячейки с " + CellName(row, column) + " по " +
                   CellName(row + rowCount - 1, column + columnCount - 1);
        });
}

void CalcDocument::StoreTo(const std::string& path, const std::string& filter) {
    Handles& handles = Held();
    Aside(*handles.waitHook, [&] { StoreHere(handles, path, filter); });
}

// Unlike the operations wrapped in Guarded, this throws the bare reason without naming the file or
// the action, so any such context has to come from the caller.
void CalcDocument::StoreHere(Handles& handles, const std::string& path, const std::string& filter) {
    try {
        Reference<frame::XStorable> storable(handles.component, UNO_QUERY_THROW);
        uno::Sequence<beans::PropertyValue> properties(2);
        properties.getArray()[0] = Property("FilterName", uno::Any(ToUno(filter)));
        properties.getArray()[1] = Property("Overwrite", uno::Any(true));
        // storeToURL writes a copy and leaves the document's own location as it was. Overwrite
        // lets it replace an existing file.
        storable->storeToURL(ToUno(FileUrlFromPath(path)), properties);
    } catch (const lang::DisposedException&) {
        throw EWorkbookError("связь с LibreOffice прервалась");
    } catch (const uno::Exception& error) {
        const std::string reason = Reason(error);
        throw EWorkbookError(reason.empty() ? "LibreOffice не смог записать файл" : reason);
    }
}

} // namespace velmorant
