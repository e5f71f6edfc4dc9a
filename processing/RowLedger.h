#pragma once

// The ledger of written rows: a small file beside the workbook that holds the letters whose rows
// are in the workbook while their deletion on the server is not yet final. A letter the ledger
// knows is only deleted by the next run, never written twice; once the server accepted the POP3
// goodbye that made the deletions final, their letters leave it.
//
// A letter is known by its unique id (UIDL) together with its size and a digest of its header
// lines: a server may give a new letter an id an old one had (ids derived from the content, a
// mailbox rebuilt), and such a letter is read as the new letter it is.
//
// The run records the letters it wrote as pending before the new workbook replaces the old file,
// with the identity of the new file (FileIdentity.h), and confirms them once it has. So a run
// stopped at any instant leaves a ledger the next one reads right: pending letters whose
// workbook is that file are written (the replacement happened), any others were never saved.
//
// The letters belong to one mailbox (server and login; the port may change, say to the TLS
// one): a ledger of another mailbox matches no letter. The file is the user's data: it is
// replaced whole (mode 0600), and a damaged one is reported, never read as empty.
//
//     velmorant-ledger 2
//     mailbox user@pop.example.org
//     replacing <device> <inode> <size> <modified>     (only while letters are pending)
//     written <id> <size> <header digest>
//     pending <id> <size> <header digest>
//     ...
//     end <number of letters>
//
// A file of version 1 (ids alone, kept even after their deletion was final) is read, but its
// ids match no letter, since an id alone cannot tell a new letter from an old one: a letter whose
// goodbye failed under version 1 gets its row again rather than a new letter being lost.

#include "platform/system/FileIdentity.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace velmorant {

struct ConnectionSettings;

// A letter as the ledger knows it.
struct LedgerLetter {
    std::string id;
    long long size = -1;
    std::string headerDigest;

    auto operator<=>(const LedgerLetter&) const = default;
};

class RowLedger {
public:
    // The ledger of the workbook at the path: the path with ".velmorant-ledger" appended.
    static std::string PathFor(const std::string& workbookPath);

    // "login@host" of the settings, trimmed.
    static std::string MailboxName(const ConnectionSettings& settings);

    // The ledger of the workbook at workbookPath for the mailbox; no file is an empty ledger.
    // Pending letters count as written when the workbook file is the one recorded with them.
    // Throws std::runtime_error naming the file when it cannot be read or is damaged.
    static RowLedger Read(const std::string& workbookPath, const std::string& mailbox);

    // Whether the letter's row was saved by an earlier run (id, size and digest all alike).
    bool Contains(const LedgerLetter& letter) const;

    // Before the workbook is replaced by the file newWorkbook (not yet renamed): the letters of
    // this ledger whose id is still on the server (idsOnServer: the ids the server reported in
    // this connection) stay, and the written ones are added as pending. Writes nothing when that
    // changes nothing. Throws std::runtime_error naming the file when it cannot be written; the
    // old file then stays.
    void RecordPending(const std::set<std::string>& idsOnServer,
                       const std::vector<LedgerLetter>& written, const FileIdentity& newWorkbook);
    // After the replacement: the pending letters are written. Throws as RecordPending.
    void Confirm();
    // After the server accepted the goodbye: the deleted letters leave. Throws as RecordPending.
    void Forget(const std::vector<LedgerLetter>& deleted);

    // The letters whose rows are saved, and those pending.
    const std::set<LedgerLetter>& Written() const { return written_; }
    const std::set<LedgerLetter>& Pending() const { return pending_; }

private:
    void WriteFile();

    std::string path_;
    std::string mailbox_;
    std::set<LedgerLetter> written_; // of this mailbox
    std::set<LedgerLetter> pending_;
    FileIdentity replacing_;
    bool fileExists_ = false;
    bool current_ = false; // the file holds exactly what this object does
};

} // namespace velmorant
