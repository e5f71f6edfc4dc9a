/*
 * Pins what the user sees of the main window and its four dialogs: captions, sizes, positions,
 * menus, the tool bar and what screen readers are told. Each Layout test builds a new TMain on a
 * temporary folder and reads its state straight after construction; nothing is shown or clicked.
 * The dialogs are children of the main window, so DialogOf finds them by type, while Part finds a
 * control by its object name. Texts are compared exactly, including stray-looking spaces, so a
 * renamed control or an edited caption has to be changed here too.
 */
#include "app/Startup.h"
#include "app/Unit1.h"
#include "app/UnitAbout.h"
#include "compose/ui/UnitNewMail.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "processing/ui/UnitRules.h"
#include "settings/ui/UnitAdjustment.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/platform/ui/WindowParts.h"
#include "tests/support/TestFiles.h"

#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::DialogOf;
using test::Part;
using test::TestApplication;
using test::TestFolder;

// The main window works on the folder, so the folder is declared first: it exists before the
// window is built and is removed after the window is gone.
class Layout : public ::testing::Test {
protected:
    // Qt allows no widget without an application object. This runs before the first fixture of the
    // suite is built, and so before its TMain member.
    static void SetUpTestSuite() { TestApplication(); }
    TestFolder folder;
    TMain main{folder.Path()};
};

// Turns a menu or tool bar into a list that one comparison can check for order, names and texts.
// An action N1 with the text "Подключение" becomes "N1=Подключение", one without an object name
// starts with "=", and a separator becomes "|".
QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions) {
        texts.append(action->isSeparator() ? QStringLiteral("|")
                                           : action->objectName() + "=" + action->text());
    }
    return texts;
}

TEST_F(Layout, WindowsAreCreatedInOrderWithTheirCaptionsAndBorders) {
    QList<QWidget*> windows = {&main};
    // children() keeps the order in which the children were added, so the list also shows the
    // order of creation. The cast gives null for children that are not dialogs, such as the tool
    // bar, and they are passed over.
    for (QObject* child : main.children()) {
        if (auto* dialog = qobject_cast<QDialog*>(child)) {
            windows.append(dialog);
        }
    }
    struct Expected {
        const char* name;
        QString caption;
        bool fixed;
    };
    const Expected expected[] = {
        {"TMain", QStringLiteral("Velmorant Главное окно"), true},
        {"TAdjustment", QStringLiteral("Настройка подключения "), true},
        {"TRules", QStringLiteral("Правила обработки"), true},
        {"TAbout", QStringLiteral("О программе"), true},
        {"TNewMail", QStringLiteral("Отправка почты"), false},
    };
    // Has to stop the test when it fails, because the loop below indexes the list up to 4.
    ASSERT_EQ(windows.size(), 5);
    for (int index = 0; index < 5; ++index) {
        QWidget* window = windows[index];
        EXPECT_EQ(window->objectName(), expected[index].name);
        EXPECT_EQ(window->windowTitle(), expected[index].caption);
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint) << expected[index].name;
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint) << expected[index].name;
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << expected[index].name;
        // A window of fixed size has equal minimum and maximum sizes. The comparison works both
        // ways, so TNewMail must stay resizable.
        EXPECT_EQ(window->minimumSize() == window->maximumSize(), expected[index].fixed)
            << expected[index].name;
    }
    EXPECT_EQ(main.width(), 906);
    EXPECT_EQ(DialogOf<TAbout>(main)->size(), QSize(367, 263));
    // 636 x 243 as always, with a row for the note on plain text below the buttons.
    EXPECT_EQ(DialogOf<TAdjustment>(main)->size(), QSize(636, 286));
}

TEST_F(Layout, ToolBarButtonsHintsAndSeparators) {
    // The numbers in the names do not follow the order on the bar (8, 10, 9, 17, 12, 16), so a
    // button's place cannot be read from its name.
    EXPECT_EQ(Texts(Part<QToolBar>(main, "ToolBar1")->actions()),
              (QStringList{"|", "ToolButton1=Подключение", "|", "ToolButton3=Правила обработки",
                           "|", "ToolButton8=Число писем", "ToolButton10=Читать заголовки",
                           "ToolButton9=Читать текст письма", "ToolButton17=Сохранить письмо",
                           "ToolButton12=Создать сообщение", "ToolButton16=Удалить все сообщения",
                           "|", "ToolButton4=Обработка писем", "ToolButton7=Выход"}));
    EXPECT_EQ(Part<QToolBar>(main, "ToolBar1")->height(), 41);
    for (QAction* action : Part<QToolBar>(main, "ToolBar1")->actions()) {
        // Separators have neither icon nor text and would fail the checks below.
        if (action->isSeparator()) {
            continue;
        }
        EXPECT_TRUE(action->isEnabled());
        // The tool bar creates the button for an action itself, so the button can be reached only
        // through the action.
        QWidget* button = Part<QToolBar>(main, "ToolBar1")->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->size(), QSize(41, 31));
        // Qt does not pass an action's object name on to its button; the program has to set it,
        // and tools that look for the button by name depend on it.
        EXPECT_EQ(button->objectName(), action->objectName());
        EXPECT_FALSE(action->icon().isNull());
        // With the icon alone on show, the text reaches the user only through the tooltip and the
        // accessible name, which are checked next.
        EXPECT_EQ(static_cast<QToolButton*>(button)->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // Screen readers and test tools see the hint as the name and the button's own name as
        // its description.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), action->text());
        EXPECT_EQ(accessible->text(QAccessible::Description), action->objectName());
        EXPECT_EQ(button->toolTip(), action->text());
    }
}

TEST_F(Layout, MenusAndPopupMenus) {
    EXPECT_EQ(Part<QMenuBar>(main, "MainMenu1")->objectName(), "MainMenu1");
    // The entries for the two submenus have nothing before "=": N3 and N4 are the names of the
    // menus, not of the actions that open them.
    EXPECT_EQ(Texts(Part<QMenuBar>(main, "MainMenu1")->actions()),
              (QStringList{"N1=Подключение", "=Обработка", "=О программе", "N2=Выход"}));
    EXPECT_EQ(Part<QMenu>(main, "N3")->title(), QStringLiteral("Обработка"));
    EXPECT_EQ(Texts(Part<QMenu>(main, "N3")->actions()), QStringList{"N7=Правила обработки"});
    EXPECT_EQ(Part<QMenu>(main, "N4")->title(), QStringLiteral("О программе"));
    EXPECT_EQ(Texts(Part<QMenu>(main, "N4")->actions()), QStringList{"N5=Общее"});

    // N9 and N10 appear here and again in PopupMenu3, with the same names and texts, so a search
    // for an action by name alone can meet either menu's entry.
    EXPECT_EQ(Texts(Part<QMenu>(main, "PopupMenu1")->actions()),
              (QStringList{"N9=Ответить", "N10=Сохранить"}));
    EXPECT_EQ(Texts(Part<QMenu>(main, "PopupMenu2")->actions()),
              (QStringList{"N8=Удалить сообщение",
                           "Koi8rWindows12511=Преобразовать Koi8-r ---> Windows 1251",
                           "WinKoi8r1=Преобразовать Windows 1251 ---> Koi8-r"}));
    // The reply and the save of the shown letter follow the conversions, after a separator.
    EXPECT_EQ(Texts(Part<QMenu>(main, "PopupMenu3")->actions()),
              (QStringList{"Koi8rWindows12512=Преобразовать Koi8-r ---> Windows 1251",
                           "Windows1251Koi8r1=Преобразовать Windows 1251 ---> Koi8-r", "|",
                           "N9=Ответить", "N10=Сохранить"}));
    // With this policy Qt sends a signal instead of opening a menu itself. For Memo1 that also
    // keeps the editor's standard copy and paste menu from appearing in place of the program's
    // own.
    EXPECT_EQ(Part<QTableView>(main, "StringGrid1")->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(Part<QPlainTextEdit>(main, "Memo1")->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(Layout, MainWindowControls) {
    // One table serves controls of different kinds, so not every column counts for each row: text
    // is compared for labels only, and there an empty text means that the label must start out
    // empty.
    struct Expected {
        QWidget* control;
        QRect geometry; // an empty size is not checked
        QString text;
    };
    const Expected controls[] = {
        {Part<QGroupBox>(main, "GroupBox1"), {0, 0, 897, 577}, {}},
        {Part<QLabel>(main, "Label1"), {16, 16, 0, 0}, QStringLiteral("Заголовки сообщений")},
        {Part<QLabel>(main, "Label3"), {211, 16, 0, 0}, {}},
        {Part<QProgressBar>(main, "ProgressBar1"), {633, 13, 257, 17}, {}},
        {Part<QTableView>(main, "StringGrid1"), {14, 31, 881, 202}, {}},
        {Part<QLabel>(main, "Label2"), {16, 240, 0, 0}, QStringLiteral("Письмо :")},
        {Part<QLabel>(main, "Label4"), {104, 242, 0, 0}, {}},
        {Part<QLabel>(main, "Label10"), {16, 256, 0, 0}, QStringLiteral("Получено :")},
        {Part<QLabel>(main, "Label11"), {104, 256, 0, 0}, {}},
        {Part<QLabel>(main, "Label7"), {16, 272, 0, 0}, QStringLiteral("От :")},
        {Part<QLabel>(main, "Label8"), {104, 272, 0, 0}, {}},
        {Part<QLabel>(main, "Label5"), {16, 288, 0, 0}, QStringLiteral("Тема : ")},
        {Part<QLabel>(main, "Label6"), {104, 288, 0, 0}, {}},
        {Part<QLabel>(main, "Label9"), {16, 304, 0, 0}, QStringLiteral("Вложения :")},
        {Part<QListWidget>(main, "ListView1"), {104, 304, 785, 41}, {}},
        {Part<QPlainTextEdit>(main, "Memo1"), {16, 344, 881, 225}, {}},
    };
    for (const Expected& item : controls) {
        const std::string name = item.control->objectName().toStdString();
        // pos() is measured from the control's parent, not from the window's corner.
        EXPECT_EQ(item.control->pos(), item.geometry.topLeft()) << name;
        // A label's size follows from its font and text, so its rows give width and height as 0.
        // QRect calls such a rectangle empty, and only the position is compared: {16, 16, 0, 0}
        // checks the point (16, 16).
        if (!item.geometry.isEmpty()) {
            EXPECT_EQ(item.control->size(), item.geometry.size()) << name;
        }
        if (auto* label = qobject_cast<QLabel*>(item.control)) {
            EXPECT_EQ(label->text(), item.text) << name;
        }
    }
    // The fixed captions are bold. The labels that are filled in later, such as Label4 or Label8,
    // are left out of this check.
    for (QLabel* bold : {Part<QLabel>(main, "Label1"), Part<QLabel>(main, "Label2"),
                         Part<QLabel>(main, "Label10"), Part<QLabel>(main, "Label7"),
                         Part<QLabel>(main, "Label5"), Part<QLabel>(main, "Label9")}) {
        EXPECT_TRUE(bold->font().bold()) << bold->objectName().toStdString();
    }
    // pixelSize() is -1 for a font whose size was set in points, so this also requires the size to
    // be set in pixels, which keeps it independent of the screen's resolution.
    EXPECT_EQ(Part<QLabel>(main, "Label1")->font().pixelSize(), 13);
    EXPECT_EQ(Part<QLabel>(main, "Label2")->font().pixelSize(), 13);
    // The window is never shown here, so isVisible() would be false for every control. isHidden()
    // is true only for one that was hidden itself or is a window not yet shown.
    EXPECT_TRUE(Part<QProgressBar>(main, "ProgressBar1")->isHidden());
    EXPECT_EQ(Part<QStatusBar>(main, "StatusBar1")->height(), 19);
    EXPECT_EQ(Part<QLabel>(main, "StatusPanel")->parent(), Part<QStatusBar>(main, "StatusBar1"));

    QTableView& grid = *Part<QTableView>(main, "StringGrid1");
    EXPECT_EQ(grid.model()->columnCount(), 6);
    // The grid holds one row even before any letter has been read.
    EXPECT_EQ(grid.model()->rowCount(), 1);
    // The widths add up to 870 of the grid's 881 pixels, so all six columns are in view at the
    // start. Widening one by more than the rest brings in a horizontal scroll bar.
    const int widths[] = {43, 182, 391, 118, 79, 57};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(grid.columnWidth(column), widths[column]);
    }
    EXPECT_EQ(grid.rowHeight(0), 19);
    // The user may drag columns to other places and change their widths. columnWidth() above
    // counts columns by their place in the model, so moving them does not change which one is
    // meant.
    EXPECT_TRUE(grid.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_TRUE(grid.verticalHeader()->isHidden());
    EXPECT_TRUE(grid.showGrid());
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::ContiguousSelection);
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    // In a new window the session's current row is 1, although the view knows the grid's single
    // row by the index 0. Keep the two ways of counting apart when passing rows between them.
    EXPECT_EQ(main.Session().CurrentRow(), 1);
}

TEST_F(Layout, DialogCaptions) {
    struct Expected {
        QWidget* control;
        QString text;
    };
    // The controls come from the dialogs' public members, not from a search by name, so a removed
    // member stops the build instead of failing the test.
    const Expected captions[] = {
        {DialogOf<TAdjustment>(main)->incomingGroup, QStringLiteral("Сервер входящей почты")},
        {DialogOf<TAdjustment>(main)->outgoingGroup, QStringLiteral("Сервер исходящей почты")},
        {DialogOf<TAdjustment>(main)->incomingHostLabel, QStringLiteral("* Домен")},
        {DialogOf<TAdjustment>(main)->incomingPortLabel, QStringLiteral("* Порт")},
        {DialogOf<TAdjustment>(main)->outgoingHostLabel, QStringLiteral("* Домен")},
        {DialogOf<TAdjustment>(main)->outgoingPortLabel, QStringLiteral("* Порт")},
        {DialogOf<TAdjustment>(main)->loginLabel, QStringLiteral("* Имя входа  (login)")},
        {DialogOf<TAdjustment>(main)->passwordLabel, QStringLiteral("* Пароль")},
        {DialogOf<TAdjustment>(main)->fullNameLabel, QStringLiteral("Имя Фамилия")},
        {DialogOf<TAdjustment>(main)->saveButton, QStringLiteral("Сохранить")},
        {DialogOf<TAdjustment>(main)->closeButton, QStringLiteral("Закрыть")},
        {DialogOf<TRules>(main)->workbookGroup, QStringLiteral("Рабочая книга Excel")},
        {DialogOf<TRules>(main)->subjectGroup, QStringLiteral("Наименование листа EXCEL")},
        {DialogOf<TRules>(main)->fieldsGroup,
         QStringLiteral("Настройка списка полей (колонок таблицы EXCEL)")},
        {DialogOf<TRules>(main)->workbookNameLabel, QStringLiteral("* Имя :")},
        {DialogOf<TRules>(main)->subjectLabel, QStringLiteral("* Тема письма:")},
        {DialogOf<TRules>(main)->senderLabel, QStringLiteral("EMAIL отправителя:")},
        {DialogOf<TRules>(main)->fieldListLabel, QStringLiteral("* Список принятых полей:")},
        {DialogOf<TRules>(main)->newFieldLabel, QStringLiteral("Новое поле : ")},
        {DialogOf<TRules>(main)->requiredNoteLabel, QStringLiteral("* - обязательные поля")},
        {DialogOf<TRules>(main)->addFieldButton, QStringLiteral("Добавить")},
        {DialogOf<TRules>(main)->clearFieldsButton, QStringLiteral("Очистить")},
        {DialogOf<TRules>(main)->saveButton, QStringLiteral("Сохранить правила")},
        {DialogOf<TRules>(main)->closeButton, QStringLiteral("Закрыть")},
        {DialogOf<TNewMail>(main)->recipientGroup, QStringLiteral("Кому")},
        {DialogOf<TNewMail>(main)->oneAddressButton, QStringLiteral("Один адрес (имя@домен.xx)")},
        {DialogOf<TNewMail>(main)->addressListButton,
         QStringLiteral("Массив адресов (файл EXCEL)")},
        {DialogOf<TNewMail>(main)->subjectLabel, QStringLiteral("Тема: ")},
        {DialogOf<TNewMail>(main)->attachmentLabel, QStringLiteral("Прикрепить файл: ")},
        {DialogOf<TNewMail>(main)->textLabel, QStringLiteral("Текст сообщения:")},
        {DialogOf<TNewMail>(main)->sendButton, QStringLiteral("Отправить")},
        {DialogOf<TNewMail>(main)->exitButton, QStringLiteral("Выйти")},
        {DialogOf<TAbout>(main)->SiteLabel, QStringLiteral("Сайт программы:")},
        {DialogOf<TAbout>(main)->CloseButton, QStringLiteral("Закрыть")},
    };
    // Labels, buttons and group boxes have no common base class with a caption, so the type
    // decides which getter is used. QAbstractButton covers both push and radio buttons. A control
    // of any other type leaves text empty and fails against its expected caption, so a new kind of
    // control needs its own branch.
    for (const Expected& item : captions) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(item.control)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(item.control)) {
            text = button->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(item.control)) {
            text = group->title();
        }
        EXPECT_EQ(text, item.text) << item.control->objectName().toStdString();
    }
    // The settings dialog's fields where they stand.
    const std::pair<QLineEdit*, QRect> fields[] = {
        {DialogOf<TAdjustment>(main)->loginEdit, {152, 88, 121, 21}},
        {DialogOf<TAdjustment>(main)->passwordEdit, {360, 88, 121, 21}},
        {DialogOf<TAdjustment>(main)->fullNameEdit, {152, 124, 329, 21}},
    };
    // The full name field runs from the left edge of the login field to the right edge of the
    // password field: 152 + 329 = 481 and 360 + 121 = 481. A change to one of the three widths
    // breaks that line.
    for (const auto& [field, geometry] : fields) {
        EXPECT_EQ(field->geometry(), geometry) << field->objectName().toStdString();
    }
    EXPECT_EQ(DialogOf<TAdjustment>(main)->saveButton->geometry(), QRect(206, 192, 91, 33));
    EXPECT_EQ(DialogOf<TAdjustment>(main)->closeButton->geometry(), QRect(312, 192, 89, 33));
    // The first box ends at 8 + 305 = 313 and the second begins at 312, so their frames meet in
    // one shared pixel column. Both have the same top and height.
    EXPECT_EQ(DialogOf<TAdjustment>(main)->incomingGroup->geometry(), QRect(8, 24, 305, 57));
    EXPECT_EQ(DialogOf<TAdjustment>(main)->outgoingGroup->geometry(), QRect(312, 24, 305, 57));
}

// The object name goes into the accessible description, where test tools can find it. The
// accessible name stays free, because a name set there would replace the control's own text for a
// screen reader.
TEST_F(Layout, EveryNamedControlCarriesItsNameAsAccessibleDescriptionAndNoNameOverItsText) {
    QList<QWidget*> windows = {&main, DialogOf<TAdjustment>(main), DialogOf<TRules>(main),
                               DialogOf<TAbout>(main), DialogOf<TNewMail>(main)};
    // Guards the loop: if the search found no controls, no check inside would run and the test
    // would pass without having tested anything.
    int named = 0;
    for (QWidget* window : windows) {
        // findChildren() goes down through all levels. The dialogs are children of the main
        // window, so their controls are met there and once more in the dialog's own turn, and are
        // counted both times.
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        // The search returns descendants only, so the window itself is added by hand.
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            const QString name = widget->objectName();
            // Qt names some inner parts of its widgets itself, with the prefix "qt_", for example
            // the viewport of a scroll area. Those and unnamed widgets are not the program's to
            // describe.
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
                continue;
            }
            ++named;
            EXPECT_EQ(widget->accessibleDescription(), name);
            // These two buttons show a picture without text, so a screen reader would have nothing
            // to read out unless a name is set.
            const bool pictureOnly = (widget == DialogOf<TNewMail>(main)->attachmentButton ||
                                      widget == DialogOf<TNewMail>(main)->addressWorkbookButton);
            // Checks both directions at once: a picture button must have a name, and every other
            // control must have none.
            EXPECT_EQ(widget->accessibleName().isEmpty(), !pictureOnly) << name.toStdString();
        }
    }
    EXPECT_GT(named, 60);
}

TEST(Startup, StandardButtonsSpeakRussian) {
    // Runs without the fixture, since translations belong to the application and need no window.
    PrepareApplication(TestApplication());
    // translate() returns the source text when it finds no translation, so a missing catalogue
    // would show here as "Cancel". The two lines ask in different contexts, one for standard
    // buttons and one for the file dialog, because a text translated in one context is not found
    // through the other.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Открыть"));
}

} // namespace
} // namespace velmorant
