/*
 * Works on one spreadsheet document through UNO: its sheets, cell texts, storing and closing.
 * Operations on the open document first get the handles from Held, which refuses a closed
 * document, and then make their UNO calls inside Guarded, together with a lambda that words the
 * failure. Storing, closing and large block reads also go through Aside with the document's wait
 * hook, so that a waiting window can keep painting. Callers count rows and columns from 1 and name
 * the row first; UNO counts cells from 0 and takes the column first, so the conversion is made at
 * each cell or range call.
 */
#include "platform/workbook/CalcDocument.h"

#include "platform/workbook/FileUrl.h"
#include "platform/workbook/UnoPrivate.h"

#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <stdexcept>
#include <utility>

namespace velmorant {

using namespace calc_detail;

namespace {

// Keeps the callers' own counting in error texts, row first and from 1: row 3, column 2 reads "(3,
// 2)".
std::string CellName(int row, int column) {
    return "(" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

// Reading this many cells in one call is worth a helper thread.
constexpr int kLargeBlockCells = 4096;

} // namespace

// Takes over the handles, and with them the duty to close the document. The filter given here may
// still be empty: LoadDocumentOn fills it in once the document has told which one was used.
CalcDocument::CalcDocument(std::unique_ptr<Handles> handles, std::string loadFilter)
    : handles_(std::move(handles)), loadFilter_(std::move(loadFilter)) {}

// A document closed earlier costs nothing here, since Close returns at once when handles_ is
// empty. An EWorkbookError must not leave the destructor, as that would end the process.
CalcDocument::~CalcDocument() {
    try {
        Close();
    } catch (const EWorkbookError&) {
        // Nothing to tell from a destructor: the office refused or is gone, and either way the
        // document is no longer ours.
    }
}

// Closes without storing; calling it again does nothing.
void CalcDocument::Close() {
    if (handles_ == nullptr) {
        return;
    }
    // Moved out before the office is asked, so that the document counts as closed even when the
    // call below fails, and the destructor does not try a second time. The local pointer also
    // keeps the component and the wait hook alive until Aside returns.
    std::unique_ptr<Handles> handles = std::move(handles_);
    Aside(*handles->waitHook, [&] {
        Guarded(
            [&] {
                // A query that finds no XCloseable gives an empty reference instead of throwing,
                // which leaves dispose as the fallback.
                Reference<util::XCloseable> closeable(handles->component, UNO_QUERY);
                if (closeable.is()) {
                    // With true, whoever objects to the closing takes over the duty to close the
                    // document later, so it is not ours again even when this call throws.
                    closeable->close(true);
                } else {
                    handles->component->dispose();
                }
            },
            [] { return std::string("Не удалось закрыть рабочую книгу"); });
    });
}

// The gate for work on an open document: without it, a call after Close would go through a null
// pointer. The reference it returns is good until Close, which takes the handles away.
CalcDocument::Handles& CalcDocument::Held() {
    if (handles_ == nullptr) {
        throw EWorkbookError("Рабочая книга уже закрыта.");
    }
    return *handles_;
}

int CalcDocument::SheetCount() {
    Handles& handles = Held();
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

// Compares byte for byte, so case matters, and stops at the first match. Each step asks the office
// for one name, so the cost grows with the number of sheets. 0 can mean "none" because sheets
// count from 1.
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
    // Shared by two failures: a UNO call that throws, and a name that Calc silently left
    // unchanged, where the likely reason is added.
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
            // Queried without throwing: a document whose controller offers no spreadsheet view is
            // left as it is, and the call still succeeds.
            Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
            if (view.is()) {
                view->setActiveSheet(handles.Sheet(sheet));
            }
        },
        [&] { return "Не удалось сделать активным лист номер " + std::to_string(sheet); });
}

CalcDocument::SheetSize CalcDocument::Size(int sheet) {
    Handles& handles = Held();
    return Guarded(
        [&] {
            // The rows and columns of the whole sheet as a range, so the counts give its full
            // extent and not the part in use.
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
            // Column first and from 0: row 3, column 2 is asked for as getCellByPosition(1, 2).
            // XText gives the cell's displayed string, where XCell would give a number or a
            // formula.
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
            // setString does not interpret its input: "=A1" or "007" stays those characters, where
            // setFormula would make a formula or a number of them.
            cell->setString(ToUno(value));
        },
        [&] { return "Не удалось записать в ячейку " + CellName(row, column); });
}

// Fetches the block in one array call, then fills in the cells that did not come as strings. The
// result is rowCount rows of columnCount texts each.
std::vector<std::vector<std::string>> CalcDocument::ReadBlock(int sheet, int row, int column,
                                                              int rowCount, int columnCount) {
    Handles& handles = Held();
    // Tested after Held, so a closed document throws even for an empty block. Past this point the
    // end of the range cannot lie before its start.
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
    // Fills numeric as well as returning the rows, so numeric may be used only once this has
    // finished.
    const auto read = [&] {
        return Guarded(
            [&] {
                // The end of the range is inclusive and counted from 0, hence the -2: for row 5
                // and rowCount 3 the range runs from 4 to 6, which are rows 5 to 7 for the caller.
                // describe uses -1 because it counts from 1.
                Reference<sheet::XCellRangeData> range(
                    handles.Sheet(sheet)->getCellRangeByPosition(
                        column - 1, row - 1, column + columnCount - 2, row + rowCount - 2),
                    UNO_QUERY_THROW);
                const uno::Sequence<uno::Sequence<uno::Any>> data = range->getDataArray();
                std::vector<std::vector<std::string>> rows(
                    static_cast<std::size_t>(rowCount),
                    std::vector<std::string>(static_cast<std::size_t>(columnCount)));
                // Both bounds are checked, so an answer of another size cannot write outside rows;
                // cells it does not cover stay "".
                for (sal_Int32 r = 0; r < data.getLength() && r < rowCount; ++r) {
                    const uno::Sequence<uno::Any>& cells = data[r];
                    for (sal_Int32 c = 0; c < cells.getLength() && c < columnCount; ++c) {
                        rtl::OUString value;
                        // The extraction succeeds for a string and leaves other values alone.
                        // Converting the double here would lose the cell's format, such as a date
                        // or a fixed number of decimals.
                        if (cells[c] >>= value) {
                            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                                FromUno(value);
                        } else {
                            numeric.emplace_back(r, c);
                        }
                    }
                }
                return rows;
            },
            describe);
    };
    // 64 rows of 64 columns make 4096 cells and go through Aside; 63 rows of 64 make 4032 and are
    // read directly. Either way read has ended before numeric is looked at below.
    std::vector<std::vector<std::string>> result =
        rowCount * columnCount >= kLargeBlockCells ? Aside(*handles.waitHook, read) : read();
    // r and c are offsets from 0 within the block, while CellText counts from 1 on the sheet: in a
    // block starting at row 5, r = 2 is row 7. Each such cell costs calls of its own, so a block
    // full of numbers reads much more slowly than one of texts.
    for (const auto& [r, c] : numeric) {
        result[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
            CellText(sheet, row + r, column + c);
    }
    return result;
}

void CalcDocument::WriteBlock(int sheet, int row, int column,
                              const std::vector<std::vector<std::string>>& rows) {
    Handles& handles = Held();
    // Nothing to write, and a range of no rows or columns cannot be expressed below.
    if (rows.empty() || rows.front().empty()) {
        return;
    }
    const std::size_t width = rows.front().size();
    // Checked before the office is called, so a ragged table changes no cell. The copying loop
    // relies on it too, as it reads width cells from each row.
    for (const std::vector<std::string>& cells : rows) {
        if (cells.size() != width) {
            throw std::invalid_argument("WriteBlock: rows of different length");
        }
    }
    const int rowCount = static_cast<int>(rows.size());
    const int columnCount = static_cast<int>(width);
    Guarded(
        [&] {
            // Built to exactly the size of the range, which setDataArray requires. Each value goes
            // in as a string, so the cells take text even where it looks like a number.
            uno::Sequence<uno::Sequence<uno::Any>> data(rowCount);
            uno::Sequence<uno::Any>* dataRows = data.getArray();
            for (int r = 0; r < rowCount; ++r) {
                dataRows[r].realloc(columnCount);
                uno::Any* cells = dataRows[r].getArray();
                for (int c = 0; c < columnCount; ++c) {
                    cells[c] <<=
                        ToUno(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
                }
            }
            Reference<sheet::XCellRangeData> range(
                handles.Sheet(sheet)->getCellRangeByPosition(
                    column - 1, row - 1, column + columnCount - 2, row + rowCount - 2),
                UNO_QUERY_THROW);
            range->setDataArray(data);
        },
        [&] {
            return "Не удалось записать ячейки с " + CellName(row, column) + " по " +
                   CellName(row + rowCount - 1, column + columnCount - 1);
        });
}

// Held is called before Aside, so a closed document is refused on the caller's thread, before the
// long call begins.
void CalcDocument::StoreTo(const std::string& path, const std::string& filter) {
    Handles& handles = Held();
    Aside(*handles.waitHook, [&] { StoreHere(handles, path, filter); });
}

// The storing itself, without Aside. It is static and takes the handles, so that the background
// start in CalcOffice can store its first document directly from its own thread.
void CalcDocument::StoreHere(Handles& handles, const std::string& path, const std::string& filter) {
    try {
        Reference<frame::XStorable> storable(handles.component, UNO_QUERY_THROW);
        uno::Sequence<beans::PropertyValue> properties(2);
        properties.getArray()[0] = Property("FilterName", uno::Any(ToUno(filter)));
        properties.getArray()[1] = Property("Overwrite", uno::Any(true));
        // Writes a copy: unlike storeAsURL, storeToURL does not make path the document's own
        // location.
        storable->storeToURL(ToUno(FileUrlFromPath(path)), properties);
    } catch (const lang::DisposedException&) {
        // This handler has to stand before the one for uno::Exception, a base class of
        // DisposedException, which would otherwise catch it.
        throw EWorkbookError("связь с LibreOffice прервалась");
    } catch (const uno::Exception& error) {
        // Some UNO exceptions carry no message, so an empty reason gets a general text in its
        // place.
        const std::string reason = Reason(error);
        throw EWorkbookError(reason.empty() ? "LibreOffice не смог записать файл" : reason);
    }
}

} // namespace velmorant
