// velmorant-demo-data: makes the data folder of `scripts/run.sh --demo` (app/DemoMailbox.h)
// through the program's own settings and rules code, so that the password is saved as the
// settings dialog saves it. Built beside the program, never installed.
//
//   velmorant-demo-data FOLDER HOST POP3_PORT SMTP_PORT LOGIN    (the password on standard input)

#include "app/DemoMailbox.h"
#include "text/ErrorText.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: velmorant-demo-data FOLDER HOST POP3_PORT SMTP_PORT LOGIN "
                     "(the password on standard input)\n";
        return 64;
    }
    velmorant::DemoServers servers{argv[2], argv[3], argv[4], argv[5], {}};
    if (!std::getline(std::cin, servers.password) || servers.password.empty()) {
        std::cerr << "velmorant-demo-data: no password on standard input\n";
        return 64;
    }
    std::string folder = argv[1];
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    try {
        velmorant::WriteDemoFolder(folder, servers);
    } catch (const std::exception& failure) {
        std::cerr << "velmorant-demo-data: " << velmorant::ErrorText(failure) << '\n';
        return 1;
    }
    return 0;
}
