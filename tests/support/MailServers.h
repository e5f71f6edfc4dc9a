#pragma once

// The test mail servers (Dovecot for POP3, Postfix for SMTP) that scripts/mail-servers.sh
// starts, as tests see them: ports, the certificate authority, the boxes and their Maildirs.
// ctest starts the servers before every test program registered with MAILSERVERS and hands it
// their folder in VELMORANT_MAIL_SERVERS.
//
// ctest runs tests side by side (ctest -j2), and each case of a program registered with
// velmorant_add_gtest is a ctest test of its own. So a box (1 to 32) whose letters a test
// clears, fills or counts belongs to one test, or to one program whose cases ctest runs as a
// single test; a new test takes a free box and adds its line here. Signing in to a box without
// touching its letters (a refused password, settings a scripted server answers) shares nothing.
//
//   box     owner
//   1       MailServerClients.Pop3ReadsTheMailboxInPlainText (the SMTP cases sign in as box01)
//   2       MailServerClients.DeletionTakesEffectOnlyWithQuit
//   3       MailServerClients.Pop3OverStlsAndOverImplicitTls
//   4, 5    MailServerClients.RoundTripThroughPostfixAndDovecot
//   6       MailServerClients.UnknownRecipientIsRefusedWithTheServersText
//   7       MailServerClients.SaslPlainAndLoginOnBothServers
//   8       MailServers.DovecotServesALetterPutIntoTheMaildir
//   9-12    ListCommandsTest, one box a case (UseBox)
//   13-15   MailboxWindowTest, one box a case (UseBox), with 31
//   16      free (MailboxWindowTest names it in settings a scripted server answers)
//   17, 18  ComposeSend.OneLetterArrivesAsTypedAndIsLogged, ...BinaryAttachmentArrives...
//   19-23   ComposeSend.EveryAddressOfTheListGetsTheSameLetter
//   24      ComposeSend.LogThatCannotBeWrittenIsReportedButTheLetterCounts
//   25, 26  processing_run_office_test (one ctest test: RunFixture, MainWindowRunTest)
//   27      demo_mailbox (tests/app/demo-mailbox-test.sh)
//   28      MailServerClients.Pop3CommandsSentAheadAreAnsweredInOrder
//   29      NewMailInProgram.SendButtonSendsWithTheMainWindowsConnection
//   30      LettersToday.ListedAndViewedAsPythonReadsThem
//   31      MailboxWindowTest (see 13-15)
//   32      free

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
    // The bytes of every letter in the box, in the order of List. The server moves a letter from
    // new/ to cur/ when a session first sees it, also while a test reads: a letter gone from where
    // it was listed makes the whole box be listed and read again.
    std::vector<std::string> Letters(int box) const;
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
