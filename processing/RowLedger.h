#pragma once

// The ledger of written rows: a small file beside the workbook that holds the unique ids (UIDL)
// of the letters whose rows a run saved in the workbook and that may still be on the server.
// The run records them after the workbook is saved and before the POP3 goodbye makes their
// deletions final, so a letter whose deletion was never confirmed (the connection cut between
// the two) is recognised by the next run and only deleted, never written twice.
//
// The ids belong to one mailbox (server and login; the port may change, say to the TLS one): a
// letter id means nothing on another server, so the ledger of another mailbox matches no letter.
// The file is the user's data: it is replaced whole (mode 0600) and a damaged one is reported,
// never read as empty.
//
//     velmorant-ledger 1
//     mailbox user@pop.example.org
//     <id>
//     ...
//     end <number of ids>

#include <set>
#include <string>
#include <vector>

namespace velmorant {

struct ConnectionSettings;

class RowLedger {
public:
    // The ledger of the workbook at the path: the path with ".velmorant-ledger" appended.
    static std::string PathFor(const std::string& workbookPath);

    // "login@host" of the settings, trimmed.
    static std::string MailboxName(const ConnectionSettings& settings);

    // The ledger at the path for the mailbox; no file is an empty ledger. Throws
    // std::runtime_error naming the file when it cannot be read or is damaged.
    static RowLedger Read(const std::string& path, const std::string& mailbox);

    // Whether the letter with this id was written by an earlier run.
    bool Contains(const std::string& id) const;

    // Replaces the file with the ids of this ledger that are still on the server (onServer: the
    // ids the server reported in this connection) and the written ones. Writes nothing when that
    // changes nothing. Throws std::runtime_error naming the file when it cannot be written; the
    // old file then stays.
    void Record(const std::set<std::string>& onServer, const std::vector<std::string>& written);

    const std::set<std::string>& Ids() const { return ids_; }

private:
    std::string path_;
    std::string mailbox_;
    std::set<std::string> ids_; // of this mailbox
    bool fileExists_ = false;
    bool otherMailbox_ = false; // the file holds another mailbox's ids
};

} // namespace velmorant
