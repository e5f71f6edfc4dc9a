#include "app/LetterListModel.h"

namespace velmorant {

LetterListModel::LetterListModel(QObject* parent) : QAbstractTableModel(parent), rows_(1) {}

int LetterListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LetterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant LetterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return QString::fromStdString(Cell(index.column(), index.row()));
}

QVariant LetterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns) {
        return QString::fromStdString(headings_[static_cast<std::size_t>(section)]);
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

namespace {

bool Inside(int value, int bound) {
    return value >= 0 && value < bound;
}

const std::string kNoText;

} // namespace

const std::string& LetterListModel::Cell(int column, int row) const {
    if (!Inside(row, rowCount()) || !Inside(column, kColumns)) {
        return kNoText;
    }
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void LetterListModel::SetCell(int column, int row, std::string_view text) {
    if (!Inside(row, rowCount()) || !Inside(column, kColumns)) {
        return;
    }
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

const std::string& LetterListModel::Heading(int column) const {
    return Inside(column, kColumns) ? headings_[static_cast<std::size_t>(column)] : kNoText;
}

void LetterListModel::SetHeading(int column, std::string_view text) {
    if (!Inside(column, kColumns)) {
        return;
    }
    headings_[static_cast<std::size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void LetterListModel::SetRowCount(int rows) {
    const int current = rowCount();
    rows = rows < 0 ? 0 : rows;
    if (rows > current) {
        beginInsertRows(QModelIndex(), current, rows - 1);
        rows_.resize(static_cast<std::size_t>(rows));
        endInsertRows();
    } else if (rows < current) {
        beginRemoveRows(QModelIndex(), rows, current - 1);
        rows_.resize(static_cast<std::size_t>(rows));
        endRemoveRows();
    }
}

} // namespace velmorant
