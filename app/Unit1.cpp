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
#include "platform/ui/WidgetText.h"
#include "platform/workbook/CalcOffice.h"
#include "processing/ProcessingRun.h"
#include "processing/ResultWorkbook.h"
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
constexpr int kClientHeight = 643;
constexpr int kToolBarHeight = 41;
constexpr int kStatusBarHeight = 19;

constexpr std::array<const char*, 6> kGridHeadings = {"№",        "От",           "Тема",
                                                      "Получено", "Размер(байт)", "Удалено"};
constexpr std::array<int, 6> kGridColumnWidths = {43, 182, 391, 118, 79, 57};

} // namespace

TMain::TMain(const std::string& folder, QWidget* parent)
    : QMainWindow(parent), folder_(folder), office_(std::make_unique<CalcOffice>()),
      session_(std::make_unique<MailboxSession>(folder)) {
    Named(this, "TMain");
    // On the demo mailbox the title says so, lest its letters be taken for the user's own.
    setWindowTitle(IsDemoFolder(folder_) ? QString::fromUtf8(kDemoWindowTitle)
                                         : QStringLiteral("Velmorant Главное окно"));
    SetWindowButtons(this, Qt::Window);

    CreateMenus();
    CreateToolBar();
    CreateControls();

    setFixedSize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // The four dialogs are children of this window, so each opens over it and ends with it. They
    // are made before the window is first shown because its first activation loads the settings
    // and rules files into the settings and rules dialogs. Nothing depends on the order among
    // the four beyond that.
    Adjustment = new TAdjustment(folder_, this);
    Rules = new TRules(folder_, *office_, this);
    About = new TAbout(this);
    NewMail = new TNewMail(*office_, this);

    view_ = std::make_unique<MainWindowView>(MainWindowControls{.settings = Adjustment,
                                                                .office = office_.get(),
                                                                .grid = StringGrid1,
                                                                .letters = Letters,
                                                                .letterTotal = Label3,
                                                                .letterNumber = Label4,
                                                                .subject = Label6,
                                                                .sender = Label8,
                                                                .received = Label11,
                                                                .text = Memo1,
                                                                .attachments = ListView1,
                                                                .progress = ProgressBar1,
                                                                .statusBar = StatusBar1,
                                                                .status = StatusPanel},
                                             *session_);
    // The compose dialog sends with the session's connection and message, whoever opens it.
    NewMail->SetServices({&session_->Connection(), &session_->Message(),
                          [this] { return view_->Settings(); },
                          [this] { view_->OpenSettingsDialog(); }, folder_});
}

TMain::~TMain() = default;

QAction* TMain::AddToolButton(const char* name, const char* hint, int icon) {
    QAction* action =
        Named(new QAction(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)),
                          QString::fromUtf8(hint), this),
              name);
    ToolBar1->addAction(action);
    if (QWidget* button = ToolBar1->widgetForAction(action)) {
        Named(button, name);
        button->setFixedSize(41, 31);
    }
    return action;
}

void TMain::CreateToolBar() {
    ToolBar1 = Named(new QToolBar(this), "ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFixedHeight(kToolBarHeight);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    ToolBar1->addSeparator();
    ToolButton1 = AddToolButton("ToolButton1", "Подключение", QStyle::SP_DriveNetIcon);
    ToolBar1->addSeparator();
    ToolButton3 =
        AddToolButton("ToolButton3", "Правила обработки", QStyle::SP_FileDialogDetailedView);
    ToolBar1->addSeparator();
    ToolButton8 = AddToolButton("ToolButton8", "Число писем", QStyle::SP_FileDialogInfoView);
    ToolButton10 = AddToolButton("ToolButton10", "Читать заголовки", QStyle::SP_FileDialogListView);
    ToolButton9 = AddToolButton("ToolButton9", "Читать текст письма", QStyle::SP_FileIcon);
    ToolButton17 = AddToolButton("ToolButton17", "Сохранить письмо", QStyle::SP_DialogSaveButton);
    ToolButton12 =
        AddToolButton("ToolButton12", "Создать сообщение", QStyle::SP_FileDialogNewFolder);
    ToolButton16 = AddToolButton("ToolButton16", "Удалить все сообщения", QStyle::SP_TrashIcon);
    ToolBar1->addSeparator();
    ToolButton4 = AddToolButton("ToolButton4", "Обработка писем", QStyle::SP_BrowserReload);
    ToolButton7 = AddToolButton("ToolButton7", "Выход", QStyle::SP_DialogCloseButton);

    connect(ToolButton1, &QAction::triggered, this, Guarded([this] { OpenSettings(); }));
    connect(ToolButton3, &QAction::triggered, this, Guarded([this] { ToolButton3Click(); }));
    connect(ToolButton8, &QAction::triggered, this, Guarded([this] { ToolButton8Click(); }));
    connect(ToolButton10, &QAction::triggered, this, Guarded([this] { ToolButton10Click(); }));
    connect(ToolButton9, &QAction::triggered, this, Guarded([this] { ToolButton9Click(); }));
    connect(ToolButton17, &QAction::triggered, this, Guarded([this] { SaveShownLetter(); }));
    connect(ToolButton12, &QAction::triggered, this, Guarded([this] { ToolButton12Click(); }));
    connect(ToolButton16, &QAction::triggered, this, Guarded([this] { ToolButton16Click(); }));
    connect(ToolButton4, &QAction::triggered, this, Guarded([this] { ToolButton4Click(); }));
    connect(ToolButton7, &QAction::triggered, this, Guarded([this] { CloseProgram(); }));
}

void TMain::CreateMenus() {
    MainMenu1 = Named(menuBar(), "MainMenu1");
    N1 = Named(MainMenu1->addAction(QStringLiteral("Подключение")), "N1");
    N3 = Named(MainMenu1->addMenu(QStringLiteral("Обработка")), "N3");
    N7 = Named(N3->addAction(QStringLiteral("Правила обработки")), "N7");
    N4 = Named(MainMenu1->addMenu(QStringLiteral("О программе")), "N4");
    N5 = Named(N4->addAction(QStringLiteral("Общее")), "N5");
    N2 = Named(MainMenu1->addAction(QStringLiteral("Выход")), "N2");
    connect(N1, &QAction::triggered, this, Guarded([this] { OpenSettings(); }));
    connect(N7, &QAction::triggered, this, Guarded([this] { N7Click(); }));
    connect(N5, &QAction::triggered, this, Guarded([this] { N5Click(); }));
    connect(N2, &QAction::triggered, this, Guarded([this] { CloseProgram(); }));

    const QString toKoi8r = QStringLiteral("Преобразовать Windows 1251 ---> Koi8-r");
    const QString toWindows1251 = QStringLiteral("Преобразовать Koi8-r ---> Windows 1251");

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    N9 = Named(PopupMenu1->addAction(QStringLiteral("Ответить")), "N9");
    N10 = Named(PopupMenu1->addAction(QStringLiteral("Сохранить")), "N10");
    connect(N9, &QAction::triggered, this, Guarded([this] { N9Click(); }));
    connect(N10, &QAction::triggered, this, Guarded([this] { SaveShownLetter(); }));

    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    N8 = Named(PopupMenu2->addAction(QStringLiteral("Удалить сообщение")), "N8");
    Koi8rWindows12511 = Named(PopupMenu2->addAction(toWindows1251), "Koi8rWindows12511");
    WinKoi8r1 = Named(PopupMenu2->addAction(toKoi8r), "WinKoi8r1");
    connect(N8, &QAction::triggered, this, Guarded([this] { N8Click(); }));
    connect(Koi8rWindows12511, &QAction::triggered, this,
            Guarded([this] { Koi8rWindows12511Click(); }));
    connect(WinKoi8r1, &QAction::triggered, this, Guarded([this] { WinKoi8r1Click(); }));

    PopupMenu3 = Named(new QMenu(this), "PopupMenu3");
    Koi8rWindows12512 = Named(PopupMenu3->addAction(toWindows1251), "Koi8rWindows12512");
    Windows1251Koi8r1 = Named(PopupMenu3->addAction(toKoi8r), "Windows1251Koi8r1");
    connect(Koi8rWindows12512, &QAction::triggered, this,
            Guarded([this] { Koi8rWindows12512Click(); }));
    connect(Windows1251Koi8r1, &QAction::triggered, this,
            Guarded([this] { Windows1251Koi8r1Click(); }));
    // The reply and the save of the shown letter are offered where the letter is.
    PopupMenu3->addSeparator();
    PopupMenu3->addAction(N9);
    PopupMenu3->addAction(N10);
}

void TMain::CreateControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    GroupBox1 = Named(new QGroupBox(client), "GroupBox1");
    GroupBox1->setGeometry(0, 0, 897, 577);

    Label1 = MakeLabel(GroupBox1, "Label1", "Заголовки сообщений", 16, 16);
    MakeBold(Label1, 13);
    Label3 = MakeLabel(GroupBox1, "Label3", "", 211, 16, 300);

    ProgressBar1 = Named(new QProgressBar(GroupBox1), "ProgressBar1");
    ProgressBar1->setGeometry(633, 13, 257, 17);
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    StringGrid1 = Named(new QTableView(GroupBox1), "StringGrid1");
    Letters = new LetterListModel(StringGrid1);
    StringGrid1->setModel(Letters);
    StringGrid1->setGeometry(14, 31, 881, 202);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(19);
    StringGrid1->verticalHeader()->setMinimumSectionSize(19);
    StringGrid1->horizontalHeader()->setFixedHeight(19);
    StringGrid1->horizontalHeader()->setSectionsMovable(true);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < static_cast<int>(kGridColumnWidths.size()); ++column) {
        StringGrid1->setColumnWidth(column, kGridColumnWidths[column]);
    }
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid1->setCurrentIndex(Letters->index(0, 0));
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) {
                PopupMenu2->popup(StringGrid1->viewport()->mapToGlobal(position));
            });
    connect(StringGrid1, &QTableView::clicked, this, Guarded([this] { StringGrid1Click(); }));

    Label2 = MakeLabel(GroupBox1, "Label2", "Письмо :", 16, 240);
    MakeBold(Label2, 13);
    Label4 = MakeLabel(GroupBox1, "Label4", "", 104, 242, 300);
    Label10 = MakeLabel(GroupBox1, "Label10", "Получено :", 16, 256);
    MakeBold(Label10);
    Label11 = MakeLabel(GroupBox1, "Label11", "", 104, 256, 785);
    Label7 = MakeLabel(GroupBox1, "Label7", "От :", 16, 272);
    MakeBold(Label7);
    Label8 = MakeLabel(GroupBox1, "Label8", "", 104, 272, 785);
    Label5 = MakeLabel(GroupBox1, "Label5", "Тема : ", 16, 288);
    MakeBold(Label5);
    Label6 = MakeLabel(GroupBox1, "Label6", "", 104, 288, 785);
    Label9 = MakeLabel(GroupBox1, "Label9", "Вложения :", 16, 304);
    MakeBold(Label9);

    ListView1 = Named(new QListWidget(GroupBox1), "ListView1");
    ListView1->setGeometry(104, 304, 785, 41);
    ListView1->setViewMode(QListView::ListMode);
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(true);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setFrameShape(QFrame::NoFrame);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setBackgroundRole(QPalette::Button);
    ListView1->viewport()->setBackgroundRole(QPalette::Button);
    connect(ListView1, &QListWidget::itemSelectionChanged, this,
            Guarded([this] { ListView1SelectItem(); }));

    Memo1 = Named(new QPlainTextEdit(GroupBox1), "Memo1");
    Memo1->setGeometry(16, 344, 881, 225);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        PopupMenu3->popup(Memo1->viewport()->mapToGlobal(position));
    });

    StatusBar1 = Named(statusBar(), "StatusBar1");
    StatusBar1->setFixedHeight(kStatusBarHeight);
    StatusBar1->setSizeGripEnabled(false);
    // A permanent label: a plain status message is cleared when the pointer crosses a menu.
    StatusPanel = Named(new QLabel(StatusBar1), "StatusPanel");
    StatusBar1->addPermanentWidget(StatusPanel, 1);
}

bool TMain::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        RunGuarded([this] {
            try {
                FormActivate();
                lastActivationError_.reset();
            } catch (const std::exception& error) {
                // Closing the message activates the window again; the same failure shown
                // again would bring the message back without end.
                if (lastActivationError_ == error.what()) {
                    return;
                }
                lastActivationError_ = error.what();
                throw;
            }
        });
    }
    return QMainWindow::event(event);
}

void TMain::FormActivate() {
    for (int column = 0; column < static_cast<int>(kGridHeadings.size()); ++column) {
        view_->SetGridCell(column, 0, kGridHeadings[column]);
    }
    Adjustment->LoadSettingsFile();
    Rules->LoadRulesFile();
    // With rules to run, the office the run needs starts now, in the background.
    if (FileExists(folder_ + kRulesFileName)) {
        office_->StartInBackground();
    }
}

QString TMain::StatusText() const {
    return StatusPanel->text();
}

void TMain::OpenSettings() {
    ShowModal(*Adjustment);
}

void TMain::CloseProgram() {
    close();
}

void TMain::SaveShownLetter() {
    SaveLetterFrom(*view_, folder_);
}

void TMain::ToolButton1Click() {
    OpenSettings();
}

void TMain::ToolButton3Click() {
    if (!session_->Connection().IsConnectedToInternet()) {
        ShowMessage(QStringLiteral("Нет соединения с интернетом!"));
        return;
    }
    ShowModal(*Rules);
}

void TMain::ToolButton7Click() {
    CloseProgram();
}

void TMain::ToolButton12Click() {
    ShowModal(*NewMail);
}

void TMain::N1Click() {
    OpenSettings();
}

void TMain::N2Click() {
    CloseProgram();
}

void TMain::N5Click() {
    ShowModal(*About);
}

void TMain::N7Click() {
    ShowModal(*Rules);
}

void TMain::ToolButton4Click() {
    SpreadsheetResultWorkbook workbook(*office_);
    ProcessingRun(*view_, session_->Connection(), workbook, session_->Message(), folder_)
        .Run(FieldText(*Rules->workbookNameEdit));
}

void TMain::ToolButton8Click() {
    CountLetters(*view_, session_->Connection()).Run();
}

void TMain::ToolButton10Click() {
    ReadHeaders(*view_, session_->Connection(), session_->Message()).Run();
}

void TMain::ToolButton9Click() {
    ViewLetter(*view_, session_->Connection(), session_->Message(), session_->Attachments()).Run();
}

void TMain::ToolButton16Click() {
    DeleteAllLetters(*view_, session_->Connection()).Run();
}

void TMain::ToolButton17Click() {
    SaveShownLetter();
}

void TMain::N8Click() {
    DeleteLetter(*view_, session_->Connection()).Run();
}

// The reply fills the compose dialog with the shown letter and opens it.
void TMain::N9Click() {
    const ReplyDraft reply = MakeReply(*view_);
    NewMail->letterText->setPlainText(Utf8WidgetLines(reply.lines));
    NewMail->addressEdit->setText(QString::fromStdString(reply.address));
    NewMail->subjectEdit->setText(QString::fromStdString(reply.subject));
    ShowModal(*NewMail);
}

void TMain::N10Click() {
    SaveShownLetter();
}

void TMain::Koi8rWindows12511Click() {
    ConvertSubjectCell(*view_, CodePageDirection::Koi8rToWindows1251);
}

void TMain::WinKoi8r1Click() {
    ConvertSubjectCell(*view_, CodePageDirection::Windows1251ToKoi8r);
}

void TMain::Koi8rWindows12512Click() {
    ConvertLetterText(*view_, CodePageDirection::Koi8rToWindows1251);
}

void TMain::Windows1251Koi8r1Click() {
    ConvertLetterText(*view_, CodePageDirection::Windows1251ToKoi8r);
}

void TMain::StringGrid1Click() {
    SelectListRow(*view_);
}

// Selecting an attachment item does nothing.
void TMain::ListView1SelectItem() {}

} // namespace velmorant
