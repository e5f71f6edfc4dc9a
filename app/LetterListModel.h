#pragma once

// The letter list the main window's grid shows: a heading and six cells for each letter, all
// UTF-8. The mailbox commands fill it through the window's view; the grid only shows it.

#include <QAbstractTableModel>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

class LetterListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 6;

    // One row, empty, as before any headers were read.
    explicit LetterListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Columns are the model's own (not the positions the user sees); rows count from 0.
    const std::string& Cell(int column, int row) const;
    void SetCell(int column, int row, std::string_view text);
    const std::string& Heading(int column) const;
    void SetHeading(int column, std::string_view text);
    // Rows beyond are dropped; new rows are empty.
    void SetRowCount(int rows);

private:
    std::array<std::string, kColumns> headings_;
    std::vector<std::array<std::string, kColumns>> rows_;
};

} // namespace velmorant
