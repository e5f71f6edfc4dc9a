// Starts the shared office, prints its process id and profile folder, then ends as told:
//   workbook_office_child exit         returns from main (static objects are destroyed)
//   workbook_office_child kill         dies at once by SIGKILL, with no clean-up of ours at all
//   workbook_office_child background   as exit, the office started on its background thread

#include "platform/workbook/CalcUno.h"
#include "platform/workbook/SpreadsheetApplication.h"

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "exit") != 0 && std::strcmp(argv[1], "kill") != 0 &&
                      std::strcmp(argv[1], "background") != 0)) {
        std::fprintf(stderr, "usage: workbook_office_child exit|kill|background\n");
        return 2;
    }
    if (std::strcmp(argv[1], "background") == 0) {
        velmorant::CalcOffice::Shared().StartInBackground();
    }
    velmorant::SpreadsheetApplication application;
    application.Workbooks().Add();
    velmorant::OfficeProcess& process = velmorant::CalcOffice::Shared().Process();
    std::printf("%d\n%s\n", static_cast<int>(process.ProcessId()), process.Folder().c_str());
    std::fflush(stdout);
    if (std::strcmp(argv[1], "kill") == 0) {
        raise(SIGKILL);
    }
    return 0;
}
