// The processing run through the main window, as a user starts it: the window is built on a data
// folder of its own (settings file with the password protected as the settings dialog saves it,
// rules file, workbook name), shown on a real X server, and its "Обработка писем" action is
// triggered. Each run is timed from the trigger until the mailbox is empty on the server, and
// watched meanwhile: the ticks of a 20 ms timer (the event loop turning) until then, the
// window's paints and the progress bar's paints while the run shows progress, up to the
// progress bar's last paint (the largest gaps and the slowest second; the time after it is
// reported apart), and the process's memory (peak resident set over the resident set at
// the trigger), its CPU time, and the share of the machine's cores left idle meanwhile. Messages
// to the user are recorded, never shown, so nothing blocks.
//
//   processing_window_bench --folder DIR --host H --port P --smtp-port P --user U --password W
//       --maildir MAILDIR --letters N --runs R --deliver COMMAND [--keep PREFIX]
//
// COMMAND (run by the shell before each run, untimed) puts the N letters into the box whose
// Maildir is MAILDIR. After run k the workbook is moved to PREFIX-k.xlsx for checking. One line
// per run on standard output, "key=value" pairs; exit status 1 when a run left letters, showed a
// message or could not be started. bench/processing/vs-python.sh drives it.

#include "app/Startup.h"
#include "app/Unit1.h"
#include "platform/ui/MessageBox.h"
#include "processing/RulesFile.h"
#include "settings/SettingsFile.h"
#include "text/Windows1251Utf8.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace velmorant {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::vector<std::string> kFields = {"Фамилия:", "Имя:", "Город:", "Телефон:", "Товар:"};
constexpr char kWorkbookName[] = "orders.xlsx";

struct Options {
    std::map<std::string, std::string> values;

    const std::string& operator[](const std::string& name) const {
        const auto found = values.find(name);
        if (found == values.end()) {
            throw std::runtime_error("--" + name + " is missing");
        }
        return found->second;
    }
    std::string Get(const std::string& name, const std::string& fallback) const {
        const auto found = values.find(name);
        return found == values.end() ? fallback : found->second;
    }
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    if (argc % 2 == 0) {
        throw std::runtime_error(std::string("an option without a value: ") + argv[argc - 1]);
    }
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string name = argv[index];
        if (!name.starts_with("--")) {
            throw std::runtime_error("unexpected argument " + name);
        }
        options.values[name.substr(2)] = argv[index + 1];
    }
    return options;
}

// The kibibytes of one line of /proc/self/status ("VmRSS", "VmHWM").
long StatusKib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// Sets the peak resident set back to the current one, so VmHWM tells the peak of what follows.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t LettersIn(const std::string& maildir) {
    std::size_t count = 0;
    for (const char* sub : {"new", "cur"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(maildir) / sub, error)) {
            (void)entry;
            ++count;
        }
    }
    return count;
}

// Paint events of the window's widgets and of the progress bar, with their times.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget& window, QWidget* progressBar) : window_(window), progressBar_(progressBar) {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (recording && event->type() == QEvent::Paint && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget->window() == &window_) {
                const auto now = Clock::now();
                paints.push_back(now);
                if (widget == progressBar_) {
                    barPaints.push_back(now);
                }
            }
        }
        return false;
    }

    bool recording = false;
    std::vector<Clock::time_point> paints;
    std::vector<Clock::time_point> barPaints;

private:
    QWidget& window_;
    QWidget* progressBar_;
};

// The largest gap between events (in time order) from start to end, both ends included, in
// milliseconds.
double LargestGapMs(const std::vector<Clock::time_point>& times, Clock::time_point start,
                    Clock::time_point end) {
    Clock::time_point last = start;
    Clock::duration largest{};
    for (const Clock::time_point time : times) {
        if (time > end) {
            break;
        }
        largest = std::max(largest, time - last);
        last = time;
    }
    largest = std::max(largest, end - last);
    return std::chrono::duration<double, std::milli>(largest).count();
}

// The fewest events in any whole second of the run (0 for a run shorter than a second).
std::size_t SlowestSecond(const std::vector<Clock::time_point>& times, Clock::time_point start,
                          Clock::time_point end) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(end - start).count();
    if (seconds < 1) {
        return 0;
    }
    std::vector<std::size_t> counts(static_cast<std::size_t>(seconds), 0);
    for (const Clock::time_point time : times) {
        const auto second = std::chrono::duration_cast<std::chrono::seconds>(time - start).count();
        if (second >= 0 && second < seconds) {
            ++counts[static_cast<std::size_t>(second)];
        }
    }
    return *std::min_element(counts.begin(), counts.end());
}

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The machine's idle and busy clock ticks so far, over all cores (/proc/stat).
std::pair<long long, long long> MachineTicks() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    stat >> cpu;
    long long idle = 0;
    long long busy = 0;
    long long value = 0;
    // user nice system idle iowait irq softirq steal
    for (int field = 0; field < 8 && stat >> value; ++field) {
        (field == 3 || field == 4 ? idle : busy) += value;
    }
    return {idle, busy};
}

void WriteDataFolder(const Options& options, const std::string& folder) {
    fs::create_directories(folder);
    WriteSettingsFile(folder + kSettingsFileName,
                      {options["host"], options["port"], options["host"], options["smtp-port"],
                       options["user"], options["password"], ""});
    ProcessingRules rules;
    rules.workbookName = kWorkbookName;
    rules.subject = Utf8ToWindows1251("Заявка");
    for (const std::string& field : kFields) {
        rules.fields.push_back(Utf8ToWindows1251(field));
    }
    WriteRulesFile(folder + kRulesFileName, rules);
}

void WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (!done() && Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

int Run(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::string folder = fs::absolute(options["folder"]).string();
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    const std::string maildir = options["maildir"];
    const int letters = std::stoi(options["letters"]);
    const int runs = std::stoi(options.Get("runs", "1"));
    const std::string keep = options.Get("keep", "");

    QApplication application(argc, argv);
    PrepareApplication(application);
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        std::cerr << "not on an X server (platform "
                  << QGuiApplication::platformName().toStdString()
                  << "): the figures are not those of the window a user sees\n";
    }
    WriteDataFolder(options, folder);

    std::vector<QString> messages;
    SetMessageHandler([&messages](const QString& text) { messages.push_back(text); });

    TMain window(folder);
    window.show();
    window.activateWindow();
    WaitFor([&] { return window.isActiveWindow(); }, std::chrono::seconds(10));
    if (!window.isActiveWindow()) {
        std::cerr << "the main window did not become active\n";
        return 1;
    }
    auto* action = window.findChild<QAction*>(QStringLiteral("ToolButton4"));
    if (action == nullptr) {
        std::cerr << "no action ToolButton4 in the main window\n";
        return 1;
    }
    auto* progressBar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    PaintWatch watch(window, progressBar);
    std::vector<Clock::time_point> ticks;
    bool ticking = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (ticking) {
            ticks.push_back(Clock::now());
        }
    });
    timer.start();

    int status = 0;
    for (int run = 1; run <= runs; ++run) {
        if (std::system(options["deliver"].c_str()) != 0) {
            std::cerr << "delivering the letters failed\n";
            return 1;
        }
        fs::remove(folder + kWorkbookName);
        messages.clear();
        watch.paints.clear();
        watch.barPaints.clear();
        ticks.clear();
        // Whatever the delivery left for the window to do is done before the clock starts.
        QCoreApplication::processEvents();
        ResetPeakMemory();
        const long rssStart = StatusKib("VmRSS");
        const double cpuStart = ProcessCpuSeconds();
        const auto [idleStart, busyStart] = MachineTicks();

        watch.recording = ticking = true;
        const auto start = Clock::now();
        action->trigger();
        const auto returned = Clock::now();
        WaitFor([&] { return LettersIn(maildir) == 0; }, std::chrono::seconds(1800));
        const auto end = Clock::now();
        watch.recording = ticking = false;

        // The window shows progress from the trigger until the progress bar's last paint; after
        // it the run saves the workbook and says goodbye to the server, with nothing to paint.
        const auto painting = watch.barPaints.empty() ? returned : watch.barPaints.back();
        const long hwm = StatusKib("VmHWM");
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const auto [idleEnd, busyEnd] = MachineTicks();
        const double idleShare =
            static_cast<double>(idleEnd - idleStart) /
            static_cast<double>(std::max(1LL, idleEnd - idleStart + busyEnd - busyStart));
        const std::size_t left = LettersIn(maildir);
        const double seconds = std::chrono::duration<double>(end - start).count();
        std::printf("run=%d letters=%d seconds=%.3f after_return_s=%.3f after_progress_s=%.3f "
                    "left=%zu messages=%zu "
                    "paints=%zu paint_gap_ms=%.0f paints_slowest_second=%zu bar_paints=%zu "
                    "bar_gap_ms=%.0f ticks=%zu tick_gap_ms=%.0f ticks_slowest_second=%zu "
                    "rss_start_kib=%ld peak_kib=%ld cpu_s=%.3f machine_idle=%.2f\n",
                    run, letters, seconds, std::chrono::duration<double>(end - returned).count(),
                    std::chrono::duration<double>(end - painting).count(), left, messages.size(),
                    watch.paints.size(), LargestGapMs(watch.paints, start, painting),
                    SlowestSecond(watch.paints, start, painting), watch.barPaints.size(),
                    LargestGapMs(watch.barPaints, start, painting), ticks.size(),
                    LargestGapMs(ticks, start, end), SlowestSecond(ticks, start, end), rssStart,
                    hwm, cpu, idleShare);
        std::fflush(stdout);
        for (const QString& message : messages) {
            std::cerr << "message: " << message.toStdString() << "\n";
        }
        if (left != 0 || !messages.empty()) {
            status = 1;
        }
        if (!keep.empty() && fs::exists(folder + kWorkbookName)) {
            fs::rename(folder + kWorkbookName, keep + "-" + std::to_string(run) + ".xlsx");
        }
    }
    window.close();
    return status;
}

} // namespace
} // namespace velmorant

int main(int argc, char** argv) {
    try {
        return velmorant::Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
