/*
 * Presents the session's letters to Qt views as a table, making each text when a view asks for it.
 * The model holds no letters, just rows_, the row count the views were last told. The session can
 * be ahead of that count, so RowsChanged has to follow a change of the list to bring the two
 * together.
 */
#include "app/LetterListModel.h"

#include "mailbox/LetterList.h"
#include "mailbox/MailboxSession.h"

#include <QLocale>
#include <array>

namespace velmorant {

namespace {

constexpr std::array<const char*, LetterListModel::kColumns> kHeadings = {
    "№", "От", "Тема", "Получено", "Размер(байт)", "Удалено"};

} // namespace

MonthNames UserMonthNames() {
    const QLocale locale = QLocale::system();
    MonthNames months;
    for (int month = 1; month <= 12; ++month) {
        // QLocale counts months from 1, the array from 0.
        months[static_cast<std::size_t>(month - 1)] =
            locale.monthName(month, QLocale::ShortFormat).toStdString();
    }
    return months;
}

LetterListModel::LetterListModel(const MailboxSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session), rows_(SessionRows()) {}

int LetterListModel::SessionRows() const {
    const LetterList& letters = session_.Letters();
    return letters.Total() ? letters.ListedCount() : 1;
}

int LetterListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : rows_;
}

int LetterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

std::string LetterListModel::Cell(int row, int column) const {
    const LetterList& letters = session_.Letters();
    // Both counts are checked: until RowsChanged runs, the session may hold fewer letters than the
    // views believe, and the empty row before the first listing has no letter behind it.
    if (row < 0 || row >= rows_ || row >= letters.ListedCount() || column < 0 ||
        column >= kColumns) {
        return std::string();
    }
    return ListCellText(letters.Row(row + 1), static_cast<ListColumn>(column), session_.Months());
}

QVariant LetterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return QString::fromStdString(Cell(index.row(), index.column()));
}

QVariant LetterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns) {
        return QString::fromUtf8(kHeadings[static_cast<std::size_t>(section)]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LetterListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    // The flags of a plain table cell; the grid itself starts no edit.
    return Qt::ItemIsEditable | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled |
           Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void LetterListModel::RowsChanged(int first, int last) {
    const int rows = SessionRows();
    if (rows > rows_) {
        // Qt requires rows_ to change between the begin and end calls. Growing from 1 row to 3
        // inserts rows 1 to 2; shrinking from 5 to 2 removes rows 2 to 4.
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    // Letters count from 1 and model rows from 0. A range left empty by the clamping, as when the
    // list has no rows, reports nothing.
    first = std::max(first, 1);
    last = std::min(last, rows_);
    if (first <= last) {
        emit dataChanged(index(first - 1, 0), index(last - 1, kColumns - 1),
                         {Qt::DisplayRole, Qt::EditRole});
    }
}

} // namespace velmorant
