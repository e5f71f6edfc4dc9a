#pragma once

// The main window: tool bar, menus, the letter grid, the shown letter and the status bar. It
// creates the four dialogs after itself and reloads the settings and rules files into them each
// time it becomes active. Each command of the tool bar and the menus is one row of a table (its
// object name, label, icon and handler); each handler hands its command the window's view and the
// mailbox session, and the window draws what the session then holds.

#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QLabel;
class QStatusBar;
class QTableView;
class QToolBar;

namespace velmorant {

class CalcOffice;
class LetterListModel;
class MailboxSession;
class MailboxView;
class MainWindowView;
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
    MailboxView& View();
    MailboxSession& Session() { return *session_; }

    // The status bar's only panel.
    QString StatusText() const;

    // Runs each time the window becomes active: reloads the settings file into the settings
    // dialog (creating it empty when missing) and the rules file into the rules dialog, and
    // starts the office when there are rules to run.
    void reloadFiles();

    // The commands, as the tool bar and the menus run them.
    void openSettings();
    void openRules();
    // The rules dialog only with a connection to the internet.
    void openRulesWhenOnline();
    void countLetters();
    void readHeaders();
    void showLetter();
    void saveShownLetter();
    void composeLetter();
    void replyToLetter();
    void deleteLetter();
    void deleteAllLetters();
    void processLetters();
    void showAbout();
    void closeProgram();
    void subjectToWindows1251();
    void subjectToKoi8r();
    void textToWindows1251();
    void textToKoi8r();
    // A click on a row selects its columns 0 to 4.
    void selectClickedRow();

    // The office of the window's processing runs (tests watch its start).
    CalcOffice& ProcessingOffice() { return *office_; }

protected:
    bool event(QEvent* event) override;

private:
    using Handler = void (TMain::*)();
    // Runs a command as the user starts it: an error ends it with a message.
    void RunCommand(Handler handler);

    void CreateCommands();
    void CreateToolBar();
    void CreateMenus();
    void CreateControls();
    QAction* Command(const char* name) const;

    std::string folder_;
    // The office of the window's processing runs, started when the window becomes active with
    // rules to run, and ended with the window.
    std::unique_ptr<CalcOffice> office_;
    std::unique_ptr<MailboxSession> session_;
    std::unique_ptr<MainWindowView> view_;
    // The failure of the last activation, shown once until an activation succeeds.
    std::optional<std::string> lastActivationError_;

    TAdjustment* settingsDialog;
    TRules* rulesDialog;
    TAbout* aboutDialog;
    TNewMail* composeDialog;

    QToolBar* toolBar;
    std::vector<QAction*> commands;
    QMenu* letterTextMenu;
    QMenu* letterListMenu;

    QLabel* letterTotalLabel;
    QLabel* letterNumberLabel;
    QLabel* receivedLabel;
    QLabel* senderLabel;
    QLabel* subjectLabel;
    QProgressBar* progressBar;
    LetterListModel* letterList;
    QTableView* letterGrid;
    QListWidget* attachmentList;
    QPlainTextEdit* letterText;
    QStatusBar* statusBar_;
    QLabel* statusPanel;
};

} // namespace velmorant
