#include "app/LetterListModel.h"

#include "mailbox/MailboxSession.h"
#include "tests/support/TestFiles.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

// 5 March 2024 14:03:09.
const TDateTime kDate = 45356 + (14 * 3600 + 3 * 60 + 9) / 86400.0;

TEST(LetterListModel, UsersLanguageNamesTheMonth) {
    // Set before anything in this process asks for the system's language.
    const test::ScopedEnvironment russian(
        {{"LC_ALL", "ru_RU.UTF-8"}, {"LC_TIME", std::nullopt}, {"LANG", "ru_RU.UTF-8"}});
    EXPECT_EQ(ListDate(kDate, UserMonthNames()), "05 мар. 2024 14:03:09");
}

QStringList RowTexts(const LetterListModel& model, int row) {
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column) {
        texts.append(model.index(row, column).data().toString());
    }
    return texts;
}

// The model draws the session's rows: one empty row before any listing, the headings always, the
// cells from the letters, and only the rows it was told of.
TEST(LetterListModel, DrawsTheSessionsLettersAsTheyChange) {
    test::TestFolder folder;
    MailboxSession session(folder.Path());
    MonthNames months = kNumberedMonths;
    months[2] = "мар.";
    session.SetMonthNames(months);
    LetterListModel model(session);

    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(RowTexts(model, 0), QStringList(6));
    QStringList headings;
    for (int column = 0; column < model.columnCount(); ++column) {
        headings.append(model.headerData(column, Qt::Horizontal).toString());
    }
    EXPECT_EQ(headings, (QStringList{"№", "От", "Тема", "Получено", "Размер(байт)", "Удалено"}));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    session.Letters().SetListed(3, std::nullopt);
    LetterRow& second = session.Letters().Row(2);
    second.sender = "ivan@example.ru";
    second.subject = "Отчёт";
    second.date = kDate;
    second.size = 120;
    second.deleted = true;
    // Not told yet: the grid keeps what it showed.
    EXPECT_EQ(model.rowCount(), 1);
    model.RowsChanged(1, 3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(RowTexts(model, 1),
              (QStringList{"2", "ivan@example.ru", "Отчёт", "05 мар. 2024 14:03:09", "120", "Да"}));
    EXPECT_EQ(RowTexts(model, 2), (QStringList{"3", "", "", "", "-1", ""}));

    // A listing of an empty mailbox leaves no row.
    session.Letters().SetListed(0, std::nullopt);
    model.RowsChanged(1, 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.index(0, 0).data().toString(), "");
}

} // namespace
} // namespace velmorant
