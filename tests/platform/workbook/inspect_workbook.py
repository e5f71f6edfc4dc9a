#!/usr/bin/python3
"""Reads a workbook with readers independent of LibreOffice and prints what the tests check.

    inspect_workbook.py read PATH      one line per fact, fields separated by tabs:
        format  xls-biff8 | xlsx | ods
        sheet   INDEX NAME
        cell    SHEET ROW COLUMN KIND VALUE    (KIND: s text, n number, f formula, b boolean)
        bold    SHEET ROW COLUMN
    inspect_workbook.py make-fixture PATH   writes an .xlsx with formatting, a formula and a
        second sheet

Rows, columns and sheets count from 1. Tabs, line feeds and backslashes in values are escaped.
"""
import sys
import zipfile


def escape(value):
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def emit(*fields):
    print("\t".join(escape(field) for field in fields))


def read_xls(path):
    import xlrd

    book = xlrd.open_workbook(path, formatting_info=True)
    if book.biff_version != 80:
        emit("format", "xls-biff%d" % book.biff_version)
    else:
        emit("format", "xls-biff8")
    kinds = {xlrd.XL_CELL_TEXT: "s", xlrd.XL_CELL_NUMBER: "n", xlrd.XL_CELL_BOOLEAN: "b"}
    for index, sheet in enumerate(book.sheets(), start=1):
        emit("sheet", index, sheet.name)
        for row in range(sheet.nrows):
            for column in range(sheet.ncols):
                cell = sheet.cell(row, column)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                value = cell.value
                if cell.ctype == xlrd.XL_CELL_NUMBER and value == int(value):
                    value = int(value)
                emit("cell", index, row + 1, column + 1, kinds.get(cell.ctype, "?"), value)
                font = book.font_list[book.xf_list[cell.xf_index].font_index]
                # LibreOffice marks bold by the weight alone, not by the old bold flag.
                if font.bold or font.weight >= 700:
                    emit("bold", index, row + 1, column + 1)


def read_xlsx(path):
    import openpyxl

    emit("format", "xlsx")
    book = openpyxl.load_workbook(path)
    for index, sheet in enumerate(book.worksheets, start=1):
        emit("sheet", index, sheet.title)
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                emit("cell", index, cell.row, cell.column, cell.data_type, cell.value)
                if cell.font is not None and cell.font.b:
                    emit("bold", index, cell.row, cell.column)


def read(path):
    with open(path, "rb") as stream:
        head = stream.read(8)
    if head == b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        read_xls(path)
    elif head.startswith(b"PK"):
        with zipfile.ZipFile(path) as archive:
            names = archive.namelist()
            if "mimetype" in names:
                emit("format", "ods" if archive.read("mimetype") ==
                     b"application/vnd.oasis.opendocument.spreadsheet" else "zip")
            elif "[Content_Types].xml" in names:
                read_xlsx(path)
            else:
                emit("format", "zip")
    else:
        emit("format", "unknown")


def make_fixture(path):
    import openpyxl
    from openpyxl.styles import Font

    book = openpyxl.Workbook()
    data = book.active
    data.title = "Данные"
    data["A1"] = "EMAIL"
    data["A1"].font = Font(bold=True)
    data["A2"] = "первый@example.ru"
    data["B1"] = 1
    data["B2"] = 2
    data["B3"] = 3
    data["B4"] = "=SUM(B1:B3)"
    totals = book.create_sheet("Итоги")
    totals["A1"] = "всего"
    book.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("read", "make-fixture"):
        sys.exit(__doc__)
    (read if sys.argv[1] == "read" else make_fixture)(sys.argv[2])
