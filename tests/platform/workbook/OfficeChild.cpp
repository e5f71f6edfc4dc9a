// Starts an office, prints its process id and profile folder, then ends as told:
//   workbook_office_child exit         returns from main, its office ending with main's scope
//   workbook_office_child kill         dies at once by SIGKILL, with no clean-up of ours at all
//   workbook_office_child background   as exit, with an office of its own started on its
//                                      background thread
//   workbook_office_child early MS     prints its own process id, starts an office of its own in
//                                      the background and returns from main MS milliseconds
//                                      later, wherever the start has got to

#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void PrintOffice(velmorant::CalcOffice& office) {
    velmorant::OfficeProcess& process = office.Process();
    std::printf("%d\n%s\n", static_cast<int>(process.ProcessId()), process.Folder().c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "early" && argc == 3) {
        std::printf("%d\n", static_cast<int>(::getpid()));
        std::fflush(stdout);
        velmorant::CalcOffice office;
        office.StartInBackground();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[2])));
        return 0;
    }
    if (mode == "background" && argc == 2) {
        velmorant::CalcOffice office;
        office.StartInBackground();
        velmorant::SpreadsheetApplication application(office);
        application.Workbooks().Add();
        PrintOffice(office);
        return 0;
    }
    if ((mode != "exit" && mode != "kill") || argc != 2) {
        std::fprintf(stderr, "usage: workbook_office_child exit|kill|background|early MS\n");
        return 2;
    }
    velmorant::CalcOffice office;
    velmorant::SpreadsheetApplication application(office);
    application.Workbooks().Add();
    PrintOffice(office);
    if (mode == "kill") {
        raise(SIGKILL);
    }
    return 0;
}
