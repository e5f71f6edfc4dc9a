#pragma once

// The letter list the main window's grid shows: the session's listed letters, six columns each,
// written for the user (the date with the session's month names). Before the first listing the
// grid shows one empty row. The model reads the session; the window tells it which rows changed.

#include "mailbox/MessageList.h"

#include <QAbstractTableModel>
#include <string>

namespace velmorant {

class MailboxSession;

// The month names of the system locale, January first, short (UTF-8).
MonthNames UserMonthNames();

class LetterListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 6;

    LetterListModel(const MailboxSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text of the cell at a model row (from 0) and column; "" outside the letters.
    std::string Cell(int row, int column) const;

    // The session's letters first to last (from 1) changed; a new listing changes the count.
    void RowsChanged(int first, int last);

private:
    // The rows the grid shows for the session's list now.
    int SessionRows() const;

    const MailboxSession& session_;
    // The rows the views were last told of.
    int rows_ = 1;
};

} // namespace velmorant
