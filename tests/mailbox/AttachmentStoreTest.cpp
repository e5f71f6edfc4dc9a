/*
 * Tests how attachments of a letter are saved into the Attach folder: under which name, with which
 * access and without writing over anything. The fixture makes an attachment from a name and a
 * content, AttachmentStore::Save puts it into the folder and returns the path used, and the tests
 * read the file back. A name already taken leads to a numbered copy unless the content is the
 * same, so saving a letter twice need not double its files. Further tests cover the bounds on a
 * whole letter and the turning of a letter's name into a file name.
 */
#include "mailbox/AttachmentStore.h"

#include "message/IdMessage.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace velmorant {
namespace {

using test::FileMode;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

// Members are built in the order declared: store takes its path from program, so program has to
// stand before it.
class AttachmentStoreTest : public ::testing::Test {
protected:
    // An attachment of a letter with the name and content given.
    TIdAttachment& Attachment(const std::string& name, const std::string& content) {
        // The counter gives each attachment a source file of its own, so two with the same name
        // can still differ in content.
        const std::string source = sources / ("content" + std::to_string(++made));
        WriteBytes(source, content);
        auto& part = message.Parts().Add<TIdAttachmentFile>(source);
        part.AttachmentName = name;
        return part;
    }

    std::string Saved(const std::string& name) const { return program.Path() + "Attach/" + name; }

    TestFolder program;
    TestFolder sources;
    TIdMessage message;
    AttachmentStore store{program.Path()};
    int made = 0;
};

TEST_F(AttachmentStoreTest, SavesIntoTheAttachFolderItCreates) {
    EXPECT_EQ(store.Folder(), program.Path() + "Attach");
    const std::string path = store.Save(Attachment("report.pdf", "%PDF-1.4 bytes"));
    EXPECT_EQ(path, Saved("report.pdf"));
    EXPECT_EQ(ReadBytes(path), "%PDF-1.4 bytes");
    // What letters bring is the user's alone, whatever the umask.
    EXPECT_EQ(FileMode(store.Folder()), 0700u);
    // Owner read and write only; the folder's 0700 adds the search right that is needed to open
    // files in it.
    EXPECT_EQ(FileMode(path), 0600u);
}

TEST_F(AttachmentStoreTest, AnAttachFolderThatIsALinkIsRefusedAndNothingLandsWhereItPoints) {
    std::filesystem::create_directory(sources / "elsewhere");
    std::filesystem::create_directory_symlink(sources / "elsewhere", program / "Attach");
    try {
        store.Save(Attachment("a.txt", "x"));
        // FAIL records the failure and returns from the test; it throws nothing the catch below
        // could take for the expected error.
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Папка вложений " + store.Folder() +
                      " является символической ссылкой, вложения в неё не сохраняются. "
                      "Замените ссылку обычной папкой.");
    }
    EXPECT_TRUE(std::filesystem::is_empty(sources / "elsewhere"));
}

TEST_F(AttachmentStoreTest, SameNameKeepsEveryContentUnderItsOwnFile) {
    // Traced: "first" takes a.txt, "second" differs and takes (2), "first" again matches a.txt,
    // and the third content differs from a.txt and from (2) and takes (3). Saved again it matches
    // (3), the last copy. "second" then meets only a.txt and (3), so it becomes (4).
    const std::string first = store.Save(Attachment("a.txt", "first"));
    const std::string second = store.Save(Attachment("a.txt", "second"));
    const std::string again = store.Save(Attachment("a.txt", "first"));
    const std::string third = store.Save(Attachment("a.txt", "third, longer"));
    const std::string thirdAgain = store.Save(Attachment("a.txt", "third, longer"));
    // Only the name itself and its last copy are compared, so an earlier copy is not found.
    const std::string secondAgain = store.Save(Attachment("a.txt", "second"));

    EXPECT_EQ(first, Saved("a.txt"));
    EXPECT_EQ(second, Saved("a (2).txt"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(third, Saved("a (3).txt"));
    EXPECT_EQ(thirdAgain, third) << "a letter read again after a run that stopped";
    EXPECT_EQ(secondAgain, Saved("a (4).txt"));
    EXPECT_EQ(ReadBytes(first), "first");
    EXPECT_EQ(ReadBytes(second), "second");
    EXPECT_EQ(ReadBytes(third), "third, longer");
    EXPECT_EQ(ReadBytes(secondAgain), "second");
    // Nothing but the saved files: no temporary file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.Folder()),
                            std::filesystem::directory_iterator()),
              4);
}

// Thousands of attachments of one name cost a few looks each, and never run out of names.
TEST_F(AttachmentStoreTest, TheNextFreeCopyIsFoundPastTenThousand) {
    std::filesystem::create_directories(store.Folder());
    WriteBytes(Saved("scan.pdf"), "0");
    for (int copy = 2; copy <= 12000; ++copy) {
        // Each copy holds its own number, so a file written over would show in its content.
        WriteBytes(Saved("scan (" + std::to_string(copy) + ").pdf"), std::to_string(copy));
    }
    EXPECT_EQ(store.Save(Attachment("scan.pdf", "new")), Saved("scan (12001).pdf"));
    // The same content as the last copy, 12001, so that file is used again; "newer" differs and
    // takes the next number.
    EXPECT_EQ(store.Save(Attachment("scan.pdf", "new")), Saved("scan (12001).pdf"));
    EXPECT_EQ(store.Save(Attachment("scan.pdf", "newer")), Saved("scan (12002).pdf"));
    // A gap the user made does no harm: nothing is written over.
    std::filesystem::remove(Saved("scan (7).pdf"));
    // The test leaves open whether the gap or a number past the end is used. It asks only that the
    // content is saved and that the neighbour, copy 8, is untouched.
    const std::string filled = store.Save(Attachment("scan.pdf", "in a gap"));
    EXPECT_EQ(ReadBytes(filled), "in a gap");
    EXPECT_EQ(ReadBytes(Saved("scan (8).pdf")), "8");
}

TEST_F(AttachmentStoreTest, ALetterPastTheBoundsIsNamedWithTheReason) {
    EXPECT_EQ(PastLetterBounds(message), std::nullopt);
    Attachment("a.bin", std::string(1000, 'a'));
    EXPECT_EQ(PastLetterBounds(message), std::nullopt);
    // With the attachment added above, the letter holds one part more than the bound: 10000 + 1 =
    // 10001.
    for (int part = 0; part < kMaxLetterParts; ++part) {
        message.Parts().Add<TIdText>();
    }
    EXPECT_EQ(PastLetterBounds(message), "в письме 10001 частей, а обрабатывается не больше 10000");

    TIdMessage large;
    const std::string content = sources / "large";
    WriteBytes(content, "");
    // Resizing sets the length without writing the content. One such file is within the bound, and
    // only two together pass it, so the sum over the letter is what counts.
    std::filesystem::resize_file(content, kMaxLetterAttachmentBytes / 2 + 1);
    for (int copy = 0; copy < 2; ++copy) {
        // Both parts name the same file, and its size counts once for each part.
        large.Parts().Add<TIdAttachmentFile>(content).AttachmentName = "large.bin";
    }
    EXPECT_EQ(PastLetterBounds(large),
              "вложения письма больше 1024 МиБ, а столько из одного письма не сохраняется");
}

TEST_F(AttachmentStoreTest, ContentThatIsAPrefixOfTheFileIsNotTheSame) {
    const std::string big(200000, 'x');
    EXPECT_EQ(store.Save(Attachment("big", big)), Saved("big"));
    // The first 65536 bytes equal those of the saved file, so a comparison that stopped at the
    // shorter content would take the two for the same. The next line tries it the other way round,
    // with a content one byte longer than the file.
    EXPECT_EQ(store.Save(Attachment("big", big.substr(0, 65536))), Saved("big (2)"));
    EXPECT_EQ(store.Save(Attachment("big", big + "y")), Saved("big (3)"));
    EXPECT_EQ(store.Save(Attachment("big", big)), Saved("big"));
    EXPECT_EQ(store.Save(Attachment("empty", "")), Saved("empty"));
    EXPECT_EQ(store.Save(Attachment("empty", "")), Saved("empty"));
}

TEST_F(AttachmentStoreTest, ALinkAtTheNameIsNeitherFollowedNorReplaced) {
    const std::string outside = sources / "outside";
    WriteBytes(outside, "user file");
    std::filesystem::create_directories(store.Folder());
    std::filesystem::create_symlink(outside, Saved("x.txt"));

    // The link makes the name count as taken, even though what it points to lies outside the
    // folder.
    EXPECT_EQ(store.Save(Attachment("x.txt", "letter")), Saved("x (2).txt"));
    EXPECT_EQ(ReadBytes(outside), "user file");
}

TEST_F(AttachmentStoreTest, AFolderThatCannotBeMadeIsAnErrorNamingIt) {
    // A regular file holds the folder's name, so the folder can be neither created nor used.
    WriteBytes(program / "Attach", "a file where the folder belongs");
    try {
        store.Save(Attachment("a.txt", "x"));
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find(store.Folder()), std::string::npos)
            << error.what();
    }
}

TEST(AttachmentFileName, KeepsTheFinalComponentInUtf8) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // Slash, backslash and colon all end a folder part, and only what follows the last of them
    // stays. Where that is empty, "." or "..", which cannot name a file, "attachment" is used. The
    // name with a zero byte is given its length, 3, because a plain literal would end at that
    // byte.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"C:\\Documents\\report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"dir/sub:file.txt", "file.txt"},
        {"", "attachment"},
        {".", "attachment"},
        {"..", "attachment"},
        {"folder/", "attachment"},
        {"a\\..", "attachment"},
        {".profile", ".profile"},
        {std::string("a\0b", 3), "a_b"},
        // Windows-1251 names (as the encoded-word decoding leaves them) become UTF-8.
        {"\xF2\xE5\xF1\xF2.txt", "тест.txt"},
        {"=?koi8-r?B?1MXT1C50eHQ=?=", "тест.txt"},
        {"=?koi8-r?B?Li4vLi4vZXZpbC5zaA==?=", "evil.sh"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(AttachmentStore::FileName(item.name), item.expected) << item.name;
    }
}

TEST(AttachmentFileName, LongNamesAreCutToWhatTheFileSystemTakesKeepingTheExtension) {
    std::string russian;
    for (int i = 0; i < 200; ++i) {
        russian += '\xE6'; // "ж", two bytes in UTF-8
    }
    // The name would take 200 * 2 + 5 = 405 bytes. Beside the five of ".docx" a limit of 240
    // leaves 235, an odd number, so a cut by bytes alone could halve a letter; the ending checked
    // below shows a whole one.
    const std::string name = AttachmentStore::FileName(russian + ".docx");
    EXPECT_LE(name.size(), 240u);
    EXPECT_TRUE(name.ends_with("ж.docx")) << name;
}

} // namespace
} // namespace velmorant
