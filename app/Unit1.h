#pragma once

// The main window: tool bar, menus, the message grid, the shown letter and the status bar. It
// creates the four dialogs after itself and reloads the settings and rules files into them each
// time it becomes active.

#include "mailbox/LetterIds.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace velmorant {

class AttachmentStore;
class MailboxView;
class MailServerConnection;
class TAbout;
class TAdjustment;
class TIdMessage;
class TNewMail;
class TRules;

class TMain : public QMainWindow {
    Q_OBJECT

public:
    // The program's data files live in the folder (a path ending in "/").
    explicit TMain(const std::string& folder, QWidget* parent = nullptr);
    ~TMain() override;

    const std::string& Folder() const { return folder_; }

    // Runs each time the window becomes active: writes the grid headings, reloads the settings
    // file into the settings dialog (creating it empty when missing) and the rules file into the
    // rules dialog.
    void FormActivate();

    // The grid in the program's terms: row 0 is the heading row, data rows count from 1, and a
    // column is the position the user sees (columns can be moved). Texts are Windows-1251.
    std::string GridCell(int column, int row) const;
    void SetGridCell(int column, int row, std::string_view text);
    int GridRowCount() const;
    // At least the heading row remains.
    void SetGridRowCount(int rows);
    // The current data row (1 when none has been chosen).
    int GridRow() const;

    // The status bar's only panel.
    QString StatusText() const;
    void SetStatusText(const QString& text);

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

    // The window as the mailbox commands see it.
    MailboxView& View() { return *view_; }

    // The number of letters the server reported last.
    std::int32_t LetterCount = 0;
    // The letter each grid row stands for.
    LetterIds RowIds;
    // The one POP3 and one SMTP client, connected by each command that talks to a server.
    std::unique_ptr<MailServerConnection> Connection;
    // The one message object headers and letters are read into and letters are sent from.
    std::unique_ptr<TIdMessage> IdMessage1;
    // The folder "Attach" beside the executable.
    std::unique_ptr<AttachmentStore> Attachments;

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
    QTableWidget* StringGrid1;
    QListWidget* ListView1;
    QPlainTextEdit* Memo1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel;

protected:
    bool event(QEvent* event) override;

private:
    void CreateToolBar();
    void CreateMenus();
    void CreateControls();
    QAction* AddToolButton(const char* name, const char* hint, int icon);
    int GridColumn(int column) const;

    std::string folder_;
    std::unique_ptr<MailboxView> view_;
    // The failure of the last activation, shown once until an activation succeeds.
    std::optional<std::string> lastActivationError_;
};

} // namespace velmorant
