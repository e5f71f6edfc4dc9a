#pragma once

// The UNO calls that the office and its documents share: conversions of text, the guard that
// turns a UNO failure into an EWorkbookError, the wait hook, and a document's handles. Private
// to the workbook component: only its own .cpp files include it, since it brings in the UNO
// headers, which no other layer has on its include path.

#include "platform/workbook/CalcDocument.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/WorkbookError.h"

#include <chrono>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <future>
#include <memory>
#include <mutex>
#include <rtl/ustring.hxx>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The UNO modules named below; each file includes the headers of the interfaces it calls.
namespace com::sun::star {
namespace bridge {}
namespace connection {}
namespace frame {}
namespace table {}
namespace text {}
namespace util {}
} // namespace com::sun::star

namespace velmorant {

namespace calc_detail {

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

inline rtl::OUString ToUno(const std::string& utf8) {
    return rtl::OStringToOUString(rtl::OString(utf8.data(), static_cast<sal_Int32>(utf8.size())),
                                  RTL_TEXTENCODING_UTF8);
}

inline std::string FromUno(const rtl::OUString& text) {
    const rtl::OString utf8 = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(utf8.getStr(), static_cast<std::size_t>(utf8.getLength()));
}

// LibreOffice's message without the source position it appends (" at ./path/file.cxx:123").
inline std::string Reason(const uno::Exception& error) {
    std::string message = FromUno(error.Message);
    const std::size_t position = message.find(" at ./");
    if (position != std::string::npos) {
        message.erase(position);
    }
    return message;
}

inline std::string Join(const std::string& what, const std::string& reason) {
    return reason.empty() ? what + "." : what + ": " + reason;
}

// Runs a UNO call and turns its failure into an EWorkbookError that says what was being done.
template <class Call, class Describe>
auto Guarded(Call&& call, Describe&& describe) {
    try {
        return call();
    } catch (const lang::DisposedException&) {
        throw EWorkbookError(Join(describe(), "связь с LibreOffice прервалась"));
    } catch (const uno::Exception& error) {
        throw EWorkbookError(Join(describe(), Reason(error)));
    }
}

inline beans::PropertyValue Property(const char* name, const uno::Any& value) {
    beans::PropertyValue property;
    property.Name = rtl::OUString::createFromAscii(name);
    property.Value = value;
    return property;
}

constexpr auto kWaitHookInterval = std::chrono::milliseconds(50);

struct WaitHookSetting {
    std::mutex mutex;
    OfficeWaitHook hook;
    std::thread::id thread; // the one that set it, the only one it runs on

    // The hook when this thread set it; nothing on any other thread.
    OfficeWaitHook Here() {
        const std::lock_guard lock(mutex);
        return thread == std::this_thread::get_id() ? hook : OfficeWaitHook();
    }
};

// Runs the call on a helper thread while this one runs the wait hook every kWaitHookInterval,
// when a hook is set; otherwise here. Never a call that may start the office: the program ends
// with the thread that started it.
template <class Call>
auto Aside(WaitHookSetting& setting, Call&& call) {
    const OfficeWaitHook hook = setting.Here();
    if (!hook) {
        return call();
    }
    auto result = std::async(std::launch::async, std::forward<Call>(call));
    while (result.wait_for(kWaitHookInterval) != std::future_status::ready) {
        hook();
    }
    return result.get();
}

} // namespace calc_detail

struct CalcDocument::Handles {
    std::shared_ptr<calc_detail::WaitHookSetting> waitHook;
    calc_detail::Reference<calc_detail::lang::XComponent> component;
    calc_detail::Reference<calc_detail::sheet::XSpreadsheetDocument> document;
    calc_detail::Reference<calc_detail::container::XIndexAccess> sheets;
    std::vector<calc_detail::Reference<calc_detail::sheet::XSpreadsheet>> sheetCache;

    calc_detail::Reference<calc_detail::sheet::XSpreadsheet> Sheet(int number) {
        if (sheetCache.empty()) {
            sheetCache.resize(static_cast<std::size_t>(sheets->getCount()));
        }
        if (number < 1 || static_cast<std::size_t>(number) > sheetCache.size()) {
            throw EWorkbookError("В рабочей книге нет листа номер " + std::to_string(number) + ".");
        }
        calc_detail::Reference<calc_detail::sheet::XSpreadsheet>& cached =
            sheetCache[static_cast<std::size_t>(number - 1)];
        if (!cached.is()) {
            cached.set(sheets->getByIndex(number - 1), calc_detail::UNO_QUERY_THROW);
        }
        return cached;
    }
};

} // namespace velmorant
