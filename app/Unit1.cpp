/*
 * Builds the main window and turns each user action into work on the mailbox session. The
 * constructor makes the actions first, then the menus and tool bar that look them up by name, then
 * the controls, the dialogs and last the view that draws into those controls. A triggered action
 * goes through RunCommand, which runs its handler under a guard and then tells the view that the
 * command has ended. The mailbox handlers share no state but the view, the session, the office and
 * the data folder. Activation takes its own path, from event() to reloadFiles().
 */
#include "app/Unit1.h"

#include "app/DemoMailbox.h"
#include "app/LetterListModel.h"
#include "app/MainWindowView.h"
#include "app/UnitAbout.h"
#include "compose/ui/UnitNewMail.h"
#include "mailbox/CodePageCommands.h"
#include "mailbox/LetterArchive.h"
#include "mailbox/ListCommands.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/ViewLetter.h"
#include "platform/system/TextFile.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/workbook/CalcOffice.h"
#include "processing/ProcessingRun.h"
#include "processing/ResultWorkbook.h"
#include "processing/RulesFile.h"
#include "processing/ui/UnitRules.h"
#include "settings/ui/UnitAdjustment.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <array>
#include <exception>

namespace velmorant {

namespace {

// Changes a copy of the label's font, since a widget takes a new font only through setFont. A
// pixelSize of 0 keeps the size the label has. adjustSize comes last because bold or larger text
// needs more room than the label had; it keeps the top left corner.
void MakeBold(QLabel* label, int pixelSize = 0) {
    QFont font = label->font();
    font.setBold(true);
    if (pixelSize > 0) {
        font.setPixelSize(pixelSize);
    }
    label->setFont(font);
    label->adjustSize();
}

constexpr int kClientWidth = 906;
// The height leaves out the menu bar, which the constructor adds: a menu bar of 22 pixels makes a
// window of 906 by 665. The tool bar and the status bar take 41 and 19 of the 643, leaving about
// 583 for the central widget, which has to hold the letter panel's 577.
constexpr int kClientHeight = 643;
constexpr int kToolBarHeight = 41;
constexpr int kStatusBarHeight = 19;

// In pixels, indexed by model column. They add up to 870, so they fit the grid's 881 until a
// vertical scroll bar or the user's own resizing takes the room.
constexpr std::array<int, 6> kGridColumnWidths = {43, 182, 391, 118, 79, 57};

// The commands of the tool bar and the menus: object name, label, icon (a standard pixmap of the
// style; -1: none) and handler.
struct CommandRow {
    // The key that Command() searches for. It must be unique in the table, because the search
    // stops at the first match.
    const char* name;
    const char* label;
    int icon;
    // Handlers take no arguments and return nothing, so that RunCommand can run each of them the
    // same way.
    void (TMain::*handler)();
};

// A new row makes an action but shows it nowhere until kToolBarLayout or CreateMenus names it.
// Rows may share a handler, and equal labels may have different ones: ToolButton3 checks the
// connection before it opens the rules, while N7 opens them at once.
constexpr CommandRow kCommands[] = {
    {"ToolButton1", "Подключение", QStyle::SP_DriveNetIcon, &TMain::openSettings},
    {"ToolButton3", "Правила обработки", QStyle::SP_FileDialogDetailedView,
     &TMain::openRulesWhenOnline},
    {"ToolButton8", "Число писем", QStyle::SP_FileDialogInfoView, &TMain::countLetters},
    {"ToolButton10", "Читать заголовки", QStyle::SP_FileDialogListView, &TMain::readHeaders},
    {"ToolButton9", "Читать текст письма", QStyle::SP_FileIcon, &TMain::showLetter},
    {"ToolButton17", "Сохранить письмо", QStyle::SP_DialogSaveButton, &TMain::saveShownLetter},
    {"ToolButton12", "Создать сообщение", QStyle::SP_FileDialogNewFolder, &TMain::composeLetter},
    {"ToolButton16", "Удалить все сообщения", QStyle::SP_TrashIcon, &TMain::deleteAllLetters},
    {"ToolButton4", "Обработка писем", QStyle::SP_BrowserReload, &TMain::processLetters},
    {"ToolButton7", "Выход", QStyle::SP_DialogCloseButton, &TMain::closeProgram},
    {"N1", "Подключение", -1, &TMain::openSettings},
    {"N7", "Правила обработки", -1, &TMain::openRules},
    {"N5", "Общее", -1, &TMain::showAbout},
    {"N2", "Выход", -1, &TMain::closeProgram},
    {"N9", "Ответить", -1, &TMain::replyToLetter},
    {"N10", "Сохранить", -1, &TMain::saveShownLetter},
    {"N8", "Удалить сообщение", -1, &TMain::deleteLetter},
    {"Koi8rWindows12511", "Преобразовать Koi8-r ---> Windows 1251", -1,
     &TMain::subjectToWindows1251},
    {"WinKoi8r1", "Преобразовать Windows 1251 ---> Koi8-r", -1, &TMain::subjectToKoi8r},
    {"Koi8rWindows12512", "Преобразовать Koi8-r ---> Windows 1251", -1, &TMain::textToWindows1251},
    {"Windows1251Koi8r1", "Преобразовать Windows 1251 ---> Koi8-r", -1, &TMain::textToKoi8r},
};

// The tool bar's buttons in order; nullptr: a separator.
constexpr const char* kToolBarLayout[] = {
    nullptr,        "ToolButton1",  nullptr,       "ToolButton3",  nullptr,
    "ToolButton8",  "ToolButton10", "ToolButton9", "ToolButton17", "ToolButton12",
    "ToolButton16", nullptr,        "ToolButton4", "ToolButton7",
};

} // namespace

// view_ stays null until the end of the body, so no command may run before that. The office and
// the session are made in the initializer list because the list model, the dialogs and the view
// all receive one or both of them.
TMain::TMain(const std::string& folder, QWidget* parent)
    : QMainWindow(parent), folder_(folder), office_(std::make_unique<CalcOffice>()),
      session_(std::make_unique<MailboxSession>(folder)) {
    Named(this, "TMain");
    // On the demo mailbox the title says so, lest its letters be taken for the user's own.
    setWindowTitle(IsDemoFolder(folder_) ? QString::fromUtf8(kDemoWindowTitle)
                                         : QStringLiteral("Velmorant Главное окно"));
    SetWindowButtons(this, Qt::Window);
    session_->SetMonthNames(UserMonthNames());

    // Must come before the menus and the tool bar: both fetch their actions through Command(),
    // which finds nothing until the table has been turned into actions.
    CreateCommands();
    CreateMenus();
    CreateToolBar();
    CreateControls();

    // The size hint stands in for the menu bar's height because the window has not been laid out
    // yet. The hint depends on the entries, so the menus have to be filled by now.
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    // Without a screen the position is left to the platform. The available area excludes desktop
    // panels: on 1920 by 1040 a window of 906 by 665 gets its top left corner at 507, 187.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // The four dialogs are children of this window, so each opens over it and ends with it. They
    // are made before the window is first shown because its first activation loads the settings
    // and rules files into the settings and rules dialogs. Nothing depends on the order among
    // the four beyond that.
    settingsDialog = new TAdjustment(folder_, this);
    rulesDialog = new TRules(folder_, *office_, this);
    aboutDialog = new TAbout(this);
    composeDialog = new TNewMail(*office_, this);

    // The view gets plain pointers to the controls, so all of them and the settings dialog must
    // exist by now. Designated initializers have to follow the order in which the struct declares
    // its members.
    view_ = std::make_unique<MainWindowView>(MainWindowControls{.settings = settingsDialog,
                                                                .office = office_.get(),
                                                                .grid = letterGrid,
                                                                .letters = letterList,
                                                                .letterTotal = letterTotalLabel,
                                                                .letterNumber = letterNumberLabel,
                                                                .subject = subjectLabel,
                                                                .sender = senderLabel,
                                                                .received = receivedLabel,
                                                                .text = letterText,
                                                                .attachments = attachmentList,
                                                                .progress = progressBar,
                                                                .statusBar = statusBar_,
                                                                .status = statusPanel},
                                             *session_);
    // The compose dialog sends with the session's connection and message, whoever opens it.
    composeDialog->SetServices({&session_->Connection(), &session_->Message(),
                                [this] { return view_->Settings(); },
                                [this] { view_->OpenSettingsDialog(); }, folder_});
}

// Defined here because the header only declares the classes behind the unique_ptr members, and
// deleting them needs the full types. Members go in reverse order of declaration: the view, then
// the session it refers to, then the office. The child widgets and dialogs go later still, in the
// base class, so their destructors must not use the session or the office.
TMain::~TMain() = default;

MailboxView& TMain::View() {
    return *view_;
}

// CommandEnded stands outside the guard, so it also follows a command that ended with an error
// message.
void TMain::RunCommand(Handler handler) {
    RunGuarded([this, handler] { (this->*handler)(); });
    view_->CommandEnded();
}

void TMain::CreateCommands() {
    for (const CommandRow& row : kCommands) {
        auto* action = Named(new QAction(QString::fromUtf8(row.label), this), row.name);
        // Qt numbers its standard pixmaps from 0, so a negative icon cannot be mistaken for one of
        // them.
        if (row.icon >= 0) {
            action->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(row.icon)));
        }
        // The handler is copied into the lambda, which also drops the checked flag that triggered
        // carries.
        connect(action, &QAction::triggered, this,
                [this, handler = row.handler] { RunCommand(handler); });
        commands.push_back(action);
    }
}

// Compares whole names, case included, and gives nullptr for a name that is not in the table. The
// callers use the result unchecked, so a name in a menu or in kToolBarLayout has to match its row
// exactly.
QAction* TMain::Command(const char* name) const {
    for (QAction* action : commands) {
        if (action->objectName() == QLatin1String(name)) {
            return action;
        }
    }
    return nullptr;
}

void TMain::CreateToolBar() {
    toolBar = Named(new QToolBar(this), "ToolBar1");
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setFixedHeight(kToolBarHeight);
    toolBar->setIconSize(QSize(24, 24));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Together with the next line this keeps the tool bar in place: the main window's built-in
    // context menu would otherwise offer to hide it, and no command here would bring it back.
    toolBar->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, toolBar);

    for (const char* name : kToolBarLayout) {
        if (name == nullptr) {
            toolBar->addSeparator();
            continue;
        }
        QAction* action = Command(name);
        toolBar->addAction(action);
        // The tool bar makes the button itself when the action is added, so it can be named and
        // sized only afterwards. Button and action then share an object name, and a lookup by name
        // has to give the type as well.
        if (QWidget* button = toolBar->widgetForAction(action)) {
            Named(button, name);
            button->setFixedSize(41, 31);
        }
    }
}

// N1 and N2 sit directly on the menu bar and run at a click, while N7 and N5 are entries of
// drop-down menus.
void TMain::CreateMenus() {
    QMenuBar* mainMenu = Named(menuBar(), "MainMenu1");
    mainMenu->addAction(Command("N1"));
    Named(mainMenu->addMenu(QStringLiteral("Обработка")), "N3")->addAction(Command("N7"));
    Named(mainMenu->addMenu(QStringLiteral("О программе")), "N4")->addAction(Command("N5"));
    mainMenu->addAction(Command("N2"));

    // The reply and the save of the shown letter.
    QMenu* shownLetterMenu = Named(new QMenu(this), "PopupMenu1");
    shownLetterMenu->addActions({Command("N9"), Command("N10")});

    // Kept in a member, like the text menu below, because the context menu handlers set up in
    // CreateControls open it later.
    letterListMenu = Named(new QMenu(this), "PopupMenu2");
    letterListMenu->addActions({Command("N8"), Command("Koi8rWindows12511"), Command("WinKoi8r1")});

    letterTextMenu = Named(new QMenu(this), "PopupMenu3");
    letterTextMenu->addActions({Command("Koi8rWindows12512"), Command("Windows1251Koi8r1")});
    // The reply and the save of the shown letter are offered where the letter is.
    letterTextMenu->addSeparator();
    // A menu only lists its actions and the window still owns them, so one action can appear in
    // several menus with a single connection to its handler.
    letterTextMenu->addActions({Command("N9"), Command("N10")});
}

// Everything is placed by fixed pixel positions inside the letter panel, which works without
// layouts because the window has a fixed size. Captions start at 16 and their values at 104; a
// value 785 wide ends at 889, inside the panel's 897.
void TMain::CreateControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    QGroupBox* letterPanel = Named(new QGroupBox(client), "GroupBox1");
    letterPanel->setGeometry(0, 0, 897, 577);

    MakeBold(MakeLabel(letterPanel, "Label1", "Заголовки сообщений", 16, 16), 13);
    letterTotalLabel = MakeLabel(letterPanel, "Label3", "", 211, 16, 300);

    progressBar = Named(new QProgressBar(letterPanel), "ProgressBar1");
    progressBar->setGeometry(633, 13, 257, 17);
    // Equal ends make Qt draw a busy indicator instead of a share of the work done.
    progressBar->setRange(0, 0);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->hide();

    letterGrid = Named(new QTableView(letterPanel), "StringGrid1");
    letterList = new LetterListModel(*session_, letterGrid);
    // The model has to be set before the column widths and the current cell: a header without
    // columns ignores widths, and an index belongs to its model.
    letterGrid->setModel(letterList);
    letterGrid->setGeometry(14, 31, 881, 202);
    letterGrid->verticalHeader()->hide();
    // With a header of the same height, the 202 pixels of the grid show nine full rows: 183
    // divided by 19 is a little over nine.
    letterGrid->verticalHeader()->setDefaultSectionSize(19);
    letterGrid->verticalHeader()->setMinimumSectionSize(19);
    letterGrid->horizontalHeader()->setFixedHeight(19);
    letterGrid->horizontalHeader()->setSectionsMovable(true);
    letterGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    letterGrid->horizontalHeader()->setHighlightSections(false);
    letterGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < static_cast<int>(kGridColumnWidths.size()); ++column) {
        letterGrid->setColumnWidth(column, kGridColumnWidths[column]);
    }
    letterGrid->setShowGrid(true);
    letterGrid->setWordWrap(false);
    letterGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Ranges of single cells, not whole rows, because a click selects columns 0 to 4 and leaves
    // out the last of the six.
    letterGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    letterGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // When the model has no such cell the index is invalid, and the grid simply has no current
    // cell.
    letterGrid->setCurrentIndex(letterList->index(0, 0));
    letterGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt reports the position in viewport coordinates for a scrolling widget, while popup needs
    // screen coordinates, hence the mapping through the viewport and not the grid.
    connect(letterGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        letterListMenu->popup(letterGrid->viewport()->mapToGlobal(position));
    });
    // A click runs like a menu command, with the same guard and the same call to CommandEnded.
    // Moving through the grid with the keyboard does not emit this signal.
    connect(letterGrid, &QTableView::clicked, this,
            [this] { RunCommand(&TMain::selectClickedRow); });

    MakeBold(MakeLabel(letterPanel, "Label2", "Письмо :", 16, 240), 13);
    letterNumberLabel = MakeLabel(letterPanel, "Label4", "", 104, 242, 300);
    MakeBold(MakeLabel(letterPanel, "Label10", "Получено :", 16, 256));
    receivedLabel = MakeLabel(letterPanel, "Label11", "", 104, 256, 785);
    MakeBold(MakeLabel(letterPanel, "Label7", "От :", 16, 272));
    senderLabel = MakeLabel(letterPanel, "Label8", "", 104, 272, 785);
    MakeBold(MakeLabel(letterPanel, "Label5", "Тема : ", 16, 288));
    subjectLabel = MakeLabel(letterPanel, "Label6", "", 104, 288, 785);
    MakeBold(MakeLabel(letterPanel, "Label9", "Вложения :", 16, 304));

    attachmentList = Named(new QListWidget(letterPanel), "ListView1");
    attachmentList->setGeometry(104, 304, 785, 41);
    attachmentList->setViewMode(QListView::ListMode);
    // Left to right with wrapping fills the low strip row by row; the default flow would stack the
    // attachments in one column.
    attachmentList->setFlow(QListView::LeftToRight);
    attachmentList->setWrapping(true);
    attachmentList->setIconSize(QSize(16, 16));
    attachmentList->setFrameShape(QFrame::NoFrame);
    attachmentList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The viewport paints the area behind the items, so it needs the role as well as the list;
    // both then take the button colour instead of that of an input field.
    attachmentList->setBackgroundRole(QPalette::Button);
    attachmentList->viewport()->setBackgroundRole(QPalette::Button);

    letterText = Named(new QPlainTextEdit(letterPanel), "Memo1");
    letterText->setGeometry(16, 344, 881, 225);
    letterText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    letterText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines stay whole and are reached by scrolling. With both scroll bars always on, the
    // visible area stays the same size for each letter.
    letterText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Replaces the editor's standard menu of copy and paste with the window's own; the keyboard
    // shortcuts for them still work.
    letterText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(letterText, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        letterTextMenu->popup(letterText->viewport()->mapToGlobal(position));
    });

    statusBar_ = Named(statusBar(), "StatusBar1");
    statusBar_->setFixedHeight(kStatusBarHeight);
    statusBar_->setSizeGripEnabled(false);
    // A permanent label: a plain status message is cleared when the pointer crosses a menu.
    statusPanel = Named(new QLabel(statusBar_), "StatusPanel");
    // The stretch of 1 lets the label fill the bar.
    statusBar_->addPermanentWidget(statusPanel, 1);
}

// The guard shows the error thrown again inside it, and the base class still gets the event
// afterwards, whether the reload worked or not. Closing a dialog also activates the window, so the
// files are read again after each visit to one.
bool TMain::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        RunGuarded([this] {
            try {
                reloadFiles();
                // Reached only when the whole reload succeeded. A failure "A" is shown once and
                // then kept quiet; after a good reload, or after a different failure "B", "A" is
                // shown again.
                lastActivationError_.reset();
            } catch (const std::exception& error) {
                // Closing the message activates the window again; the same failure shown
                // again would bring the message back without end.
                if (lastActivationError_ == error.what()) {
                    return;
                }
                // Stored before the throw because the message is shown further out, and the
                // activation that follows its closing must already find the text here.
                lastActivationError_ = error.what();
                throw;
            }
        });
    }
    return QMainWindow::event(event);
}

// An exception from the settings file leaves the rules unread and the office unstarted until the
// next activation, so one activation reports one failure at most.
void TMain::reloadFiles() {
    settingsDialog->LoadSettingsFile();
    rulesDialog->LoadRulesFile();
    // With rules to run, the office the run needs starts now, in the background.
    if (FileExists(folder_ + kRulesFileName)) {
        // Requested again at each activation while the rules file exists, so it has to cope with
        // an office that is already started.
        office_->StartInBackground();
    }
}

QString TMain::StatusText() const {
    return statusPanel->text();
}

void TMain::openSettings() {
    ShowModal(*settingsDialog);
}

void TMain::openRules() {
    ShowModal(*rulesDialog);
}

void TMain::openRulesWhenOnline() {
    // Being offline is answered with a message and a plain return, not an exception, so the
    // command counts as ended normally.
    if (!session_->Connection().IsConnectedToInternet()) {
        ShowMessage(QStringLiteral("Нет соединения с интернетом!"));
        return;
    }
    openRules();
}

void TMain::closeProgram() {
    // Closing the last window ends the event loop by Qt's default, and with it the program.
    close();
}

void TMain::saveShownLetter() {
    SaveLetterFrom(*view_, *session_, folder_);
}

// Opens the same dialog as a reply does, but without filling in a draft first.
void TMain::composeLetter() {
    ShowModal(*composeDialog);
}

void TMain::showAbout() {
    ShowModal(*aboutDialog);
}

// The workbook is the one the rules file names, as the command reads it.
void TMain::processLetters() {
    // Read afresh from disk, so the run follows the saved file and not unsaved changes in the
    // rules dialog. Missing rules and rules without a workbook name both give Run an empty name.
    const auto rules = ReadRulesFile(folder_ + kRulesFileName);
    const std::string workbookName =
        rules ? CollectRules(*rules).workbookName.value_or("") : std::string();
    // A local object, so it outlives the ProcessingRun below, which exists for that one statement.
    SpreadsheetResultWorkbook workbook(*office_);
    ProcessingRun(*view_, *session_, workbook, folder_).Run(workbookName);
}

// The command object lives for this one statement, as in the handlers below; whatever must last
// beyond it has to be in the session or the view.
void TMain::countLetters() {
    CountLetters(*view_, *session_).Run();
}

void TMain::readHeaders() {
    ReadHeaders(*view_, *session_).Run();
}

void TMain::showLetter() {
    ViewLetter(*view_, *session_).Run();
}

void TMain::deleteAllLetters() {
    DeleteAllLetters(*view_, *session_).Run();
}

void TMain::deleteLetter() {
    DeleteLetter(*view_, *session_).Run();
}

// The reply fills the compose dialog with the shown letter and opens it.
void TMain::replyToLetter() {
    // Made from the session alone, before the dialog is touched: if this throws, the dialog is
    // neither filled nor opened.
    const ReplyDraft reply = MakeReply(*session_);
    composeDialog->FillDraft(reply.address, reply.subject, reply.lines);
    ShowModal(*composeDialog);
}

// The four conversions differ in target, subject cell or letter text, and in direction. The labels
// are the same in both context menus, so only the action names tell them apart: Koi8rWindows12511
// leads here, Koi8rWindows12512 to textToWindows1251.
void TMain::subjectToWindows1251() {
    ConvertSubjectCell(*view_, *session_, CodePageDirection::Koi8rToWindows1251);
}

void TMain::subjectToKoi8r() {
    ConvertSubjectCell(*view_, *session_, CodePageDirection::Windows1251ToKoi8r);
}

void TMain::textToWindows1251() {
    ConvertLetterText(*view_, *session_, CodePageDirection::Koi8rToWindows1251);
}

void TMain::textToKoi8r() {
    ConvertLetterText(*view_, *session_, CodePageDirection::Windows1251ToKoi8r);
}

// Written as a handler so that RunCommand can run it. The grid has already moved its current cell
// when it reports a click, so no row needs to be passed.
void TMain::selectClickedRow() {
    view_->CurrentRowChanged(true);
}

} // namespace velmorant
