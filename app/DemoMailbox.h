#pragma once

// The demo mailbox: a data folder whose settings point at the test mail servers of
// `scripts/run.sh --demo`, whose rules pick the demo's requests, and which says so by a marker
// file, so that the main window shown on it is never taken for the user's own mail.

#include <string>

namespace velmorant {

// The marker of a demo data folder.
inline constexpr char kDemoMarkerFileName[] = ".velmorant-demo";

// The main window's title on a demo data folder (on any other it is "Velmorant Главное окно").
inline constexpr char kDemoWindowTitle[] = "Velmorant Главное окно — демонстрационный ящик";

// The demo's rules, in UTF-8: the workbook, the subject text and the fields.
inline constexpr char kDemoWorkbookName[] = "Заявки.xlsx";
inline constexpr char kDemoSubject[] = "Заявка";
inline constexpr const char* kDemoFields[] = {"Имя:", "Телефон:", "Город:"};

// The test mail servers the demo folder's settings name (one host for POP3 and SMTP).
struct DemoServers {
    std::string host;
    std::string pop3Port;
    std::string smtpPort;
    std::string login;
    std::string password;
};

// Whether the data folder (ending in "/") is a demo data folder.
bool IsDemoFolder(const std::string& folder);

// Makes the folder (mode 0700 when new) a demo data folder: the settings file with the servers
// and the password protected as the settings dialog saves it, the rules file and the marker.
// Throws std::runtime_error naming the file that could not be written.
void WriteDemoFolder(const std::string& folder, const DemoServers& servers);

} // namespace velmorant
