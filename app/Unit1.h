#pragma once

// The main window: tool bar, menus, the letter grid, the shown letter and the status bar. It
// creates the four dialogs after itself and reloads the settings and rules files into them each
// time it becomes active. Each handler hands its command the window's view and the parts of the
// mailbox session it needs; the window itself keeps no command state.

#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTableView;
class QToolBar;

namespace velmorant {

class CalcOffice;
class LetterListModel;
class MailboxSession;
class MailboxView;
class TAbout;
class TAdjustment;
class TNewMail;
class TRules;

class TMain : public QMainWindow {
    Q_OBJECT

public:
    // The program's data files live in the folder (a path ending in "/").
    explicit TMain(const std::string& folder, QWidget* parent = nullptr);
    ~TMain() override;

    const std::string& Folder() const { return folder_; }

    // The window as the mailbox commands see it, and what the commands share.
    MailboxView& View() { return *view_; }
    MailboxSession& Session() { return *session_; }

    // The status bar's only panel.
    QString StatusText() const;

    // Runs each time the window becomes active: writes the grid headings, reloads the settings
    // file into the settings dialog (creating it empty when missing) and the rules file into the
    // rules dialog.
    void FormActivate();

    void ToolButton1Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void ToolButton7Click();
    void ToolButton8Click();
    void ToolButton9Click();
    void ToolButton10Click();
    void ToolButton12Click();
    void ToolButton16Click();
    void ToolButton17Click();
    void N1Click();
    void N2Click();
    void N5Click();
    void N7Click();
    void N8Click();
    void N9Click();
    void N10Click();
    void Koi8rWindows12511Click();
    void WinKoi8r1Click();
    void Koi8rWindows12512Click();
    void Windows1251Koi8r1Click();
    void StringGrid1Click();
    void ListView1SelectItem();

    // The office of the window's processing runs (tests watch its start).
    CalcOffice& ProcessingOffice() { return *office_; }

protected:
    bool event(QEvent* event) override;

private:
    // The commands that a tool button and a menu item share.
    void OpenSettings();
    void CloseProgram();
    void SaveShownLetter();

    void CreateToolBar();
    void CreateMenus();
    void CreateControls();
    QAction* AddToolButton(const char* name, const char* hint, int icon);

    std::string folder_;
    // The office of the window's processing runs, started when the window becomes active with
    // rules to run, and ended with the window.
    std::unique_ptr<CalcOffice> office_;
    std::unique_ptr<MailboxSession> session_;
    std::unique_ptr<MailboxView> view_;
    // The failure of the last activation, shown once until an activation succeeds.
    std::optional<std::string> lastActivationError_;

    TAdjustment* Adjustment;
    TRules* Rules;
    TAbout* About;
    TNewMail* NewMail;

    QToolBar* ToolBar1;
    QAction* ToolButton1;
    QAction* ToolButton3;
    QAction* ToolButton8;
    QAction* ToolButton10;
    QAction* ToolButton9;
    QAction* ToolButton17;
    QAction* ToolButton12;
    QAction* ToolButton16;
    QAction* ToolButton4;
    QAction* ToolButton7;

    QMenuBar* MainMenu1;
    QAction* N1;
    QMenu* N3;
    QAction* N7;
    QMenu* N4;
    QAction* N5;
    QAction* N2;

    QMenu* PopupMenu1;
    QAction* N9;
    QAction* N10;
    QMenu* PopupMenu2;
    QAction* N8;
    QAction* Koi8rWindows12511;
    QAction* WinKoi8r1;
    QMenu* PopupMenu3;
    QAction* Koi8rWindows12512;
    QAction* Windows1251Koi8r1;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QProgressBar* ProgressBar1;
    LetterListModel* Letters;
    QTableView* StringGrid1;
    QListWidget* ListView1;
    QPlainTextEdit* Memo1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel;
};

} // namespace velmorant
