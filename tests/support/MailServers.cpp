/*
 * Gives tests access to mail servers that are already running. Get reads their host, ports,
 * password and folders from the "env" file in the directory named by VELMORANT_MAIL_SERVERS and
 * keeps the result for the whole process. The box methods then work directly on the Maildir
 * folders, without POP3 or SMTP: Deliver puts a letter in, List and Letters look at what is there,
 * and Clear empties a box. The server may move letters while a test looks, so reading is repeated
 * and waiting is done by polling.
 */
#include "tests/support/MailServers.h"

#include "base/UniqueFd.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace velmorant::test {

namespace fs = std::filesystem;

namespace {

// Splits each line at its first "=", so "A=b=c" gives A the value "b=c". Lines without one are
// skipped, a repeated name keeps its last value, and quotes or blanks are not removed.
std::map<std::string, std::string> ReadAssignments(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("The test mail servers are not running (no " + path +
                                 "): start them with scripts/mail-servers.sh start DIR and set "
                                 "VELMORANT_MAIL_SERVERS=DIR, or run the tests through ctest.");
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// An empty value is refused like a missing one. The reference points into the map, so it is good
// only while the map lives; Get copies or converts each value at once.
const std::string& Required(const std::map<std::string, std::string>& values,
                            const std::string& name) {
    const auto found = values.find(name);
    if (found == values.end() || found->second.empty())
        throw std::runtime_error("The test mail servers' env file has no " + name);
    return found->second;
}

} // namespace

const MailServers& MailServers::Get() {
    // Runs once, even with several threads calling. If it throws, the object stays uninitialized
    // and the next call tries again, so each test that needs the servers reports the reason
    // itself.
    static const MailServers servers = [] {
        const char* directory = std::getenv("VELMORANT_MAIL_SERVERS");
        if (!directory || !*directory)
            throw std::runtime_error(
                "VELMORANT_MAIL_SERVERS is not set: run the test through ctest (it starts the "
                "mail servers) or start them with scripts/mail-servers.sh start DIR.");
        const auto values = ReadAssignments(std::string(directory) + "/env");
        MailServers result;
        result.directory_ = directory;
        result.host_ = Required(values, "MAIL_HOST");
        result.pop3Port_ = std::stoi(Required(values, "POP3_PORT"));
        result.pop3sPort_ = std::stoi(Required(values, "POP3S_PORT"));
        result.smtpPort_ = std::stoi(Required(values, "SMTP_PORT"));
        result.smtpsPort_ = std::stoi(Required(values, "SMTPS_PORT"));
        result.caFile_ = Required(values, "MAIL_CA_FILE");
        result.domain_ = Required(values, "MAIL_DOMAIN");
        result.password_ = Required(values, "MAIL_PASSWORD");
        result.maildirRoot_ = Required(values, "MAILDIR_ROOT");
        result.mailUid_ = static_cast<unsigned>(std::stoul(Required(values, "MAIL_UID")));
        result.mailGid_ = static_cast<unsigned>(std::stoul(Required(values, "MAIL_GID")));
        return result;
    }();
    return servers;
}

// Changes the environment of the whole process, so call it before the client loads its default
// certificate authorities. The directory variable is removed so that a value inherited from the
// caller does not bring in other authorities.
void MailServers::TrustAuthority() const {
    setenv("SSL_CERT_FILE", caFile_.c_str(), 1);
    unsetenv("SSL_CERT_DIR");
}

std::string MailServers::User(int box) {
    if (box < 1 || box > 32)
        throw std::invalid_argument("There are boxes 1 to 32 only, not " + std::to_string(box));
    // Two digits with a leading zero: box 7 is "box07". Five characters and the NUL fit because
    // the range was checked above.
    char name[8];
    std::snprintf(name, sizeof name, "box%02d", box);
    return name;
}

std::string MailServers::Address(int box) const {
    return User(box) + "@" + domain_;
}

std::string MailServers::Maildir(int box) const {
    return maildirRoot_ + "/" + User(box) + "/Maildir";
}

void MailServers::Deliver(int box, const std::string& bytes) const {
    static std::atomic<unsigned> serial{0};
    // Time and process id are the same for letters delivered within one second; the counter keeps
    // their names apart, and being atomic it does so across threads too.
    const std::string name = std::to_string(::time(nullptr)) + ".P" + std::to_string(::getpid()) +
                             "Q" + std::to_string(serial++) + ".velmorant";
    const std::string temporary = Maildir(box) + "/tmp/" + name;
    // The Maildir belongs to the mail user, who could have put a link under that name: the
    // file is made anew, never through a link, and handed over through its descriptor.
    const UniqueFd file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        throw std::runtime_error("Could not create " + temporary);
    // One write may take fewer bytes than asked, so it goes on from where the last one stopped. An
    // empty letter skips the loop and gives an empty file.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            throw std::runtime_error("Could not write " + temporary);
        written += static_cast<std::size_t>(count);
    }
    // Only root can normally give a file to another user, so a failure counts only for root; for
    // others the file keeps its owner.
    if (::fchown(file.Get(), mailUid_, mailGid_) != 0 && ::geteuid() == 0)
        throw std::runtime_error("Could not hand " + temporary + " to the mail user");
    // Moved into new/ whole, so the server never sees half a letter.
    fs::rename(temporary, Maildir(box) + "/new/" + name);
}

std::vector<std::string> MailServers::List(int box) const {
    std::vector<std::string> files;
    // The order matters: a letter the server moves from new to cur between the two listings turns
    // up twice instead of being missed.
    for (const char* folder : {"/new", "/cur"}) {
        for (const auto& entry : fs::directory_iterator(Maildir(box) + folder)) {
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        }
    }
    // Whole paths are compared, so letters in cur come before those in new, whatever their age.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> MailServers::Letters(int box) const {
    for (int attempt = 1;; ++attempt) {
        // Made afresh for each attempt, so letters read before a failed open are not returned
        // twice.
        std::vector<std::string> letters;
        bool moved = false;
        for (const std::string& file : List(box)) {
            std::ifstream in(file, std::ios::binary);
            // A file that was listed but cannot be opened is taken to have moved since, and the
            // box is listed and read again from the start.
            if (!in) {
                moved = true;
                break;
            }
            letters.emplace_back(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
        }
        if (!moved) {
            return letters;
        }
        // With 20 ms between attempts, 50 of them give up after about a second of waiting.
        if (attempt == 50) {
            throw std::runtime_error("the letters of box " + std::to_string(box) +
                                     " kept moving while they were read");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void MailServers::Clear(int box) const {
    // The three folders themselves stay, as the server and Deliver need them; tmp is emptied too,
    // so that unfinished deliveries go as well.
    for (const char* folder : {"/new", "/cur", "/tmp"}) {
        // A link the mail user put in place of the folder is not followed: that would remove
        // root's files elsewhere.
        if (fs::is_symlink(Maildir(box) + folder))
            throw std::runtime_error(Maildir(box) + folder + " is a link, not a folder");
        for (const auto& entry : fs::directory_iterator(Maildir(box) + folder))
            fs::remove(entry.path());
    }
}

bool MailServers::WaitForLetters(int box, std::size_t count,
                                 std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Looks before checking the time, so even a limit of zero gets one look, and more letters than
    // count are enough. The wait can run over by about one pause: with a limit of 120 ms the looks
    // come near 0, 50, 100 and 150 ms.
    while (List(box).size() < count) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string ReadWholeFile(const std::string& path) {
    return ReadBytes(path);
}

} // namespace velmorant::test
