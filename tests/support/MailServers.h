#pragma once

// The test mail servers (Dovecot for POP3, Postfix for SMTP) that scripts/mail-servers.sh
// starts, as tests see them: ports, the certificate authority, the boxes and their Maildirs.
// ctest starts the servers before every test program registered with MAILSERVERS and hands it
// their folder in VELMORANT_MAIL_SERVERS. Each test program uses its own boxes (1 to 32), so
// programs running side by side never see each other's letters.

#include <chrono>
#include <string>
#include <vector>

namespace velmorant::test {

class MailServers {
public:
    // The servers of VELMORANT_MAIL_SERVERS, read once; throws std::runtime_error with the way
    // to start them when that variable or the servers' env file is missing.
    static const MailServers& Get();

    std::string Host() const { return host_; }
    int Pop3Port() const { return pop3Port_; }
    // POP3 over TLS from the connect on.
    int Pop3sPort() const { return pop3sPort_; }
    int SmtpPort() const { return smtpPort_; }
    // SMTP over TLS from the connect on.
    int SmtpsPort() const { return smtpsPort_; }
    // The certificate authority of the servers' certificate (for "localhost").
    const std::string& CaFile() const { return caFile_; }
    const std::string& Domain() const { return domain_; }
    // The password of every box.
    const std::string& Password() const { return password_; }
    const std::string& Directory() const { return directory_; }

    // Makes OpenSSL in this process trust the servers' authority (SSL_CERT_FILE).
    void TrustAuthority() const;

    // "box07" for box 7.
    static std::string User(int box);
    // "box07@velmorant.test".
    std::string Address(int box) const;
    // Puts a letter into the box's Maildir as if it had been delivered.
    void Deliver(int box, const std::string& bytes) const;
    // The letter files in the box's Maildir, sorted by name.
    std::vector<std::string> List(int box) const;
    void Clear(int box) const;
    // Postfix delivers through its queue: waits until the box holds count letters, at most
    // limit; returns whether it does.
    bool WaitForLetters(int box, std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    MailServers() = default;
    std::string Maildir(int box) const;

    std::string directory_;
    std::string host_;
    int pop3Port_ = 0;
    int pop3sPort_ = 0;
    int smtpPort_ = 0;
    int smtpsPort_ = 0;
    std::string caFile_;
    std::string domain_;
    std::string password_;
    std::string maildirRoot_;
    unsigned mailUid_ = 0;
    unsigned mailGid_ = 0;
};

// Reads a whole file (a letter in a Maildir).
std::string ReadWholeFile(const std::string& path);

} // namespace velmorant::test
