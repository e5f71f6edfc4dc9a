// The test mail servers themselves: a letter put into a box is served by Dovecot, and Postfix
// greets with the extensions the SMTP client relies on. Spoken over bare line I/O, so a fault
// here is the servers' set-up, not the clients'.
#include "tests/support/MailServers.h"

#include "protocol/IdReplyPOP3.h"
#include "protocol/IdReplySMTP.h"
#include "protocol/IdTCPClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::MailServers;
using ::testing::Contains;

constexpr int kBox = 8;

TEST(MailServers, DovecotServesALetterPutIntoTheMaildir) {
    const MailServers& servers = MailServers::Get();
    servers.Clear(kBox);
    servers.Deliver(kBox, "Subject: smoke\r\n\r\nbody\r\n");
    ASSERT_EQ(servers.List(kBox).size(), 1u);

    TIdTCPClientCustom pop3(std::make_unique<TIdReplyPOP3>());
    pop3.SetHost(servers.Host());
    pop3.SetPort(servers.Pop3Port());
    pop3.Connect();
    pop3.ReadReply(std::string_view("+OK"));
    pop3.SendCommand("USER " + MailServers::User(kBox), std::string_view("+OK"));
    pop3.SendCommand("PASS " + servers.Password(), std::string_view("+OK"));
    pop3.SendCommand("STAT", std::string_view("+OK"));
    EXPECT_EQ(pop3.LastReply().Text().at(0).substr(0, 2), "1 ");
    pop3.SendCommand("QUIT", std::string_view("+OK"));
    pop3.Disconnect(false);
    servers.Clear(kBox);
    EXPECT_TRUE(servers.List(kBox).empty());
}

TEST(MailServers, PostfixOffersPipeliningStartTlsAndAuthLogin) {
    const MailServers& servers = MailServers::Get();
    TIdTCPClientCustom smtp(std::make_unique<TIdReplySMTP>());
    smtp.SetHost(servers.Host());
    smtp.SetPort(servers.SmtpPort());
    smtp.Connect();
    smtp.ReadReply(std::int16_t(220));
    smtp.SendCommand("EHLO client.test", std::int16_t(250));
    const std::vector<std::string>& lines = smtp.LastReply().Text();
    EXPECT_THAT(lines, Contains("PIPELINING"));
    EXPECT_THAT(lines, Contains("STARTTLS"));
    EXPECT_THAT(lines, Contains("AUTH PLAIN LOGIN"));
    smtp.SendCommand("QUIT", std::int16_t(221));
    smtp.Disconnect(false);
}

} // namespace
} // namespace velmorant
